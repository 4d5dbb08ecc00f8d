#include "host/PackageReader.h"

#include "kvx/package/reader/XMLParseDriver.h"

#include "kvxcore/Exception.h"
#include "kvxcore/Pointer.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

namespace KVXHost {

using KVXCore::KVXString;

namespace {

const char kManifestEntry[] = "manifest.xml";

std::string utf8(const KVXString& text)
{
    return text.toUTF8<std::string>();
}

// The first twelve bytes, or fewer for a shorter file.
size_t readHeader(const std::string& path, uint8_t header[KVXToolkit::KVXPackageReader::kHeaderBytes])
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        KVX_THROW(KVXCore::KVXIOException, u"Failed to open file", "KVXHost::HostPackageReader::Open");
    size_t total = 0;
    while (total < KVXToolkit::KVXPackageReader::kHeaderBytes) {
        ssize_t n = ::read(fd, header + total, KVXToolkit::KVXPackageReader::kHeaderBytes - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += size_t(n);
    }
    ::close(fd);
    return total;
}

} // namespace

HostPackageReader::HostPackageReader(const KVXString& path, int32_t version, std::unique_ptr<HostZipArchive> archive)
    : _path(path), _version(version), _archive(std::move(archive)), _encrypted(_archive->anyEncrypted())
{
}

HostPackageReader::~HostPackageReader() = default;

std::unique_ptr<HostPackageReader> HostPackageReader::Open(const KVXString& path)
{
    const std::string name = utf8(path);
    uint8_t header[kHeaderBytes] = {};
    tHeaderInfo info;
    if (readHeader(name, header) == kHeaderBytes)
        identifyHeader(header, info);
    if (info.type != kHeaderPackage)
        KVX_THROW(KVXCore::KVXInvalidTypeException, u"Not a KVX package", "KVXHost::HostPackageReader::Open");
    std::unique_ptr<HostZipArchive> archive = HostZipArchive::Open(name);
    return std::unique_ptr<HostPackageReader>(new HostPackageReader(path, info.version, std::move(archive)));
}

void HostPackageReader::setPassword(const KVXString& password)
{
    std::string bytes = utf8(password);
    _archive->setPassword(bytes);
    if (!bytes.empty())
        explicit_bzero(&bytes[0], bytes.size());
}

void HostPackageReader::checkPassword()
{
    if (!_encrypted)
        return;
    if (!_archive->hasPassword())
        KVX_THROW(KVXCore::KVXIOException, u"Password required", "KVXHost::HostPackageReader::checkPassword");
    uint64_t index = 0;
    if (!_archive->find(kManifestEntry, &index))
        KVX_THROW(KVXCore::KVXDoesNotExistException, u"The package has no manifest",
                  "KVXHost::HostPackageReader::checkPassword");
    if (!_archive->entry(index).encrypted)
        return;
    // The header check byte lets one wrong password in 256 through; reading
    // the entry to its end proves the password by the entry's CRC.
    KVXCore::KVXPointer<KVXCore::KVXInputStream> stream(_archive->openEntry(index));
    char scratch[16384];
    try {
        while (stream->read(scratch, sizeof scratch) > 0) {
        }
    } catch (const KVXCore::KVXIOException&) {
        KVX_THROW(KVXCore::KVXIOException, u"Wrong password", "KVXHost::HostPackageReader::checkPassword");
    }
}

void HostPackageReader::readManifest(KVXToolkit::KVXXMLCallback& callback)
{
    KVXCore::KVXPointer<KVXCore::KVXInputStream> stream(extract(KVXString(kManifestEntry), false));
    if (!stream.get())
        KVX_THROW(KVXCore::KVXDoesNotExistException, u"The package has no manifest",
                  "KVXHost::HostPackageReader::readManifest");
    KVXToolkit::KVXXMLParseDocument(*stream, callback);
}

KVXCore::KVXInputStream* HostPackageReader::extract(const KVXString& href, bool)
{
    uint64_t index = 0;
    if (href.isEmpty() || !_archive->find(utf8(href), &index))
        return nullptr;
    return _archive->openEntry(index);
}

KVXCore::KVXInputStream* HostPackageReader::extractStored(const KVXString& href, const KVXString& password,
                                                          KVXCore::tZipStoredEntry& stored)
{
    uint64_t index = 0;
    if (href.isEmpty() || !_archive->find(utf8(href), &index))
        return nullptr;
    std::string bytes = utf8(password);
    KVXCore::KVXInputStream* stream = _archive->openStoredEntry(index, bytes, stored);
    if (!bytes.empty())
        explicit_bzero(&bytes[0], bytes.size());
    return stream;
}

bool HostPackageReader::hasEntry(const KVXString& href) const
{
    return !href.isEmpty() && _archive->find(utf8(href), nullptr);
}

std::vector<KVXString> HostPackageReader::entryNames() const
{
    std::vector<KVXString> names;
    const uint64_t count = _archive->entryCount();
    names.reserve(size_t(count < 65536 ? count : 65536));
    for (uint64_t i = 0; i < count; ++i) {
        const std::string name = _archive->entry(i).name;
        KVXString text;
        text.assign(name.data(), name.size());
        names.push_back(text);
    }
    return names;
}

} // namespace KVXHost
