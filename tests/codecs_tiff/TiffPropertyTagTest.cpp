// The TIFF properties written into a directory, as tiffdump and ImageMagick
// read them, and read back; and the page information and sample range of
// files that tiffset and libtiff wrote.
#include "GeoTiffTestSupport.h"
#include "TiffTestSupport.h"

#include "CodecTestSupport.h"

#include "pixlore/codecs/WriteImageFileInterface.h"
#include "pixlore/codecs/tiff/TiffProperties.h"
#include "pixlore/codecs/tiff/TiffWriteFile.h"

#include <functional>

using namespace Pixlore;
using PixloreTest::ScratchFolder;
using TiffTest::runTool;

namespace {

// Kind 3 is gray, 4 bitonal and 0 plain data. The rows are packed bytes, and their number serves
// as the height, so there must be at least one, as bytesPerRow reads the first.
struct Picture {
    int32_t kind, sampleBits, bitsUsed, width;
    std::vector<std::string> rows;

    int32_t bytesPerRow() const { return int32_t(rows.front().size()); }
};

// 8-bit gray, 1-bit bitonal (a set bit black) and 32-bit plain data.
Picture gray()
{
    // The values differ between neighbours in both directions and stay within a byte, the largest
    // being 5 * 40 + 3 * 3 = 209, so swapped or shifted pixels would show.
    Picture picture{3, 8, 8, 6, {}};
    for (int y = 0; y < 4; ++y) {
        std::string row;
        for (int x = 0; x < 6; ++x)
            row += char(x * 40 + y * 3);
        picture.rows.push_back(row);
    }
    return picture;
}

Picture bitonal()
{
    // Twelve pixels take two bytes, and the low four bits of the second are padding, left 0 here.
    // The explicit lengths give the size of a row and would also allow a zero byte in it.
    return Picture{4, 1, 1, 12, {std::string("\x81\x30", 2), std::string("\x0F\xA0", 2), std::string("\x42\x10", 2)}};
}

Picture data32()
{
    return Picture{0, 32, 32, 2, {std::string(8, '\0'), std::string(8, '\0')}};
}

// The picture as a PGM, white 255, as ImageMagick writes it for either kind.
std::string asPgm(const Picture& picture)
{
    std::string pgm = "P5\n" + std::to_string(picture.width) + " " + std::to_string(picture.rows.size()) + "\n255\n";
    // For bitonal rows the pixel's bit is counted from the top of its byte: x = 9 is byte 1
    // shifted right by 6. A set bit becomes 0, black, and a clear one 255. Gray bytes are copied
    // as they are.
    for (const std::string& row : picture.rows)
        for (int32_t x = 0; x < picture.width; ++x)
            pgm += picture.kind == 4 ? char((uint8_t(row[x / 8]) >> (7 - x % 8)) & 1 ? 0 : 255) : row[x];
    return pgm;
}

// Writes the picture with the property given to its frame; answer is what
// the property's own write answered.
void writeWith(const std::string& path, const Picture& picture, const FormatCodecPropertyInterface& property,
               bool& answer)
{
    TiffFormatCodec codec(0);
    std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(path)));
    std::unique_ptr<WriteImageFileFrameInterface> created(file->createFrame());
    // The concrete class is needed for tiff(), the libtiff handle to which the property is applied
    // directly below.
    auto* frame = dynamic_cast<TiffWriteFileFrame*>(created.get());
    ASSERT_TRUE(frame);
    frame->setColorModelKind(picture.kind);
    frame->setSize(int32_t(picture.rows.size()), picture.width);
    frame->setBitsPerPixel(picture.sampleBits);
    frame->setBitsUsedPerPixel(picture.bitsUsed);
    EXPECT_TRUE(frame->setProperty(&property));
    // TiffSampleFormatProperty does not derive from TiffProperty, so it needs its own branch. The
    // reference cast there throws for a property of neither class. The property is applied before
    // writeFrame, while its tags can still go into the directory.
    if (auto* tiffProperty = dynamic_cast<const TiffProperty*>(&property))
        answer = tiffProperty->applyTo(frame->tiff());
    else
        answer = dynamic_cast<const TiffSampleFormatProperty&>(property).applyTo(frame->tiff());
    CodecTest::MemoryRows rows(picture.width, picture.bytesPerRow(), picture.rows);
    ASSERT_EQ(file->writeFrame(frame, &rows), 1);
}

// A clone of the first property of the class among the frame's, or null.
template <class Wanted>
std::unique_ptr<Wanted> found(FormatCodecPropertySetIterator& set)
{
    // The current property is not deleted here and stays with the set, so a clone is returned that
    // the caller can keep. Stopping at the first match means a second property of the class would
    // go unseen.
    for (set.start(); !set.isDone(); set.next())
        if (auto* wanted = dynamic_cast<Wanted*>(set.getCurrent()))
            return std::unique_ptr<Wanted>(static_cast<Wanted*>(wanted->clone()));
    return nullptr;
}

// Members are destroyed in reverse order: properties, then frame, then file. Keep this order, so
// that nothing outlives what it was read from.
struct ReadBack {
    std::unique_ptr<ReadImageFileInterface> file;
    std::unique_ptr<ReadImageFileFrameInterface> frame;
    std::unique_ptr<FormatCodecPropertySetIterator> properties;
};

// A step that fails leaves the later members null, so a test need only check properties. The codec
// belongs to the caller and should live as long as the result.
ReadBack readBack(TiffFormatCodec& codec, const std::string& path)
{
    ReadBack back;
    back.file = TiffTest::openRead(codec, path);
    if (back.file)
        back.frame.reset(back.file->openFrame(0));
    if (back.frame)
        back.properties.reset(back.frame->getProperties());
    return back;
}

std::unique_ptr<FormatCodecPropertyInterface> owned(FormatCodecPropertyInterface* property)
{
    return std::unique_ptr<FormatCodecPropertyInterface>(property);
}

// Hands the same pointer back, so that an entry of the case table can create a set, select in it
// and pass it to owned in one expression.
template <class Set>
Set* selecting(Set* set, int32_t index)
{
    set->select(index);
    return set;
}

TiffSampleRange* ranging(uint16_t minimum, uint16_t maximum)
{
    auto* range = new TiffSampleRange;
    range->setRange(minimum, maximum);
    return range;
}

TiffPageInformation* namedPages()
{
    // Gives the property real values, so the "pages" case shows that nothing is written even when
    // there is something to write.
    auto* pages = new TiffPageInformation;
    static_cast<FormatCodecStringProperty*>(pages->getProperty(0))->setValue(PixloreTest::narrowText("Site plans"));
    static_cast<TiffIntProperty*>(pages->getProperty(2))->setValue(4);
    return pages;
}

} // namespace

TEST(TiffPropertyTags, EachPropertyWritesItsTags)
{
    SIDEFILE_REQUIRE_TOOL("tiffdump");
    SIDEFILE_REQUIRE_TOOL("convert");
    using Check = std::function<void(FormatCodecPropertySetIterator&)>;
    auto association = [](int32_t expected) -> Check {
        // The expected value is captured by copy because the returned check runs long after the
        // factory has returned; a reference would be left dangling.
        return [expected](FormatCodecPropertySetIterator& set) {
            auto read = found<TiffAssociation>(set);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->getAssociation(), expected);
        };
    };
    auto sampleFormat = [](int32_t expected) -> Check {
        return [expected](FormatCodecPropertySetIterator& set) {
            auto read = found<TiffSampleFormatProperty>(set);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->getSampleFormat(), expected);
        };
    };
    auto photometric = [](int32_t expected) -> Check {
        return [expected](FormatCodecPropertySetIterator& set) {
            auto read = found<TiffPhotometricInterpretation>(set);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->getSelectedIndex(), expected);
        };
    };
    // A check left null skips reading back. The kind is -1 for the sample format properties, which
    // are not TiffProperty objects.
    struct Case {
        const char* name;
        Picture picture;
        std::unique_ptr<FormatCodecPropertyInterface> property;
        int32_t kind; // of the TIFF property, -1 for none
        bool answer;
        std::vector<std::string> present, absent;
        Check check; // of the properties read back, when the frame opens
    };
    // Association 0 writes tag 254 and reads back as 0. Associations 1 and 3 write no tag, and
    // without one the reader answers 3, so 1 does not survive the trip.
    Case cases[] = {
        {"reduced", gray(), owned(new TiffAssociation(0)), 0, true, {"SubFileType (254) LONG (4) 1<1>"}, {}, association(0)},
        {"page", gray(), owned(new TiffAssociation(1)), 0, false, {}, {"(254)"}, association(3)},
        {"alone", gray(), owned(new TiffAssociation(3)), 0, false, {}, {"(254)"}, association(3)},
        // A member on its own selects nothing: the file stays uncompressed.
        {"member", gray(), owned(new TiffCompressionType(TiffCompressionType::kDeflate)), 13, false,
         {"Compression (259) SHORT (3) 1<1>"}, {}, nullptr},
        {"lsb first", bitonal(), owned(selecting(new TiffFillOrder, 1)), 6, true, {"FillOrder (266) SHORT (3) 1<2>"}, {},
         nullptr},
        {"msb first", bitonal(), owned(new TiffFillOrder), 6, true, {"FillOrder (266) SHORT (3) 1<1>"}, {}, nullptr},
        // Page information is only read.
        {"pages", gray(), owned(namedPages()), 16, false, {}, {"(269)", "(285)", "(297)"}, nullptr},
        {"min is white", gray(), owned(new TiffPhotometricInterpretation(0)), 2, true,
         {"Photometric (262) SHORT (3) 1<0>"}, {}, photometric(0)},
        {"min is black", bitonal(), owned(new TiffPhotometricInterpretation(1)), 2, true,
         {"Photometric (262) SHORT (3) 1<1>"}, {}, photometric(1)},
        {"unsigned", gray(), owned(new TiffSampleFormatProperty(0)), -1, true, {"SampleFormat (339) SHORT (3) 1<1>"}, {},
         sampleFormat(0)},
        {"signed", data32(), owned(new TiffSampleFormatProperty(1)), -1, true, {"SampleFormat (339) SHORT (3) 1<2>"}, {},
         sampleFormat(1)},
        {"floating", data32(), owned(new TiffSampleFormatProperty(2)), -1, true, {"SampleFormat (339) SHORT (3) 1<3>"},
         {}, sampleFormat(2)},
        {"undefined", gray(), owned(new TiffSampleFormatProperty(7)), -1, true, {"SampleFormat (339) SHORT (3) 1<4>"}, {},
         nullptr},
        {"range", gray(), owned(ranging(10, 200)), 15, true,
         {"MinSampleValue (280) SHORT (3) 1<10>", "MaxSampleValue (281) SHORT (3) 1<200>"}, {},
         [](FormatCodecPropertySetIterator& set) {
             auto read = found<TiffSampleRange>(set);
             ASSERT_TRUE(read);
             uint16_t minimum = 0, maximum = 0;
             read->getRange(minimum, maximum);
             EXPECT_EQ(std::vector<int>({minimum, maximum}), std::vector<int>({10, 200}));
         }},
    };
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(std::string(c.name) + ".tif");
        auto* tiffProperty = dynamic_cast<const TiffProperty*>(c.property.get());
        EXPECT_EQ(tiffProperty ? tiffProperty->getKind() : -1, c.kind);
        // Starts as the opposite of the expected answer. If writeWith gives up before applying the
        // property, the comparison below fails instead of passing by luck.
        bool answer = !c.answer;
        writeWith(path, c.picture, *c.property, answer);
        EXPECT_EQ(answer, c.answer);
        // tiffdump prints the raw tag, type, count and value, so the strings in the table check
        // how a value is stored as well as what it is.
        const std::string dumped = runTool({"tiffdump", path}).output;
        for (const std::string& tag : c.present)
            EXPECT_NE(dumped.find(tag), std::string::npos) << tag << " in " << dumped;
        for (const std::string& tag : c.absent)
            EXPECT_EQ(dumped.find(tag), std::string::npos) << tag << " in " << dumped;
        // Gray and bitonal pictures are seen by another reader as they were given.
        if (c.picture.kind != 0) {
            // The "min is white" case matters here: its gray picture must look the same to another
            // reader, so the stored samples have to be inverted along with the tag. The fill order
            // cases likewise need their bits stored to match.
            EXPECT_EQ(runTool({"convert", path, "-depth", "8", "pgm:-"}).output, asPgm(c.picture)) << dumped;
        }
        if (!c.check)
            continue;
        ReadBack back = readBack(codec, path);
        ASSERT_TRUE(back.properties) << dumped;
        c.check(*back.properties);
    }
}

// Page information and sample ranges as other writers leave them.
TEST(TiffPropertyTags, PageInformationAndSampleRangeAreRead)
{
    SIDEFILE_REQUIRE_TOOL("tiffset");
    SIDEFILE_REQUIRE_TOOL("gdal_translate");
    ScratchFolder folder;
    const std::string pgm = TiffTest::makePgm(folder, "plain.pgm", 5, 4);
    // Each inner list holds the arguments of one tiffset run, so a case sets its tags one at a
    // time. The positions 1.5 and 2.25 are exact in binary, which lets them be compared with plain
    // equality.
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> tiffset; // arguments of each run
        bool pages;
        std::string document, page;
        int32_t number, count;
        double x, y;
    } cases[] = {
        {"none", {}, false, "", "", 0, 0, 0, 0},
        // Without a page number both numbers stay 0.
        {"page name", {{"-s", "285", "Sheet two"}}, true, "", "Sheet two", 0, 0, 0, 0},
        {"all",
         {{"-s", "269", "Site plans"}, {"-s", "285", "Sheet two"}, {"-s", "297", "3", "7"}, {"-s", "286", "1.5"},
          {"-s", "287", "2.25"}},
         true, "Site plans", "Sheet two", 3, 7, 1.5, 2.25},
        {"number", {{"-s", "297", "2", "9"}}, true, "", "", 2, 9, 0, 0},
    };
    TiffFormatCodec codec(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(std::string(c.name) + ".tif");
        ASSERT_TRUE(TiffTest::gdalTiff(pgm, path));
        // Taken by value on purpose, because the tool's name goes in front and the path at the
        // end: "-s 297 3 7" becomes a full tiffset command without altering the table.
        for (std::vector<std::string> arguments : c.tiffset) {
            arguments.insert(arguments.begin(), "tiffset");
            arguments.push_back(path);
            ASSERT_TRUE(TiffTest::tool(arguments));
        }
        ReadBack back = readBack(codec, path);
        ASSERT_TRUE(back.properties);
        EXPECT_FALSE(found<TiffSampleRange>(*back.properties));
        auto pages = found<TiffPageInformation>(*back.properties);
        ASSERT_EQ(bool(pages), c.pages);
        if (!pages)
            continue;
        StringBuffer document, page;
        // The getters answer whether the text is non-empty, yet they fill the buffer either way.
        // The stored bytes include the closing zero, so a missing name is one zero byte and not an
        // empty buffer.
        EXPECT_EQ(pages->getDocumentName(document), !c.document.empty());
        EXPECT_EQ(PixloreTest::bytesOf(document), c.document + std::string(1, '\0'));
        EXPECT_EQ(pages->getPageName(page), !c.page.empty());
        EXPECT_EQ(PixloreTest::bytesOf(page), c.page + std::string(1, '\0'));
        int32_t number = -1;
        // The result tells whether there is a page number other than 0. The -1 set before shows
        // that a 0 is stored even when the answer is false.
        EXPECT_EQ(pages->getPageNumber(number), c.number != 0);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(static_cast<TiffIntProperty*>(pages->getProperty(3))->getValue(), c.count);
        double x = -1, y = -1;
        // One coordinate other than 0 would be enough for a true answer; both are overwritten in
        // either case.
        EXPECT_EQ(pages->getPosition(x, y), c.x != 0 || c.y != 0);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }

    // libtiff itself adds the sample range to a plain file.
    const std::string ranged = folder.file("range.tif");
    ASSERT_TRUE(TiffTest::gdalTiff(pgm, ranged));
    {
        // The inner block closes the handle before tiffdump and the codec open the same file, so
        // they see the finished directory.
        GeoTiffTest::TiffHandle tiff = GeoTiffTest::openTiff(ranged, "r+");
        ASSERT_TRUE(tiff);
        ASSERT_EQ(TIFFSetField(tiff.get(), TIFFTAG_MINSAMPLEVALUE, uint16_t(12)), 1);
        ASSERT_EQ(TIFFSetField(tiff.get(), TIFFTAG_MAXSAMPLEVALUE, uint16_t(240)), 1);
        // The new values go into the file's directory with this call, while the pixels stay as
        // GDAL wrote them.
        ASSERT_EQ(TIFFRewriteDirectory(tiff.get()), 1);
    }
    EXPECT_NE(runTool({"tiffdump", ranged}).output.find("MinSampleValue (280) SHORT (3) 1<12>"), std::string::npos);
    ReadBack back = readBack(codec, ranged);
    ASSERT_TRUE(back.properties);
    auto range = found<TiffSampleRange>(*back.properties);
    ASSERT_TRUE(range);
    uint16_t minimum = 0, maximum = 0;
    range->getRange(minimum, maximum);
    EXPECT_EQ(std::vector<int>({minimum, maximum}), std::vector<int>({12, 240}));
    EXPECT_EQ(range->getKind(), 15);
    // A sample range on its own must not bring page information along, just as the files above
    // with page tags had no sample range.
    EXPECT_FALSE(found<TiffPageInformation>(*back.properties));
    // A new range holds 0 to 255.
    TiffSampleRange fresh;
    fresh.getRange(minimum, maximum);
    EXPECT_EQ(std::vector<int>({minimum, maximum}), std::vector<int>({0, 255}));
}
