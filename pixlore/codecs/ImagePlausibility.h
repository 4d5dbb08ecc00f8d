#ifndef PIXLORE_CODECS_IMAGEPLAUSIBILITY_H
#define PIXLORE_CODECS_IMAGEPLAUSIBILITY_H

#include <cstdint>
#include <string>

namespace Pixlore {

// No format codes more than this many decoded bytes in one byte of its file
// (a blank fax row of 65535 pixels in one bit comes closest).
inline constexpr uint64_t kMaxDecodedBytesPerFileByte = uint64_t(1) << 17;

// Empty when a file of fileBytes can hold width x height pixels decoding to
// decodedBytes, else why not. Decoding more than a file can hold costs work
// that no file of that size is worth, and some readers hand out blank rows
// where the file has run out instead of saying so.
inline std::string implausibleImageSize(uint64_t decodedBytes, uint64_t fileBytes, int64_t width, int64_t height)
{
    if (fileBytes != 0 && decodedBytes / kMaxDecodedBytesPerFileByte <= fileBytes)
        return std::string();
    return "it claims " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than its " +
           std::to_string(fileBytes) + " bytes can hold";
}

} // namespace Pixlore

#endif
