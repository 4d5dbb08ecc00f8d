#ifndef KVXCORE_ZIPPINGOUTPUTSTREAM_H
#define KVXCORE_ZIPPINGOUTPUTSTREAM_H

#include "kvxcore/streams/Stream.h"
#include "kvxcore/strings/String.h"

namespace KVXCore {

struct tZipArchive;
struct tZipStoredEntry;
class KVXZipFileDescriptor;

// One entry of an archive, deflated at the stream's level and, under a
// password, encrypted. Call close to learn whether the entry was finished;
// destroying an open stream closes the entry too, but cannot report a failure.
class KVXZippingOutputStream : public KVXOutputStream {
public:
    // The archive is not owned.
    KVXZippingOutputStream(tZipArchive* archive, int32_t level);
    ~KVXZippingOutputStream() override;

    void flush() override;
    size_t write(const void* buffer, size_t count) override;

    // Starts the entry. The plain flag false (keys from an expanded password) is not supported.
    void open(const KVXString& name, const KVXString& password, bool plain);
    // Starts an entry whose compressed bytes are written as another archive
    // stores them (zipOpenStoredEntry); the stream then takes exactly those.
    void openStored(const KVXString& name, const tZipStoredEntry& stored);
    // Finishes the entry; raises when it could not be finished. Does nothing when not open.
    void close();

    bool isOpen() const { return _open; }

private:
    friend class KVXZipFileDescriptor;
    // The archive moved on (another entry, or closed): the stream may not touch it again.
    void _detach();
    // Raises for what an entry open answered.
    void _opened(int err);

    tZipArchive* _archive;
    int32_t _level;
    bool _open;
    KVXZipFileDescriptor* _descriptor; // told when the stream goes; may be null
};

} // namespace KVXCore

#endif
