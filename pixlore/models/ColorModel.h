#ifndef PIXLORE_MODELS_COLORMODEL_H
#define PIXLORE_MODELS_COLORMODEL_H

#include "pixlore/models/DataModel.h"

namespace Pixlore {

class RowProviderInterface;

// The colour side of a model: which other colour models it converts to or
// from, and the row filter that does it. The other model's kind is read
// through its DataModel. A create operation takes ownership of the input
// (the converter owns it) and returns the input itself where no converter
// is needed or the kind is not one it serves.
class ColorModelInterface {
public:
    virtual ~ColorModelInterface();
    virtual bool canConvertTo(const ColorModelInterface& target) const = 0;
    virtual RowProviderInterface* createConverterTo(const ColorModelInterface& target,
                                                    RowProviderInterface* input) const = 0;
    virtual bool canConvertFrom(const ColorModelInterface& source) const = 0;
    virtual RowProviderInterface* createConverterFrom(const ColorModelInterface& source,
                                                      RowProviderInterface* input) const = 0;
};

// The colour-model view of a model: null for plain data.
const ColorModelInterface* colorModelView(const DataModel* model);

// RGB pixels are one 32-bit word: red in bits 0 to 7, green 8 to 15, blue
// 16 to 23, alpha 24 to 31. 24 bits used means the alpha byte carries nothing.
class RgbModel : public DataModel, public ColorModelInterface {
public:
    RgbModel();
    // 24 or 32; any other value becomes 32.
    explicit RgbModel(int32_t bitsUsedPerPixel);
    RgbModel(ColorModelKind kind, int32_t dataType);
    RgbModel(ColorModelKind kind, int32_t dataType, int32_t bitsUsedPerPixel);

    int32_t colorModelKind() const override;
    int32_t pixelType() const override;
    RgbModel* clone() const override;

    bool canConvertTo(const ColorModelInterface& target) const override;
    RowProviderInterface* createConverterTo(const ColorModelInterface& target,
                                            RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface& source) const override;
    RowProviderInterface* createConverterFrom(const ColorModelInterface& source,
                                              RowProviderInterface* input) const override;
};

// One byte per pixel, with an alpha byte for each of the 256 levels.
class RgbGrayModel : public RgbModel {
public:
    RgbGrayModel();

    int32_t colorModelKind() const override;
    int32_t pixelType() const override;
    RgbGrayModel* clone() const override;

    // Levels are taken modulo 256.
    uint8_t alpha(int32_t level) const { return _alphas[level & 0xFF]; }
    void setAlpha(int32_t level, uint8_t alpha) { _alphas[level & 0xFF] = alpha; }

    bool canConvertTo(const ColorModelInterface& target) const override;
    RowProviderInterface* createConverterTo(const ColorModelInterface& target,
                                            RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface& source) const override;
    RowProviderInterface* createConverterFrom(const ColorModelInterface& source,
                                              RowProviderInterface* input) const override;

protected:
    RgbGrayModel(ColorModelKind kind, int32_t dataType);

private:
    uint8_t _alphas[256];
};

// One bit per pixel, eight to a byte, the first pixel in the most
// significant bit; 0 is black, 1 white, with the alphas of levels 0 and 1.
class BitonalModel : public RgbGrayModel {
public:
    BitonalModel();

    int32_t colorModelKind() const override;
    int32_t pixelType() const override;
    BitonalModel* clone() const override;

    bool canConvertTo(const ColorModelInterface& target) const override;
    RowProviderInterface* createConverterTo(const ColorModelInterface& target,
                                            RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface& source) const override;
    RowProviderInterface* createConverterFrom(const ColorModelInterface& source,
                                              RowProviderInterface* input) const override;
};

// One byte per pixel, an index into up to 256 entries laid out as RGB words.
class RgbPalettzArezi : public RgbModel {
public:
    static const int32_t kMaximumEntries = 256;

    // count opaque black entries (2 to 256).
    explicit RgbPalettzArezi(int32_t count);
    RgbPalettzArezi(int32_t count, const uint32_t* entries);
    // At most 2 to the power of the bits used, and 256, entries are taken.
    RgbPalettzArezi(int32_t bitsUsedPerPixel, int32_t count, const uint32_t* entries);

    int32_t colorModelKind() const override;
    int32_t pixelType() const override;
    RgbPalettzArezi* clone() const override;
    // Another palette with the same bits used, count and colours; alphas are not compared.
    bool operator==(const DataModel& other) const override;

    bool canConvertTo(const ColorModelInterface& target) const override;
    RowProviderInterface* createConverterTo(const ColorModelInterface& target,
                                            RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface& source) const override;
    RowProviderInterface* createConverterFrom(const ColorModelInterface& source,
                                              RowProviderInterface* input) const override;

    virtual int32_t getEntryCount() const;
    // Stores count entries from position start, within 2 to the power of the
    // bits used (and 256); the entry count stays. Raises RgbPalettzAreziException.
    virtual void setEntries(int32_t start, int32_t count, const uint32_t* entries);
    // Copies count entries from position start, within the entry count.
    virtual void getEntries(int32_t start, int32_t count, uint32_t* entries) const;

    // Indices are taken modulo 256.
    uint8_t alpha(int32_t index) const { return static_cast<uint8_t>(_entries[index & 0xFF] >> 24); }

private:
    void _takeEntries(int32_t count, const uint32_t* entries, int32_t limit);

    uint32_t _entries[kMaximumEntries];
    int32_t _count;
};

// Puts the provider behind the converter that brings its rows to the
// required model, and points provider at it; a provider whose model already
// equals the required one is left as it is. The source's model is asked
// first, then the required one. False when either model is plain data or
// neither converts; the provider then stays the caller's, unchanged.
bool convertColorModel(RowProviderInterface*& provider, const DataModel& required);

} // namespace Pixlore

#endif
