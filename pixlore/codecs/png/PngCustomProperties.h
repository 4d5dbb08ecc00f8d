#ifndef PIXLORE_CODECS_PNG_PNGCUSTOMPROPERTIES_H
#define PIXLORE_CODECS_PNG_PNGCUSTOMPROPERTIES_H

#include "pixlore/codecs/png/PngPropertySupport.h"

#include <string>

namespace Pixlore {

// The codec's own properties (id 0, found by name), each with the chunk it
// reads from and writes. fromChunk answers null when the file has no such chunk.

// gAMA.
class PngGamma : public FormatCodecDoubleProperty, public PngCustomProperty {
public:
    PngGamma();

    FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    static PngGamma* fromChunk(png_struct_def* png, png_info_def* info);
};

// sCAL: width [0] and height [1] of a pixel and their unit [2] (none, metre, radian).
class PngScale : public FormatCodecInclusivePropertySetInterface, public PngCustomProperty {
public:
    enum Unit : int32_t { kNone = 0, kMetre = 1, kRadian = 2 };

    PngScale();

    FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    static PngScale* fromChunk(png_struct_def* png, png_info_def* info);
    double getWidth() const;
    double getHeight() const;
    int32_t getUnit() const;
};

// oFFs: x [0], y [1] and their unit [2] (pixel, micrometre).
class PngPageOffset : public FormatCodecInclusivePropertySetInterface, public PngCustomProperty {
public:
    enum Unit : int32_t { kPixel = 0, kMicrometre = 1 };

    PngPageOffset();

    FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    static PngPageOffset* fromChunk(png_struct_def* png, png_info_def* info);
    int32_t getX() const;
    int32_t getY() const;
    int32_t getUnit() const;
};

// sRGB with its rendering intent: perceptual, relative colorimetric,
// saturation, absolute colorimetric. Written with the matching gAMA and cHRM.
class PngSRGB : public FormatCodecExclusivePropertySetInterface, public PngCustomProperty {
public:
    PngSRGB();

    FormatCodecPropertyInterface* clone() const override;
    // Also sets the rendering intent, for 0 to 3.
    int32_t select(int32_t index) override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    static PngSRGB* fromChunk(png_struct_def* png, png_info_def* info);
    int32_t getRenderingIntent() const { return _renderingIntent; }

private:
    int32_t _renderingIntent;
};

// hIST, by its presence only: it carries no entries, so nothing is written.
class PngHistogram : public FormatCodecPropertyInterface, public PngCustomProperty {
public:
    PngHistogram();

    FormatCodecPropertyInterface* clone() const override;
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    static PngHistogram* fromChunk(png_struct_def* png, png_info_def* info);
};

// sBIT of a gray image; the bit depth when a low-depth file has none.
class PngGraySignificantBits : public FormatCodecIntProperty, public PngCustomProperty {
public:
    PngGraySignificantBits();

    FormatCodecPropertyInterface* clone() const override;
    // Nothing for 2 and 4.
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    // From sBIT alone, or, when fromDepth is set, from the bit depth below 8.
    static PngGraySignificantBits* fromChunk(png_struct_def* png, png_info_def* info, bool fromDepth);
};

// A tEXt or zTXt chunk with one of ten keywords; written as zTXt.
class PngText : public FormatCodecStringProperty, public PngCustomProperty {
public:
    enum Kind : int32_t {
        kTitle = 0,
        kAuthor,
        kDescription,
        kCopyright,
        kCreationTime,
        kSoftware,
        kDisclaimer,
        kWarning,
        kSource,
        kComment,
    };
    static constexpr int32_t kKindCount = 10;
    static constexpr int32_t kMaxLength = 4096;

    explicit PngText(int32_t kind);

    FormatCodecPropertyInterface* clone() const override;
    // Narrow text only; other encodings write nothing.
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    int32_t getTextKind() const { return _kind; }
    static const char* keyword(int32_t kind);
    // The kind of a keyword; keywords not in the table read as titles.
    static int32_t kindOfKeyword(const char* keyword);
    static int32_t nameIdOfKind(int32_t kind);
    // A text read from a chunk: the chunk's bytes with a terminator.
    static PngText* fromText(const char* keyword, const char* text, size_t length);

private:
    int32_t _kind;
};

// Whether the image data is interlaced (Adam7).
class PngInterlacing : public FormatCodecBooleanProperty, public PngCustomProperty {
public:
    PngInterlacing();

    FormatCodecPropertyInterface* clone() const override;
    // Sets the header's interlace method when true.
    bool writeChunk(png_struct_def* png, png_info_def* info) const override;

    bool isSet() const { return _current != 0; }
};

} // namespace Pixlore

#endif
