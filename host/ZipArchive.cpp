#include "host/ZipArchive.h"

#include "host/RegularFile.h"
#include "host/VerifiedStoredStream.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/zip/ZipCrypt.h"
#include "platform/com/ErrorInfo.h"
#include "platform/win/CodePage.h"

#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string.h>
#include <vector>

namespace KVXHost {

using KVXCore::KVXIOException;
using KVXCore::KVXInvalidTypeException;

struct HostZipArchive::Shared {
    zip_t* archive = nullptr;
    std::string path;
    std::string password;
    // An encrypted entry read to its end with a matching CRC proves the
    // password: a later bad entry is then damaged, not a wrong password.
    bool passwordProven = false;
    std::mutex lock; // one libzip handle serves every entry stream
    // The file as opened, and the entries read whole since with the size and
    // CRC they should have: copies of those need not inflate them again
    // while the file stays as it was.
    int fd = -1; // a duplicate of libzip's, for asking after the file only
    struct stat opened = {};
    std::vector<bool> proven;

    ~Shared()
    {
        wipePassword();
        if (archive)
            zip_discard(archive);
        if (fd >= 0)
            ::close(fd);
    }
    void wipePassword()
    {
        if (!password.empty())
            explicit_bzero(&password[0], password.size());
        password.clear();
        passwordProven = false;
        // Encrypted entries proved themselves under the password that goes.
        proven.clear();
    }
    // Called with the lock held.
    void prove(uint64_t index)
    {
        try {
            if (index >= proven.size())
                proven.resize(size_t(index) + 1);
            proven[size_t(index)] = true;
        } catch (const std::bad_alloc&) {
            // Unrecorded, the entry is only inflated once more.
        }
    }
    // Called with the lock held.
    bool provenAsOpened(uint64_t index) const
    {
        struct stat now;
        return index < proven.size() && proven[size_t(index)] && ::fstat(fd, &now) == 0 &&
               now.st_dev == opened.st_dev && now.st_ino == opened.st_ino && now.st_size == opened.st_size &&
               now.st_mtim.tv_sec == opened.st_mtim.tv_sec && now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec &&
               now.st_ctim.tv_sec == opened.st_ctim.tv_sec && now.st_ctim.tv_nsec == opened.st_ctim.tv_nsec;
    }
};

namespace {

const char16_t kDamagedEntry[] = u"Damaged archive entry";

} // namespace

void RaiseDamagedEntry(const std::string& archive, const std::string& entry, const char* function)
{
    Platform::setErrorDescription(Platform::toUtf16(archive + ": Damaged archive entry \"" + entry + "\""));
    KVX_THROW(KVXIOException, kDamagedEntry, function);
}

std::u16string TakeDamagedEntryRecord(const KVXCore::KVXException& failure)
{
    std::u16string told = Platform::takeErrorDescription();
    return dynamic_cast<const KVXIOException*>(&failure) && std::u16string(failure.message()) == kDamagedEntry
               ? told
               : std::u16string();
}

namespace {

// The most other entries asked whether a password fits them.
const size_t kPasswordWitnesses = 8;
// A local header holds at least this much before its name and data.
const uint64_t kLocalHeaderBytes = 30;
// Deflate produces at most about 1,032 bytes from one byte of its stream.
const uint64_t kMostInflation = 1040;

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// libzip loses memory when it is asked to open an entry under a method it
// cannot decrypt, so such entries are refused before.
bool canDecrypt(zip_t* archive, uint64_t index)
{
    zip_stat_t st;
    zip_stat_init(&st);
    return zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
           zip_encryption_method_supported(st.encryption_method, 0);
}

[[noreturn]] void raiseBadArchive(const char16_t* message)
{
    KVX_THROW(KVXInvalidTypeException, message, "KVXHost::HostZipArchive::Open");
}

// Entries must fit the file side by side, and what they inflate to must be
// in proportion to it: entries that share their bytes (a zip bomb) are
// refused before anything is inflated. This needs no read of the local
// headers, which would cost as much again as opening the archive.
void checkEntriesFit(zip_t* archive, uint64_t fileSize)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    uint64_t stored = 0, inflated = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0)
            raiseBadArchive(u"Bad zip file");
        const uint64_t name = (st.valid & ZIP_STAT_NAME) ? std::strlen(st.name) : 0;
        const uint64_t compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        stored = saturatingAdd(stored, saturatingAdd(kLocalHeaderBytes + name, compressed));
        inflated = saturatingAdd(inflated, (st.valid & ZIP_STAT_SIZE) ? st.size : 0);
    }
    if (stored > fileSize)
        raiseBadArchive(u"Bad zip file: entries overlap");
    if (inflated / kMostInflation > fileSize)
        raiseBadArchive(u"Bad zip file: entries claim more than the file can hold");
}

// An entry opened through libzip. Backward seeks reopen the entry and skip,
// since deflated data can only be read forward.
class EntryStream : public KVXCore::KVXInputStream {
public:
    // Raw: the bytes as stored, neither decrypted nor inflated.
    EntryStream(std::shared_ptr<HostZipArchive::Shared> shared, uint64_t index, uint64_t size, bool encrypted,
                bool raw = false)
        : _shared(std::move(shared)), _index(index), _size(size), _encrypted(encrypted), _raw(raw)
    {
        // A plain entry opens at its first read: many callers only ask its
        // size. Encrypted and empty entries answer for their password and
        // their end at once.
        if (_raw || _encrypted || _size == 0)
            _open();
    }
    ~EntryStream() override { _close(); }

    uint64_t available() override { return _exhausted || _position >= _size ? 0 : _size - _position; }

    size_t read(void* buffer, size_t count) override
    {
        if (count == 0 || _exhausted)
            return 0;
        if (!_file)
            _open();
        std::lock_guard<std::mutex> guard(_shared->lock);
        // Exactly the stated size is delivered, never what lies beyond it.
        if (count > _size - _position)
            count = size_t(_size - _position);
        // The rest of a small entry is inflated into a wider buffer:
        // zlib takes a slow path for the last 258 bytes of any buffer, which
        // would be most of a short entry. A damaged entry gives more than
        // its stated size there, or fails its CRC at the end it then meets.
        char tail[4096];
        if (!_raw && count == _size - _position && count < sizeof tail) {
            const zip_int64_t n = zip_fread(_file, tail, sizeof tail);
            if (n < 0)
                _raiseReadError();
            if (size_t(n) != count) {
                _exhausted = true;
                _damaged("KVXHost::EntryStream::read");
            }
            std::memcpy(buffer, tail, count);
            _position = _size;
            _checkEnd();
            return count;
        }
        size_t total = 0;
        while (total < count) {
            zip_int64_t n = zip_fread(_file, static_cast<char*>(buffer) + total, count - total);
            if (n < 0)
                _raiseReadError();
            if (n == 0) {
                // Data that ends before the size the directory states is damaged:
                // a reader relying on the count would otherwise get less than promised.
                _exhausted = true;
                _damaged("KVXHost::EntryStream::read");
            }
            total += size_t(n);
        }
        _position += total;
        if (_position == _size)
            _checkEnd();
        return total;
    }

    int64_t seek(int origin, int64_t offset) override
    {
        const int64_t before = int64_t(_position);
        int64_t target = origin == KVXCore::kKVXSeekSet       ? offset
                         : origin == KVXCore::kKVXSeekCurrent ? before + offset
                                                              : int64_t(_size) + offset;
        if (target < 0)
            KVX_THROW(KVXIOException, u"Failed to seek", "KVXHost::EntryStream::seek");
        uint64_t wanted = uint64_t(target);
        if (wanted < _position) {
            _close();
            _open();
        }
        char scratch[16384];
        while (_position < wanted && !_exhausted) {
            uint64_t step = wanted - _position;
            read(scratch, size_t(step < sizeof scratch ? step : sizeof scratch));
        }
        // Beyond the end nothing is left to read.
        if (wanted > _position) {
            _position = wanted;
            _exhausted = true;
        }
        return before;
    }

private:
    void _open()
    {
        std::lock_guard<std::mutex> guard(_shared->lock);
        if (_raw) {
            _file = zip_fopen_index(_shared->archive, _index, ZIP_FL_COMPRESSED | ZIP_FL_ENCRYPTED);
            if (!_file) {
                zip_error_clear(_shared->archive);
                KVX_THROW(KVXIOException, u"Failed to open archive entry", "KVXHost::EntryStream::open");
            }
            _position = 0;
            _exhausted = false;
            return;
        }
        if (_encrypted && _shared->password.empty())
            KVX_THROW(KVXIOException, u"Password required", "KVXHost::EntryStream::open");
        if (_encrypted && !canDecrypt(_shared->archive, _index))
            KVX_THROW(KVXIOException, u"Failed to open archive entry", "KVXHost::EntryStream::open");
        _file = _encrypted ? zip_fopen_index_encrypted(_shared->archive, _index, 0, _shared->password.c_str())
                           : zip_fopen_index(_shared->archive, _index, 0);
        if (!_file) {
            int code = zip_error_code_zip(zip_get_error(_shared->archive));
            zip_error_clear(_shared->archive);
            if (code == ZIP_ER_WRONGPASSWD && !_shared->passwordProven)
                KVX_THROW(KVXIOException, u"Wrong password", "KVXHost::EntryStream::open");
            if (code == ZIP_ER_WRONGPASSWD)
                _damaged("KVXHost::EntryStream::open");
            if (code == ZIP_ER_NOPASSWD)
                KVX_THROW(KVXIOException, u"Password required", "KVXHost::EntryStream::open");
            KVX_THROW(KVXIOException, u"Failed to open archive entry", "KVXHost::EntryStream::open");
        }
        _position = 0;
        _exhausted = false;
        if (_size == 0) {
            try {
                _checkEnd();
            } catch (...) {
                zip_fclose(_file);
                _file = nullptr;
                throw;
            }
        }
    }

    // At the stated size the data must end too; libzip checks the CRC when
    // it meets the end. Called with the lock held.
    void _checkEnd()
    {
        _exhausted = true;
        char extra;
        zip_int64_t n = zip_fread(_file, &extra, 1);
        if (n < 0)
            _raiseReadError();
        if (n > 0)
            _damaged("KVXHost::EntryStream::read");
        if (_raw)
            return;
        if (_encrypted)
            _shared->passwordProven = true;
        _shared->prove(_index);
    }

    void _close()
    {
        if (_file) {
            std::lock_guard<std::mutex> guard(_shared->lock);
            zip_fclose(_file);
            _file = nullptr;
        }
    }

    [[noreturn]] void _raiseReadError()
    {
        int code = zip_error_code_zip(zip_file_get_error(_file));
        _exhausted = true;
        // The password check byte passes one wrong password in 256; what it
        // decrypts then fails to inflate or to match the CRC. Once the
        // password has proven itself, such a failure is damage.
        const bool undecryptable = code == ZIP_ER_CRC || code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA;
        if (undecryptable && _encrypted && !_shared->passwordProven)
            KVX_THROW(KVXIOException, u"Wrong password", "KVXHost::EntryStream::read");
        _damaged("KVXHost::EntryStream::read");
    }

    // Called with the lock held.
    [[noreturn]] void _damaged(const char* function)
    {
        const char* name = zip_get_name(_shared->archive, _index, ZIP_FL_ENC_RAW);
        RaiseDamagedEntry(_shared->path, name ? name : "", function);
    }

    std::shared_ptr<HostZipArchive::Shared> _shared;
    uint64_t _index;
    uint64_t _size;
    bool _encrypted;
    bool _raw;
    zip_file_t* _file = nullptr;
    uint64_t _position = 0;
    bool _exhausted = false;
};

} // namespace

HostZipArchive::HostZipArchive(std::shared_ptr<Shared> shared) : _shared(std::move(shared)) {}

HostZipArchive::~HostZipArchive() = default;

std::unique_ptr<HostZipArchive> HostZipArchive::Open(const std::string& path)
{
    auto shared = std::make_shared<Shared>();
    const int fd = OpenRegularFile(path, "KVXHost::HostZipArchive::Open");
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        KVX_THROW(KVXIOException, u"Failed to open file", "KVXHost::HostZipArchive::Open");
    }
    shared->path = path;
    // libzip closes its descriptor once the archive is open; without the
    // duplicate, no entry counts as proven.
    shared->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    shared->opened = status;
    int error = 0;
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &error);
    if (!archive) {
        ::close(fd);
        if (error == ZIP_ER_OPEN || error == ZIP_ER_NOENT || error == ZIP_ER_READ)
            KVX_THROW(KVXIOException, u"Failed to open file", "KVXHost::HostZipArchive::Open");
        raiseBadArchive(u"Bad zip file");
    }
    shared->archive = archive;
    checkEntriesFit(archive, uint64_t(status.st_size));
    return std::unique_ptr<HostZipArchive>(new HostZipArchive(shared));
}

void HostZipArchive::setPassword(const std::string& password)
{
    std::lock_guard<std::mutex> guard(_shared->lock);
    _shared->wipePassword();
    _shared->password = password;
}

bool HostZipArchive::hasPassword() const
{
    return !_shared->password.empty();
}

uint64_t HostZipArchive::entryCount() const
{
    zip_int64_t n = zip_get_num_entries(_shared->archive, 0);
    return n < 0 ? 0 : uint64_t(n);
}

HostZipArchive::Entry HostZipArchive::entry(uint64_t index) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(_shared->archive, index, ZIP_FL_ENC_RAW, &st) != 0)
        KVX_THROW(KVXIOException, u"No such archive entry", "KVXHost::HostZipArchive::entry");
    Entry e;
    if (st.valid & ZIP_STAT_NAME)
        e.name = st.name;
    if (st.valid & ZIP_STAT_SIZE)
        e.size = st.size;
    e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    return e;
}

bool HostZipArchive::find(const std::string& name, uint64_t* index) const
{
    return find(name.c_str(), name.size(), index);
}

bool HostZipArchive::find(const char* name, size_t size, uint64_t* index) const
{
    zip_int64_t i = zip_name_locate(_shared->archive, name, ZIP_FL_ENC_RAW);
    if (i < 0)
        return false;
    // The lookup stops at a zero byte; insist on the whole name.
    const char* found = zip_get_name(_shared->archive, uint64_t(i), ZIP_FL_ENC_RAW);
    if (!found || std::strlen(found) != size || std::memcmp(found, name, size) != 0)
        return false;
    if (index)
        *index = uint64_t(i);
    return true;
}

bool HostZipArchive::plainSize(uint64_t index, uint64_t& size) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(_shared->archive, index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size == 0 || ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE))
        return false;
    size = st.size;
    return true;
}

bool HostZipArchive::anyEncrypted() const
{
    for (uint64_t i = 0, n = entryCount(); i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(_shared->archive, i, ZIP_FL_ENC_RAW, &st) == 0 &&
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return true;
    }
    return false;
}

bool HostZipArchive::othersAcceptPassword(uint64_t index) const
{
    std::lock_guard<std::mutex> guard(_shared->lock);
    if (_shared->password.empty())
        return false;
    const uint64_t count = entryCount();
    size_t accepted = 0;
    for (uint64_t i = 0; i < count && accepted < kPasswordWitnesses; ++i) {
        if (i == index || !entry(i).encrypted)
            continue;
        if (!canDecrypt(_shared->archive, i))
            return false;
        zip_file_t* file = zip_fopen_index_encrypted(_shared->archive, i, 0, _shared->password.c_str());
        if (!file) {
            zip_error_clear(_shared->archive);
            return false;
        }
        zip_fclose(file);
        ++accepted;
    }
    return accepted >= 2;
}

KVXCore::KVXInputStream* HostZipArchive::openEntry(uint64_t index) const
{
    Entry e = entry(index);
    return new EntryStream(_shared, index, e.size, e.encrypted);
}

namespace {

// The DOS date and time of a moment, as zip headers hold them.
uint32_t dosDateTimeOf(time_t moment)
{
    struct tm local;
    if (!localtime_r(&moment, &local) || local.tm_year < 80 || local.tm_year > 80 + 127)
        return 0;
    const uint32_t date = uint32_t(local.tm_year - 80) * 512 + uint32_t(local.tm_mon + 1) * 32 + uint32_t(local.tm_mday);
    const uint32_t time = uint32_t(local.tm_hour) * 2048 + uint32_t(local.tm_min) * 32 + uint32_t(local.tm_sec) / 2;
    return (date << 16) | time;
}

} // namespace

KVXCore::KVXInputStream* HostZipArchive::openStoredEntry(uint64_t index, const std::string& password,
                                                         KVXCore::tZipStoredEntry& stored) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                                ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
    if (zip_stat_index(_shared->archive, index, 0, &st) != 0 || (st.valid & needed) != needed)
        return nullptr;
    const bool encrypted = st.encryption_method != ZIP_EM_NONE;
    if (st.comp_method != ZIP_CM_DEFLATE || (encrypted && st.encryption_method != ZIP_EM_TRAD_PKWARE) ||
        st.size > KVXCore::kZipMaxSize || st.comp_size > KVXCore::kZipMaxSize)
        return nullptr;
    // The same password, or none on both sides; compared up to a zero byte,
    // as both the writer and libzip take it.
    const char* given = password.c_str();
    if (encrypted ? !*given || std::strcmp(given, _shared->password.c_str()) != 0 : *given != 0)
        return nullptr;
    stored.method = uint16_t(st.comp_method);
    stored.encrypted = encrypted;
    stored.crc = st.crc;
    stored.compressedSize = st.comp_size;
    stored.size = st.size;
    stored.dosDateTime = dosDateTimeOf(st.mtime);
    std::unique_ptr<EntryStream> stream(new EntryStream(_shared, index, st.comp_size, encrypted, true));
    if (encrypted) {
        // A reader of the copy checks the last decrypted header byte against
        // the high byte of the time the copy's headers carry.
        uint8_t header[KVXCore::kZipEncryptionHeaderSize];
        if (st.comp_size < sizeof header || stream->read(header, sizeof header) != sizeof header)
            return nullptr;
        KVXCore::tZipKeys keys;
        KVXCore::zipInitKeys(given, keys);
        KVXCore::zipDecryptBytes(header, sizeof header, keys);
        KVXCore::zipWipe(&keys, sizeof keys);
        if (header[sizeof header - 1] != uint8_t(stored.dosDateTime >> 8))
            return nullptr;
        stream->seek(KVXCore::kKVXSeekSet, 0);
    }
    {
        std::lock_guard<std::mutex> guard(_shared->lock);
        if (_shared->provenAsOpened(index))
            return stream.release();
    }
    std::shared_ptr<Shared> shared = _shared;
    return NewVerifiedStoredStream(stream.release(), stored, given, _shared->path, entry(index).name,
                                   [shared, index, encrypted] {
                                       std::lock_guard<std::mutex> guard(shared->lock);
                                       shared->passwordProven = shared->passwordProven || encrypted;
                                       shared->prove(index);
                                   });
}

} // namespace KVXHost
