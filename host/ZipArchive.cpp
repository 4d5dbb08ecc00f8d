#include "host/ZipArchive.h"

#include "kvxcore/Exception.h"

#include <zip.h>

#include <cstring>
#include <mutex>
#include <string.h>

namespace KVXHost {

using KVXCore::KVXIOException;
using KVXCore::KVXInvalidTypeException;

struct HostZipArchive::Shared {
    zip_t* archive = nullptr;
    std::string password;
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
    }
};

namespace {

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
        size_t total = 0;
        while (total < count) {
            zip_int64_t n = zip_fread(_file, static_cast<char*>(buffer) + total, count - total);
            if (n < 0)
                _raiseReadError();
            if (n == 0) {
                // Data that ends before the size the directory states is damaged:
                // a reader relying on the count would otherwise get less than promised.
                if (_position + total < _size) {
                    _exhausted = true;
                    KVX_THROW(KVXIOException, u"Damaged archive entry", "KVXHost::EntryStream::read");
                }
                break;
            }
            total += size_t(n);
        }
        _position += total;
        if (total < count)
            _exhausted = true;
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
        if (_encrypted) {
            // libzip loses memory when it is asked to open an entry under a
            // method it cannot decrypt, so such entries are refused here.
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(_shared->archive, _index, 0, &st) != 0 || !(st.valid & ZIP_STAT_ENCRYPTION_METHOD) ||
                !zip_encryption_method_supported(st.encryption_method, 0))
                KVX_THROW(KVXIOException, u"Failed to open archive entry", "KVXHost::EntryStream::open");
        }
        _file = _encrypted ? zip_fopen_index_encrypted(_shared->archive, _index, 0, _shared->password.c_str())
                           : zip_fopen_index(_shared->archive, _index, 0);
        if (!_file) {
            int code = zip_error_code_zip(zip_get_error(_shared->archive));
            zip_error_clear(_shared->archive);
            if (code == ZIP_ER_WRONGPASSWD)
                KVX_THROW(KVXIOException, u"Wrong password", "KVXHost::EntryStream::open");
            if (code == ZIP_ER_NOPASSWD)
                KVX_THROW(KVXIOException, u"Password required", "KVXHost::EntryStream::open");
            KVX_THROW(KVXIOException, u"Failed to open archive entry", "KVXHost::EntryStream::open");
        }
        _position = 0;
        _exhausted = false;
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
        // The password check byte passes one wrong password in 256; the CRC catches it.
        if (code == ZIP_ER_CRC && _encrypted)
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

std::unique_ptr<HostZipArchive> HostZipArchive::Open(const std::string& utf8Path)
{
    int error = 0;
    zip_t* archive = zip_open(utf8Path.c_str(), ZIP_RDONLY, &error);
    if (!archive) {
        if (error == ZIP_ER_OPEN || error == ZIP_ER_NOENT || error == ZIP_ER_READ)
            KVX_THROW(KVXIOException, u"Failed to open file", "KVXHost::HostZipArchive::Open");
        KVX_THROW(KVXInvalidTypeException, u"Bad zip file", "KVXHost::HostZipArchive::Open");
    }
    auto shared = std::make_shared<Shared>();
    shared->archive = archive;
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

KVXCore::KVXInputStream* HostZipArchive::openEntry(uint64_t index) const
{
    Entry e = entry(index);
    return new EntryStream(_shared, index, e.size, e.encrypted);
}

} // namespace KVXHost
