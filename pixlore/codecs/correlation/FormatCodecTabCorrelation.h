#ifndef PIXLORE_CODECS_CORRELATION_FORMATCODECTABCORRELATION_H
#define PIXLORE_CODECS_CORRELATION_FORMATCODECTABCORRELATION_H

#include "pixlore/codecs/correlation/FormatCodecExternalCorrelation.h"

namespace Pixlore {

// The tab file beside the image (".tab"): control points that pair model
// coordinates with pixel positions, "(X, Y) (column, row)" one to a line.
// Only read.
class FormatCodecTabCorrelation : public FormatCodecExternalCorrelationBase {
public:
    static constexpr size_t kMaxFileBytes = 1048575;
    static constexpr int kMaxPoints = 100;

    FormatCodecTabCorrelation(ImageFormatCodec* codec, const FileSpecifier& image, SideFileResolver* resolver);

    FormatCodecPropertyInterface* clone() const override;
    // Valid only when the points span both axes of the image.
    void load() override;
};

} // namespace Pixlore

#endif
