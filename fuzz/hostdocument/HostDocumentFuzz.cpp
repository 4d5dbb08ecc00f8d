// Loads outside bytes as a package into the host's document, the whole road
// of an opened file: header, archive, password, manifest, every section's
// descriptor and resources. A load either succeeds or raises; a document that
// raised holds nothing.
#include "host/Document.h"

#include "kvxapp/PackageMessages.h"
#include "kvxcore/Exception.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

const std::string& scratchPath()
{
    static std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvxdocfuzz.XXXXXX";
        int fd = ::mkstemp(&pattern[0]);
        if (fd >= 0)
            ::close(fd);
        std::atexit([] { ::unlink(scratchPath().c_str()); });
        return pattern;
    }();
    return path;
}

bool writeScratch(const uint8_t* data, size_t size)
{
    int fd = ::open(scratchPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    return done == size;
}

// Protected packages of the corpus use this password.
struct Password : KVXApplicationFramework::KVXAppPackageEncryptedMessage::Handler {
    KVXApplicationFramework::KVXAppMessage::Response* handle(
        KVXApplicationFramework::KVXAppPackageEncryptedMessage*) override
    {
        return new KVXApplicationFramework::KVXAppPackageEncryptedMessage::Response(KVXCore::KVXString(u"fuzz"));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!writeScratch(data, size))
        return 0;
    KVXHost::HostDocument document;
    Password password;
    document.registerMessageHandler(&password);
    try {
        document.load(KVXCore::KVXString(scratchPath().c_str()));
    } catch (const KVXCore::KVXException&) {
        if (document.sectionCount() != 0 || document.isLoaded())
            std::abort();
    }
    document.unregisterMessageHandler(&password);
    return 0;
}
