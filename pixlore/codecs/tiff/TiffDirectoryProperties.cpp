/*
 * Builds the set of properties that describes one TIFF directory, either from the tags of a file
 * being read or as a list of choices and defaults for one being written.
 * readTiffDirectoryProperties drives the work: it first derives the sample layout, colour bits,
 * photometric and compression, since the later properties depend on them. The helpers then add
 * organization, texts, gray response and page information to the same set. A separate lookup finds
 * a property in such a set by name.
 */
#include "pixlore/codecs/tiff/TiffProperties.h"

#include "pixlore/codecs/StringsEqual.h"

#include <tiffio.h>

#include <algorithm>
#include <memory>
#include <string>

namespace Pixlore {

namespace {

// The preset survives when libtiff has neither a value nor a default for the tag. T must be the
// exact type libtiff stores for that tag, because the call takes untyped arguments and writes
// through the pointer unchecked.
template <class T>
T defaulted(TIFF* tiff, uint32_t tag, T preset)
{
    T value = preset;
    TIFFGetFieldDefaulted(tiff, tag, &value);
    return value;
}

// The text must not be null; the length passed on counts the terminating zero.
StringBuffer narrow(const char* text)
{
    return StringBuffer(int32_t(std::char_traits<char>::length(text) + 1), text, StringBuffer::kNarrow);
}

// Rows of a default strip: about 8 KiB, in no fewer than three strips.
int32_t defaultStripRows(int32_t colourBits, uint32_t columns, uint32_t rows)
{
    // At 24 bits and 1000 columns a row is 3000 bytes, so 8192 / 3000 gives 2 rows. The product is
    // taken in 64 bits so that wide images do not overflow, and the test for more than 8 bits
    // keeps the divisor from being 0.
    int64_t rowBits = int64_t(colourBits) * columns;
    int64_t stripRows = rowBits > 8 ? 8192 / (rowBits / 8) : 1;
    // A row longer than 8192 bytes gives 0 and is raised to one row. An image of 5 rows at 2 per
    // strip gives 5 / 2 = 2, below three, and also falls back to one.
    if (stripRows == 0 || rows / uint64_t(stripRows) < 3)
        stripRows = 1;
    return int32_t(stripRows);
}

// TIFF wants tile edges in multiples of 16, which each of these is. The edge shrinks as pixels
// grow: 512 squared at 1 bit is 32 KiB, 128 squared at 24 bits is 48 KiB.
int32_t defaultTileEdge(int32_t colourBits)
{
    switch (colourBits) {
    case 1:
        return 512;
    case 4:
    case 8:
        return 256;
    default:
        return 128;
    }
}

void addOrganization(TiffFormatCodecPropertySetIterator& set, TIFF* tiff, bool writing, int32_t colourBits,
                     uint16_t bitsPerSample, uint16_t samplesPerPixel, int32_t compressionType)
{
    uint32_t rows = defaulted<uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0);
    uint32_t columns = defaulted<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0);
    uint32_t tileWidth = 0, tileLength = 0;
    bool tiled = TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) == 1;
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    uint32_t rowsPerStrip = defaulted<uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, 0);
    // Tiles win over strips. With 100 rows, 40 rows per strip means strips, while 100 or more, or
    // 0, means a single block.
    int32_t organization = tiled                                  ? TiffDataOrganization::kTiles
                           : rowsPerStrip != 0 && rowsPerStrip < rows ? TiffDataOrganization::kStrips
                                                                      : TiffDataOrganization::kSingleBlock;
    TiffDataOrganization property(organization, 16);
    if (!writing) {
        if (tiled)
            property.setTileSize(int32_t(tileWidth), int32_t(tileLength));
        else if (organization == TiffDataOrganization::kStrips)
            property.setStripRows(int32_t(rowsPerStrip));
    } else {
        int32_t stripRows = defaultStripRows(colourBits, columns, rows);
        bool tilesAllowed = !(colourBits == 16 || (colourBits == 32 && samplesPerPixel == 1) ||
                              (bitsPerSample >= 2 && bitsPerSample <= 7));
        bool stripsAllowed = true;
        // JPEG codes blocks of 8 by 8 pixels, so a smaller default, such as the 2 rows of a
        // 1000-column 24-bit image, is raised to 8. Strips are offered only from 256 rows up.
        if (tilesAllowed && compressionType == TiffCompressionType::kJpeg) {
            stripsAllowed = rows >= 256;
            if (stripRows < 8)
                stripRows = 8;
        }
        property.setAllowed(tilesAllowed, stripsAllowed, true);
        property.setDefaults(stripRows, defaultTileEdge(colourBits));
    }
    set.addProperty(&property);
}

void addTexts(TiffFormatCodecPropertySetIterator& set, TIFF* tiff, bool writing)
{
    static const int32_t kKinds[] = {kTiffArtist, kTiffCopyright, kTiffHostComputer, kTiffImageDescription,
                                     kTiffMake,   kTiffModel,     kTiffSoftware,     kTiffDateTime};
    for (int32_t kind : kKinds) {
        // A writer gets an entry without text for each kind, while a reader gets only the tags
        // that are present.
        if (writing) {
            TiffText text(kind, nullptr);
            set.addProperty(&text);
            continue;
        }
        char* value = nullptr;
        if (TIFFGetField(tiff, TiffText::TagOf(kind), &value) == 1 && value) {
            StringBuffer held = narrow(value);
            TiffText text(kind, &held);
            set.addProperty(&text);
        }
    }
}

void addGrayResponse(TiffFormatCodecPropertySetIterator& set, TIFF* tiff, bool writing, uint16_t bitsPerSample)
{
    uint16_t* curve = nullptr;
    uint16_t count = 0;
    // Without a curve in the file, a writer still gets this property as constructed and a reader
    // gets none.
    TiffGrayResponseCurve property;
    // One value for each level of the sample, as many as the file holds.
    if (bitsPerSample <= 16 && TIFFGetField(tiff, TIFFTAG_GRAYRESPONSECURVE, &count, &curve) == 1 && curve) {
        uint16_t unit = defaulted<uint16_t>(tiff, TIFFTAG_GRAYRESPONSEUNIT, 2);
        uint32_t divisor = 100;
        // The unit is a power of ten: 3 starts at 10 and is multiplied twice, giving 1000. Values
        // outside 1 to 5 keep 100, the same as unit 2.
        if (unit >= 1 && unit <= 5) {
            divisor = 10;
            for (uint16_t step = 1; step < unit; ++step)
                divisor *= 10;
        }
        // At 8 bits the limit is 256 values, so a count of 300 is cut to 256.
        property.setCurve(std::min<int32_t>(count, int32_t(1) << bitsPerSample), curve, divisor);
        set.addProperty(&property);
    } else if (writing) {
        set.addProperty(&property);
    }
}

void addPageInformation(TiffFormatCodecPropertySetIterator& set, TIFF* tiff)
{
    char* documentName = nullptr;
    char* pageName = nullptr;
    uint16_t page = 0, pages = 0;
    bool hasDocument = TIFFGetField(tiff, TIFFTAG_DOCUMENTNAME, &documentName) == 1 && documentName;
    bool hasPage = TIFFGetField(tiff, TIFFTAG_PAGENAME, &pageName) == 1 && pageName;
    bool hasNumber = TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &page, &pages) == 1;
    // A position alone does not make page information; a name or a page number is needed.
    if (!hasNumber && !hasDocument && !hasPage)
        return;
    // The indexes and unchecked casts below rely on the order and types of the properties inside
    // TiffPageInformation, so a change there must be matched here.
    TiffPageInformation information;
    if (hasDocument)
        static_cast<FormatCodecStringProperty*>(information.getProperty(0))->setValue(narrow(documentName));
    if (hasPage)
        static_cast<FormatCodecStringProperty*>(information.getProperty(1))->setValue(narrow(pageName));
    if (hasNumber) {
        static_cast<TiffIntProperty*>(information.getProperty(2))->setValue(page);
        static_cast<TiffIntProperty*>(information.getProperty(3))->setValue(pages);
    }
    float x = 0, y = 0;
    if (TIFFGetField(tiff, TIFFTAG_XPOSITION, &x) == 1)
        static_cast<TiffDoubleProperty*>(information.getProperty(4))->setValue(double(x));
    if (TIFFGetField(tiff, TIFFTAG_YPOSITION, &y) == 1)
        static_cast<TiffDoubleProperty*>(information.getProperty(5))->setValue(double(y));
    set.addProperty(&information);
}

int32_t associationOf(uint32_t subfileType)
{
    // The bits can be combined and the first match wins: a reduced image that is also a page (1 |
    // 2 = 3) gives 0.
    if (subfileType & FILETYPE_REDUCEDIMAGE)
        return 0;
    if (subfileType & FILETYPE_PAGE)
        return 1;
    if (subfileType & FILETYPE_MASK)
        return 2;
    return 3;
}

} // namespace

// Returns a clone of the first match, which the caller must delete, or null if no name matches.
FormatCodecPropertyInterface* findTiffPropertyByName(const FormatCodecPropertySetIterator& set,
                                                     const StringBuffer& name)
{
    FormatCodecPropertySetIterator walk(set);
    for (walk.start(); !walk.isDone(); walk.next()) {
        FormatCodecPropertyInterface* property = walk.getCurrent();
        if (property && stringsEqual(property->getName(), name))
            return property->clone();
    }
    return nullptr;
}

TiffFormatCodecPropertySetIterator* readTiffDirectoryProperties(TIFF* tiff, bool lzwOffered, bool writing)
{
    // Held by a smart pointer so that an exception on the way frees the set; the release at the
    // end passes ownership to the caller.
    auto set = std::make_unique<TiffFormatCodecPropertySetIterator>();
    uint16_t samplesPerPixel = defaulted<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    uint16_t bitsPerSample = defaulted<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);

    uint16_t unit = defaulted<uint16_t>(tiff, TIFFTAG_RESOLUTIONUNIT, 0);
    // Any unit other than none or centimetre counts as inch, the preset 0 included.
    int32_t densityUnit = unit == RESUNIT_NONE ? FormatCodecDensity::kNoUnit
                          : unit == RESUNIT_CENTIMETER ? FormatCodecDensity::kPerCentimetre
                                                       : FormatCodecDensity::kPerInch;
    float xResolution = 0, yResolution = 0;
    if (writing) {
        TiffDensity density(1.0, 1.0, densityUnit);
        // A writer gets a density of 1.0 whatever the tags hold; a reader gets one only if both
        // resolutions are present.
        set->addProperty(&density);
    } else if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) == 1 &&
               TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution) == 1) {
        TiffDensity density(1.0, 1.0, densityUnit);
        density.setResolution(xResolution, yResolution);
        set->addProperty(&density);
    }

    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    // Keeps the subtraction below from going negative: 4 extras claimed for 3 samples leave 0
    // colour bits, not -8 at 8 bits each.
    if (extraCount > samplesPerPixel)
        extraCount = samplesPerPixel;
    // Four 8-bit samples with one extra give (4 - 1) * 8 = 24 colour bits.
    int32_t colourBits = int32_t(samplesPerPixel - extraCount) * bitsPerSample;
    if (colourBits > 23) {
        bool alpha = colourBits == 24 && extraCount == 1 && extraTypes &&
                     (extraTypes[0] == EXTRASAMPLE_UNSPECIFIED || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
        // Associated alpha does not set the alpha flag, but an image of four samples passes by its
        // sample count.
        if (writing || alpha || samplesPerPixel == 4) {
            TiffTransparency transparency;
            set->addProperty(&transparency);
        }
    }

    // The preset 0 equals PHOTOMETRIC_MINISWHITE, so a directory without the tag is handled as
    // bilevel or gray.
    uint16_t photometric = defaulted<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0);
    bool bilevel = false, gray = false;
    if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) {
        TiffPhotometricInterpretation interpretation(photometric == PHOTOMETRIC_MINISBLACK ? 1 : 0);
        set->addProperty(&interpretation);
        bilevel = bitsPerSample == 1;
        gray = !bilevel;
    }

    int32_t compressionType =
        TiffCompressionType::TypeOf(defaulted<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE));
    TiffCompression compression(colourBits, photometric, samplesPerPixel, compressionType, lzwOffered);
    set->addProperty(&compression);

    addOrganization(*set, tiff, writing, colourBits, bitsPerSample, samplesPerPixel, compressionType);
    if (bilevel) {
        TiffFillOrder fillOrder;
        set->addProperty(&fillOrder);
    }
    addTexts(*set, tiff, writing);
    if (gray)
        addGrayResponse(*set, tiff, writing, bitsPerSample);

    uint16_t minimum = 0, maximum = 0;
    if (TIFFGetField(tiff, TIFFTAG_MINSAMPLEVALUE, &minimum) == 1 &&
        TIFFGetField(tiff, TIFFTAG_MAXSAMPLEVALUE, &maximum) == 1) {
        TiffSampleRange range;
        range.setRange(minimum, maximum);
        set->addProperty(&range);
    }

    uint16_t sampleFormat = 0;
    int32_t format = 0;
    bool hasFormat = TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat) == 1;
    if (hasFormat) {
        // Without the tag the format stays 0 and is still added; a format not listed here, such as
        // complex samples, becomes -1 and adds nothing.
        format = sampleFormat == SAMPLEFORMAT_UINT || sampleFormat == SAMPLEFORMAT_VOID ? 0
                 : sampleFormat == SAMPLEFORMAT_INT                                 ? 1
                 : sampleFormat == SAMPLEFORMAT_IEEEFP                              ? 2
                                                                                    : -1;
    }
    if (format >= 0) {
        TiffSampleFormatProperty property(format);
        set->addProperty(&property);
    }

    if (writing) {
        // 3 is also what associationOf gives when none of its three bits is set.
        TiffAssociation association(3);
        set->addProperty(&association);
    } else {
        TiffAssociation association(associationOf(defaulted<uint32_t>(tiff, TIFFTAG_SUBFILETYPE, 0)));
        set->addProperty(&association);
        addPageInformation(*set, tiff);
    }
    return set.release();
}

} // namespace Pixlore
