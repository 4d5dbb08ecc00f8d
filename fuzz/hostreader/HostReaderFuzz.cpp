// Feeds outside bytes to the host's package reader (header, archive,
// password, manifest, every entry) and, as a document, to the manifest reader.
#include "host/PackageReader.h"

#include "kvx/package/Manifest.h"
#include "kvx/package/reader/XMLParseDriver.h"

#include "kvxcore/BufferStream.h"
#include "kvxcore/Exception.h"
#include "kvxcore/Pointer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// One scratch file per process, rewritten for every input.
const std::string& scratchPath()
{
    static std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvxfuzz.XXXXXX";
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

void drain(KVXCore::KVXInputStream* stream)
{
    KVXCore::KVXPointer<KVXCore::KVXInputStream> guard(stream);
    if (!stream)
        return;
    char buffer[4096];
    // The count is exact: a stream that reports bytes must deliver them.
    while (stream->available() > 0)
        if (stream->read(buffer, sizeof buffer) == 0)
            std::abort();
}

void asPackage(const uint8_t* data, size_t size)
{
    if (!writeScratch(data, size))
        return;
    try {
        auto reader = KVXHost::HostPackageReader::Open(scratchPath().c_str());
        reader->setPassword(u"fuzz");
        try {
            reader->checkPassword();
        } catch (const KVXCore::KVXException&) {
        }
        try {
            KVXToolkit::KVXManifest manifest(KVXCore::KVXString(), reader.get());
            reader->readManifest(manifest);
        } catch (const KVXCore::KVXException&) {
        }
        for (const KVXCore::KVXString& name : reader->entryNames()) {
            try {
                drain(reader->extract(name, false));
            } catch (const KVXCore::KVXException&) {
            }
        }
    } catch (const KVXCore::KVXException&) {
    }
}

void asManifest(const uint8_t* data, size_t size)
{
    KVXCore::KVXBufferInputStream in(data, size);
    KVXToolkit::KVXManifest manifest{KVXCore::KVXString()};
    try {
        KVXToolkit::KVXXMLParseDocument(in, manifest);
    } catch (const KVXCore::KVXException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == '<')
        asManifest(data, size);
    else
        asPackage(data, size);
    return 0;
}
