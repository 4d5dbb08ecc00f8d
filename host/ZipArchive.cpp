#include "host/ZipArchive.h"

#include "kvxcore/Exception.h"
#include "kvxcore/zip/ZipCrypt.h"

#include <zip.h>

#include <cstring>
#include <ctime>
#include <memory>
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
    // Raw: the bytes as stored, neither decrypted nor inflated.
    EntryStream(std::shared_ptr<HostZipArchive::Shared> shared, uint64_t index, uint64_t size, bool encrypted,
                bool raw = false)
        : _shared(std::move(shared)), _index(index), _size(size), _encrypted(encrypted), _raw(raw)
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
    bool _raw;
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
    for (uint64_t i = 0, n = entryCount(); i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(_shared->archive, i, ZIP_FL_ENC_RAW, &st) == 0 &&
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return true;
    }
    return false;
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
    return stream.release();
}

} // namespace KVXHost
