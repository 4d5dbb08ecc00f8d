/*
 * Adds a disk file as the fallback source of bytes for a resource type, and can tie the life of
 * that file to the resource. The base gets the remaining constructor arguments and is asked for a
 * stream first; the file is opened only when the base returns null.
 */
#ifndef QUILLSETEDITOR_THUMBNAILS_DISKRESOURCE_H
#define QUILLSETEDITOR_THUMBNAILS_DISKRESOURCE_H

#include "kvxcore/files/File.h"
#include "kvxcore/files/FileName.h"
#include "kvxcore/streams/FileStream.h"
#include "kvxcore/streams/StreamFileDescriptor.h"

#include <memory>
#include <unistd.h>

// Removes a temporary file; failures are ignored.
inline void deleteTempFile(const KVXCore::KVXFile& file)
{
    // An empty name stands for no file at all, so there is nothing to unlink.
    if (!file.name().isEmpty())
        ::unlink(KVXCore::KVXFileNameToUTF8(file.name()).c_str());
}

// A resource whose bytes come from a file on disk (when nothing else provides
// them), optionally removed together with the resource.
template <class Resource>
class DiskResource : public Resource {
public:
    template <class... Arguments>
    DiskResource(const KVXCore::KVXFile& file, bool deleteWithResource, Arguments&&... arguments)
        : Resource(std::forward<Arguments>(arguments)...), _file(file), _deleteWithResource(deleteWithResource)
    {
    }
    ~DiskResource() override
    {
        if (_deleteWithResource)
            deleteTempFile(_file);
    }

    KVXCore::KVXInputStream* getInputStream(bool flag) override
    {
        if (KVXCore::KVXInputStream* stream = Resource::getInputStream(flag))
            return stream;
        // The unique_ptr holds the descriptor until open has returned, so an exception from open
        // does not leak it.
        std::unique_ptr<KVXCore::KVXStreamFileDescriptor> descriptor(
            new KVXCore::KVXStreamFileDescriptor(_file, KVXCore::KVXString("rb")));
        descriptor->open();
        return new KVXCore::KVXFileInputStream(descriptor.release(), true);
    }

    const KVXCore::KVXFile& file() const { return _file; }
    bool deletesWithResource() const { return _deleteWithResource; }

private:
    KVXCore::KVXFile _file;
    bool _deleteWithResource;
};

#endif
