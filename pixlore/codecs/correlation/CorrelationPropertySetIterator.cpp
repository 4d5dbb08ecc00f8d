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

void loadSideFileCorrelations(FormatCodecPropertySetIterator& correlations, int32_t height, int32_t width)
{
    for (correlations.start(); !correlations.isDone(); correlations.next()) {
        if (auto* external = dynamic_cast<FormatCodecExternalCorrelation*>(correlations.getCurrent())) {
            external->setImageSize(height, width);
            external->load();
        }
        correlations.releaseCurrent();
    }
}

bool saveSideFileCorrelation(FormatCodecPropertyInterface* property, int32_t height, int32_t width,
                             int32_t bitsPerPixel)
{
    auto* external = dynamic_cast<FormatCodecExternalCorrelation*>(property);
    if (!external || external->getId() != FormatCodecPropertyInterface::kCorrelation || !external->isValid())
        return false;
    external->setImageSize(height, width);
    external->setBitsPerPixel(bitsPerPixel);
    external->save();
    return true;
}

} // namespace Pixlore
