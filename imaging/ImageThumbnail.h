#ifndef IMAGING_IMAGETHUMBNAIL_H
#define IMAGING_IMAGETHUMBNAIL_H

#include <cstdint>
#include <string>

namespace Pixlore {
namespace Imaging {

// Results, with the values the callers' platform gives them.
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kPointer = static_cast<int32_t>(0x80004003u);
inline constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057u);
// No thumbnail is made of such an image by design (its size, its pixel
// layout); it was not found damaged.
inline constexpr int32_t kSkipped = static_cast<int32_t>(0x80070032u);

// The longer side of a thumbnail.
inline constexpr int32_t kThumbnailEdge = 256;
// The largest image a thumbnail is made of: every pixel it claims is read
// and averaged, even where a short file codes none of them, so a tiny file
// must not buy unbounded work.
inline constexpr int32_t kLargestSide = 1 << 20;
inline constexpr int64_t kLargestArea = int64_t(1) << 29;

// Reads the first frame of the image file with whichever codec knows it and
// writes it, reduced to fit kThumbnailEdge, as a PNG file (gray 8, RGB 24 or
// RGBA 32 bits). kInvalidArgument for a file no codec reads, kFail for one
// it cannot (the codecs' exceptions end here), kSkipped for one above the
// limits or of a layout thumbnails are not made of; failure then says why.
// Memory exhaustion passes through.
int32_t writeThumbnail(const char16_t* imagePath, const char16_t* thumbnailPath, int& width, int& height, int& depth,
                       std::string& failure);
int32_t writeThumbnail(const char16_t* imagePath, const char16_t* thumbnailPath, int& width, int& height, int& depth);

} // namespace Imaging
} // namespace Pixlore

#endif
