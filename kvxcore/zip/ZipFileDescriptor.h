#ifndef KVXCORE_ZIPFILEDESCRIPTOR_H
#define KVXCORE_ZIPFILEDESCRIPTOR_H

#include "kvxcore/files/File.h"
#include "kvxcore/zip/ZippingOutputStream.h"

#include <functional>
#include <vector>

namespace KVXCore {

struct tZipArchive;
struct tZipStoredEntry;

// A zip archive opened for zipping; hands out one entry stream at a time.
// Reading archives (the unzip mode, mode -2) is not supported.
class KVXZipFileDescriptor : public KVXFileDescriptor {
public:
    static const int32_t kUnzipMode = -2;

    // Names of the entries of an archive read for unzipping; stays empty here.
    struct tEntryIndex {
        std::vector<KVXString> names;
    };

    // The mode is the deflate level of every entry (-1 zlib's default, 0 to 9).
    KVXZipFileDescriptor(const KVXFile& file, int32_t mode);
    // Closes an open archive; a failure cannot be reported from here.
    ~KVXZipFileDescriptor() override;

    void open() override;
    // Writes the central directory and the end record; raises when the archive
    // could not be completed (also after any earlier failed entry).
    void close() override;
    uint64_t size() override;
    size_t read(void* buffer, size_t count) override;
    int64_t seek(int origin, int64_t offset) override;
    virtual void openIndexed(tEntryIndex* index);

    // A new stream over a new entry; the caller deletes it, preferably after
    // its close. A stream handed out before can no longer write.
    KVXZippingOutputStream* zip(const KVXString& name, const KVXString& password, bool plain);
    // The same for an entry copied as another archive stores it: the stream
    // takes its compressed bytes unchanged.
    KVXZippingOutputStream* zipStored(const KVXString& name, const tZipStoredEntry& stored);

    bool isOpenForZipping() const { return _zipArchive != nullptr; }
    int32_t mode() const { return _mode; }

protected:
    // The descriptor the archive is written through, not yet opened; by
    // default the file itself with mode "wb".
    virtual KVXFileDescriptor* _createOutputDescriptor();
    // Takes an archive opened by a derived kind; the descriptor then owns it.
    void _setZipArchive(tZipArchive* archive) { _zipArchive = archive; }

private:
    friend class KVXZippingOutputStream;
    void _forgetStream(KVXZippingOutputStream* stream);
    KVXZippingOutputStream* _newStream(const std::function<void(KVXZippingOutputStream&)>& open);
    void _detachStream();

    int32_t _mode;
    tZipArchive* _zipArchive;
    KVXZippingOutputStream* _stream; // the last stream handed out, while it lives
    tEntryIndex _entryIndex;
};

} // namespace KVXCore

#endif
