/*
 * Pairs a path with a type number. Equality compares the stored bytes exactly, so the same path in
 * two encodings, or in different letter case, counts as different.
 */
#include "pixlore/runtime/FileSpecifier.h"

#include <cstring>

namespace Pixlore {

// Type 1 is not kFileSystemPath, so a default specifier is not taken for a file path until set or
// assigned.
FileSpecifier::FileSpecifier() : _type(1) {}

FileSpecifier::FileSpecifier(const StringBuffer& path, int32_t type) : _path(path), _type(type) {}

FileSpecifier::FileSpecifier(const char16_t* path)
    : _path(stringByteLength(path, StringBuffer::kUtf16), path, StringBuffer::kUtf16), _type(kFileSystemPath)
{
}

int32_t FileSpecifier::type() const
{
    return _type;
}

StringBuffer& FileSpecifier::path()
{
    return _path;
}

const StringBuffer& FileSpecifier::path() const
{
    return _path;
}

FileSpecifier& FileSpecifier::operator=(const FileSpecifier& other)
{
    set(other._path, other._type);
    return *this;
}

bool FileSpecifier::operator==(const FileSpecifier& other) const
{
    if (_type != other._type || _path.encoding() != other._path.encoding() ||
        _path.byteLength() != other._path.byteLength())
        return false;
    if (_path.byteLength() <= 0)
        return true;
    // A positive length without data never compares equal, even when both sides lack it; this also
    // keeps null away from memcmp.
    if (!_path.data() || !other._path.data())
        return false;
    return std::memcmp(_path.data(), other._path.data(), static_cast<size_t>(_path.byteLength())) == 0;
}

bool FileSpecifier::operator!=(const FileSpecifier& other) const
{
    return !(*this == other);
}

void FileSpecifier::set(const StringBuffer& path, int32_t type)
{
    _path = path;
    _type = type;
}

} // namespace Pixlore
