#ifndef PIXLORE_CODECS_CORRELATION_FORMATCODECRESOURCECORRELATION_H
#define PIXLORE_CODECS_CORRELATION_FORMATCODECRESOURCECORRELATION_H

#include "pixlore/codecs/correlation/FormatCodecExternalCorrelation.h"
#include "pixlore/models/PixelValue.h"

#include <vector>

namespace Pixlore {

class CodecInputFile;

// The resource file beside the image (".res"): one georeference record of
// fixed layout, written as kind 1 for bitonal images and as kind 2 for
// deeper ones, with a colour that travels with it.
class FormatCodecResourceCorrelation : public FormatCodecExternalCorrelationBase {
public:
    // Orientation mode under which a record's quarter turns count.
    static constexpr int32_t kQuarterTurnsMode = 4;

    // Reading form: the side file beside the image, found through the
    // resolver when there is one.
    FormatCodecResourceCorrelation(ImageFormatCodec* codec, const FileSpecifier& image, SideFileResolver* resolver);
    // Writing form: the side file beside the image.
    explicit FormatCodecResourceCorrelation(const FileSpecifier& image);

    FormatCodecPropertyInterface* clone() const override;
    void load() override;
    // Replaces the side file whole; the older one stays when this raises.
    void save() override;

    // The colour, and whether the values are valid.
    virtual bool getColor(PixelValue& color, int32_t& extra) const;
    // Taken only for a bitonal image, or a colour of type 8 (RGB) for an
    // image of 8 bits or more.
    virtual bool setColor(PixelValue color, int32_t extra);

private:
    bool _loadFirstKind(const CodecInputFile& file, const uint8_t* header);
    bool _loadSecondKind(const CodecInputFile& file, const uint8_t* header);
    bool _applyRecord(const uint8_t* record);
    std::vector<uint8_t> _firstKindBytes();
    std::vector<uint8_t> _secondKindBytes() const;

    PixelValue _color;
    int32_t _colorExtra;
};

} // namespace Pixlore

#endif
