/*
 * Models the settings of a TIFF directory as property objects that can be cloned, shown by name
 * and, where writable, put into an open libtiff handle. Constructors attach a name id and an
 * access level; applyTo then sets the matching tags and returns whether that worked, with false
 * also meaning that there was nothing to write. The order of applyTo calls matters: the data
 * organization reads the image length and compression back from the handle, and the grey response
 * curve reads the bits per sample, so those tags must be set earlier. Sets find their members by
 * position, which makes the order of adding them part of the contract.
 */
#include "pixlore/codecs/tiff/TiffProperties.h"

#include "pixlore/codecs/CodecText.h"

#include <tiffio.h>

#include <cfloat>
#include <cstring>
#include <string>

namespace Pixlore {

namespace {

// One row per compression type, with the type as the index, so the row order must match the type
// values. kDeflate bounds the lookups and has to stay the last row. Rows 1 and 2 share
// COMPRESSION_CCITTRLE, so the tag value alone cannot tell them apart.
struct CompressionMember {
    int32_t nameId;
    uint16_t code;
};

// By compression type.
const CompressionMember kCompressionMembers[] = {
    {14107, COMPRESSION_NONE},     {14109, COMPRESSION_CCITTRLE},  {14111, COMPRESSION_CCITTRLE},
    {14113, COMPRESSION_CCITTFAX3}, {14115, COMPRESSION_CCITTFAX4}, {14117, COMPRESSION_LZW},
    {14119, COMPRESSION_PACKBITS}, {14123, COMPRESSION_JPEG},      {14182, COMPRESSION_ADOBE_DEFLATE},
};

// Ties a text kind to its TIFF tag, the id of its name and the id of the text used when none is
// supplied. A tag of 0 marks a kind that is reported but has no tag to write.
struct TextKind {
    int32_t kind;
    uint32_t tag;
    int32_t nameId;
    int32_t defaultTextId;
};

const TextKind kTextKinds[] = {
    {kTiffByteOrder, 0, 14171, 14174},
    {kTiffArtist, TIFFTAG_ARTIST, 14147, 14163},
    {kTiffCopyright, TIFFTAG_COPYRIGHT, 14149, 14164},
    {kTiffDateTime, TIFFTAG_DATETIME, 14161, 14170},
    {kTiffHostComputer, TIFFTAG_HOSTCOMPUTER, 14151, 14165},
    {kTiffImageDescription, TIFFTAG_IMAGEDESCRIPTION, 14153, 14166},
    {kTiffMake, TIFFTAG_MAKE, 14155, 14167},
    {kTiffModel, TIFFTAG_MODEL, 14157, 14168},
    {kTiffSoftware, TIFFTAG_SOFTWARE, 14159, 14169},
};

const TextKind* textKind(int32_t kind)
{
    for (const TextKind& entry : kTextKinds)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

// A text as libtiff takes it: its bytes up to the first zero.
std::string narrowTextOf(const StringBuffer& text)
{
    if (!text.data() || text.byteLength() <= 0)
        return std::string();
    std::string bytes(text.data(), size_t(text.byteLength()));
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace

int32_t tiffPropertyNameId(int32_t kind)
{
    // The index is the kind, so the order is fixed. An id of 0 means no name: kinds 0, 13 and 16,
    // and whatever lies outside the table.
    static const int32_t kNames[17] = {0,     14171, 14133, 14147, 14149, 14161, 14139, 14145, 14151,
                                       14153, 14155, 14157, 14159, 0,     14175, 14180, 0};
    return kind >= 0 && kind < 17 ? kNames[kind] : 0;
}

TiffProperty::~TiffProperty() = default;

TiffVoidProperty::TiffVoidProperty(int32_t nameId)
{
    _identify(kCodecSpecific, kNoValue);
    _describe(nameId, false, false, kReportedOnly);
}

FormatCodecPropertyInterface* TiffVoidProperty::clone() const
{
    return new TiffVoidProperty(*this);
}

TiffIntProperty::TiffIntProperty(int32_t nameId, int32_t minimum, int32_t maximum, int32_t value)
    : TiffDescribed<FormatCodecIntProperty>(minimum, maximum, value)
{
    _describe(nameId, false, false, kAccessNotSet);
}

FormatCodecPropertyInterface* TiffIntProperty::clone() const
{
    return new TiffIntProperty(*this);
}

TiffStringProperty::TiffStringProperty(int32_t nameId) : TiffDescribed<FormatCodecStringProperty>(StringBuffer(), 1024)
{
    static const char kEmpty = 0;
    // The default is a single zero byte, not an unset buffer, and the current value starts equal
    // to it. textMember later relies on that equality to tell that no text has been set.
    _default.set(1, &kEmpty, StringBuffer::kNarrow);
    _current = _default;
    _describe(nameId, false, false, kAccessNotSet);
}

FormatCodecPropertyInterface* TiffStringProperty::clone() const
{
    return new TiffStringProperty(*this);
}

TiffDoubleProperty::TiffDoubleProperty(int32_t nameId) : TiffDescribed<FormatCodecDoubleProperty>(0, DBL_MAX, 0)
{
    _describe(nameId, false, false, kAccessNotSet);
}

FormatCodecPropertyInterface* TiffDoubleProperty::clone() const
{
    return new TiffDoubleProperty(*this);
}

TiffCompressionType::TiffCompressionType(int32_t type) : _type(type)
{
    _identify(kCodecSpecific, kNoValue);
    _describe(type >= 0 && type <= kDeflate ? kCompressionMembers[type].nameId : 0, false, false,
             kReportedOnly);
}

FormatCodecPropertyInterface* TiffCompressionType::clone() const
{
    return new TiffCompressionType(*this);
}

int32_t TiffCompressionType::getKind() const
{
    return kTiffCompressionKind;
}

// A member only stands for a choice; TiffCompression::applyTo writes the tag for the selected one.
bool TiffCompressionType::applyTo(TIFF*) const
{
    return false;
}

uint16_t TiffCompressionType::CodeOf(int32_t type)
{
    return type >= 0 && type <= kDeflate ? kCompressionMembers[type].code : COMPRESSION_NONE;
}

// Maps a compression tag value to a type. Both Deflate codes give kDeflate, while CodeOf gives
// back just the Adobe one. A code not listed becomes kNone, so kNone also covers unknown codes.
int32_t TiffCompressionType::TypeOf(uint16_t code)
{
    switch (code) {
    case COMPRESSION_CCITTRLE:
        return kModifiedHuffman;
    case COMPRESSION_CCITTRLEW:
        return kModifiedHuffmanWordAligned;
    case COMPRESSION_CCITTFAX3:
        return kGroup3;
    case COMPRESSION_CCITTFAX4:
        return kGroup4;
    case COMPRESSION_LZW:
        return kLzw;
    case COMPRESSION_PACKBITS:
        return kPackBits;
    case COMPRESSION_JPEG:
        return kJpeg;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return kDeflate;
    default:
        return kNone;
    }
}

// Builds the choices that suit the pixel layout, in the order their indexes will follow. For 8-bit
// grey with LZW offered the list is none, LZW, JPEG, PackBits, Deflate, so a current type of JPEG
// selects index 2.
TiffCompression::TiffCompression(int32_t colourBits, int32_t photometric, int32_t samplesPerPixel,
                                 int32_t currentType, bool lzwOffered)
{
    _identify(kCompression, kExclusiveSet);
    _describe(14105, true, false, kReadAndWritten);
    std::vector<int32_t> types = {TiffCompressionType::kNone};
    if (lzwOffered)
        types.push_back(TiffCompressionType::kLzw);
    if (colourBits == 1) {
        types.insert(types.end(), {TiffCompressionType::kGroup4, TiffCompressionType::kGroup3,
                                   TiffCompressionType::kModifiedHuffman,
                                   TiffCompressionType::kModifiedHuffmanWordAligned});
    } else if ((colourBits == 8 && photometric != PHOTOMETRIC_PALETTE) ||
               (colourBits == 24 && photometric == PHOTOMETRIC_RGB)) {
        // The library encodes JPEG from 8-bit samples only.
        types.push_back(TiffCompressionType::kJpeg);
    }
    // PackBits is left out for a single sample wider than 8 bits, such as 16-bit grey; 24-bit RGB
    // with three samples keeps it.
    if (!(colourBits > 8 && samplesPerPixel < 2))
        types.push_back(TiffCompressionType::kPackBits);
    types.push_back(TiffCompressionType::kDeflate);
    // The index stays at -1 when the current type is not among those offered.
    _selectedIndex = _defaultIndex = -1;
    for (int32_t type : types) {
        TiffCompressionType member(type);
        addProperty(&member);
        if (type == currentType && _selectedIndex < 0)
            _selectedIndex = _defaultIndex = getCount() - 1;
    }
}

FormatCodecPropertyInterface* TiffCompression::clone() const
{
    return new TiffCompression(*this);
}

int32_t TiffCompression::getKind() const
{
    return kTiffCompressionKind;
}

bool TiffCompression::applyTo(TIFF* tiff) const
{
    auto* member = dynamic_cast<const TiffCompressionType*>(getProperty(getSelectedIndex()));
    if (!member)
        return false;
    return TIFFSetField(tiff, TIFFTAG_COMPRESSION, TiffCompressionType::CodeOf(member->getCompressionType())) == 1;
}

// Searches by type because positions vary with the layout: Deflate is index 1 for 16-bit grey
// without LZW and index 4 for 8-bit grey with it. The selection is unchanged when the type is not
// offered.
bool TiffCompression::selectCompressionType(int32_t type)
{
    for (int32_t index = 0; index < getCount(); ++index) {
        auto* member = dynamic_cast<const TiffCompressionType*>(getProperty(index));
        if (member && member->getCompressionType() == type) {
            select(index);
            return true;
        }
    }
    return false;
}

TiffDataOrganization::TiffDataOrganization(int32_t organization, int32_t granularity)
    : TiffDescribed<FormatCodecDataOrganization>(organization), _tilesAllowed(true), _stripsAllowed(true),
      _singleBlockAllowed(true), _granularity(granularity)
{
    _describe(14125, true, false, kReadAndWritten);
}

FormatCodecPropertyInterface* TiffDataOrganization::clone() const
{
    return new TiffDataOrganization(*this);
}

int32_t TiffDataOrganization::getKind() const
{
    return kTiffStandard;
}

bool TiffDataOrganization::setOrganization(int32_t organization)
{
    bool allowed = (organization == kTiles && _tilesAllowed) || (organization == kStrips && _stripsAllowed) ||
                   (organization == kSingleBlock && _singleBlockAllowed);
    return allowed && FormatCodecDataOrganization::setOrganization(organization);
}

// Tiles are square: the height argument is ignored and the width serves for both. The width must
// be a multiple of the granularity, so with 16 a width of 40 is refused and 48 asks for 48 by 48.
// A granularity of 1 refuses every size.
bool TiffDataOrganization::setTileSize(int32_t width, int32_t)
{
    if (_granularity == 1 || width < 1 || width % _granularity != 0)
        return false;
    return FormatCodecDataOrganization::setTileSize(width, width);
}

// Affects later setOrganization calls; the organization already chosen is not checked again.
void TiffDataOrganization::setAllowed(bool tiles, bool strips, bool singleBlock)
{
    _tilesAllowed = tiles;
    _stripsAllowed = strips;
    _singleBlockAllowed = singleBlock;
}

// Overwrites the current sizes as well as the defaults, so it has to come before any sizes chosen
// by the user.
void TiffDataOrganization::setDefaults(int32_t stripRows, int32_t tileEdge)
{
    _defaultStripRows = _stripRows = stripRows;
    _defaultTileWidth = _defaultTileHeight = _tileWidth = _tileHeight = tileEdge;
}

// Writes either the tile size or the rows per strip. A single block is one strip as tall as the
// image, and so is a strip size that reaches the image height.
bool TiffDataOrganization::applyTo(TIFF* tiff) const
{
    uint32_t rows = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_IMAGELENGTH, &rows);
    if (_organization == kTiles) {
        int32_t width = _tileWidth, height = _tileHeight;
        // A current size that is not positive falls back to the default pair; if that is unusable
        // too, nothing is written.
        if (width < 1 || height < 1) {
            width = _defaultTileWidth;
            height = _defaultTileHeight;
        }
        if (width < 1 || height < 1)
            return false;
        return TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(width)) == 1 &&
               TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(height)) == 1;
    }
    uint32_t stripRows = rows;
    if (_organization == kStrips) {
        int32_t current = _stripRows >= 1 ? _stripRows : _defaultStripRows;
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        // JPEG codes blocks eight rows high, so thinner strips are raised to 8: in a 100-row
        // image, 4 rows a strip become 8.
        if (current < 8 && compression == COMPRESSION_JPEG)
            current = 8;
        if (current >= 1 && uint32_t(current) < rows)
            stripRows = uint32_t(current);
    }
    return TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, stripRows) == 1;
}

TiffDensity::TiffDensity(double x, double y, int32_t unit) : TiffDescribed<FormatCodecDensity>(x, y, unit)
{
    _describe(14127, true, false, kReadAndWritten);
}

FormatCodecPropertyInterface* TiffDensity::clone() const
{
    return new TiffDensity(*this);
}

int32_t TiffDensity::getDensityKind() const
{
    return 3;
}

int32_t TiffDensity::getKind() const
{
    return kTiffStandard;
}

bool TiffDensity::applyTo(TIFF* tiff) const
{
    // A unit other than centimetres or inches is written as none, which leaves the two values as a
    // bare aspect ratio.
    uint16_t unit = _unit == kPerCentimetre ? RESUNIT_CENTIMETER : _unit == kPerInch ? RESUNIT_INCH : RESUNIT_NONE;
    bool x = TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(_x)) == 1;
    bool y = TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(_y)) == 1;
    return TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, unit) == 1 && x && y;
}

TiffAssociation::TiffAssociation(int32_t association) : TiffDescribed<FormatCodecAssociation>(association)
{
    _describe(14129, false, true, kReadAndWritten);
}

FormatCodecPropertyInterface* TiffAssociation::clone() const
{
    return new TiffAssociation(*this);
}

int32_t TiffAssociation::getKind() const
{
    return kTiffStandard;
}

bool TiffAssociation::applyTo(TIFF* tiff) const
{
    // Association 0 is the one value with a tag, marking the directory as a reduced image; others
    // return false and write nothing.
    return _association == 0 && TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_REDUCEDIMAGE)) == 1;
}

TiffTransparency::TiffTransparency() : TiffDescribed<FormatCodecTransparency>(kAlphaChannel)
{
    _describe(14131, false, true, kReadAndWritten);
}

FormatCodecPropertyInterface* TiffTransparency::clone() const
{
    return new TiffTransparency(*this);
}

int32_t TiffTransparency::getKind() const
{
    return kTiffStandard;
}

bool TiffTransparency::applyTo(TIFF* tiff) const
{
    // The fourth sample is unassociated alpha, and readers must be told so.
    uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
    // libtiff checks the number of extra samples against the samples per pixel, so the total of 4
    // is set first.
    return TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4)) == 1 &&
           TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), alpha) == 1;
}

namespace {

template <class Set>
void addChoices(Set& set, std::initializer_list<int32_t> nameIds)
{
    for (int32_t nameId : nameIds) {
        TiffVoidProperty member(nameId);
        set.addProperty(&member);
    }
}

} // namespace

TiffPhotometricInterpretation::TiffPhotometricInterpretation(int32_t selected)
    : TiffDescribed<FormatCodecExclusivePropertySetInterface>(2)
{
    _describe(14133, false, false, kReadAndWritten);
    addChoices(*this, {14135, 14137});
    _selectedIndex = _defaultIndex = selected;
}

FormatCodecPropertyInterface* TiffPhotometricInterpretation::clone() const
{
    return new TiffPhotometricInterpretation(*this);
}

int32_t TiffPhotometricInterpretation::getKind() const
{
    return kTiffPhotometric;
}

bool TiffPhotometricInterpretation::applyTo(TIFF* tiff) const
{
    int32_t selected = getSelectedIndex();
    // The index is itself the tag value, 0 for white-is-zero and 1 for black-is-zero, so the order
    // of the choices must not change.
    return (selected == 0 || selected == 1) && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(selected)) == 1;
}

TiffFillOrder::TiffFillOrder() : TiffDescribed<FormatCodecExclusivePropertySetInterface>(2)
{
    _describe(14139, false, true, kReadAndWritten);
    addChoices(*this, {14141, 14143});
    _selectedIndex = _defaultIndex = 0;
}

FormatCodecPropertyInterface* TiffFillOrder::clone() const
{
    return new TiffFillOrder(*this);
}

int32_t TiffFillOrder::getKind() const
{
    return kTiffFillOrderKind;
}

bool TiffFillOrder::applyTo(TIFF* tiff) const
{
    int32_t selected = getSelectedIndex();
    // Fill order codes start at 1, so index 0 writes FILLORDER_MSB2LSB and index 1 writes
    // FILLORDER_LSB2MSB.
    return (selected == 0 || selected == 1) && TIFFSetField(tiff, TIFFTAG_FILLORDER, uint16_t(selected + 1)) == 1;
}

TiffGrayResponseCurve::TiffGrayResponseCurve() : _divisor(1)
{
    _identify(kCodecSpecific, kNoValue);
    _describe(14145, false, true, kReadAndWritten);
}

FormatCodecPropertyInterface* TiffGrayResponseCurve::clone() const
{
    return new TiffGrayResponseCurve(*this);
}

int32_t TiffGrayResponseCurve::getKind() const
{
    return kTiffGrayResponse;
}

int32_t TiffGrayResponseCurve::getCount() const
{
    return int32_t(_values.size());
}

void TiffGrayResponseCurve::getValues(float* out) const
{
    // Stored integers are scaled by the divisor: 150 with a divisor of 100 gives 1.5. A divisor of
    // 0 counts as 1. The caller provides room for getCount() floats.
    for (size_t index = 0; index < _values.size(); ++index)
        out[index] = float(double(_values[index]) / double(_divisor ? _divisor : 1));
}

void TiffGrayResponseCurve::setCurve(int32_t count, const uint16_t* values, uint32_t divisor)
{
    // Bad arguments leave the old curve in place, while a count of 0 clears it.
    if (count < 0 || (count > 0 && !values))
        return;
    _values.assign(values, values + count);
    _divisor = divisor;
}

// The curve must have 2 to the power of the bits per sample entries, 256 for 8 bits, or it is
// refused.
bool TiffGrayResponseCurve::applyTo(TIFF* tiff) const
{
    uint16_t bits = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    // A curve gives one value for each level of the sample.
    if (bits > 16 || _values.size() != (size_t(1) << bits))
        return false;
    uint16_t unit = 0;
    // The unit tag stores a power of ten from 1 to 5, so a divisor of 1000 becomes 3. Other
    // divisors, including the initial 1, cannot be expressed and the curve is refused.
    for (uint32_t divisor = 10, code = 1; code <= 5; divisor *= 10, ++code)
        if (divisor == _divisor)
            unit = uint16_t(code);
    if (unit == 0)
        return false;
    return TIFFSetField(tiff, TIFFTAG_GRAYRESPONSEUNIT, unit) == 1 &&
           TIFFSetField(tiff, TIFFTAG_GRAYRESPONSECURVE, int(_values.size()), _values.data()) == 1;
}

TiffText::TiffText(int32_t kind, const StringBuffer* text)
    : TiffDescribed<FormatCodecStringProperty>(StringBuffer(), 4096), _kind(kind)
{
    const TextKind* entry = textKind(kind);
    // A given text becomes the default as well as the current value; without one, the kind's stock
    // text is loaded. A kind missing from the table gets name id 0.
    if (text) {
        _default = _current = *text;
    } else if (entry) {
        loadCodecString(entry->defaultTextId, _default);
        _current = _default;
    }
    _describe(entry ? entry->nameId : 0, false, false, kind == kTiffByteOrder ? kReportedOnly : kReadAndWritten);
}

FormatCodecPropertyInterface* TiffText::clone() const
{
    return new TiffText(*this);
}

int32_t TiffText::getKind() const
{
    return _kind;
}

uint32_t TiffText::TagOf(int32_t kind)
{
    const TextKind* entry = textKind(kind);
    return entry ? entry->tag : 0;
}

bool TiffText::setValue(const StringBuffer& text)
{
    if (text.encoding() != StringBuffer::kNarrow)
        return false;
    return FormatCodecStringProperty::setValue(text);
}

bool TiffText::applyTo(TIFF* tiff) const
{
    uint32_t tag = TagOf(_kind);
    // Byte order and unknown kinds have no tag, so there is nothing to write.
    if (tag == 0)
        return false;
    std::string text = narrowTextOf(_current);
    return TIFFSetField(tiff, tag, text.c_str()) == 1;
}

TiffPrivateTag::TiffPrivateTag(uint16_t tag, int32_t dataType) : _tag(tag), _dataType(dataType), _count(0)
{
    _identify(kCodecSpecific, kNoValue);
    _describe(14175, false, false, kReadAndWritten);
}

FormatCodecPropertyInterface* TiffPrivateTag::clone() const
{
    return new TiffPrivateTag(*this);
}

int32_t TiffPrivateTag::getKind() const
{
    return kTiffPrivateTagKind;
}

// Bytes per element in memory, by TIFF data type number. Rationals, 5 and 10, count 4 because they
// are held as floats, not as the 8 bytes they take in a file. An unknown type gives 0, which
// setData treats as no data.
size_t TiffPrivateTag::ElementSize(int32_t dataType)
{
    switch (dataType) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 12:
        return 8;
    case 4:
    case 5:
    case 9:
    case 10:
    case 11:
        return 4;
    default:
        return 0;
    }
}

bool TiffPrivateTag::copyData(void* destination) const
{
    if (_data.empty() || !destination)
        return false;
    std::memcpy(destination, _data.data(), _data.size());
    return true;
}

void TiffPrivateTag::setData(const void* values, uint32_t count)
{
    size_t element = ElementSize(_dataType);
    // Without values or a known type the tag is emptied, so copyData and applyTo then return
    // false.
    if (!values || element == 0) {
        _data.clear();
        _count = 0;
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(values);
    _data.assign(bytes, bytes + size_t(count) * element);
    _count = count;
}

bool TiffPrivateTag::applyTo(TIFF* tiff) const
{
    // A tag libtiff already knows is refused, which keeps a private tag from redefining a standard
    // field.
    if (_data.empty() || _count > 65535 || TIFFFindField(tiff, _tag, TIFF_ANY))
        return false;
    TIFFDataType type = _dataType >= 1 && _dataType <= 12 ? TIFFDataType(_dataType) : TIFF_UNDEFINED;
    bool ascii = type == TIFF_ASCII;
    static char kName[] = "PrivateTag";
    // The tag must be described to libtiff before it can be set. The flag after the 1 says whether
    // a count is passed: text goes without one, other types with count and pointer, matching the
    // two TIFFSetField calls below.
    TIFFFieldInfo description = {ttag_t(_tag), TIFF_VARIABLE, TIFF_VARIABLE, type, FIELD_CUSTOM, 1,
                                 static_cast<unsigned char>(ascii ? 0 : 1), kName};
    if (TIFFMergeFieldInfo(tiff, &description, 1) != 0)
        return false;
    if (ascii) {
        std::string text(_data.begin(), _data.end());
        return TIFFSetField(tiff, _tag, text.c_str()) == 1;
    }
    // Rationals travel as floats, as libtiff keeps them.
    return TIFFSetField(tiff, _tag, int(_count), _data.data()) == 1;
}

TiffSampleRange::TiffSampleRange() : TiffDescribed<FormatCodecInclusivePropertySetInterface>(2)
{
    _describe(14180, false, false, kReadAndWritten);
    // Both members have a default of 0 and then get a current range of 0 to 255. The minimum is
    // added first, as getRange and setRange find the two by position and cast without a check.
    TiffIntProperty minimum(14194, 0, 65535, 0), maximum(14196, 0, 65535, 0);
    minimum.setValue(0);
    maximum.setValue(255);
    addProperty(&minimum);
    addProperty(&maximum);
}

FormatCodecPropertyInterface* TiffSampleRange::clone() const
{
    return new TiffSampleRange(*this);
}

int32_t TiffSampleRange::getKind() const
{
    return kTiffSampleRangeKind;
}

void TiffSampleRange::getRange(uint16_t& minimum, uint16_t& maximum) const
{
    minimum = uint16_t(static_cast<const TiffIntProperty*>(getProperty(0))->getValue());
    maximum = uint16_t(static_cast<const TiffIntProperty*>(getProperty(1))->getValue());
}

void TiffSampleRange::setRange(uint16_t minimum, uint16_t maximum)
{
    static_cast<TiffIntProperty*>(getProperty(0))->setValue(minimum);
    static_cast<TiffIntProperty*>(getProperty(1))->setValue(maximum);
}

bool TiffSampleRange::applyTo(TIFF* tiff) const
{
    uint16_t minimum, maximum;
    getRange(minimum, maximum);
    bool low = TIFFSetField(tiff, TIFFTAG_MINSAMPLEVALUE, minimum) == 1;
    return TIFFSetField(tiff, TIFFTAG_MAXSAMPLEVALUE, maximum) == 1 && low;
}

TiffPageInformation::TiffPageInformation() : TiffDescribed<FormatCodecInclusivePropertySetInterface>(6)
{
    _describe(14204, false, false, kReportedOnly);
    // Member positions are fixed: names at 0 and 1, page number and count at 2 and 3, x and y at 4
    // and 5. The getters cast by position, so a reordering would read the wrong member.
    TiffStringProperty documentName(14206), pageName(14208);
    TiffIntProperty pageNumber(14210, 0, 32767, 0), pageCount(14217, 0, 32767, 0);
    TiffDoubleProperty x(14212), y(14214);
    for (const FormatCodecPropertyInterface* member :
         std::initializer_list<const FormatCodecPropertyInterface*>{&documentName, &pageName, &pageNumber,
                                                                    &pageCount, &x, &y})
        addProperty(member);
}

FormatCodecPropertyInterface* TiffPageInformation::clone() const
{
    return new TiffPageInformation(*this);
}

int32_t TiffPageInformation::getKind() const
{
    return kTiffPageInformationKind;
}

bool TiffPageInformation::applyTo(TIFF*) const
{
    return false;
}

namespace {

// Fills text in either case and returns whether it differs from the default, so a text set to the
// default counts as absent.
bool textMember(const FormatCodecPropertyInterface* member, StringBuffer& text)
{
    auto* string = static_cast<const FormatCodecStringProperty*>(member);
    StringBuffer initial;
    string->getValue(text);
    string->getDefaultValue(initial);
    return text != initial;
}

} // namespace

bool TiffPageInformation::getDocumentName(StringBuffer& text) const
{
    return textMember(getProperty(0), text);
}

bool TiffPageInformation::getPageName(StringBuffer& text) const
{
    return textMember(getProperty(1), text);
}

bool TiffPageInformation::getPageNumber(int32_t& number) const
{
    auto* member = static_cast<const TiffIntProperty*>(getProperty(2));
    int32_t initial = 0;
    member->getDefaultValue(initial);
    number = member->getValue();
    // Page number 0 equals the default and is reported as not given, though number is still
    // filled.
    return number != initial;
}

bool TiffPageInformation::getPosition(double& x, double& y) const
{
    static_cast<const TiffDoubleProperty*>(getProperty(4))->getValue(x);
    static_cast<const TiffDoubleProperty*>(getProperty(5))->getValue(y);
    // An image placed at exactly 0, 0 looks the same as one with no position.
    return x != 0 || y != 0;
}

TiffSampleFormatProperty::TiffSampleFormatProperty(int32_t sampleFormat)
    : TiffDescribed<FormatCodecSampleFormatProperty>(sampleFormat)
{
    _describe(14201, false, false, kReadAndWritten);
}

FormatCodecPropertyInterface* TiffSampleFormatProperty::clone() const
{
    return new TiffSampleFormatProperty(*this);
}

bool TiffSampleFormatProperty::applyTo(TIFF* tiff) const
{
    // Values 0, 1 and 2 are unsigned, signed and floating point; the rest are written as void,
    // meaning undefined data.
    int32_t format = getSampleFormat();
    uint16_t code = format == 0 ? SAMPLEFORMAT_UINT : format == 1 ? SAMPLEFORMAT_INT
                  : format == 2 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_VOID;
    return TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, code) == 1;
}

// Builds a reported-only correlation from an origin, one scale for both axes and a density. The
// pixel size is the inverse of the density: 4 pixels per unit give 0.25.
TiffZunCorrelation::TiffZunCorrelation(double x, double y, double scale, double pixelsPerUnit)
{
    _describe(14199, false, false, kReportedOnly);
    _origin = Point3d{x, y, 0};
    _scale = Vector2d(scale, scale);
    // A record without a density gives one unit a pixel rather than an infinite size.
    double size = pixelsPerUnit != 0 ? 1 / pixelsPerUnit : 1;
    _pixelSize = Vector2d(size, size);
    _units = 6;
    _valid = 1;
}

FormatCodecPropertyInterface* TiffZunCorrelation::clone() const
{
    return new TiffZunCorrelation(*this);
}

} // namespace Pixlore
