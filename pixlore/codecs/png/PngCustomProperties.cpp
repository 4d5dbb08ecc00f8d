/*
 * Turns optional PNG chunks into property objects and back. On reading, static factories build a
 * property from what libpng holds, with null standing for an absent chunk; on writing, writeChunk
 * checks the value and hands it to libpng through pngCall, answering false when it set nothing.
 * Each constructor fixes the access mode, the texts and the index that numbers the property within
 * the codec. Properties made of several values keep them as members at fixed positions, so
 * constructors, factories and getters must agree on those positions.
 */
#include "pixlore/codecs/png/PngCustomProperties.h"

#include "pixlore/codecs/png/PngLibrary.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Pixlore {

namespace {

const double kLargestDouble = std::numeric_limits<double>::max();
const int32_t kLargestOffset = std::numeric_limits<int32_t>::max();
const double kDefaultGamma = 0.45455;
// The largest signed 32-bit number divided by 100000: 2147483647 becomes 21474.83647.
const double kLargestGamma = 21474.83647;

// Custom indexes of the properties; the texts take 6 to 15.
enum CustomIndex : int32_t {
    kGammaIndex = 0,
    kScaleIndex = 1,
    kPageOffsetIndex = 2,
    kSRGBIndex = 3,
    kHistogramIndex = 4,
    kGraySignificantBitsIndex = 5,
    kInterlacingIndex = 16,
};

// The member at index of a set, as the class it should have, or null when
// a caller put something else there.
template <class Member>
Member* memberAs(const FormatCodecInclusivePropertySetInterface& set, int32_t index)
{
    // A null from getProperty stays null through dynamic_cast, so an empty place and a member of
    // another class look the same to callers.
    return dynamic_cast<Member*>(set.getProperty(index));
}

int32_t selectedChoice(const FormatCodecInclusivePropertySetInterface& set, int32_t index)
{
    const FormatCodecExclusivePropertySetInterface* choice =
        memberAs<FormatCodecExclusivePropertySetInterface>(set, index);
    // A missing or foreign member reads as choice 0, which is kNone for a scale and kPixel for a
    // page offset.
    return choice ? choice->getSelectedIndex() : 0;
}

void selectChoice(FormatCodecInclusivePropertySetInterface& set, int32_t index, int32_t choice)
{
    if (FormatCodecExclusivePropertySetInterface* member = memberAs<FormatCodecExclusivePropertySetInterface>(set, index))
        member->select(choice);
}

// Custom index of a text kind: the title comes last.
int32_t textIndex(int32_t kind)
{
    // Kinds 1 to 9 map to 6 to 14, so the author gets 6 and the comment 14. The title is kind 0
    // and would land on 5, which belongs to the gray significant bits, so it takes 15 instead.
    return kind == PngText::kTitle ? 15 : 5 + kind;
}

} // namespace

PngGamma::PngGamma() : FormatCodecDoubleProperty(1e-7, kLargestDouble, kDefaultGamma), PngCustomProperty(kGammaIndex)
{
    _flagB = true;
    _accessMode = kReadAndWritten;
    _loadTexts(PngTextIds::kGamma);
}

FormatCodecPropertyInterface* PngGamma::clone() const
{
    return new PngGamma(*this);
}

// The caller owns the returned object, as with the other factories here.
PngGamma* PngGamma::fromChunk(png_struct_def* png, png_info_def* info)
{
    double gamma = 0;
    if (!png_get_gAMA(png, info, &gamma))
        return nullptr;
    PngGamma* property = new PngGamma;
    property->setValue(gamma);
    return property;
}

bool PngGamma::writeChunk(png_struct_def* png, png_info_def* info) const
{
    // The chunk holds the gamma in hundred-thousandths, up to 2^31 - 1; libpng
    // fails the whole image for more, so such a gamma is left out.
    const double gamma = _current;
    // Written as a negated range test so that NaN is refused too: its comparisons are false, which
    // makes the whole condition true.
    if (!(gamma > 0 && gamma <= kLargestGamma))
        return false;
    pngCall(png, [&] { png_set_gAMA(png, info, gamma); });
    return true;
}

PngScale::PngScale() : PngCustomProperty(kScaleIndex)
{
    // The order must follow the Unit enum, because the selected index is used directly as a Unit
    // value.
    static const int32_t kUnits[] = {PngTextIds::kScaleNone, PngTextIds::kScaleMetre, PngTextIds::kScaleRadian};
    _accessMode = kReadAndWritten;
    _loadTexts(PngTextIds::kScale);
    PngDoubleProperty width(PngTextIds::kScaleWidth, 1e-6, kLargestDouble, 1.0);
    PngDoubleProperty height(PngTextIds::kScaleHeight, 1e-6, kLargestDouble, 1.0);
    PngEnumProperty unit(PngTextIds::kScaleUnit, kUnits, 3);
    // The order of these calls gives width, height and unit the positions 0, 1 and 2 that the
    // getters and fromChunk use.
    addProperty(&width);
    addProperty(&height);
    addProperty(&unit);
}

FormatCodecPropertyInterface* PngScale::clone() const
{
    return new PngScale(*this);
}

PngScale* PngScale::fromChunk(png_struct_def* png, png_info_def* info)
{
    int unit = 0;
    double width = 0, height = 0;
    if (!png_get_sCAL(png, info, &unit, &width, &height))
        return nullptr;
    PngScale* scale = new PngScale;
    // The members at 0 and 1 are replaced by new ones that carry the file's sizes where the
    // constructor has 1.0. Their text ids and lower limits must match those in the constructor.
    PngDoubleProperty widthMember(PngTextIds::kScaleWidth, 1e-6, kLargestDouble, width);
    PngDoubleProperty heightMember(PngTextIds::kScaleHeight, 1e-6, kLargestDouble, height);
    scale->setProperty(0, &widthMember);
    scale->setProperty(1, &heightMember);
    // A unit code that is neither metre nor radian becomes kNone, and writeChunk then leaves the
    // scale out.
    selectChoice(*scale, 2, unit == PNG_SCALE_METER ? kMetre : unit == PNG_SCALE_RADIAN ? kRadian : kNone);
    return scale;
}

double PngScale::getWidth() const
{
    // Zero remains when the member is missing or of another class, and writeChunk refuses a width
    // of zero, so such a scale is not written.
    double value = 0;
    if (const FormatCodecDoubleProperty* member = memberAs<FormatCodecDoubleProperty>(*this, 0))
        member->getValue(value);
    return value;
}

double PngScale::getHeight() const
{
    double value = 0;
    if (const FormatCodecDoubleProperty* member = memberAs<FormatCodecDoubleProperty>(*this, 1))
        member->getValue(value);
    return value;
}

int32_t PngScale::getUnit() const
{
    return selectedChoice(*this, 2);
}

bool PngScale::writeChunk(png_struct_def* png, png_info_def* info) const
{
    // A scale needs a unit: the chunk has none for "no unit".
    const int32_t unit = getUnit();
    const double width = getWidth(), height = getHeight();
    // NaN fails the comparison with zero and infinity fails isfinite, so libpng receives only
    // finite, positive sizes.
    if ((unit != kMetre && unit != kRadian) || !(width > 0 && std::isfinite(width)) ||
        !(height > 0 && std::isfinite(height)))
        return false;
    // The Unit value is translated by name rather than passed through, which keeps the enum
    // independent of libpng's constants.
    const int chunkUnit = unit == kMetre ? PNG_SCALE_METER : PNG_SCALE_RADIAN;
    pngCall(png, [&] { png_set_sCAL(png, info, chunkUnit, width, height); });
    return true;
}

PngPageOffset::PngPageOffset() : PngCustomProperty(kPageOffsetIndex)
{
    // As with the scale, the order here must match the Unit enum: pixel at 0, micrometre at 1.
    static const int32_t kUnits[] = {PngTextIds::kPageOffsetPixel, PngTextIds::kPageOffsetMicrometre};
    _accessMode = kReadAndWritten;
    _loadTexts(PngTextIds::kPageOffset);
    PngIntegerProperty x(PngTextIds::kPageOffsetX, 0, kLargestOffset, 0);
    PngIntegerProperty y(PngTextIds::kPageOffsetY, 0, kLargestOffset, 0);
    PngEnumProperty unit(PngTextIds::kPageOffsetUnit, kUnits, 2);
    addProperty(&x);
    addProperty(&y);
    addProperty(&unit);
}

FormatCodecPropertyInterface* PngPageOffset::clone() const
{
    return new PngPageOffset(*this);
}

PngPageOffset* PngPageOffset::fromChunk(png_struct_def* png, png_info_def* info)
{
    png_int_32 x = 0, y = 0;
    int unit = 0;
    if (!png_get_oFFs(png, info, &x, &y, &unit))
        return nullptr;
    PngPageOffset* offset = new PngPageOffset;
    // Unlike the scale, the offset keeps the members its constructor made and only changes their
    // values.
    if (FormatCodecIntProperty* member = memberAs<FormatCodecIntProperty>(*offset, 0))
        member->setValue(x);
    if (FormatCodecIntProperty* member = memberAs<FormatCodecIntProperty>(*offset, 1))
        member->setValue(y);
    // Codes other than micrometre are taken as pixels.
    selectChoice(*offset, 2, unit == PNG_OFFSET_MICROMETER ? kMicrometre : kPixel);
    return offset;
}

int32_t PngPageOffset::getX() const
{
    const FormatCodecIntProperty* member = memberAs<FormatCodecIntProperty>(*this, 0);
    return member ? member->getValue() : 0;
}

int32_t PngPageOffset::getY() const
{
    const FormatCodecIntProperty* member = memberAs<FormatCodecIntProperty>(*this, 1);
    return member ? member->getValue() : 0;
}

int32_t PngPageOffset::getUnit() const
{
    return selectedChoice(*this, 2);
}

// There is no value that suppresses this chunk: an offset of 0, 0 in pixels is still written. A
// property without an offset should therefore not reach this call at all.
bool PngPageOffset::writeChunk(png_struct_def* png, png_info_def* info) const
{
    const png_int_32 x = getX(), y = getY();
    const int unit = getUnit() == kMicrometre ? PNG_OFFSET_MICROMETER : PNG_OFFSET_PIXEL;
    pngCall(png, [&] { png_set_oFFs(png, info, x, y, unit); });
    return true;
}

PngSRGB::PngSRGB() : PngCustomProperty(kSRGBIndex), _renderingIntent(0)
{
    // The positions 0 to 3 are also the intent codes of the sRGB chunk, so an index can go to and
    // from libpng without a table. Reordering the list would change what is written.
    static const int32_t kIntents[] = {PngTextIds::kPerceptual, PngTextIds::kRelativeColorimetric,
                                       PngTextIds::kSaturation, PngTextIds::kAbsoluteColorimetric};
    _flagB = true;
    _accessMode = kReadAndWritten;
    _loadTexts(PngTextIds::kSRGB);
    for (int32_t intent : kIntents) {
        PngVoidProperty choice(intent);
        addProperty(&choice);
    }
}

FormatCodecPropertyInterface* PngSRGB::clone() const
{
    return new PngSRGB(*this);
}

int32_t PngSRGB::select(int32_t index)
{
    // An index outside 0 to 3 still goes to the base class but leaves the last valid intent in
    // place, so _renderingIntent is always a code the chunk allows.
    if (index >= 0 && index < 4)
        _renderingIntent = index;
    return FormatCodecExclusivePropertySetInterface::select(index);
}

PngSRGB* PngSRGB::fromChunk(png_struct_def* png, png_info_def* info)
{
    int intent = 0;
    if (!png_get_sRGB(png, info, &intent))
        return nullptr;
    PngSRGB* srgb = new PngSRGB;
    // Going through select keeps the chosen member and _renderingIntent in step. An unknown code
    // from the file leaves the intent at its initial 0.
    srgb->select(intent);
    return srgb;
}

bool PngSRGB::writeChunk(png_struct_def* png, png_info_def* info) const
{
    const int intent = _renderingIntent;
    pngCall(png, [&] { png_set_sRGB_gAMA_and_cHRM(png, info, intent); });
    return true;
}

PngHistogram::PngHistogram() : PngCustomProperty(kHistogramIndex)
{
    _flagB = true;
    _accessMode = kReadAndWritten;
    _loadTexts(PngTextIds::kHistogram);
}

FormatCodecPropertyInterface* PngHistogram::clone() const
{
    return new PngHistogram(*this);
}

PngHistogram* PngHistogram::fromChunk(png_struct_def* png, png_info_def* info)
{
    if (!png_get_valid(png, info, PNG_INFO_hIST))
        return nullptr;
    PngHistogram* histogram = new PngHistogram;
    // There is no value to set, so the status alone records that the chunk was found.
    histogram->_status = kHasValue;
    return histogram;
}

bool PngHistogram::writeChunk(png_struct_def*, png_info_def*) const
{
    return false;
}

// The range runs from 0 to 16, the greatest sample depth in PNG, and starts at 8.
PngGraySignificantBits::PngGraySignificantBits()
    : FormatCodecIntProperty(0, 16, 8), PngCustomProperty(kGraySignificantBitsIndex)
{
    _flagB = true;
    _accessMode = kReadAndWritten;
    _loadTexts(PngTextIds::kGraySignificantBits);
}

FormatCodecPropertyInterface* PngGraySignificantBits::clone() const
{
    return new PngGraySignificantBits(*this);
}

PngGraySignificantBits* PngGraySignificantBits::fromChunk(png_struct_def* png, png_info_def* info, bool fromDepth)
{
    png_color_8p significant = nullptr;
    const int bitDepth = png_get_bit_depth(png, info);
    int32_t bits = 0;
    // The sBIT chunk wins over the bit depth. A 4-bit file without sBIT gives 4 when fromDepth is
    // set and null when it is not; an 8-bit file without sBIT gives null either way.
    if (png_get_sBIT(png, info, &significant) && significant)
        bits = significant->gray;
    else if (fromDepth && bitDepth < 8)
        bits = bitDepth;
    else
        return nullptr;
    PngGraySignificantBits* property = new PngGraySignificantBits;
    property->setValue(bits);
    return property;
}

bool PngGraySignificantBits::writeChunk(png_struct_def* png, png_info_def* info) const
{
    if (_current == 2 || _current == 4)
        return false;
    // The other channels stay zero; only the gray entry carries the value, which the range of 0 to
    // 16 keeps within a byte.
    png_color_8 significant{};
    significant.gray = static_cast<png_byte>(_current);
    pngCall(png, [&] { png_set_sBIT(png, info, &significant); });
    return true;
}

// Expects a kind from 0 to 9. The index and _kind take the argument as it is, while the name and
// the keyword fall back to the title for other values.
PngText::PngText(int32_t kind)
    : FormatCodecStringProperty(AsciiStringBuffer(""), kMaxLength), PngCustomProperty(textIndex(kind)), _kind(kind)
{
    _accessMode = kReadAndWritten;
    _loadTexts(nameIdOfKind(kind));
}

FormatCodecPropertyInterface* PngText::clone() const
{
    return new PngText(*this);
}

const char* PngText::keyword(int32_t kind)
{
    // Listed in the order of the Kind enum, since the table is read both from kind to keyword and,
    // by search, from keyword to kind.
    static const char* const kKeywords[kKindCount] = {
        "Title",      "Author",     "Description", "Copyright", "Creation Time",
        "Software",   "Disclaimer", "Warning",     "Source",    "Comment",
    };
    return kind >= 0 && kind < kKindCount ? kKeywords[kind] : kKeywords[kTitle];
}

int32_t PngText::kindOfKeyword(const char* text)
{
    for (int32_t kind = 0; kind < kKindCount; ++kind) {
        // The comparison is exact, so "author" in lower case does not match "Author" and reads as
        // a title. A null keyword ends up there too.
        if (text && std::strcmp(text, keyword(kind)) == 0)
            return kind;
    }
    return kTitle;
}

int32_t PngText::nameIdOfKind(int32_t kind)
{
    return pngCustomPropertyNameId(textIndex(kind >= 0 && kind < kKindCount ? kind : kTitle));
}

PngText* PngText::fromText(const char* keyword, const char* text, size_t length)
{
    PngText* property = new PngText(kindOfKeyword(keyword));
    // Copies by length, so the chunk's text need not be terminated; a null text becomes an empty
    // one.
    std::string value(text ? text : "", text ? length : 0);
    // The size counts the terminator: "Hello" is stored as 6 bytes, and the length limit below
    // becomes 6 in place of kMaxLength.
    StringBuffer stored(static_cast<int32_t>(value.size() + 1), value.c_str(), StringBuffer::kNarrow);
    property->setValue(stored);
    property->_maxLength = static_cast<int32_t>(value.size() + 1);
    return property;
}

bool PngText::writeChunk(png_struct_def* png, png_info_def* info) const
{
    if (_current.encoding() != StringBuffer::kNarrow || !_current.data())
        return false;
    // The text without its terminator: PNG texts end where their first zero is.
    std::string text(_current.data(), strnlen(_current.data(), static_cast<size_t>(_current.byteLength())));
    // Zeroing the structure first leaves the fields for international text, which are not used
    // here, empty.
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_zTXt;
    chunk.key = const_cast<char*>(keyword(_kind));
    // Taking the address of the first character works for an empty string too, where it is the
    // terminator. png_set_text copies the key and the text, so the local string need only live
    // until the call returns.
    chunk.text = &text[0];
    chunk.text_length = text.size();
    pngCall(png, [&] { png_set_text(png, info, &chunk, 1); });
    return true;
}

PngInterlacing::PngInterlacing() : FormatCodecBooleanProperty(false), PngCustomProperty(kInterlacingIndex)
{
    _flagB = true;
    _accessMode = kReadAndWritten;
    _loadTexts(PngTextIds::kInterlacing);
}

FormatCodecPropertyInterface* PngInterlacing::clone() const
{
    return new PngInterlacing(*this);
}

bool PngInterlacing::writeChunk(png_struct_def* png, png_info_def* info) const
{
    if (!isSet())
        return false;
    // Interlacing is a header field, not a chunk of its own, so the header is read back and set
    // again with only that field changed. The header must already be in info, and this must run
    // before it is written out.
    pngCall(png, [&] {
        png_uint_32 width = 0, height = 0;
        int bitDepth = 0, colorType = 0, interlace = 0, compression = 0, filter = 0;
        png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, &compression, &filter);
        png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_ADAM7, compression, filter);
    });
    return true;
}

} // namespace Pixlore
