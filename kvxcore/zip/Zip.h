#ifndef KVXCORE_ZIP_ZIP_H
#define KVXCORE_ZIP_ZIP_H

#include "kvxcore/files/File.h"
#include "kvxcore/strings/String.h"

namespace KVXCore {

// Results of the archive functions; zlib's own negative codes may also come back.
enum : int {
    kZipOK = 0,
    kZipWriteError = -1,        // a write, a seek or the random source failed, or a short write
    kZipBadParameter = -102,    // bad argument, or nothing open
    kZipAllocationError = -104,
    kZipTooManyEntries = -105,  // the plain format holds at most 65,535 entries
    kZipTooLarge = -106,        // a size or an offset would not fit 32 bits
};

static const uint32_t kZipMaxEntries = 0xFFFF;
// 0xFFFFFFFF itself tells readers to look for 64-bit fields, so it is never written.
static const uint64_t kZipMaxSize = 0xFFFFFFFEu;
static const size_t kZipNameBufferSize = 4096;
static const size_t kZipCommentBufferSize = 1024;
static const size_t kZipPasswordBufferSize = 1024;
// The longest password in bytes: its buffer also holds the terminating zero.
static const size_t kZipMaxPasswordBytes = kZipPasswordBufferSize - 1;
static const size_t kZipWriteBufferSize = 0x4000;

// What a caller may tell about the file behind an entry.
struct tZipFileInfo {
    uint32_t second;  // 0-59
    uint32_t minute;  // 0-59
    uint32_t hour;    // 0-23
    uint32_t day;     // 1-31
    uint32_t month;   // 0-11
    uint32_t year;    // calendar year, or years since 1900
    uint32_t dosDate; // used instead of the fields above when not 0
    uint32_t internalAttributes;
    uint32_t externalAttributes;
};

// An entry of another archive as it is stored, for copying its compressed
// bytes (with their encryption header, when encrypted) unchanged.
struct tZipStoredEntry {
    uint16_t method = 8;         // 0 stored, 8 deflated
    bool encrypted = false;      // traditional encryption under the writer's password
    uint32_t crc = 0;            // of the uncompressed bytes
    uint64_t compressedSize = 0; // the bytes to copy
    uint64_t size = 0;           // uncompressed
    // Encrypted entries carry a data descriptor; their check byte, the last
    // byte of the decrypted encryption header, must be this time's high byte.
    uint32_t dosDateTime = 0;
};

// State of one archive open for writing.
struct tZipArchive;

// Opens the path with mode "wb" and writes the prefix before the first entry.
// Null when the prefix could not be written; the descriptor's exceptions pass through.
tZipArchive* zipOpenWithPrefix(const KVXString& path, const void* prefix, uint32_t prefixLength);

// As zipOpenWithPrefix, with the package header "(KVX V%02d.%02d)".
// Null also for a version number outside 0 to 99.
tZipArchive* zipOpenWithHeader(const KVXString& path, int major, int minor);

// As above, through a descriptor made by the caller and not yet opened: the
// archive opens it and owns it from the call on (on failure it is deleted).
// Offsets count from the descriptor's position after it was opened.
tZipArchive* zipOpenDescriptorWithPrefix(KVXFileDescriptor* descriptor, const void* prefix, uint32_t prefixLength);
tZipArchive* zipOpenDescriptorWithHeader(KVXFileDescriptor* descriptor, int major, int minor);

// The twelve bytes of the package header; false for a version outside 0 to 99.
bool zipPackageHeader(int major, int minor, char header[12]);

// Closes an open entry, then starts a new one. Method 0 (stored) or 8 (deflated),
// level -1 to 9. An empty password means no encryption. Nothing reaches the file
// before the entry's data fills the write buffer or the entry is closed.
int zipOpenEntry(tZipArchive* archive, const KVXString& name, const tZipFileInfo* info,
                 const void* localExtra, uint32_t localExtraLength,
                 const void* centralExtra, uint32_t centralExtraLength,
                 const KVXString& comment, int method, int level, const KVXString& password);

// Closes an open entry, then starts one whose compressed bytes are given as
// they are stored. Its headers take the stored method, CRC, sizes and time,
// and the flags the level gives (and encryption's); the bytes fed to it are
// written unchanged, and its close fails unless exactly the stored count came.
int zipOpenStoredEntry(tZipArchive* archive, const KVXString& name, const tZipStoredEntry& stored, int level);

// Feeds the open entry; a failed write is reported and ends the entry's chances:
// once a write failed, every later entry, close and the archive close fail too.
int zipWriteEntry(tZipArchive* archive, const void* bytes, size_t count);

// Finishes the open entry. Only an entry closed with 0 is listed in the central directory.
int zipCloseEntry(tZipArchive* archive);

// Closes an open entry, writes the central directory and the end record, closes
// and deletes the descriptor and frees the archive, also when it fails or an
// exception passes through. Returns the first failure, including any earlier
// failed write of the archive.
int zipCloseArchive(tZipArchive* archive, const char* comment);

// Entries listed in the central directory so far.
uint32_t zipEntryCount(const tZipArchive* archive);

} // namespace KVXCore

#endif
