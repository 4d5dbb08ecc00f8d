#ifndef KVXHOST_ZIPARCHIVE_H
#define KVXHOST_ZIPARCHIVE_H

#include "kvxcore/base/Exception.h"
#include "kvxcore/streams/Stream.h"
#include "kvxcore/zip/Zip.h"

#include <cstdint>
#include <memory>
#include <string>

namespace KVXHost {

// Read access to a zip archive, also one behind a package header: the
// archive's offsets count the header, so the directory is found as usual.
// Entry data is streamed; nothing is allocated from a size the file states.
class HostZipArchive {
public:
    struct Entry {
        std::string name; // raw bytes as stored (packages use '\' as separator)
        uint64_t size = 0;
        bool encrypted = false;
    };

    // The path is the file name's bytes. Raises KVXIOException when the file
    // cannot be opened ("Not a regular file" for anything else than a regular
    // file) and KVXInvalidTypeException "Bad zip file" when it is no readable
    // archive, also one whose entries overlap or claim to inflate beyond what
    // the file can hold.
    static std::unique_ptr<HostZipArchive> Open(const std::string& path);
    ~HostZipArchive();

    HostZipArchive(const HostZipArchive&) = delete;
    HostZipArchive& operator=(const HostZipArchive&) = delete;

    // The password for encrypted entries; the copy is wiped when replaced or destroyed.
    void setPassword(const std::string& password);
    bool hasPassword() const;

    uint64_t entryCount() const;
    Entry entry(uint64_t index) const;
    // Exact byte comparison of the stored name; false when absent.
    bool find(const std::string& name, uint64_t* index) const;
    // The same for size bytes at name, which a zero byte follows.
    bool find(const char* name, size_t size, uint64_t* index) const;
    bool anyEncrypted() const;
    // The size the directory states for an entry that is neither encrypted
    // nor empty, whose stream opens only at its first read; false for any
    // other entry, whose stream answers for its password and end at once.
    bool plainSize(uint64_t index, uint64_t& size) const;

    // Whether the password passes the check byte of at least two other
    // encrypted entries and fails none (of the first eight): a wrong password
    // does so once in 65,536 times or less. Tells a damaged entry from a wrong
    // password when the entry itself cannot prove it.
    bool othersAcceptPassword(uint64_t index) const;

    // A new stream over the entry's bytes, with an exact available count; the
    // caller deletes it. It may outlive this object. It delivers exactly the
    // size the directory states and, with the last byte, checks that the data
    // ends there with the CRC it should: "Damaged archive entry" otherwise.
    // Raises KVXIOException "Password required" / "Wrong password" for
    // encrypted entries until one of them has been read whole.
    KVXCore::KVXInputStream* openEntry(uint64_t index) const;
    // A new stream over the entry's compressed bytes as they are stored (an
    // encryption header included), with their stored form, for copying them
    // unchanged into an archive written under the password given (empty for
    // none). Null when such a copy would not read back the same: another
    // method than deflate, another encryption than the traditional one, a
    // password that is not the one set here, or a check byte that the copy's
    // headers could not carry. With the last byte the stream checks that they
    // inflate to the size and CRC the directory states ("Damaged archive
    // entry" otherwise), unless the entry proved so already, read whole
    // through either kind of stream, and the file has not changed since.
    KVXCore::KVXInputStream* openStoredEntry(uint64_t index, const std::string& password,
                                             KVXCore::tZipStoredEntry& stored) const;

    struct Shared;

private:
    explicit HostZipArchive(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> _shared;
};

// Raises KVXIOException "Damaged archive entry" for one entry of an
// archive; the thread's error record names the archive and the entry too,
// so that a caller reading several archives can tell which one is damaged.
[[noreturn]] void RaiseDamagedEntry(const std::string& archive, const std::string& entry, const char* function);
// What RaiseDamagedEntry told of the failure caught, taken from the thread's
// error record; empty when the failure is another (the record goes anyway).
std::u16string TakeDamagedEntryRecord(const KVXCore::KVXException& failure);

} // namespace KVXHost

#endif
