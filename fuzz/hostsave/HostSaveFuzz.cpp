// Loads outside bytes as a package into the host's document, with no
// password, a wrong one and the right one, saves what loaded, opens the copy
// and requires that it holds what the document held after its save (a save
// renames sections and entries, numbers plot orders and gives resources
// object ids, and the document keeps those changes). A load or save either
// succeeds or raises; a save that raised leaves no file.
#include "host/Document.h"

#include "kvxapp/PackageMessages.h"
#include "kvxcore/Exception.h"
#include "kvxcore/File.h"

#include "fuzz/FuzzScratch.h"
#include "tests/host/DocumentSnapshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
    try {
        document.save(KVXCore::KVXFile(KVXCore::KVXString(copy.c_str())), used, KVXCore::KVXString(),
                      KVXCore::KVXString(), KVXCore::KVXString(), KVXCore::KVXString(), KVXCore::KVXString(), 1, 1);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!kvxFuzzWriteScratch(data, size))
        return 0;
    const std::string& path = kvxFuzzScratchPath();
    // Without a password first; what did not load then with a wrong one and the right one.
    if (!saveAndCompare(path, nullptr)) {
        saveAndCompare(path, u"wrong");
        saveAndCompare(path, u"fuzz");
    }
    return 0;
}
