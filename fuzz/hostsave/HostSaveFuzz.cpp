// Loads outside bytes as a package into the host's document, with no
// password, a wrong one and the right one, saves what loaded, opens the copy
// and requires that it holds what the document held after its save (a save
// renames sections and entries, numbers plot orders and gives resources
// object ids, and the document keeps those changes). A load or save either
// succeeds or raises; a save that raised leaves no file.
#include "host/Document.h"

#include "kvxapp/PackageMessages.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/files/File.h"
#include "kvxcore/base/Pointer.h"
#include "kvx/package/utility/KVXPackageFileDescriptor.h"

#include "fuzz/FuzzScratch.h"
#include "tests/host/DocumentSnapshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace KVXApplicationFramework;

// Protected packages of the corpus use the password "fuzz".
struct Password : KVXAppPackageEncryptedMessage::Handler {
    explicit Password(const char16_t* text) : text(text) {}
    KVXAppMessage::Response* handle(KVXAppPackageEncryptedMessage*) override
    {
        auto* response = new KVXAppPackageEncryptedMessage::Response(KVXCore::KVXString(text ? text : u""));
        // No password to give, or asked again after a wrong one: give up.
        if (!text || ++asked > 1)
            response->setStatus(KVXAppMessage::Response::kStop);
        return response;
    }
    const char16_t* text;
    int asked = 0;
};

bool load(KVXHost::HostDocument& document, const std::string& path, const char16_t* password)
{
    Password answer(password);
    document.registerMessageHandler(&answer);
    bool loaded = false;
    try {
        loaded = document.load(KVXCore::KVXString(path.c_str()));
    } catch (const KVXCore::KVXException&) {
        if (document.sectionCount() != 0 || document.isLoaded())
            std::abort();
    }
    document.unregisterMessageHandler(&answer);
    return loaded;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

const std::string& copyPath()
{
    static const std::string path = kvxFuzzScratchPath() + ".saved";
    static const bool removedAtExit = std::atexit([] { ::unlink(path.c_str()); }) == 0;
    (void)removedAtExit;
    return path;
}

void fail(const char* what, const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    std::fprintf(stderr, "%s\n", what);
    for (size_t i = 0; i < before.size() || i < after.size(); ++i) {
        const std::string a = i < before.size() ? before[i] : "(none)";
        const std::string b = i < after.size() ? after[i] : "(none)";
        if (a != b)
            std::fprintf(stderr, "line %zu:\n  held  %s\n  saved %s\n", i, a.c_str(), b.c_str());
    }
    std::abort();
}

// Returns whether the package loaded.
bool saveAndCompare(const std::string& path, const char16_t* password)
{
    KVXHost::HostDocument document;
    if (!load(document, path, password))
        return false;
    const std::string& copy = copyPath();
    ::unlink(copy.c_str());
    const KVXCore::KVXString used = document.password();
    // Contents are carried as they stand (merge mode 0): a merging save
    // writes the sections' contents as one by design, and the
    // content_document target checks merging itself.
    try {
        document.save(KVXCore::KVXFile(KVXCore::KVXString(copy.c_str())), used, KVXCore::KVXString(),
                      KVXCore::KVXString(), KVXCore::KVXString(), KVXCore::KVXString(), KVXCore::KVXString(), 0, 1);
    } catch (const KVXCore::KVXException&) {
        if (exists(copy))
            std::abort();
        return true;
    }
    const std::vector<std::string> held = KVXTestSnapshot::snapshot(document);
    KVXHost::HostDocument reopened;
    if (!load(reopened, copy, used.isEmpty() ? nullptr : static_cast<const KVXCore::KVXWChar*>(used)))
        fail("the saved copy does not load", held, {});
    const std::vector<std::string> saved = KVXTestSnapshot::snapshot(reopened);
    if (saved != held)
        fail("the saved copy holds something else", held, saved);
    return true;
}

// A package file as it stands ("(KVX V" first), or the entries of one to
// be zipped here, so that mutations reach the documents inside instead of
// breaking the archive: a flags byte (bit 0: encrypt under "fuzz"; bit 1:
// store instead of deflate), then records of a name, byte 1, the entry's
// bytes and byte 0.
bool writePackage(const uint8_t* data, size_t size)
{
    static const char kHeader[] = "(KVX V";
    if (size >= 6 && std::memcmp(data, kHeader, 6) == 0)
        return kvxFuzzWriteScratch(data, size);
    if (size == 0)
        return false;
    const KVXCore::KVXString password(data[0] & 1 ? u"fuzz" : u"");
    try {
        KVXToolkit::KVXPackageFileDescriptor package(KVXCore::KVXFile(kvxFuzzScratchPath().c_str()),
                                                     data[0] & 2 ? 0 : 1, 6, 20);
        package.open();
        const char* at = reinterpret_cast<const char*>(data) + 1;
        const char* end = reinterpret_cast<const char*>(data) + size;
        for (int entries = 0; at < end && entries < 256; ++entries) {
            const char* split = static_cast<const char*>(std::memchr(at, 1, size_t(end - at)));
            if (!split || split - at > 1024)
                break;
            const char* stop = static_cast<const char*>(std::memchr(split + 1, 0, size_t(end - split - 1)));
            if (!stop)
                stop = end;
            KVXCore::KVXString name;
            name.assign(at, size_t(split - at));
            KVXCore::KVXPointer<KVXCore::KVXZippingOutputStream> entry(package.zip(name, password, true));
            entry->write(split + 1, size_t(stop - split - 1));
            entry->close();
            at = stop + 1;
        }
        package.close();
    } catch (const KVXCore::KVXException&) {
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!writePackage(data, size))
        return 0;
    const std::string& path = kvxFuzzScratchPath();
    // Without a password first; what did not load then with a wrong one and the right one.
    if (!saveAndCompare(path, nullptr)) {
        saveAndCompare(path, u"wrong");
        saveAndCompare(path, u"fuzz");
    }
    return 0;
}
