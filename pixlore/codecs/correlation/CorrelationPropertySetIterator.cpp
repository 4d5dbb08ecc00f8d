/*
 * Builds the set of side-file correlations for one image and runs loading and saving over such
 * sets. When reading, the set is built first and loaded later, once the image size is known; when
 * writing, the values are filled in between and the files are saved after the image. Both passes
 * walk the set with start, isDone and next, pick out the external correlations by dynamic_cast and
 * release each property they took.
 */
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"

#include "pixlore/codecs/correlation/FormatCodecResourceCorrelation.h"
#include "pixlore/codecs/correlation/FormatCodecTabCorrelation.h"
#include "pixlore/codecs/correlation/FormatCodecWorldCorrelation.h"

namespace Pixlore {

CorrelationPropertySetIterator::CorrelationPropertySetIterator(bool forWriting, ImageFormatCodec* codec,
                                                               const FileSpecifier& image,
                                                               SideFileResolver* resolver)
{
    if (forWriting) {
        FormatCodecWorldCorrelation world(image);
        FormatCodecResourceCorrelation resource(image);
        addProperty(&world);
        addProperty(&resource);
    } else {
        FormatCodecWorldCorrelation world(codec, image, resolver);
        FormatCodecResourceCorrelation resource(codec, image, resolver);
        FormatCodecTabCorrelation tab(codec, image, resolver);
        addProperty(&world);
        addProperty(&resource);
        addProperty(&tab);
    }
}

std::unique_ptr<CorrelationPropertySetIterator> readingCorrelations(ImageFormatCodec* codec,
                                                                    const FileSpecifier& image,
                                                                    SideFileResolver* resolver)
{
    auto correlations = std::make_unique<CorrelationPropertySetIterator>(false, codec, image, resolver);
    if (correlations->getCount() == 0)
        correlations.reset();
    return correlations;
}

std::unique_ptr<CorrelationPropertySetIterator> writingCorrelations(ImageFormatCodec* codec,
                                                                    const FileSpecifier& target)
{
    // An empty path gives no base name, and rebuildPath would then leave the resource file without
    // a path.
    if (target.type() != FileSpecifier::kFileSystemPath || target.path().isEmpty())
        return nullptr;
    return std::make_unique<CorrelationPropertySetIterator>(true, codec, target, nullptr);
}

namespace {

void loadEach(FormatCodecPropertySetIterator& correlations, int32_t height, int32_t width,
              const Vector2d* pixelSize, int32_t units)
{
    for (correlations.start(); !correlations.isDone(); correlations.next()) {
        if (auto* external = dynamic_cast<FormatCodecExternalCorrelation*>(correlations.getCurrent())) {
            // The size has to be in place before load: a resource file turned by a quarter moves
            // its origin by the image height or width.
            external->setImageSize(height, width);
            // A null pixelSize means that none was given, and units is then ignored.
            if (pixelSize) {
                external->setPixelSize(*pixelSize);
                external->setUnits(units);
            }
            external->load();
        }
        // Properties that failed the cast were taken from the set as well, so they are released
        // too.
        correlations.releaseCurrent();
    }
}

} // namespace

void loadSideFileCorrelations(FormatCodecPropertySetIterator& correlations, int32_t height, int32_t width)
{
    loadEach(correlations, height, width, nullptr, 0);
}

void loadSideFileCorrelations(FormatCodecPropertySetIterator& correlations, int32_t height, int32_t width,
                              const Vector2d& pixelSize, int32_t units)
{
    loadEach(correlations, height, width, &pixelSize, units);
}

bool saveSideFileCorrelation(FormatCodecPropertyInterface* property, int32_t height, int32_t width,
                             int32_t bitsPerPixel)
{
    auto* external = dynamic_cast<FormatCodecExternalCorrelation*>(property);
    // A null property fails the cast and so gives false as well.
    if (!external || external->getId() != FormatCodecPropertyInterface::kCorrelation || !external->isValid())
        return false;
    external->setImageSize(height, width);
    // Must come before save: a resource file takes its kind from the depth, 1 for the first and 2
    // or more for the second, and its save throws while the depth is 0.
    external->setBitsPerPixel(bitsPerPixel);
    external->save();
    return true;
}

void saveSideFileCorrelations(FormatCodecPropertySetIterator& given, int32_t height, int32_t width,
                              int32_t bitsPerPixel)
{
    for (given.start(); !given.isDone(); given.next()) {
        saveSideFileCorrelation(given.getCurrent(), height, width, bitsPerPixel);
        given.releaseCurrent();
    }
}

} // namespace Pixlore
