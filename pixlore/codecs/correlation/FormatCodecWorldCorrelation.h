#ifndef PIXLORE_CODECS_CORRELATION_FORMATCODECWORLDCORRELATION_H
#define PIXLORE_CODECS_CORRELATION_FORMATCODECWORLDCORRELATION_H

#include "pixlore/codecs/correlation/FormatCodecExternalCorrelation.h"

#include <string>
#include <vector>

namespace Pixlore {

// The world file: six lines of the affine map from pixel centres to the
// model, named after the image with an extension made from the image's
// (plan.jpg: plan.jgw, then plan.jpw, then plan.wld).
class FormatCodecWorldCorrelation : public FormatCodecExternalCorrelationBase {
public:
    static constexpr size_t kMaxFileBytes = 32767;

    // Reading form: the first readable candidate beside the image.
    FormatCodecWorldCorrelation(ImageFormatCodec* codec, const FileSpecifier& image, SideFileResolver* resolver);
    // Writing form: the first candidate beside the image.
    explicit FormatCodecWorldCorrelation(const FileSpecifier& image);

    FormatCodecPropertyInterface* clone() const override;
    void load() override;
    void save() override;

    // The extensions tried for an image extension (with its dot, or empty),
    // in order; the first is the one written. None equals the image's own.
    static std::vector<std::u16string> readCandidates(const std::u16string& imageExtension);
    static std::u16string writtenExtension(const std::u16string& imageExtension);

private:
    void _findCandidate(const FileSpecifier& image);
};

} // namespace Pixlore

#endif
