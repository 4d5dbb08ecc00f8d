#ifndef PIXLORE_CODECS_PNG_PNGSTANDARDPROPERTIES_H
#define PIXLORE_CODECS_PNG_PNGSTANDARDPROPERTIES_H

#include "pixlore/codecs/png/PngPropertySupport.h"
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"
#include "pixlore/codecs/properties/FormatCodecTransparency.h"

namespace Pixlore {

// The tRNS chunk. Its kind follows the colour type: an alpha channel for
// RGB with alpha, an index table for palettes, a gray table for gray and a
// key colour for RGB. Gray tables are indexed by the eight-bit level the
// rows carry.
class PngTransparency : public FormatCodecTransparency {
public:
    explicit PngTransparency(int32_t kind);

    FormatCodecPropertyInterface* clone() const override;

    // The kind a file of that PNG colour type has.
    static int32_t kindForColorType(int colorType);
    // From the file's tRNS chunk, or the alpha channel of RGB with alpha; null without either.
    static PngTransparency* fromChunk(png_struct_def* png, png_info_def* info);
    // Sets tRNS for the image in the info structure; false when it takes none.
    bool writeChunk(png_struct_def* png, png_info_def* info) const;
};

// The pHYs chunk: per centimetre for files in pixels per metre, unitless
// otherwise.
class PngDensity : public FormatCodecDensity {
public:
    PngDensity();

    FormatCodecPropertyInterface* clone() const override;
    int32_t getDensityKind() const override;
    // None, per centimetre and per inch only.
    bool setUnit(int32_t unit) override;

    // Null without a pHYs chunk whose resolutions are both above 0.
    static PngDensity* fromChunk(png_struct_def* png, png_info_def* info);
    // False, and no chunk, for resolutions that are not positive numbers.
    bool writeChunk(png_struct_def* png, png_info_def* info) const;
};

// The bKGD chunk, as a colour of the pixel type of the rows: bitonal, gray,
// palette index or RGB.
class PngBackground : public FormatCodecColorProperty {
public:
    PngBackground();

    FormatCodecPropertyInterface* clone() const override;

    static PngBackground* fromChunk(png_struct_def* png, png_info_def* info);
    // False, and no chunk, for a colour the image's colour type cannot take.
    bool writeChunk(png_struct_def* png, png_info_def* info) const;
};

// A choice of zlib level.
class PngCompressionType : public FormatCodecPropertyInterface {
public:
    PngCompressionType(int32_t nameId, int32_t level);

    FormatCodecPropertyInterface* clone() const override;
    int32_t getLevel() const { return _level; }

private:
    int32_t _level;
};

// The zlib level of the image data: 0, 1, 3, 6 or 9, level 6 selected.
class PngCompression : public FormatCodecExclusivePropertySetInterface {
public:
    static constexpr int32_t kDefaultLevel = 6;

    PngCompression();

    FormatCodecPropertyInterface* clone() const override;
    // The selected choice's level; 6 when the selection is not a level.
    int32_t getLevel() const;
};

} // namespace Pixlore

#endif
