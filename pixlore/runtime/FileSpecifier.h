#ifndef PIXLORE_RUNTIME_FILESPECIFIER_H
#define PIXLORE_RUNTIME_FILESPECIFIER_H

#include "pixlore/runtime/StringBuffer.h"

namespace Pixlore {

// Names an image source: type 0 is a file-system path, whose side files are
// found by splitting it; any other type names something only a side-file
// resolver can locate.
class FileSpecifier {
public:
    enum Type : int32_t { kFileSystemPath = 0 };

    FileSpecifier();
    FileSpecifier(const StringBuffer& path, int32_t type);
    // A file-system path given as a zero-terminated UTF-16 text.
    explicit FileSpecifier(const char16_t* path);
    FileSpecifier(const FileSpecifier& other) = default;
    virtual ~FileSpecifier() = default;

    virtual int32_t type() const;
    virtual StringBuffer& path();
    virtual const StringBuffer& path() const;
    virtual FileSpecifier& operator=(const FileSpecifier& other);
    // Same type, same path encoding and length, and the same bytes.
    virtual bool operator==(const FileSpecifier& other) const;
    virtual bool operator!=(const FileSpecifier& other) const;
    virtual void set(const StringBuffer& path, int32_t type);

private:
    StringBuffer _path;
    int32_t _type;
};

} // namespace Pixlore

#endif
