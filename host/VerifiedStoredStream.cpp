/*
 * Hands a zip entry's stored bytes to the caller unchanged while decrypting and inflating them on
 * the side to prove them whole. Each read passes what the raw stream gave to a check that keeps a
 * running size and CRC, and the read that delivers the last byte returns only after the verdict.
 * Small entries are checked on the calling thread. Large ones go through a ring of slots to a
 * second thread, guarded by one mutex and one condition variable, so damage found there surfaces
 * at a later read. Whether that thread exists decides which way is taken.
 */
#include "host/VerifiedStoredStream.h"

#include "host/ZipArchive.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/zip/ZipCrypt.h"

#include <zlib.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace KVXHost {

namespace {

using KVXCore::KVXIOException;

// Entries this large are inflated on a second thread: several of the
// writer's pieces, so that writing one overlaps inflating the next.
const uint64_t kBackgroundBytes = 4 << 20;
const size_t kSlots = 4;
const size_t kSlotBytes = 1 << 20;
// Inflated bytes are only summed up, in pieces that stay in the cache (and
// no larger than the entry needs).
const size_t kInflatedBytes = 1 << 18;
// Room beyond the stated size: a 10,000-byte entry gets a 14,096-byte buffer, while entries from
// 258,048 bytes on get the full 262,144.
const size_t kLeastInflatedBytes = 1 << 12;
const size_t kScratchBytes = 1 << 16;

// Inflates an entry's stored bytes and sums up what they inflate to.
class StoredEntryCheck {
public:
    StoredEntryCheck(const KVXCore::tZipStoredEntry& stored, const char* password)
        : _stored(stored),
          _outBytes(stored.size < kInflatedBytes - kLeastInflatedBytes ? size_t(stored.size) + kLeastInflatedBytes
                                                                       : kInflatedBytes),
          _out(new uint8_t[_outBytes])
    {
        if (_stored.encrypted)
            KVXCore::zipInitKeys(password, _keys);
        // Negative window bits select raw deflate, since zip entries carry no zlib header or
        // trailer.
        if (inflateInit2(&_z, -MAX_WBITS) != Z_OK)
            KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate inflate state", "KVXHost::StoredEntryCheck");
    }
    ~StoredEntryCheck()
    {
        inflateEnd(&_z);
        KVXCore::zipWipe(&_keys, sizeof _keys);
    }
    StoredEntryCheck(const StoredEntryCheck&) = delete;
    StoredEntryCheck& operator=(const StoredEntryCheck&) = delete;

    // The next stored bytes, decrypted in place when the entry is encrypted.
    // False once they cannot be the entry's.
    bool take(uint8_t* bytes, size_t count)
    {
        if (_stored.encrypted) {
            // The header is decrypted too, although it is dropped below, because each decrypted
            // byte advances the keys for the next. It may arrive in parts: if 12 bytes are due and
            // 5 come, 7 stay due and nothing is inflated yet.
            KVXCore::zipDecryptBytes(bytes, count, _keys);
            // The encryption header is no part of the deflated data.
            const size_t header = _headerLeft < count ? _headerLeft : count;
            _headerLeft -= header;
            bytes += header;
            count -= header;
        }
        while (count > 0) {
            const size_t piece = count < size_t(UINT32_MAX) ? count : size_t(UINT32_MAX);
            if (!_inflate(bytes, piece))
                return false;
            bytes += piece;
            count -= piece;
        }
        return true;
    }
    bool encrypted() const { return _stored.encrypted; }

    // After the last stored byte: whether the data ended there, with the
    // size and CRC the directory states.
    bool whole() const { return _ended && _inflated == _stored.size && _crc == _stored.crc; }

private:
    bool _inflate(uint8_t* data, size_t count)
    {
        _z.next_in = data;
        _z.avail_in = uInt(count);
        while (_z.avail_in > 0) {
            if (_ended)
                return false; // bytes after the end of the deflated data
            _z.next_out = _out.get();
            _z.avail_out = uInt(_outBytes);
            const int result = inflate(&_z, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return false;
            const size_t produced = _outBytes - _z.avail_out;
            _crc = uint32_t(crc32_z(_crc, _out.get(), produced));
            _inflated += produced;
            // Tested after each output buffer, so data that inflates beyond the stated size is
            // given up early rather than inflated to its end.
            if (_inflated > _stored.size)
                return false;
            if (result == Z_STREAM_END)
                _ended = true;
            else if (result == Z_BUF_ERROR && produced == 0)
                break;
        }
        return true;
    }

    KVXCore::tZipStoredEntry _stored;
    KVXCore::tZipKeys _keys{};
    size_t _headerLeft = KVXCore::kZipEncryptionHeaderSize;
    z_stream _z{};
    bool _ended = false;
    uint64_t _inflated = 0;
    uint32_t _crc = 0;
    size_t _outBytes;
    std::unique_ptr<uint8_t[]> _out;
};

class VerifiedStoredStream : public KVXCore::KVXInputStream {
public:
    VerifiedStoredStream(std::unique_ptr<KVXCore::KVXInputStream>&& raw, const KVXCore::tZipStoredEntry& stored,
                         const char* password, std::string archive, std::string entry, std::function<void()> sound)
        : _raw(std::move(raw)), _check(stored, password), _size(stored.compressedSize), _left(stored.compressedSize),
          _archive(std::move(archive)), _entry(std::move(entry)), _sound(std::move(sound))
    {
        if (_size >= kBackgroundBytes)
            _startBackground();
    }
    ~VerifiedStoredStream() override
    {
        // The worker uses the slots and the check, so it must be gone before they are destroyed.
        // Setting _stop under the lock keeps the worker from missing the wake-up between testing
        // its condition and going to sleep. Slots not yet checked are dropped.
        if (_worker.joinable()) {
            {
                std::lock_guard<std::mutex> guard(_lock);
                _stop = true;
            }
            _changed.notify_all();
            _worker.join();
        }
    }

    uint64_t available() override { return _raw->available(); }

    size_t read(void* buffer, size_t count) override
    {
        if (_failed)
            _damaged();
        const size_t n = _raw->read(buffer, count);
        if (n > _left)
            _damaged();
        _left -= n;
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        bool sound = _worker.joinable() ? _handOver(bytes, n) : _takeHere(bytes, n);
        if (sound && _left == 0)
            sound = _worker.joinable() ? _awaitVerdict() : _check.whole();
        if (!sound)
            _damaged();
        if (_left == 0 && _sound) {
            // Moved out and cleared before the call, so that later reads at the end do not run it
            // again, even if it throws.
            std::function<void()> told = std::move(_sound);
            _sound = nullptr;
            told();
        }
        return n;
    }

    int64_t seek(int origin, int64_t offset) override
    {
        // Only asking for the position is possible, since the running check can neither go back
        // nor skip.
        if (!(origin == KVXCore::kKVXSeekCurrent && offset == 0))
            KVX_THROW(KVXIOException, u"Failed to seek", "KVXHost::VerifiedStoredStream::seek");
        return int64_t(_size - _left);
    }

private:
    [[noreturn]] void _damaged()
    {
        _failed = true;
        RaiseDamagedEntry(_archive, _entry, "KVXHost::VerifiedStoredStream::read");
    }

    // Plain bytes inflate where they are; decryption needs a copy.
    bool _takeHere(const uint8_t* bytes, size_t count)
    {
        // take() writes to the bytes only when the entry is encrypted. Decrypting in place would
        // spoil the stored bytes the caller is about to use, so those go through the scratch
        // buffer.
        if (!_check.encrypted())
            return _check.take(const_cast<uint8_t*>(bytes), count);
        if (!_scratch)
            _scratch.reset(new uint8_t[kScratchBytes]);
        while (count > 0) {
            const size_t piece = count < kScratchBytes ? count : kScratchBytes;
            std::memcpy(_scratch.get(), bytes, piece);
            if (!_check.take(_scratch.get(), piece))
                return false;
            bytes += piece;
            count -= piece;
        }
        return true;
    }

    // Without memory or a thread for it, the entry is checked as it passes.
    void _startBackground()
    {
        try {
            _slots.resize(kSlots);
            for (Slot& slot : _slots)
                slot.bytes.reset(new uint8_t[kSlotBytes]);
            // Started last, when all members and slots exist. If memory or the thread cannot be
            // had, _worker stays unjoinable and read() checks on the calling thread.
            _worker = std::thread([this] { _checkInBackground(); });
        } catch (const std::bad_alloc&) {
            _slots.clear();
        } catch (const std::system_error&) {
            _slots.clear();
        }
    }

    // Copies the bytes into free slots for the second thread; false once it
    // found the entry damaged.
    bool _handOver(const uint8_t* bytes, size_t count)
    {
        while (count > 0) {
            std::unique_lock<std::mutex> guard(_lock);
            _changed.wait(guard, [this] { return _filled < kSlots || _broken; });
            if (_broken)
                return false;
            // The second thread keeps off the slots that are not filled.
            Slot& slot = _slots[_head];
            // Copying happens unlocked so that the worker can go on; the slot counts as filled
            // only afterwards. A read of 2.5 MiB takes three slots: 1 MiB, 1 MiB and 512 KiB.
            guard.unlock();
            slot.count = count < kSlotBytes ? count : kSlotBytes;
            std::memcpy(slot.bytes.get(), bytes, slot.count);
            bytes += slot.count;
            count -= slot.count;
            guard.lock();
            _head = (_head + 1) % kSlots;
            ++_filled;
            guard.unlock();
            _changed.notify_all();
        }
        return true;
    }

    bool _awaitVerdict()
    {
        std::unique_lock<std::mutex> guard(_lock);
        // The count reaches zero only after the last slot was checked, and taking the lock makes
        // the worker's results visible here, so this thread can then ask whole().
        _changed.wait(guard, [this] { return _filled == 0 || _broken; });
        return !_broken && _check.whole();
    }

    void _checkInBackground()
    {
        size_t tail = 0;
        for (;;) {
            std::unique_lock<std::mutex> guard(_lock);
            _changed.wait(guard, [this] { return _filled > 0 || _stop; });
            if (_stop)
                return;
            Slot& slot = _slots[tail];
            guard.unlock();
            const bool sound = _check.take(slot.bytes.get(), slot.count);
            guard.lock();
            tail = (tail + 1) % kSlots;
            // Released only after the check, as take() may still be decrypting in the slot and the
            // reader would otherwise overwrite it.
            --_filled;
            _broken = !sound;
            guard.unlock();
            _changed.notify_all();
            // After damage the worker ends but stays joinable, so reads still come through
            // _handOver() and find _broken set.
            if (!sound)
                return;
        }
    }

    struct Slot {
        std::unique_ptr<uint8_t[]> bytes;
        size_t count = 0;
    };

    std::unique_ptr<KVXCore::KVXInputStream> _raw;
    StoredEntryCheck _check;
    const uint64_t _size;
    uint64_t _left;
    bool _failed = false;
    std::unique_ptr<uint8_t[]> _scratch;
    std::string _archive;
    std::string _entry;
    std::function<void()> _sound;

    // The second thread's share: the slots filled and not yet checked, from
    // the oldest on.
    std::vector<Slot> _slots;
    std::mutex _lock;
    std::condition_variable _changed;
    // The next slot to fill, used by the reading thread alone; the worker keeps its own place in
    // tail. Both go round as 0, 1, 2, 3, 0.
    size_t _head = 0;
    size_t _filled = 0;
    bool _broken = false;
    bool _stop = false;
    std::thread _worker;
};

} // namespace

KVXCore::KVXInputStream* NewVerifiedStoredStream(KVXCore::KVXInputStream* raw, const KVXCore::tZipStoredEntry& stored,
                                                 const char* password, std::string archive, std::string entry,
                                                 std::function<void()> sound)
{
    // Owned before anything can throw, so the raw stream is freed if building the new one fails.
    // The password is read only during construction; the check keeps just the keys made from it.
    std::unique_ptr<KVXCore::KVXInputStream> owned(raw);
    return new VerifiedStoredStream(std::move(owned), stored, password, std::move(archive), std::move(entry),
                                    std::move(sound));
}

} // namespace KVXHost
