#ifndef PIXLORE_CODECS_BASE_CODECREPLACEMENTFILE_H
#define PIXLORE_CODECS_BASE_CODECREPLACEMENTFILE_H

#include "pixlore/runtime/FileSpecifier.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Pixlore {

// A file written for a target that may already exist: it is written under a
// name of its own in the target's folder and takes the target's place only
// on commit, so an image that fails half way never costs the file that was
// there. A target reached through a link keeps the link.
class CodecReplacementFile {
public:
    static constexpr size_t kBufferSize = 64 * 1024;

    CodecReplacementFile();
    // Discards what was not committed.
    ~CodecReplacementFile();
    CodecReplacementFile(const CodecReplacementFile&) = delete;
    CodecReplacementFile& operator=(const CodecReplacementFile&) = delete;

    // False when the path cannot be named, something other than a regular
    // file is there, or its folder takes no new file.
    bool create(const FileSpecifier& target);
    bool isOpen() const { return _descriptor >= 0; }
    // Buffered; false once any write has failed.
    bool write(const void* data, size_t count);
    // Writes out the buffer, makes the file durable (unless asked not to:
    // scratch files a crash may lose) and renames it over the target.
    // False, with the target as it was, when anything failed.
    bool commit(bool durable = true);
    // Removes the new file; the target stays as it was.
    void discard();

private:
    bool _flush();

    int _descriptor;
    bool _failed;
    mode_t _mode;
    std::string _target;
    std::string _temporary;
    std::vector<uint8_t> _buffer;
};

} // namespace Pixlore

#endif
