#include "host/ZipArchive.h"

#include "host/RegularFile.h"

#include "kvxcore/Exception.h"

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string.h>

namespace KVXHost {

using KVXCore::KVXIOException;
using KVXCore::KVXInvalidTypeException;

struct HostZipArchive::Shared {
    zip_t* archive = nullptr;
    std::string password;
    // An encrypted entry read to its end with a matching CRC proves the
    // password: a later bad entry is then damaged, not a wrong password.
    bool passwordProven = false;
    std::mutex lock; // one libzip handle serves every entry stream

    ~Shared()
    {
        wipePassword();
        if (archive)
            zip_discard(archive);
    }
    void wipePassword()
    {
        if (!password.empty())
            explicit_bzero(&password[0], password.size());
        password.clear();
        passwordProven = false;
    }
};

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
    EntryStream(std::shared_ptr<HostZipArchive::Shared> shared, uint64_t index, uint64_t size, bool encrypted)
        : _shared(std::move(shared)), _index(index), _size(size), _encrypted(encrypted)
    {
        _open();
    }
    ~EntryStream() override { _close(); }

    uint64_t available() override { return _exhausted || _position >= _size ? 0 : _size - _position; }

    size_t read(void* buffer, size_t count) override
    {
        if (count == 0 || _exhausted)
            return 0;
        std::lock_guard<std::mutex> guard(_shared->lock);
        // Exactly the stated size is delivered, never what lies beyond it.
        if (count > _size - _position)
            count = size_t(_size - _position);
        size_t total = 0;
        while (total < count) {
            zip_int64_t n = zip_fread(_file, static_cast<char*>(buffer) + total, count - total);
            if (n < 0)
                _raiseReadError();
            if (n == 0) {
                // Data that ends before the size the directory states is damaged:
                // a reader relying on the count would otherwise get less than promised.
                _exhausted = true;
                KVX_THROW(KVXIOException, u"Damaged archive entry", "KVXHost::EntryStream::read");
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
                KVX_THROW(KVXIOException, u"Damaged archive entry", "KVXHost::EntryStream::open");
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
            KVX_THROW(KVXIOException, u"Damaged archive entry", "KVXHost::EntryStream::read");
        if (_encrypted)
            _shared->passwordProven = true;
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
        KVX_THROW(KVXIOException, u"Damaged archive entry", "KVXHost::EntryStream::read");
    }

    std::shared_ptr<HostZipArchive::Shared> _shared;
    uint64_t _index;
    uint64_t _size;
    bool _encrypted;
    zip_file_t* _file = nullptr;
    uint64_t _position = 0;
    bool _exhausted = false;
};

} // namespace

HostZipArchive::HostZipArchive(std::shared_ptr<Shared> shared) : _shared(std::move(shared)) {}

HostZipArchive::~HostZipArchive() = default;

std::unique_ptr<HostZipArchive> HostZipArchive::Open(const std::string& path)
{
    const int fd = OpenRegularFile(path, "KVXHost::HostZipArchive::Open");
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        KVX_THROW(KVXIOException, u"Failed to open file", "KVXHost::HostZipArchive::Open");
    }
    int error = 0;
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &error);
    if (!archive) {
        ::close(fd);
        if (error == ZIP_ER_OPEN || error == ZIP_ER_NOENT || error == ZIP_ER_READ)
            KVX_THROW(KVXIOException, u"Failed to open file", "KVXHost::HostZipArchive::Open");
        raiseBadArchive(u"Bad zip file");
    }
    auto shared = std::make_shared<Shared>();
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
    zip_int64_t i = zip_name_locate(_shared->archive, name.c_str(), ZIP_FL_ENC_RAW);
    if (i < 0)
        return false;
    // The lookup stops at a zero byte; insist on the whole name.
    if (entry(uint64_t(i)).name != name)
        return false;
    if (index)
        *index = uint64_t(i);
    return true;
}

bool HostZipArchive::anyEncrypted() const
{
    for (uint64_t i = 0, n = entryCount(); i < n; ++i)
        if (entry(i).encrypted)
            return true;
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

} // namespace KVXHost
