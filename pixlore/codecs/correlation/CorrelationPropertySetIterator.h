#ifndef PIXLORE_CODECS_CORRELATION_CORRELATIONPROPERTYSETITERATOR_H
#define PIXLORE_CODECS_CORRELATION_CORRELATIONPROPERTYSETITERATOR_H

#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/models/Vector2d.h"
#include "pixlore/runtime/FileSpecifier.h"

#include <cstdint>
#include <memory>

namespace Pixlore {

class ImageFormatCodec;
class SideFileResolver;

// The side-file correlations of one image, each present whether or not its
// file exists (their valid flags tell): for reading the world, resource and
// tab files, for writing the world and resource files.
class CorrelationPropertySetIterator : public FormatCodecPropertySetIterator {
public:
    CorrelationPropertySetIterator(bool forWriting, ImageFormatCodec* codec, const FileSpecifier& image,
                                   SideFileResolver* resolver);
};

// The reading set an open-read-file operation hands its read file, or null
// when it holds nothing.
std::unique_ptr<CorrelationPropertySetIterator> readingCorrelations(ImageFormatCodec* codec,
                                                                    const FileSpecifier& image,
                                                                    SideFileResolver* resolver);
// The writing set a write file gives the frame it creates: null unless the
// target is a file-system path (a stream has no side files).
std::unique_ptr<CorrelationPropertySetIterator> writingCorrelations(ImageFormatCodec* codec,
                                                                    const FileSpecifier& target);

// What a read frame does once it knows the image size: every side-file
// correlation of the list gets the size and loads its file.
void loadSideFileCorrelations(FormatCodecPropertySetIterator& correlations, int32_t height, int32_t width);
// The same for codecs whose image states its own pixel size, which a side
// file without one (a resource file) keeps.
void loadSideFileCorrelations(FormatCodecPropertySetIterator& correlations, int32_t height, int32_t width,
                              const Vector2d& pixelSize, int32_t units);

// What a write frame does with each property it was given once the image is
// written: a side-file correlation with values saves itself beside the
// image. Answers whether it did; raises FileIOException when the save fails.
bool saveSideFileCorrelation(FormatCodecPropertyInterface* property, int32_t height, int32_t width,
                             int32_t bitsPerPixel);
// The same for every property of the set a write frame was given.
void saveSideFileCorrelations(FormatCodecPropertySetIterator& given, int32_t height, int32_t width,
                              int32_t bitsPerPixel);

} // namespace Pixlore

#endif
