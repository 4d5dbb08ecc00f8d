#ifndef PIXLORE_CODECS_CORRELATION_SIDEFILEWRITER_H
#define PIXLORE_CODECS_CORRELATION_SIDEFILEWRITER_H

#include "pixlore/runtime/FileSpecifier.h"

#include <cstddef>
#include <string>

namespace Pixlore {

// Writes a side file whole or not at all: the bytes go to a new file beside
// it, which replaces the side file only once everything is written, so a
// failed save leaves the older side file as it was. A side file that would
// be the image itself is refused.
class SideFileWriter {
public:
    SideFileWriter() = default;
    // Abandons what was not committed.
    ~SideFileWriter();
    SideFileWriter(const SideFileWriter&) = delete;
    SideFileWriter& operator=(const SideFileWriter&) = delete;

    // False when the side file cannot be created there, or names the image.
    bool create(const FileSpecifier& sideFile, const FileSpecifier& image);
    // False when the file took fewer bytes; later writes then fail too.
    bool write(const void* data, size_t count);
    // Puts the file in place of the side file; false when that failed, and
    // then nothing is in place.
    bool commit();
    // Removes the new file.
    void abandon();

private:
    int _descriptor = -1;
    bool _failed = false;
    std::string _target;
    std::string _temporary;
};

} // namespace Pixlore

#endif
