#ifndef PIXLORE_CODECS_BASE_CODECFILE_H
#define PIXLORE_CODECS_BASE_CODECFILE_H

#include "pixlore/runtime/FileSpecifier.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace Pixlore {

// The files codecs read and write, named by file-system specifiers (type 0)
// whose paths, narrow or UTF-16, reach the file system as UTF-8. Only regular
// files are opened. Reading shares the file with every other reader.

enum class FileOrigin { kStart, kCurrent, kEnd };

// The name the file system knows the specifier's path by; false for another
// type, an empty path or a name that cannot be encoded.
bool codecFilePath(const FileSpecifier& file, std::string& path);

// Whether a file can be created at the target, found by creating it
// exclusively and removing what was created. Whatever is already there,
// file or link, answers false and is left as it was.
bool canCreateFileAt(const FileSpecifier& target);

class CodecInputFile {
public:
    CodecInputFile();
    ~CodecInputFile();
    CodecInputFile(const CodecInputFile&) = delete;
    CodecInputFile& operator=(const CodecInputFile&) = delete;

    bool open(const FileSpecifier& file);
    bool isOpen() const { return _descriptor >= 0; }
    void close();

    // Bytes in the file now; -1 when closed.
    int64_t size() const;
    int64_t position() const { return _position; }
    // False, and the position unchanged, for a target before the start.
    bool seek(int64_t offset, FileOrigin origin);
    // Reads up to count bytes at the position and moves past them. Answers
    // the bytes read, fewer only at the end of the file, or -1 on an error.
    int64_t read(void* buffer, size_t count);
    // The same at an offset, leaving the position.
    int64_t readAt(int64_t offset, void* buffer, size_t count) const;
    // The whole file, mapped read-only until close; null for an empty file
    // or when it cannot be mapped. A file cut short by someone else while it
    // is mapped faults on access, as any mapping does.
    const uint8_t* map(size_t& size);

private:
    int _descriptor;
    int64_t _position;
    void* _mapping;
    size_t _mappingSize;
};

// A file written by a codec: created new (never over anything that exists)
// and removed again when it is closed without having been kept, so a frame
// that was never written, or failed, leaves nothing behind.
class CodecOutputFile {
public:
    CodecOutputFile();
    // Closes, as close does.
    ~CodecOutputFile();
    CodecOutputFile(const CodecOutputFile&) = delete;
    CodecOutputFile& operator=(const CodecOutputFile&) = delete;

    // Creates the file exclusively; false when anything exists at the path.
    // A file this object created before and did not keep is removed first.
    bool create(const FileSpecifier& file);
    bool isOpen() const { return _descriptor >= 0; }
    // Writes every byte at the position and moves past them; false when the
    // file took fewer.
    bool write(const void* data, size_t count);
    // The same at an offset, leaving the position.
    bool writeAt(int64_t offset, const void* data, size_t count);
    int64_t position() const { return _position; }
    bool seek(int64_t offset, FileOrigin origin);
    // The file stays when it is closed.
    void keep() { _kept = true; }
    bool isKept() const { return _kept; }
    // Closes the file and removes it unless it was kept. False when a kept
    // file could not be closed cleanly, so its content may be incomplete.
    bool close();

private:
    bool _writeAt(int64_t offset, const void* data, size_t count, size_t& done);

    int _descriptor;
    int64_t _position;
    bool _kept;
    std::string _path;
    dev_t _device;
    ino_t _inode;
};

} // namespace Pixlore

#endif
