#ifndef KVXCORE_TEMPFILE_H
#define KVXCORE_TEMPFILE_H

#include "kvxcore/files/File.h"
#include "kvxcore/streams/FileStream.h"

namespace KVXCore {

// A new file in the temporary folder: written first through its output
// stream, then read back through any number of input streams; removed from
// the disk on destruction unless it is to be kept.
class KVXTempFile : public virtual KVXCoreMemory {
public:
    // The file is created exclusively (mode 0600) under a unique name that
    // starts with the prefix; the caller deletes the object.
    static KVXTempFile* Create(const KVXString& prefix, bool deleteOnDestruction);

    ~KVXTempFile() override;

    // Still owned by the temporary file.
    KVXFileOutputStream* getOutputStream();
    // Ends the writing phase; a new stream from the start of the file, which
    // the caller deletes (before the temporary file).
    KVXFileInputStream* getInputStream();

    const KVXFile& file() const { return _file; }
    bool deletesOnDestruction() const { return _deleteOnDestruction; }

    // The folder temporary files go to: TMPDIR when set, else /tmp.
    static KVXString Folder();

private:
    KVXTempFile(const KVXFile& file, KVXFileOutputStream* stream, bool deleteOnDestruction);
    KVXTempFile(const KVXTempFile&) = delete;
    KVXTempFile& operator=(const KVXTempFile&) = delete;

    void _endWriting();

    KVXFile _file;
    KVXFileOutputStream* _outputStream;
    bool _deleteOnDestruction;
};

} // namespace KVXCore

#endif
