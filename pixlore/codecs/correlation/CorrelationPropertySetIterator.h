#ifndef PIXLORE_CODECS_CORRELATION_CORRELATIONPROPERTYSETITERATOR_H
#define PIXLORE_CODECS_CORRELATION_CORRELATIONPROPERTYSETITERATOR_H

#include "pixlore/FileSpecifier.h"
#include "pixlore/codecs/FormatCodecPropertySet.h"

#include <cstdint>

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

// What a read frame does once it knows the image size: every side-file
// correlation of the list gets the size and loads its file.
void loadSideFileCorrelations(FormatCodecPropertySetIterator& correlations, int32_t height, int32_t width);

// What a write frame does with each property it was given once the image is
// written: a side-file correlation with values saves itself beside the
// image. Answers whether it did; raises FileIOException when the save fails.
bool saveSideFileCorrelation(FormatCodecPropertyInterface* property, int32_t height, int32_t width,
                             int32_t bitsPerPixel);

} // namespace Pixlore

#endif
