#ifndef PIXLORE_CODECS_TIFF_TIFFPROPERTIES_H
#define PIXLORE_CODECS_TIFF_TIFFPROPERTIES_H

#include "pixlore/codecs/properties/FormatCodecCorrelation.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecSampleFormatProperty.h"
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"
#include "pixlore/codecs/properties/FormatCodecTransparency.h"
#include "pixlore/codecs/properties/FormatCodecValueProperty.h"

#include <cstdint>
#include <vector>

typedef struct tiff TIFF;

namespace Pixlore {

// The kinds by which the TIFF codec names its properties.
enum TiffPropertyKind : int32_t {
    kTiffStandard = 0,
    kTiffByteOrder = 1,
    kTiffPhotometric = 2,
    kTiffArtist = 3,
    kTiffCopyright = 4,
    kTiffDateTime = 5,
    kTiffFillOrderKind = 6,
    kTiffGrayResponse = 7,
    kTiffHostComputer = 8,
    kTiffImageDescription = 9,
    kTiffMake = 10,
    kTiffModel = 11,
    kTiffSoftware = 12,
    kTiffCompressionKind = 13,
    kTiffPrivateTagKind = 14,
    kTiffSampleRangeKind = 15,
    kTiffPageInformationKind = 16,
};

// The name text of a kind; 0 for the kinds without one.
int32_t tiffPropertyNameId(int32_t kind);

// What a TIFF property writes into the directory being written.
class TiffProperty {
public:
    virtual ~TiffProperty();
    virtual int32_t getKind() const = 0;
    // Whether the tags were set.
    virtual bool applyTo(TIFF* tiff) const = 0;
};

// Sets the fields every TIFF property carries from its constructor.
template <class Base>
class TiffDescribed : public Base {
protected:
    using Base::Base;
    void _describe(int32_t nameId, bool flagA, bool flagB, int32_t accessMode)
    {
        if (nameId > 0)
            this->_loadTexts(nameId);
        this->_flagA = flagA;
        this->_flagB = flagB;
        this->_accessMode = accessMode;
        this->_status = FormatCodecPropertyInterface::kHasValue;
    }
    void _identify(int32_t id, int32_t valueType)
    {
        this->_id = id;
        this->_valueType = valueType;
    }
};

// The codec's property list.
class TiffFormatCodecPropertySetIterator : public FormatCodecPropertySetIterator {};

// A member that only names a choice.
class TiffVoidProperty : public TiffDescribed<FormatCodecPropertyInterface> {
public:
    explicit TiffVoidProperty(int32_t nameId);
    FormatCodecPropertyInterface* clone() const override;
};

class TiffIntProperty : public TiffDescribed<FormatCodecIntProperty> {
public:
    TiffIntProperty(int32_t nameId, int32_t minimum, int32_t maximum, int32_t value);
    FormatCodecPropertyInterface* clone() const override;
};

class TiffStringProperty : public TiffDescribed<FormatCodecStringProperty> {
public:
    explicit TiffStringProperty(int32_t nameId);
    FormatCodecPropertyInterface* clone() const override;
};

class TiffDoubleProperty : public TiffDescribed<FormatCodecDoubleProperty> {
public:
    explicit TiffDoubleProperty(int32_t nameId);
    FormatCodecPropertyInterface* clone() const override;
};

// One compression of the compression set.
class TiffCompressionType : public TiffDescribed<FormatCodecPropertyInterface>, public TiffProperty {
public:
    enum Type : int32_t {
        kNone = 0,
        kModifiedHuffman = 1,
        kModifiedHuffmanWordAligned = 2,
        kGroup3 = 3,
        kGroup4 = 4,
        kLzw = 5,
        kPackBits = 6,
        kJpeg = 7,
        kDeflate = 8,
    };
    explicit TiffCompressionType(int32_t type);
    FormatCodecPropertyInterface* clone() const override;
    int32_t getKind() const override;
    bool applyTo(TIFF* tiff) const override;
    int32_t getCompressionType() const { return _type; }

    // The compression tag's value written for a type, and the type a value reads as.
    static uint16_t CodeOf(int32_t type);
    static int32_t TypeOf(uint16_t code);

private:
    int32_t _type;
};

// The compressions a directory can have, the current one selected.
class TiffCompression : public TiffDescribed<FormatCodecExclusivePropertySetInterface>, public TiffProperty {
public:
    TiffCompression(int32_t colourBits, int32_t photometric, int32_t samplesPerPixel, int32_t currentType,
                    bool lzwOffered);
    FormatCodecPropertyInterface* clone() const override;
    int32_t getKind() const override;
    bool applyTo(TIFF* tiff) const override;
    // Selects the first member of that type; false when there is none.
    bool selectCompressionType(int32_t type);
};

// Strips, tiles or one block. Tiles are square and of a multiple of the granularity.
class TiffDataOrganization : public TiffDescribed<FormatCodecDataOrganization>, public TiffProperty {
public:
    enum Organization : int32_t { kSingleBlock = 0, kTiles = 1, kStrips = 2 };
    TiffDataOrganization(int32_t organization, int32_t granularity);
    FormatCodecPropertyInterface* clone() const override;
    int32_t getKind() const override;
    bool applyTo(TIFF* tiff) const override;
    bool setOrganization(int32_t organization) override;
    // Both sides become width; refused for a granularity of 1, a width
    // below 1 or one that is not a multiple of the granularity.
    bool setTileSize(int32_t width, int32_t height) override;

    void setAllowed(bool tiles, bool strips, bool singleBlock);
    bool tilesAllowed() const { return _tilesAllowed; }
    bool stripsAllowed() const { return _stripsAllowed; }
    // Default and current strip rows and tile edge.
    void setDefaults(int32_t stripRows, int32_t tileEdge);

private:
    bool _tilesAllowed;
    bool _stripsAllowed;
    bool _singleBlockAllowed;
    int32_t _granularity;
};

class TiffDensity : public TiffDescribed<FormatCodecDensity>, public TiffProperty {
public:
    TiffDensity(double x, double y, int32_t unit);
    FormatCodecPropertyInterface* clone() const override;
    int32_t getDensityKind() const override;
    int32_t getKind() const override;
    bool applyTo(TIFF* tiff) const override;
};

class TiffAssociation : public TiffDescribed<FormatCodecAssociation>, public TiffProperty {
public:
    explicit TiffAssociation(int32_t association);
    FormatCodecPropertyInterface* clone() const override;
    int32_t getKind() const override;
    bool applyTo(TIFF* tiff) const override;
};

// An alpha channel beside the colour.
class TiffTransparency : public TiffDescribed<FormatCodecTransparency>, public TiffProperty {
public:
    TiffTransparency();
    FormatCodecPropertyInterface* clone() const override;
    int32_t getKind() const override;
    bool applyTo(TIFF* tiff) const override;
};

// Min-is-white (0) or min-is-black (1).
class TiffPhotometricInterpretation : public TiffDescribed<FormatCodecExclusivePropertySetInterface>, public TiffProperty {
public:
    explicit TiffPhotometricInterpretation(int32_t selected);
    FormatCodecPropertyInterface* clone() const override;
    int32_t getKind() const override;
    bool applyTo(TIFF* tiff) const override;
};

// Most (0) or least (1) significant bit first.
class TiffFillOrder : public TiffDescribed<FormatCodecExclusivePropertySetInterface>, public TiffProperty {
public:
    TiffFillOrder();
    FormatCodecPropertyInterface* clone() const override;
    int32_t getKind() const override;
    bool applyTo(TIFF* tiff) const override;
};

class TiffGrayResponseCurve : public TiffDescribed<FormatCodecPropertyInterface>, public TiffProperty {
public:
    TiffGrayResponseCurve();
    FormatCodecPropertyInterface* clone() const override;
    int32_t getKind() const override;
    // Needs one value for each of the 2^BitsPerSample levels of the directory.
    bool applyTo(TIFF* tiff) const override;

    int32_t getCount() const;
    // Each value over the divisor; out holds getCount values.
    void getValues(float* out) const;
    void setCurve(int32_t count, const uint16_t* values, uint32_t divisor);
    uint32_t getDivisor() const { return _divisor; }
    const uint16_t* getRawValues() const { return _values.data(); }

private:
    std::vector<uint16_t> _values;
    uint32_t _divisor;
};

// One of the text tags, or the byte order (kind 1, never written).
class TiffText : public TiffDescribed<FormatCodecStringProperty>, public TiffProperty {
public:
    // Without a text, the kind's default text.
    TiffText(int32_t kind, const StringBuffer* text);
    FormatCodecPropertyInterface* clone() const override;
    int32_t getKind() const override;
    bool applyTo(TIFF* tiff) const override;
    // Narrow texts only.
    bool setValue(const StringBuffer& text) override;
    // The tag of a text kind; 0 for the byte order and other kinds.
    static uint32_t TagOf(int32_t kind);

private:
    int32_t _kind;
};

// A tag the file carries that libtiff does not know.
class TiffPrivateTag : public TiffDescribed<FormatCodecPropertyInterface>, public TiffProperty {
public:
    TiffPrivateTag(uint16_t tag, int32_t dataType);
    FormatCodecPropertyInterface* clone() const override;
    int32_t getKind() const override;
    // Refused for tags libtiff knows: their values have types of their own.
    bool applyTo(TIFF* tiff) const override;

    uint16_t getTag() const { return _tag; }
    int32_t getDataType() const { return _dataType; }
    uint32_t getCount() const { return _count; }
    bool copyData(void* destination) const;
    void setData(const void* values, uint32_t count);
    // Bytes of one value of a data type, 0 outside 1 to 12.
    static size_t ElementSize(int32_t dataType);

private:
    uint16_t _tag;
    int32_t _dataType;
    uint32_t _count;
    std::vector<uint8_t> _data;
};

class TiffSampleRange : public TiffDescribed<FormatCodecInclusivePropertySetInterface>, public TiffProperty {
public:
    TiffSampleRange();
    FormatCodecPropertyInterface* clone() const override;
    int32_t getKind() const override;
    bool applyTo(TIFF* tiff) const override;
    void getRange(uint16_t& minimum, uint16_t& maximum) const;
    void setRange(uint16_t minimum, uint16_t maximum);
};

// Document and page names, page number and count, position. Only read.
class TiffPageInformation : public TiffDescribed<FormatCodecInclusivePropertySetInterface>, public TiffProperty {
public:
    TiffPageInformation();
    FormatCodecPropertyInterface* clone() const override;
    int32_t getKind() const override;
    bool applyTo(TIFF* tiff) const override;
    // Each answers whether a value differs from its member's default.
    bool getDocumentName(StringBuffer& text) const;
    bool getPageName(StringBuffer& text) const;
    bool getPageNumber(int32_t& number) const;
    bool getPosition(double& x, double& y) const;
};

// 0 unsigned, 1 signed, 2 floating-point samples.
class TiffSampleFormatProperty : public TiffDescribed<FormatCodecSampleFormatProperty> {
public:
    explicit TiffSampleFormatProperty(int32_t sampleFormat);
    FormatCodecPropertyInterface* clone() const override;
    bool applyTo(TIFF* tiff) const;
};

// The placement kept in the private directory of tag 33535.
class TiffZunCorrelation : public TiffDescribed<FormatCodecCorrelation> {
public:
    TiffZunCorrelation(double x, double y, double scale, double pixelsPerUnit);
    FormatCodecPropertyInterface* clone() const override;
};

// A clone of the first member of that name, or null.
FormatCodecPropertyInterface* findTiffPropertyByName(const FormatCodecPropertySetIterator& set,
                                                     const StringBuffer& name);

// The properties of the current directory: what a read frame reports, or
// (writing) what a write frame offers with its defaults. New, the caller's.
TiffFormatCodecPropertySetIterator* readTiffDirectoryProperties(TIFF* tiff, bool lzwOffered, bool writing);

} // namespace Pixlore

#endif
