/*
 * Writes ZIP archives front to back through a file descriptor, keeping the central directory in
 * memory until the end. An archive is opened with an optional prefix, its entries are opened,
 * written and closed one after another, and zipCloseArchive adds the directory and end record and
 * frees everything. New data is checksummed, deflated if asked and gathered in one buffer, which
 * flushBuffer encrypts when needed and put writes out. Bytes already in stored form skip the
 * checksum, deflate and encryption. A failed write marks the whole archive, after which further
 * entries and the final directory are refused.
 */
#include "kvxcore/zip/Zip.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/streams/StreamFileDescriptor.h"
#include "kvxcore/zip/ZipCrypt.h"

#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

namespace KVXCore {

// The central directory in fixed blocks: it grows without copying what it holds.
class tZipDirectory {
public:
    static const size_t kBlockSize = 32768;

    uint64_t size() const { return _size; }
    // Raises std::bad_alloc.
    void append(const uint8_t* bytes, size_t count)
    {
        while (count > 0) {
            // Only the last block can be partly filled, which is how writeAll knows the length of
            // each. After 40000 bytes there are two blocks, holding 32768 and 7232 bytes.
            if (_blocks.empty() || _used == kBlockSize) {
                _blocks.emplace_back(new uint8_t[kBlockSize]);
                _used = 0;
            }
            size_t n = count < kBlockSize - _used ? count : kBlockSize - _used;
            std::memcpy(_blocks.back().get() + _used, bytes, n);
            _used += n;
            _size += n;
            bytes += n;
            count -= n;
        }
    }
    template <typename Write>
    int writeAll(Write write) const
    {
        for (size_t i = 0; i < _blocks.size(); ++i) {
            int err = write(_blocks[i].get(), i + 1 < _blocks.size() ? kBlockSize : _used);
            if (err != 0)
                return err;
        }
        return 0;
    }

private:
    std::vector<std::unique_ptr<uint8_t[]>> _blocks;
    size_t _used = 0;
    uint64_t _size = 0;
};

// Has no destructor of its own: the zlib stream and the descriptor are released by freeArchive, so
// a plain delete would leak both.
struct tZipArchive {
    KVXFileDescriptor* descriptor = nullptr; // owned
    tZipDirectory centralDirectory;          // records of the entries closed so far
    uint32_t entryCount = 0;
    uint64_t position = 0; // descriptor offset of the next byte written
    bool failed = false;   // a write failed: the archive can no longer be completed
    time_t clockSecond = -1; // the local time last turned into DOS form
    uint32_t clockDosDateTime = 0;

    // The fields from here to storedSize belong to the current entry and are set afresh by
    // openEntry.
    bool entryOpen = false;
    // The local header (with the encryption header) waits here until the
    // first buffer of data goes out, so a small entry needs no seek back.
    std::vector<uint8_t> localHeader;
    bool localHeaderWritten = false;
    uint64_t localHeaderOffset = 0;
    std::vector<uint8_t> centralHeader;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t totalIn = 0;
    // Size after compression, counted as bytes are produced and not when the buffer is flushed. It
    // includes the encryption header.
    uint64_t totalOut = 0;
    bool encrypted = false;
    tZipKeys keys = {};
    // The entry's bytes come compressed (and encrypted) as another archive
    // stores them; exactly storedSize of them.
    bool stored = false;
    uint64_t storedSize = 0;

    // Kept from entry to entry and reset, as long as the level stays the same.
    z_stream stream = {};
    bool deflateInitialised = false;
    int deflateLevel = 0;

    // Bytes waiting in the buffer. Between calls this may stand at the full size, because a full
    // buffer is flushed only when more room is needed.
    size_t bufferCount = 0;
    uint8_t buffer[kZipWriteBufferSize];
};

namespace {

const uint32_t kLocalHeaderSignature = 0x04034B50u;
const uint32_t kDataDescriptorSignature = 0x08074B50u;
const uint32_t kCentralHeaderSignature = 0x02014B50u;
const uint32_t kEndRecordSignature = 0x06054B50u;
const uint16_t kVersion = 20;
const uint32_t kArchiveAttribute = 0x20;
const size_t kLocalHeaderSize = 30;
const size_t kCentralHeaderSize = 46;
const size_t kEndRecordSize = 22;
const uint8_t kExpandedPasswordMark[4] = {'K', 'V', 'X', 0x80};

// Fills a buffer sized beforehand, little-endian.
struct Filler {
    uint8_t* at;
    // Takes 32 bits but stores only the low 16, so callers must have checked the range. Writing
    // 0x04034B50 through u32 gives the bytes 50 4B 03 04.
    void u16(uint32_t value)
    {
        at[0] = uint8_t(value);
        at[1] = uint8_t(value >> 8);
        at += 2;
    }
    void u32(uint32_t value)
    {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void bytes(const void* from, size_t count)
    {
        if (count)
            std::memcpy(at, from, count);
        at += count;
    }
};

// The run that local and central headers share, from the flags to the extra-field
// length; CRC and sizes start as zeros.
void fillEntryFields(Filler& out, uint16_t flags, uint16_t method, uint32_t dateTime, size_t nameLength,
                     size_t extraLength)
{
    out.u16(flags);
    out.u16(method);
    out.u32(dateTime);
    // These zeros land at offset 14 of a local header (4 + 2 + 2 + 2 + 4) and at 16 of a central
    // one, which has a second version field. putSizes later writes over them at those offsets.
    out.u32(0);
    out.u32(0);
    out.u32(0);
    out.u16(uint32_t(nameLength));
    out.u16(uint32_t(extraLength));
}

void set32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

void freeArchive(tZipArchive* archive)
{
    if (!archive)
        return;
    // deflateEnd belongs only to a stream that was set up, hence the flag. The keys are wiped here
    // too, for an archive dropped with an entry still open.
    if (archive->deflateInitialised)
        deflateEnd(&archive->stream);
    zipWipe(&archive->keys, sizeof archive->keys);
    delete archive->descriptor;
    delete archive;
}

struct ArchiveDeleter {
    void operator()(tZipArchive* archive) const { freeArchive(archive); }
};

// A buffer for a text's UTF-8 form; what it held is wiped when it goes.
template <size_t Size>
struct TextBuffer {
    TextBuffer() { bytes[0] = 0; }
    ~TextBuffer() { zipWipe(bytes, used); }
    // The length up to the first zero byte. Raises "Buffer too small" when the
    // text and its terminating zero do not fit.
    size_t convert(const KVXString& text)
    {
        size_t n = text.getUTF8(bytes, Size);
        // Set before the throw, so the destructor wipes the buffer even when the text did not fit.
        used = n < Size ? n + 1 : Size;
        if (n >= Size)
            KVX_THROW(KVXOverflowException, u"Buffer too small", "KVXCore::zipOpenEntry");
        bytes[n] = 0;
        return strnlen(bytes, n);
    }
    size_t used = 0;
    char bytes[Size];
};

// Hands bytes to the descriptor. The archive counts as failed while the call
// runs, so an exception from the descriptor leaves it failed. Bytes of an
// entry must end where the next offset still fits 32 bits.
int put(tZipArchive* archive, const void* bytes, size_t count, bool entryBytes)
{
    if (count == 0)
        return kZipOK;
    // The position is compared first, because the subtraction would wrap for a position beyond
    // kZipMaxSize. Directory bytes skip the test: only their start and total size must fit, which
    // zipCloseArchive checks.
    if (entryBytes && (archive->position > kZipMaxSize || count > kZipMaxSize - archive->position)) {
        archive->failed = true;
        return kZipTooLarge;
    }
    archive->failed = true;
    // A short write leaves failed set and the position unmoved, since the count that did reach the
    // file is not tracked.
    if (archive->descriptor->write(bytes, count) != count)
        return kZipWriteError;
    archive->failed = false;
    archive->position += count;
    return kZipOK;
}

int flushBuffer(tZipArchive* archive)
{
    // The header must precede the data, so it can be held back no longer. Once it is out, filling
    // in its sizes takes a seek.
    if (!archive->localHeaderWritten) {
        int err = put(archive, archive->localHeader.data(), archive->localHeader.size(), true);
        if (err != kZipOK)
            return err;
        archive->localHeaderWritten = true;
    }
    // Encrypts in place, and the keys change with each byte, so bytes must pass through once and
    // in file order. The count is reset below even after a failed write, so they are not encrypted
    // twice.
    if (archive->encrypted)
        zipEncryptBytes(archive->buffer, archive->bufferCount, archive->keys);
    int err = put(archive, archive->buffer, archive->bufferCount, true);
    archive->bufferCount = 0;
    return err;
}

// Deflates the stream's pending input into the buffer, writing every full buffer.
int deflateInto(tZipArchive* archive, int flush)
{
    z_stream& s = archive->stream;
    for (;;) {
        if (archive->bufferCount == kZipWriteBufferSize) {
            int err = flushBuffer(archive);
            if (err != kZipOK)
                return err;
        }
        // Never zero, because a full buffer was just flushed; each deflate call therefore has room
        // to make progress.
        size_t room = kZipWriteBufferSize - archive->bufferCount;
        s.next_out = archive->buffer + archive->bufferCount;
        s.avail_out = uInt(room);
        int result = deflate(&s, flush);
        size_t produced = room - s.avail_out;
        archive->bufferCount += produced;
        archive->totalOut += produced;
        if (flush == Z_FINISH) {
            // Finishing may take several rounds: Z_OK means that output is still waiting for room,
            // and only Z_STREAM_END completes the stream.
            if (result == Z_STREAM_END)
                return kZipOK;
            if (result != Z_OK)
                return result;
        } else {
            // Z_BUF_ERROR only says that no progress was possible, which does no harm once the
            // input is used up. zlib may still hold compressed data back; it comes out in a later
            // call or at Z_FINISH.
            if (result != Z_OK && result != Z_BUF_ERROR)
                return result;
            if (s.avail_in == 0)
                return kZipOK;
        }
    }
}

uint32_t clampField(uint32_t value, uint32_t low, uint32_t high)
{
    return value < low ? low : value > high ? high : value;
}

uint32_t dosDateTime(tZipArchive* archive, const tZipFileInfo* info)
{
    if (info && info->dosDate)
        return info->dosDate;
    time_t now = 0;
    if (!info) {
        now = std::time(nullptr);
        // Entries made within the same second reuse the last conversion, which saves a localtime_r
        // call.
        if (now == archive->clockSecond)
            return archive->clockDosDateTime;
    }
    uint32_t year, month, day, hour, minute, second;
    if (info) {
        year = info->year;
        // The month comes in counted from 0, as in struct tm, while DOS counts from 1.
        month = info->month + 1;
        day = info->day;
        hour = info->hour;
        minute = info->minute;
        second = info->second;
    } else {
        struct tm local;
        // Without a local time the zeros end up, after the clamping below, as 1 January 1980,
        // 00:00.
        if (!localtime_r(&now, &local))
            std::memset(&local, 0, sizeof local);
        year = uint32_t(local.tm_year < 0 ? 0 : local.tm_year);
        month = uint32_t(local.tm_mon + 1);
        day = uint32_t(local.tm_mday);
        hour = uint32_t(local.tm_hour);
        minute = uint32_t(local.tm_min);
        second = uint32_t(local.tm_sec);
    }
    // Calendar years and years since 1900 both become years since 1980;
    // the fields are kept inside their bits so that none spills into another.
    if (year >= 1980)
        year -= 1980;
    else if (year >= 80)
        year -= 80;
    // Seven bits hold the year, so 127 (2107) is the last. Both 2024 and 124 give 44.
    year = clampField(year, 0, 127);
    month = clampField(month, 1, 12);
    day = clampField(day, 1, 31);
    hour = clampField(hour, 0, 23);
    minute = clampField(minute, 0, 59);
    second = clampField(second, 0, 59);
    // For 15 March 2024, 13:45:30, date is 44 * 512 + 3 * 32 + 15 = 22639 and time is 13 * 2048 +
    // 45 * 32 + 15 = 28079. Seconds are kept in steps of two, so odd ones round down.
    uint32_t date = year * 512 + month * 32 + day;
    uint32_t time = hour * 2048 + minute * 32 + second / 2;
    if (!info) {
        archive->clockSecond = now;
        archive->clockDosDateTime = (date << 16) | time;
    }
    return (date << 16) | time;
}

// Turns the level into bits 1 and 2 of the ZIP flags, which tell readers how hard the data was
// compressed; 0 stands for normal. Unpacking does not depend on them.
uint16_t levelFlags(int level)
{
    if (level == 8 || level == 9)
        return 2;
    if (level == 2)
        return 4;
    if (level == 1)
        return 6;
    return 0;
}

// Sizes for the local header patch, the data descriptor and the central record.
void putSizes(uint8_t* at, const tZipArchive* archive)
{
    set32(at, archive->crc);
    set32(at + 4, uint32_t(archive->totalOut));
    set32(at + 8, uint32_t(archive->totalIn));
}

// Writes CRC and sizes over the zeros of a local header already in the file.
int patchLocalHeader(tZipArchive* archive)
{
    uint8_t sizes[12];
    putSizes(sizes, archive);
    // Counts as failed while the file offset is away from the end, so that an error or exception
    // in here stops later writes from landing inside the header.
    archive->failed = true;
    // seek is expected to answer the offset held before the move. That must equal the tracked
    // position, and the same value takes the descriptor back to the end afterwards. The 14 skips
    // to the CRC field.
    int64_t here = archive->descriptor->seek(kKVXSeekSet, int64_t(archive->localHeaderOffset + 14));
    if (here < 0 || uint64_t(here) != archive->position)
        return kZipWriteError;
    if (archive->descriptor->write(sizes, sizeof sizes) != sizeof sizes)
        return kZipWriteError;
    archive->descriptor->seek(kKVXSeekSet, here);
    archive->failed = false;
    return kZipOK;
}

int openDeflate(tZipArchive* archive, int level)
{
    if (archive->deflateInitialised && archive->deflateLevel != level) {
        deflateEnd(&archive->stream);
        archive->deflateInitialised = false;
    }
    // deflateReset keeps zlib's memory and settings, so a run of entries at one level allocates
    // just once.
    if (archive->deflateInitialised)
        return deflateReset(&archive->stream);
    std::memset(&archive->stream, 0, sizeof archive->stream);
    // Raw deflate: no zlib header or trailer.
    int result = deflateInit2_(&archive->stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                               ZLIB_VERSION, int(sizeof(z_stream)));
    if (result == Z_OK) {
        archive->deflateInitialised = true;
        archive->deflateLevel = level;
    }
    return result;
}

} // namespace

bool zipPackageHeader(int major, int minor, char header[12])
{
    // Two digits each keep the text at exactly 12 characters; 6 and 1 give (KVX V06.01). The copy
    // carries no terminating zero.
    if (major < 0 || major > 99 || minor < 0 || minor > 99)
        return false;
    char text[16];
    std::snprintf(text, sizeof text, "(KVX V%02d.%02d)", major, minor);
    std::memcpy(header, text, 12);
    return true;
}

tZipArchive* zipOpenDescriptorWithPrefix(KVXFileDescriptor* descriptor, const void* prefix, uint32_t prefixLength)
{
    // The descriptor belongs to this function from here on, even when it fails, so callers must
    // not delete it after a null result.
    std::unique_ptr<KVXFileDescriptor> owned(descriptor);
    if (!descriptor || (prefixLength > 0 && !prefix))
        return nullptr;
    std::unique_ptr<tZipArchive, ArchiveDeleter> archive(new (std::nothrow) tZipArchive);
    if (!archive)
        return nullptr;
    descriptor->open();
    archive->descriptor = owned.release();
    // Entry offsets count from the start of the descriptor, not from the prefix, so tracking
    // begins at whatever offset it has now.
    int64_t start = descriptor->seek(kKVXSeekCurrent, 0);
    if (start < 0)
        return nullptr;
    archive->position = uint64_t(start);
    if (prefixLength > 0 && put(archive.get(), prefix, prefixLength, true) != kZipOK) {
        try {
            descriptor->close();
        } catch (const KVXException&) {
            // The open already failed; the descriptor goes with the archive.
        }
        return nullptr;
    }
    return archive.release();
}

tZipArchive* zipOpenDescriptorWithHeader(KVXFileDescriptor* descriptor, int major, int minor)
{
    char header[12];
    if (!zipPackageHeader(major, minor, header)) {
        delete descriptor;
        return nullptr;
    }
    return zipOpenDescriptorWithPrefix(descriptor, header, sizeof header);
}

tZipArchive* zipOpenWithPrefix(const KVXString& path, const void* prefix, uint32_t prefixLength)
{
    return zipOpenDescriptorWithPrefix(new KVXStreamFileDescriptor(KVXFile(path), KVXString(u"wb")), prefix,
                                       prefixLength);
}

tZipArchive* zipOpenWithHeader(const KVXString& path, int major, int minor)
{
    char header[12];
    // Checked before the file is opened for writing, so a bad version leaves an existing file as
    // it was.
    if (!zipPackageHeader(major, minor, header))
        return nullptr;
    return zipOpenWithPrefix(path, header, sizeof header);
}

namespace {

// Starts an entry; with a stored form, one whose compressed bytes are given.
int openEntry(tZipArchive* archive, const KVXString& name, const tZipFileInfo* info, const void* localExtra,
              uint32_t localExtraLength, const void* centralExtra, uint32_t centralExtraLength,
              const KVXString& comment, int method, int level, const KVXString& password,
              const tZipStoredEntry* stored)
{
    if (!archive || (method != 0 && method != Z_DEFLATED))
        return kZipBadParameter;
    if (method == Z_DEFLATED && (level < -1 || level > 9))
        return kZipBadParameter;
    if ((localExtraLength > 0 && !localExtra) || (centralExtraLength > 0 && !centralExtra) ||
        localExtraLength > 0xFFFF || centralExtraLength > 0xFFFF)
        return kZipBadParameter;
    if (stored && (stored->compressedSize > kZipMaxSize || stored->size > kZipMaxSize ||
                   (stored->encrypted && stored->compressedSize < kZipEncryptionHeaderSize)))
        return kZipBadParameter;
    // An entry left open is finished first, and its error ends this call too. Bad sizes, methods
    // and levels were refused above, before that entry is touched.
    if (archive->entryOpen) {
        int err = zipCloseEntry(archive);
        if (err != kZipOK)
            return err;
    }
    if (archive->failed)
        return kZipWriteError;
    if (archive->entryCount >= kZipMaxEntries)
        return kZipTooManyEntries;
    if (archive->position > kZipMaxSize)
        return kZipTooLarge;

    TextBuffer<kZipNameBufferSize> nameText;
    TextBuffer<kZipCommentBufferSize> commentText;
    TextBuffer<kZipPasswordBufferSize> passwordText;
    size_t nameLength = nameText.convert(name);
    size_t commentLength = commentText.convert(comment);
    bool encrypted = passwordText.convert(password) > 0;
    if (nameLength == 0) {
        nameText.bytes[0] = '-';
        nameLength = 1;
    }
    // Keys from an expanded password are not built; such an entry would not decrypt as marked.
    if (encrypted && localExtraLength == sizeof kExpandedPasswordMark &&
        std::memcmp(localExtra, kExpandedPasswordMark, sizeof kExpandedPasswordMark) == 0)
        return kZipBadParameter;

    uint32_t dateTime = stored ? stored->dosDateTime : dosDateTime(archive, info);
    uint16_t flags = levelFlags(level);
    // Bit 0 marks encryption and bit 3 a data descriptor behind the data, which zipCloseEntry
    // writes when it sees that bit. Level 9 with a password gives 2 | 1 | 8 = 11.
    if (encrypted || (stored && stored->encrypted))
        flags |= 1 | 8;
    uint32_t internalAttributes = info ? info->internalAttributes : 0;
    uint32_t externalAttributes = info ? info->externalAttributes : kArchiveAttribute;
    uint64_t offset = archive->position;

    tZipKeys keys = {};
    try {
        std::vector<uint8_t>& central = archive->centralHeader;
        // Sized in full first, since Filler does not check bounds; the fields below must add up to
        // exactly this length.
        central.resize(kCentralHeaderSize + nameLength + centralExtraLength + commentLength);
        Filler c{central.data()};
        c.u32(kCentralHeaderSignature);
        c.u16(kVersion);
        c.u16(kVersion);
        fillEntryFields(c, flags, uint16_t(method), dateTime, nameLength, centralExtraLength);
        c.u16(uint32_t(commentLength));
        c.u16(0);
        c.u16(internalAttributes & 0xFFFF);
        c.u32(externalAttributes);
        c.u32(uint32_t(offset));
        c.bytes(nameText.bytes, nameLength);
        c.bytes(centralExtra, centralExtraLength);
        c.bytes(commentText.bytes, commentLength);

        std::vector<uint8_t>& local = archive->localHeader;
        // The encryption header travels with the local header, so it goes out in front of the data
        // and flushBuffer does not encrypt it again.
        local.resize(kLocalHeaderSize + nameLength + localExtraLength + (encrypted ? kZipEncryptionHeaderSize : 0));
        Filler l{local.data()};
        l.u32(kLocalHeaderSignature);
        l.u16(kVersion);
        fillEntryFields(l, flags, uint16_t(method), dateTime, nameLength, localExtraLength);
        l.bytes(nameText.bytes, nameLength);
        l.bytes(localExtra, localExtraLength);
        if (stored) {
            // Known from the start: the header needs no seek back.
            set32(local.data() + 14, stored->crc);
            set32(local.data() + 18, uint32_t(stored->compressedSize));
            set32(local.data() + 22, uint32_t(stored->size));
        }
        if (encrypted) {
            uint8_t header[kZipEncryptionHeaderSize];
            // Built in a local copy, so a failure from here on leaves no new keys in the archive.
            zipInitKeys(passwordText.bytes, keys);
            // The check bytes are the low and the high byte of the DOS time.
            int err = zipEncryptionHeader(dateTime << 16, header, keys);
            if (err != kZipOK) {
                zipWipe(&keys, sizeof keys);
                return kZipWriteError;
            }
            l.bytes(header, sizeof header);
        }
    } catch (const std::bad_alloc&) {
        zipWipe(&keys, sizeof keys);
        return kZipAllocationError;
    }

    if (method == Z_DEFLATED && !stored) {
        int result = openDeflate(archive, level);
        if (result != Z_OK) {
            zipWipe(&keys, sizeof keys);
            return result;
        }
    }
    archive->flags = flags;
    archive->method = uint16_t(method);
    archive->crc = stored ? stored->crc : 0;
    archive->totalIn = stored ? stored->size : 0;
    // Counted already, because these header bytes do not pass through the buffer but belong to the
    // compressed size.
    archive->totalOut = encrypted ? kZipEncryptionHeaderSize : 0;
    archive->encrypted = encrypted;
    archive->keys = keys;
    zipWipe(&keys, sizeof keys);
    archive->stored = stored != nullptr;
    archive->storedSize = stored ? stored->compressedSize : 0;
    archive->bufferCount = 0;
    archive->localHeaderWritten = false;
    archive->localHeaderOffset = offset;
    // Set last: a return above leaves no entry open, and zipWriteEntry then refuses data.
    archive->entryOpen = true;
    return kZipOK;
}

} // namespace

int zipOpenEntry(tZipArchive* archive, const KVXString& name, const tZipFileInfo* info, const void* localExtra,
                 uint32_t localExtraLength, const void* centralExtra, uint32_t centralExtraLength,
                 const KVXString& comment, int method, int level, const KVXString& password)
{
    return openEntry(archive, name, info, localExtra, localExtraLength, centralExtra, centralExtraLength, comment,
                     method, level, password, nullptr);
}

int zipOpenStoredEntry(tZipArchive* archive, const KVXString& name, const tZipStoredEntry& stored, int level)
{
    // No password is passed: encrypted stored bytes bring their own encryption and must not be
    // encrypted again.
    return openEntry(archive, name, nullptr, nullptr, 0, nullptr, 0, KVXString(), stored.method, level, KVXString(),
                     &stored);
}

int zipWriteEntry(tZipArchive* archive, const void* bytes, size_t count)
{
    if (!archive || !archive->entryOpen)
        return kZipBadParameter;
    if (archive->failed)
        return kZipWriteError;
    if (count == 0)
        return kZipOK;
    if (!bytes)
        return kZipBadParameter;
    // Refused before any byte is taken; the entry could not be completed as asked.
    if (count > kZipMaxSize - archive->totalIn) {
        archive->failed = true;
        return kZipTooLarge;
    }
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    if (archive->stored) {
        // Passed on as they are: no more than the stored count.
        int err = count <= archive->storedSize - archive->totalOut ? kZipOK : kZipBadParameter;
        // Large pieces skip the buffer. It is flushed first to keep the bytes in order and the
        // local header in front.
        if (err == kZipOK && count >= kZipWriteBufferSize) {
            err = flushBuffer(archive);
            if (err == kZipOK)
                err = put(archive, in, count, true);
            if (err == kZipOK) {
                archive->totalOut += count;
                return kZipOK;
            }
        }
        if (err != kZipOK) {
            archive->failed = true;
            return err;
        }
    } else {
        // The CRC covers the plain bytes, so it is taken before deflate and encryption change
        // them.
        archive->crc = uint32_t(crc32_z(archive->crc, in, count));
        archive->totalIn += count;
    }
    while (count > 0) {
        // zlib counts its input in a uInt, so larger counts are fed in pieces.
        size_t chunk = count < size_t(UINT_MAX) ? count : size_t(UINT_MAX);
        int err = kZipOK;
        if (archive->method == Z_DEFLATED && !archive->stored) {
            archive->stream.next_in = const_cast<Bytef*>(in);
            archive->stream.avail_in = uInt(chunk);
            err = deflateInto(archive, Z_NO_FLUSH);
        } else {
            size_t left = chunk;
            const uint8_t* from = in;
            while (left > 0 && err == kZipOK) {
                // Flushed only when another byte is waiting: an uncompressed entry that fills the
                // buffer exactly stays in memory until closing and needs no patch.
                if (archive->bufferCount == kZipWriteBufferSize) {
                    err = flushBuffer(archive);
                    if (err != kZipOK)
                        break;
                }
                size_t room = kZipWriteBufferSize - archive->bufferCount;
                size_t n = left < room ? left : room;
                std::memcpy(archive->buffer + archive->bufferCount, from, n);
                archive->bufferCount += n;
                archive->totalOut += n;
                from += n;
                left -= n;
            }
        }
        if (err != kZipOK) {
            archive->failed = true;
            return err;
        }
        in += chunk;
        count -= chunk;
    }
    return kZipOK;
}

int zipCloseEntry(tZipArchive* archive)
{
    if (!archive || !archive->entryOpen)
        return kZipBadParameter;
    // Whatever happens below, the entry is over and its key material gone.
    struct EntryEnd {
        tZipArchive* archive;
        ~EntryEnd()
        {
            archive->entryOpen = false;
            archive->encrypted = false;
            archive->stored = false;
            zipWipe(&archive->keys, sizeof archive->keys);
            archive->bufferCount = 0;
        }
    } entryEnd{archive};

    // An earlier failure skips the writing below but still reaches the clean-up.
    int err = archive->failed ? kZipWriteError : kZipOK;
    // A stored entry that came short would not match its headers.
    if (err == kZipOK && archive->stored && archive->totalOut != archive->storedSize)
        err = kZipBadParameter;
    if (err == kZipOK && archive->method == Z_DEFLATED && !archive->stored) {
        archive->stream.next_in = nullptr;
        archive->stream.avail_in = 0;
        // Makes zlib give out what it has held back. An entry with no data still gets a valid
        // empty stream this way.
        err = deflateInto(archive, Z_FINISH);
    }
    bool patched = false;
    if (err == kZipOK && !archive->localHeaderWritten) {
        // The whole entry is still in memory: its header goes out complete.
        putSizes(archive->localHeader.data() + 14, archive);
        patched = true;
    }
    // Called even with an empty buffer, since the local header may still have to go out.
    if (err == kZipOK)
        err = flushBuffer(archive);
    if (err == kZipOK && (archive->flags & 8)) {
        uint8_t descriptor[16];
        set32(descriptor, kDataDescriptorSignature);
        putSizes(descriptor + 4, archive);
        err = put(archive, descriptor, sizeof descriptor, true);
    }
    // Needed when the header left with an earlier buffer, its CRC and sizes still zero.
    if (err == kZipOK && !patched && !archive->stored)
        err = patchLocalHeader(archive);
    if (err == kZipOK) {
        std::vector<uint8_t>& central = archive->centralHeader;
        putSizes(central.data() + 16, archive);
        if (central.size() > kZipMaxSize - archive->centralDirectory.size()) {
            err = kZipTooLarge;
        } else {
            try {
                archive->centralDirectory.append(central.data(), central.size());
                // Counted only after the record is in the directory, and that only after the
                // entry's bytes were all written.
                ++archive->entryCount;
            } catch (const std::bad_alloc&) {
                err = kZipAllocationError;
            }
        }
    }
    if (err != kZipOK) {
        archive->failed = true;
        // The stream may have stopped halfway, so it is not kept for reuse.
        if (archive->deflateInitialised) {
            deflateEnd(&archive->stream);
            archive->deflateInitialised = false;
        }
    }
    archive->centralHeader.clear();
    archive->localHeader.clear();
    return err;
}

int zipCloseArchive(tZipArchive* archive, const char* comment)
{
    if (!archive)
        return kZipBadParameter;
    // The archive is freed on each way out from here, also after an error or an exception; the
    // caller must not use the pointer again.
    std::unique_ptr<tZipArchive, ArchiveDeleter> owned(archive);
    int err = kZipOK;
    if (archive->entryOpen)
        err = zipCloseEntry(archive);
    if (err == kZipOK && archive->failed)
        err = kZipWriteError;
    size_t commentLength = comment ? std::strlen(comment) : 0;
    if (err == kZipOK && commentLength > 0xFFFF)
        err = kZipBadParameter;
    // Taken after an open entry has been closed, because this is where the directory will begin.
    uint64_t offset = archive->position;
    uint64_t size = archive->centralDirectory.size();
    if (err == kZipOK && (offset > kZipMaxSize || size > kZipMaxSize))
        err = kZipTooLarge;
    if (err == kZipOK)
        err = archive->centralDirectory.writeAll(
            [archive](const uint8_t* bytes, size_t count) { return put(archive, bytes, count, false); });
    if (err == kZipOK) {
        uint8_t end[kEndRecordSize];
        Filler e{end};
        e.u32(kEndRecordSignature);
        // Disk numbers are zero and the entry count appears twice, for this disk and for the whole
        // archive, because everything lies on one disk.
        e.u16(0);
        e.u16(0);
        e.u16(archive->entryCount);
        e.u16(archive->entryCount);
        e.u32(uint32_t(size));
        e.u32(uint32_t(offset));
        e.u16(uint32_t(commentLength));
        err = put(archive, end, sizeof end, false);
        if (err == kZipOK)
            err = put(archive, comment, commentLength, false);
    }
    // Reached after the errors above as well, so the descriptor is closed whatever err says.
    archive->descriptor->close();
    return err;
}

uint32_t zipEntryCount(const tZipArchive* archive)
{
    // Counts closed entries only; one still open is not included.
    return archive ? archive->entryCount : 0;
}

} // namespace KVXCore
