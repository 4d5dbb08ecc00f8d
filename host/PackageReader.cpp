/*
 * Opens a package file and serves its entries by href out of a zip archive. Open checks the file's
 * header before it touches the archive. For an encrypted package, setPassword comes next and then
 * checkPassword, which also settles which byte form of the password the archive goes on using;
 * only then can encrypted entries such as the manifest be read. Lookups go through EntryName, and
 * a missing entry gives null or false, while readManifest and checkPassword raise when they need a
 * manifest that is not there.
 */
#include "host/PackageReader.h"

#include "host/RegularFile.h"

#include "kvx/package/reader/XMLParseDriver.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/files/FileName.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/zip/Zip.h"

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

// An href's UTF-8 for a lookup, in a stack block when it fits (as nearly
// every href does), so that finding an entry allocates nothing.
class EntryName {
public:
    explicit EntryName(const KVXString& href)
    {
        // A UTF-16 unit takes at most three bytes of UTF-8 (a surrogate pair takes four for two
        // units), plus the closing zero. So 85 units need 256 bytes and just fit the block, while
        // 86 need 259 and go to the string.
        const size_t room = size_t(href.chars()) * 3 + 1;
        if (room > sizeof _block) {
            _long = utf8(href);
            _data = _long.c_str();
            _size = _long.size();
            return;
        }
        // The general encoder starts again at the front of the block, over anything a failed
        // narrowing left there.
        if (!_narrowASCII(href))
            _size = href.getUTF8(_block, room);
        _block[_size] = 0;
    }
    // _data may point into the object's own block, so a copy would point into the object it was
    // copied from.
    EntryName(const EntryName&) = delete;
    EntryName& operator=(const EntryName&) = delete;

    bool findIn(const HostZipArchive& archive, uint64_t* index) const { return archive.find(_data, _size, index); }

private:
    // Units from 1 to 0x7F, as nearly every href's are, are their own UTF-8:
    // narrowed four a step; false, for the general encoder, otherwise.
    bool _narrowASCII(const KVXString& href)
    {
        if (href.isFixedASCII())
            return false;
        const KVXCore::KVXWChar* units = href;
        const size_t count = href.chars();
        size_t i = 0;
        for (; i + 4 <= count; i += 4) {
            uint64_t word;
            std::memcpy(&word, units + i, 8);
            // A unit of 0x80 or more, or a zero one (found where taking one
            // from each unit borrows out of a unit below 0x80).
            if ((word & 0xFF80FF80FF80FF80ull) || ((word - 0x0001000100010001ull) & 0x8000800080008000ull))
                return false;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // Gathers the low byte of each unit: "abcd" is loaded as 0x0064006300620061 and
            // becomes 0x64636261, which is stored as the bytes a, b, c, d. The shifts rely on the
            // first unit being the lowest, hence the plain loop for the other byte order.
            const uint32_t bytes = uint32_t(word & 0xFF) | uint32_t(word >> 8 & 0xFF00) |
                                   uint32_t(word >> 16 & 0xFF0000) | uint32_t(word >> 24 & 0xFF000000);
            std::memcpy(_block + i, &bytes, 4);
#else
            for (size_t k = 0; k < 4; ++k)
                _block[i + k] = char(units[i + k]);
#endif
        }
        for (; i < count; ++i) {
            // One comparison rejects both ends: 0 wraps to 0xFFFF and 0x80 becomes 0x7F, while
            // 0x7F becomes 0x7E and passes.
            if (uint16_t(units[i] - 1) >= 0x7F)
                return false;
            _block[i] = char(units[i]);
        }
        _size = count;
        return true;
    }

    char _block[256];
    std::string _long;
    const char* _data = _block;
    size_t _size = 0;
};

// The first twelve bytes, or fewer for a shorter file.
size_t readHeader(const std::string& path, uint8_t header[KVXToolkit::KVXPackageReader::kHeaderBytes])
{
    int fd = OpenRegularFile(path, "KVXHost::HostPackageReader::Open");
    size_t total = 0;
    // A read may return fewer bytes than asked for, so it goes on until the header is full. End of
    // file and a read error both end it early, and Open does not identify a header that came up
    // short.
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

// Older writers encoded a character beyond the Basic Multilingual Plane as
// its two surrogates, three bytes each; their keys come from that form.
std::string surrogateForm(const std::string& bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b0 = uint8_t(bytes[i]);
        // U+1F600, the bytes F0 9F 98 80, leaves 0xF600 after the subtraction and splits into D83D
        // and DE00, written as ED A0 BD ED B8 80.
        if (b0 >= 0xF0 && b0 <= 0xF4 && i + 3 < bytes.size()) {
            uint32_t cp = (b0 & 0x07u) << 18 | (uint8_t(bytes[i + 1]) & 0x3Fu) << 12 |
                          (uint8_t(bytes[i + 2]) & 0x3Fu) << 6 | (uint8_t(bytes[i + 3]) & 0x3Fu);
            // A password given as bytes need not be valid UTF-8; sequences that decode outside
            // this range are copied unchanged, byte by byte.
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                cp -= 0x10000;
                for (uint32_t unit : {0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)}) {
                    out += char(0xE0 | (unit >> 12));
                    out += char(0x80 | ((unit >> 6) & 0x3F));
                    out += char(0x80 | (unit & 0x3F));
                }
                // With the loop's own step this passes all four bytes.
                i += 3;
                continue;
            }
        }
        out += char(b0);
    }
    return out;
}

void wipe(std::string& bytes)
{
    // clear alone would only reset the length and leave the password in the buffer; explicit_bzero
    // is a write the compiler may not drop.
    if (!bytes.empty())
        explicit_bzero(&bytes[0], bytes.size());
    bytes.clear();
}

} // namespace

// The encryption flag is read through the member, since the parameter is empty after the move;
// _archive must therefore be initialised before _encrypted.
HostPackageReader::HostPackageReader(const KVXString& path, int32_t version, std::unique_ptr<HostZipArchive> archive)
    : _path(path), _version(version), _archive(std::move(archive)), _encrypted(_archive->anyEncrypted())
{
}

std::unique_ptr<HostPackageReader> HostPackageReader::Open(const KVXString& path)
{
    const std::string name = KVXCore::KVXFileNameToUTF8(path);
    uint8_t header[kHeaderBytes] = {};
    tHeaderInfo info;
    if (readHeader(name, header) == kHeaderBytes)
        identifyHeader(header, info);
    if (info.type != kHeaderPackage)
        KVX_THROW(KVXCore::KVXInvalidTypeException, u"Not a KVX package", "KVXHost::HostPackageReader::Open");
    std::unique_ptr<HostZipArchive> archive = HostZipArchive::Open(name);
    return std::unique_ptr<HostPackageReader>(new HostPackageReader(path, info.version, std::move(archive)));
}

void HostPackageReader::CheckPasswordLength(const KVXString& password)
{
    // The writer takes no longer password, so the package could not be saved.
    std::string bytes = utf8(password);
    // The limit counts UTF-8 bytes, not characters: 400 characters of three bytes each make 1200
    // and are refused.
    const bool tooLong = bytes.size() > KVXCore::kZipMaxPasswordBytes;
    wipe(bytes);
    if (tooLong)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"Password too long: at most 1023 bytes",
                  "KVXHost::HostPackageReader::setPassword");
}

void HostPackageReader::setPassword(const KVXString& password)
{
    // Comes first, so that a password that is too long raises while the earlier one is still in
    // place.
    CheckPasswordLength(password);
    // Text as UTF-8, a password given as bytes as those bytes.
    wipe(_givenForm);
    // Wiped before the assignments below, which could otherwise free a buffer that still holds the
    // old password.
    wipe(_olderForm);
    _givenForm = utf8(password);
    _olderForm = surrogateForm(_givenForm);
    // An empty older form tells checkPassword there is no second form to try. That is the case for
    // any password without four-byte characters.
    if (_olderForm == _givenForm)
        wipe(_olderForm);
    _archive->setPassword(_givenForm);
}

HostPackageReader::~HostPackageReader()
{
    wipe(_givenForm);
    wipe(_olderForm);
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
    // The password is tried on the manifest alone, so a plain manifest ends the check without a
    // trial.
    if (!_archive->entry(index).encrypted)
        return;
    if (_readsWhole(index))
        return;
    if (!_olderForm.empty()) {
        // If this form reads the manifest, it stays set in the archive for every later entry.
        _archive->setPassword(_olderForm);
        if (_readsWhole(index))
            return;
        // The given form goes back in before the other entries are asked about it.
        _archive->setPassword(_givenForm);
    }
    // When other entries accept the password, the manifest is reported as damaged instead of the
    // password as wrong.
    if (_archive->othersAcceptPassword(index))
        RaiseDamagedEntry(_path.toUTF8<std::string>(), kManifestEntry, "KVXHost::HostPackageReader::checkPassword");
    KVX_THROW(KVXCore::KVXIOException, u"Wrong password", "KVXHost::HostPackageReader::checkPassword");
}

bool HostPackageReader::_readsWhole(uint64_t index)
{
    // The header check byte lets one wrong password in 256 through; reading
    // the entry to its end proves the password by the entry's CRC.
    try {
        KVXCore::KVXPointer<KVXCore::KVXInputStream> stream(_archive->openEntry(index));
        char scratch[16384];
        while (stream->read(scratch, sizeof scratch) > 0) {
        }
        return true;
    } catch (const KVXCore::KVXIOException&) {
        // Only an I/O exception counts as a failed trial; other kinds pass through to
        // checkPassword's caller.
        return false;
    }
}

void HostPackageReader::readManifest(KVXToolkit::KVXXMLCallback& callback)
{
    // Held by the pointer until parsing ends, also when the parser or the callback raises.
    KVXCore::KVXPointer<KVXCore::KVXInputStream> stream(extract(KVXString(kManifestEntry), false));
    if (!stream.get())
        KVX_THROW(KVXCore::KVXDoesNotExistException, u"The package has no manifest",
                  "KVXHost::HostPackageReader::readManifest");
    KVXToolkit::KVXXMLParseDocument(*stream, callback);
}

KVXCore::KVXInputStream* HostPackageReader::extract(const KVXString& href, bool)
{
    uint64_t index = 0;
    // Null means an empty or unknown href; a failure to open an entry that was found raises
    // instead.
    if (href.isEmpty() || !EntryName(href).findIn(*_archive, &index))
        return nullptr;
    return _archive->openEntry(index);
}

KVXCore::KVXInputStream* HostPackageReader::extractStored(const KVXString& href, const KVXString& password,
                                                          KVXCore::tZipStoredEntry& stored)
{
    uint64_t index = 0;
    if (href.isEmpty() || !EntryName(href).findIn(*_archive, &index))
        return nullptr;
    std::string bytes = utf8(password);
    KVXCore::KVXInputStream* stream = _archive->openStoredEntry(index, bytes, stored);
    if (!bytes.empty())
        explicit_bzero(&bytes[0], bytes.size());
    return stream;
}

bool HostPackageReader::entrySize(const KVXString& href, uint64_t& size)
{
    uint64_t index = 0;
    if (href.isEmpty() || !EntryName(href).findIn(*_archive, &index))
        return false;
    if (!_archive->plainSize(index, size)) {
        KVXCore::KVXPointer<KVXCore::KVXInputStream> bytes(_archive->openEntry(index));
        // Without a size from the archive, the entry is opened and asked before any byte is read,
        // when everything is still available.
        size = bytes->available();
    }
    return true;
}

bool HostPackageReader::hasEntry(const KVXString& href) const
{
    return !href.isEmpty() && EntryName(href).findIn(*_archive, nullptr);
}

std::vector<KVXString> HostPackageReader::entryNames() const
{
    std::vector<KVXString> names;
    const uint64_t count = _archive->entryCount();
    // Caps only the memory set aside up front; with more than 65536 entries the vector grows as
    // names are added.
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
