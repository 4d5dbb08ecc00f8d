/*
 * Checks the JPEG codec from identification through opening a file or stream, taking a frame and
 * pulling rows from its iterators. Expected pixels come from PNM files that hold djpeg's output
 * for the same fixtures, so rows are compared byte for byte. A codec opens a file, the file opens
 * a frame, and the frame hands out iterators that the caller owns. Damage met while decoding is
 * kept by the iterator and can be asked for once its rows are drained. The later tests cover files
 * and streams that end or fail early, where rows, damage notes and raised exceptions must agree.
 */
#include "JfifTestSupport.h"

#include "pixlore/codecs/CodecRegistry.h"
#include "pixlore/codecs/RowDamageRecord.h"
#include "pixlore/codecs/jfif/JfifReadFile.h"
#include "pixlore/codecs/jfif/JfifRowIterator.h"
#include "pixlore/models/ColorModel.h"

#include <cstdio>
#include <jpeglib.h>

using namespace Pixlore;
using namespace JfifTest;
using PixloreTest::expectRaises;

namespace {

// A JPEG of two components, whose colour space libjpeg cannot name, written
// with libjpeg itself.
std::string twoComponentJpeg()
{
    // The error manager must be in place before jpeg_create_compress, which already reports
    // through it. The standard one ends the process on a fatal error, so nothing has to be checked
    // after each call.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer itself and replaces it as it grows. The pointer and size
    // are to be relied on after jpeg_finish_compress.
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 2;
    info.in_color_space = JCS_UNKNOWN;
    // The defaults depend on in_color_space, so it has to be set first. The call after it fixes
    // the stored colour space as unknown too, with as many components as the input has.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_UNKNOWN);
    jpeg_start_compress(&info, TRUE);
    // One row of 8 pixels with 2 components each, 16 bytes, written eight times. libjpeg raises an
    // error at the finish if fewer rows than image_height were given.
    unsigned char row[16] = {};
    JSAMPROW rows[1] = {row};
    for (int line = 0; line < 8; ++line)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied out before the buffer is released. It came from malloc within libjpeg,
    // and jpeg_destroy_compress does not free it.
    std::string out(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    return out;
}

using CodecTest::Resolution;

// Fixes the property class, so the tests below can ask any frame for its density without naming
// the template argument.
Resolution densityOf(ReadImageFileFrameInterface& frame)
{
    return CodecTest::densityOf<JfifDensity>(frame);
}

} // namespace

// Pins the numbers and answers the codec gives about itself, without opening a file.
TEST(JfifCodec, AnswersForItsFormat)
{
    JfifFormatCodec codec;
    int32_t major = 0, minor = 0, build = 0;
    codec.getVersion(major, minor, build);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 1);
    EXPECT_EQ(build, 68);
    codec.getApiVersion(major, minor);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(codec.getAccessFlags(), 17);
    EXPECT_TRUE(codec.supportsFeature(1));
    EXPECT_TRUE(codec.supportsFeature(6));
    EXPECT_FALSE(codec.supportsFeature(0));
    EXPECT_FALSE(codec.isFallbackFormat());
    EXPECT_TRUE(CodecRegistry::isCodecApiCompatible(jfifFormatCodecApiVersion));
    // Names exist at index 0 and 1 and end at 2. A property is supported when both its index and
    // its name fit, so a null name is refused even at index 0.
    StringBuffer name;
    ASSERT_TRUE(codec.getCustomPropertyName(0, name));
    EXPECT_TRUE(codec.supportsProperty(0, &name));
    EXPECT_TRUE(codec.getCustomPropertyName(1, name));
    EXPECT_FALSE(codec.getCustomPropertyName(2, name));
    EXPECT_FALSE(codec.supportsProperty(0, nullptr));
    EXPECT_FALSE(codec.supportsProperty(3, &name));
    EXPECT_FALSE(codec.supportsProperty(2, nullptr));
    EXPECT_EQ(codec.getFileExtensionCount(), 1);

    EXPECT_TRUE(codec.canWrite(RgbModel(32), Size{3, 2}));
    EXPECT_TRUE(codec.canWrite(RgbModel(24), Size{3, 2}));
    EXPECT_TRUE(codec.canWrite(RgbGrayModel(), Size{3, 2}));
    EXPECT_FALSE(codec.canWrite(BitonalModel(), Size{3, 2}));
    // An empty side is refused, and so is one of 2147483647, far past what the 16-bit size fields
    // of a JPEG can hold.
    EXPECT_FALSE(codec.canWrite(RgbModel(32), Size{0, 2}));
    EXPECT_FALSE(codec.canWrite(RgbModel(32), Size{2147483647, 2}));
}

// Identification judges the header alone. A file can be recognised and still give no rows, as the
// two-component one does, and a damaged header gives an answer here where opening its frame
// raises.
TEST(JfifCodec, IdentifiesFiles)
{
    PixloreTest::ScratchFolder scratch;
    PixloreTest::writeFile(scratch.file("picture.png"), "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR");
    PixloreTest::writeFile(scratch.file("two.jpg"), twoComponentJpeg());
    JfifFormatCodec codec;
    CodecTest::expectIdentifies(codec,
                                {
                                    {pathSpecifier(fixture("baseline.jpg")), ImageFormatCodec::kRecognised},
                                    {pathSpecifier(fixture("progressive.jpg")), ImageFormatCodec::kRecognised},
                                    {pathSpecifier(fixture("gray.jpg")), ImageFormatCodec::kRecognised},
                                    {pathSpecifier(fixture("cmyk.jpg")), ImageFormatCodec::kRecognised},
                                    {pathSpecifier(scratch.file("two.jpg")), ImageFormatCodec::kRecognised},
                                    {pathSpecifier(fixture("arithmetic.jpg")), ImageFormatCodec::kUnsupportedVariant},
                                    {pathSpecifier(scratch.file("picture.png")), ImageFormatCodec::kNotRecognised},
                                    // Damaged headers answer as damaged instead of raising.
                                    {pathSpecifier(fixture("signature.jpg")), ImageFormatCodec::kDamaged},
                                    {pathSpecifier(fixture("badtable.jpg")), ImageFormatCodec::kDamaged},
                                    // Data cut short is read to its end: the header is whole.
                                    {pathSpecifier(fixture("cut.jpg")), ImageFormatCodec::kRecognised},
                                },
                                scratch, "missing.jpg", fixture("baseline.jpg"));
}

// Compares size, format and all rows with djpeg's output. The arithmetic fixture is in the list
// although identification calls it an unsupported variant: opening it directly still decodes it.
TEST(JfifRead, RowsAsDjpegDecodesThem)
{
    JfifFormatCodec codec;
    for (const char* name : {"baseline", "progressive", "grayscale", "gray", "ten", "restart", "cmyk", "arithmetic"}) {
        SCOPED_TRACE(name);
        const Pnm expected = readPnm(PixloreTest::readFile(fixture(std::string(name) + ".pnm")));
        // Stops here if the expected file gave no image, since the comparisons below would then
        // say nothing about the decoder.
        ASSERT_GT(expected.width, 0);
        OpenImage image = openJpeg(codec, fixture(std::string(name) + ".jpg"));
        ASSERT_TRUE(image.frame);
        int32_t height = 0, width = 0;
        image.frame->getSize(height, width);
        EXPECT_EQ(height, expected.height);
        EXPECT_EQ(width, expected.width);
        EXPECT_EQ(image.frame->getColorModelKind(), expected.gray ? 3 : 1);
        EXPECT_EQ(image.frame->getDataType(), expected.gray ? 1 : 3);
        // Colour images report 24 used bits while their rows carry four bytes for each pixel: 37 x
        // 23 pixels come as 3404 bytes.
        EXPECT_EQ(image.frame->getBitsUsedPerPixel(), expected.gray ? 8 : 24);
        EXPECT_EQ(image.frame->getPaletteCount(), 0);
        EXPECT_EQ(image.frame->getOrientation(), 0);
        EXPECT_TRUE(image.frame->supportsReadMode(0));
        EXPECT_FALSE(image.frame->supportsReadMode(1));
        EXPECT_EQ(decodeAll(*image.frame), expected.rows);
    }
}

// Decoding at a half, a quarter or an eighth must match djpeg at the same scale. The 37 x 23 image
// becomes 19 x 12, 10 x 6 and 5 x 3.
TEST(JfifRead, ReducedRowsAsDjpegScalesThem)
{
    JfifFormatCodec codec;
    for (const char* name : {"baseline", "progressive", "grayscale", "restart"}) {
        for (int32_t reduction : {2, 4, 8}) {
            SCOPED_TRACE(std::string(name) + " / " + std::to_string(reduction));
            const Pnm expected =
                readPnm(PixloreTest::readFile(fixture(std::string(name) + "_" + std::to_string(reduction) + ".pnm")));
            ASSERT_GT(expected.width, 0);
            // 37 x 23 pixels, sides rounded up.
            EXPECT_EQ(expected.width, (37 + reduction - 1) / reduction);
            EXPECT_EQ(expected.height, (23 + reduction - 1) / reduction);
            OpenImage image = openJpeg(codec, fixture(std::string(name) + ".jpg"));
            // Reduced iterators are not part of the general frame interface, hence the cast. The
            // image keeps ownership of the frame.
            auto* frame = dynamic_cast<JfifReadFileFrame*>(image.frame.get());
            ASSERT_TRUE(frame);
            std::unique_ptr<RowIteratorInterface> rows(frame->getReducedRowIterator(reduction));
            EXPECT_EQ(rows->getWidth(), expected.width);
            EXPECT_EQ(rows->getRowCount(), expected.height);
            std::string all;
            for (const std::string& row : CodecTest::drain(*rows))
                all += row;
            EXPECT_EQ(all, expected.rows);
            // Asked after the drain, since damage is noted while rows are decoded. An empty text
            // means that none was met.
            EXPECT_EQ(rowDamageOf(*rows), "");
        }
    }
}

// A reduction fits when neither reduced side is smaller than the one asked for. A request of 6 x 3
// fails at 8, where the width is 5, and gets 4 with 10 x 6; 10 x 7 fails at 4 by its height and
// gets 2. A request larger than the image gets 1.
TEST(JfifRead, TheLargestReductionThatStillCoversTheSize)
{
    JfifFormatCodec codec;
    OpenImage image = openJpeg(codec, fixture("baseline.jpg"));
    auto* frame = dynamic_cast<JfifReadFileFrame*>(image.frame.get());
    ASSERT_TRUE(frame);
    const struct {
        int32_t width, height, reduction;
    } cases[] = {{5, 3, 8}, {1, 1, 8}, {6, 3, 4}, {10, 6, 4}, {10, 7, 2}, {19, 12, 2}, {20, 12, 1}, {37, 23, 1},
                 {400, 300, 1}};
    for (const auto& one : cases)
        EXPECT_EQ(frame->reductionFor(one.width, one.height), one.reduction) << one.width << " x " << one.height;
    // Just the factors 1, 2, 4 and 8 are offered; others raise code 6. The delete frees the
    // iterator should the call return one after all, so a failing test does not leak.
    expectRaises<FormatCodecException>(6, [&] { delete frame->getReducedRowIterator(3); });
    expectRaises<FormatCodecException>(6, [&] { delete frame->getReducedRowIterator(16); });
}

// The four bytes of a pixel are the inks as the file stores them, with no conversion to RGB. Both
// fixtures are of one flat colour, so each pixel can be checked against the same four bytes.
TEST(JfifRead, CmykAsStoredInks)
{
    JfifFormatCodec codec;
    struct Case {
        const char* name;
        // The explicit length of 4 is needed because the bytes include zeros, where a plain
        // literal would end.
        std::string pixel;
    } cases[] = {
        {"flatcmyk.jpg", std::string("\xff\x00\x80\xff", 4)},
        {"blackcmyk.jpg", std::string("\x00\x00\x00\xff", 4)},
    };
    for (const Case& one : cases) {
        OpenImage image = openJpeg(codec, fixture(one.name));
        ASSERT_TRUE(image.frame);
        const std::string rows = decodeAll(*image.frame);
        ASSERT_EQ(rows.size(), 16u * 16u * 4u);
        for (size_t at = 0; at < rows.size(); at += 4)
            ASSERT_EQ(rows.substr(at, 4), one.pixel) << one.name << " at " << at / 4;
        // Reduced by 8, the same inks in 2 x 2 pixels.
        std::unique_ptr<RowIteratorInterface> reduced(
            dynamic_cast<JfifReadFileFrame&>(*image.frame).getReducedRowIterator(8));
        std::string small;
        for (const std::string& row : CodecTest::drain(*reduced))
            small += row;
        // 16 / 8 = 2 pixels a side, so four in all. Averaging equal inks must leave them
        // unchanged.
        EXPECT_EQ(small, one.pixel + one.pixel + one.pixel + one.pixel) << one.name;
    }
}

// Rows are decoded four at a time and handed out singly. Ten rows make batches of 4, 4 and 2, and
// a caller who reads past the last row gets zeros instead of an error.
TEST(JfifRead, RowsComeInBatchesOfFourThenZeros)
{
    JfifFormatCodec codec;
    OpenImage image = openJpeg(codec, fixture("ten.jpg"));
    ASSERT_TRUE(image.frame);
    const std::string whole = decodeAll(*image.frame);
    std::unique_ptr<RowIteratorInterface> rows(image.frame->getRowIterator());
    auto* batched = dynamic_cast<JfifRowIterator*>(rows.get());
    ASSERT_TRUE(batched);
    EXPECT_EQ(rows->getRowCount(), 10);
    EXPECT_EQ(rows->getBytesPerRow(), 13 * 4);
    DataBuffer row(rows->getBytesPerRow());
    std::vector<int32_t> batches;
    rows->start();
    for (int32_t index = 0; index < 10; ++index) {
        rows->getRow(row);
        // The batch size is asked after getRow, when the batch holding that row has been decoded.
        // Indexes 0, 4 and 8 each begin a new one.
        if (index % 4 == 0)
            batches.push_back(batched->getBatchRowCount());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(row.data()), 52), whole.substr(size_t(index) * 52, 52));
        rows->next();
    }
    EXPECT_EQ(batches, (std::vector<int32_t>{4, 4, 2}));
    // Filling the row with 7 first shows that getRow really writes the zeros and does not leave
    // the buffer untouched.
    std::fill(row.data(), row.data() + row.size(), uint8_t(7));
    rows->getRow(row);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(row.data()), 52), std::string(52, '\0'));
    // Stepping on beyond the end is allowed and keeps giving zeros.
    rows->next();
    rows->getRow(row);
    EXPECT_EQ(row.data()[0], 0);
    rows->finish();
}

// A frame can be read again through a second iterator, and one iterator can be drained twice, each
// time from the first row. A region then limits what it delivers.
TEST(JfifRead, EveryIteratorReadsTheWholeImageAndRegionsCrop)
{
    JfifFormatCodec codec;
    OpenImage image = openJpeg(codec, fixture("baseline.jpg"));
    ASSERT_TRUE(image.frame);
    const std::string first = decodeAll(*image.frame);
    EXPECT_EQ(decodeAll(*image.frame), first);
    std::unique_ptr<RowIteratorInterface> rows(image.frame->getRowIterator());
    EXPECT_EQ(CodecTest::drain(*rows), CodecTest::drain(*rows));
    auto* region = dynamic_cast<SubRegionRowIteratorInterface*>(rows.get());
    ASSERT_TRUE(region);
    // The arguments are row, then column, and both ends are included: rows 9 to 14 make 6, columns
    // 5 to 20 make 16. The first expected row starts at byte 9 * 37 * 4 + 5 * 4 = 1352 and is 64
    // bytes long.
    region->setFirst(9, 5);
    region->setLast(14, 20);
    std::vector<std::string> part = CodecTest::drain(*rows);
    ASSERT_EQ(part.size(), 6u);
    for (size_t row = 0; row < part.size(); ++row)
        EXPECT_EQ(part[row], first.substr((9 + row) * 37 * 4 + 5 * 4, 16 * 4));
}

// The unit and both values must come through unconverted: 20 per centimetre stays 20 and is not
// turned into inches. A frame without a density yields 0, 0 and -1.
TEST(JfifRead, DensityFromTheJfifHeader)
{
    JfifFormatCodec codec;
    struct Case {
        const char* name;
        double x, y;
        int32_t unit;
    } cases[] = {
        {"baseline.jpg", 0, 0, -1}, // unit 0 and 1 by 1 says nothing
        {"ratio.jpg", 2, 3, FormatCodecDensity::kNoUnit},
        {"dpi.jpg", 300, 300, FormatCodecDensity::kPerInch},
        {"dpcm.jpg", 20, 20, FormatCodecDensity::kPerCentimetre},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        OpenImage image = openJpeg(codec, fixture(one.name));
        ASSERT_TRUE(image.frame);
        const Resolution density = densityOf(*image.frame);
        EXPECT_EQ(density.unit, one.unit);
        EXPECT_EQ(density.x, one.x);
        EXPECT_EQ(density.y, one.y);
    }
}

// Comments are separate properties in the order of the file. Lookup by name cannot tell them
// apart, so a caller who wants the second one has to go by index.
TEST(JfifRead, CommentsInFileOrder)
{
    JfifFormatCodec codec;
    OpenImage image = openJpeg(codec, fixture("comments.jpg"));
    ASSERT_TRUE(image.frame);
    auto members = membersOf(image.frame->getProperties());
    auto comments = ofClass<JfifComment>(members);
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(valueOf(*comments[0]), "first comment");
    EXPECT_EQ(valueOf(*comments[1]), "second");
    EXPECT_EQ(comments[0]->getMaxLength(), JfifComment::kMaxReadLength);
    EXPECT_EQ(comments[0]->getPropertyKind(), 1);
    // Every name is the one empty text: a name finds the first property.
    auto byName = takeAs<JfifComment>(image.frame->getProperty(PixloreTest::narrowText("")));
    ASSERT_TRUE(byName);
    EXPECT_EQ(valueOf(*byName), "first comment");
    EXPECT_EQ(std::unique_ptr<FormatCodecPropertyInterface>(image.frame->getProperty(7)), nullptr);
    // Index 2 is one past the two comments. An index out of range gives null and does not raise.
    EXPECT_EQ(std::unique_ptr<FormatCodecPropertyInterface>(image.frame->getProperty(2)), nullptr);
}

// A stream has to give the same rows as the file, although it can be read just forwards or from
// its start.
TEST(JfifRead, FromAStream)
{
    JfifFormatCodec codec;
    const std::string bytes = PixloreTest::readFile(fixture("progressive.jpg"));
    const Pnm expected = readPnm(PixloreTest::readFile(fixture("progressive.pnm")));
    CodecTest::MemoryStream stream(bytes);
    stream.chunk = 100;
    std::unique_ptr<ReadImageFileInterface> file(codec.openReadStream(&stream));
    ASSERT_TRUE(file && file->isValid());
    EXPECT_EQ(file->getFileSpecifier().type(), 1);
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_TRUE(frame);
    EXPECT_EQ(decodeAll(*frame), expected.rows);
    // The first decode goes on from where opening the frame stopped, so no rewind is needed. The
    // second has to start over, which costs exactly one.
    EXPECT_EQ(stream.rewinds, 0);
    EXPECT_EQ(decodeAll(*frame), expected.rows);
    EXPECT_EQ(stream.rewinds, 1);
    frame.reset();

    // Opening an empty stream succeeds; the missing header is found when a frame is asked for, and
    // raises code 8 there.
    CodecTest::MemoryStream empty;
    std::unique_ptr<ReadImageFileInterface> nothing(codec.openReadStream(&empty));
    expectRaises<FormatCodecException>(8, [&] { delete nothing->openFrame(0); });
}

// Before the mend a frame without an image, or of a colour space libjpeg
// cannot name, handed out an iterator over nothing it could deliver.
TEST(JfifRead, FramesWithoutRowsRefuseIterators)
{
    JfifFormatCodec codec;
    // A missing file still opens, with a valid file object and a frame. The frame shows its state
    // by a size of -1 by -1, colour model 0 and no properties, so callers must look at these
    // before they ask for rows.
    OpenImage missing = openJpeg(codec, fixture("missing.jpg"));
    ASSERT_TRUE(missing.file);
    EXPECT_TRUE(missing.file->isValid());
    ASSERT_TRUE(missing.frame);
    int32_t height = 0, width = 0;
    missing.frame->getSize(height, width);
    EXPECT_EQ(height, -1);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(missing.frame->getColorModelKind(), 0);
    EXPECT_EQ(membersOf(missing.frame->getProperties()).size(), 0u);
    expectRaises<FormatCodecException>(6, [&] { delete missing.frame->getRowIterator(); });

    PixloreTest::ScratchFolder scratch;
    // This file has a sound header and is recognised by the codec, but its frame reports colour
    // model, data type and bit count 0 and refuses an iterator with the same code 6.
    PixloreTest::writeFile(scratch.file("two.jpg"), twoComponentJpeg());
    OpenImage unknown = openJpeg(codec, scratch.file("two.jpg"));
    ASSERT_TRUE(unknown.frame);
    EXPECT_EQ(unknown.frame->getColorModelKind(), 0);
    EXPECT_EQ(unknown.frame->getDataType(), 0);
    EXPECT_EQ(unknown.frame->getBitsUsedPerPixel(), 0);
    expectRaises<FormatCodecException>(6, [&] { delete unknown.frame->getRowIterator(); });
}

// Tells two kinds of damage apart. A broken header raises when the frame is opened, whereas image
// data that ends early still gives the full number of rows and leaves a note in the iterator.
TEST(JfifRead, DamagedFiles)
{
    JfifFormatCodec codec;
    std::unique_ptr<ReadImageFileInterface> file(codec.openReadFile(pathSpecifier(fixture("badtable.jpg"))));
    ASSERT_TRUE(file);
    expectRaises<FormatCodecException>(8, [&] { delete file->openFrame(0); });

    // Data cut short ends the image early, as djpeg reads it too.
    OpenImage cut = openJpeg(codec, fixture("cut.jpg"));
    ASSERT_TRUE(cut.frame);
    const std::string rows = decodeAll(*cut.frame);
    // All 23 rows come even though the data stops before the end, so callers cannot notice the cut
    // by counting rows.
    EXPECT_EQ(rows.size(), 37u * 23u * 4u);
    EXPECT_EQ(rows, readPnm(PixloreTest::readFile(fixture("cut.pnm"))).rows);
    // Read reduced, the damage still names a row of the image.
    for (int32_t reduction : {1, 8}) {
        std::unique_ptr<RowIteratorInterface> reduced(
            dynamic_cast<JfifReadFileFrame&>(*cut.frame).getReducedRowIterator(reduction));
        CodecTest::drain(*reduced);
        const std::string damage = rowDamageOf(*reduced);
        // Rows are counted in the full image: reduced by 8 there are just 3, yet the note says "of
        // 23". The row number before " of " is not compared. Without that text, find gives npos
        // and substr throws, which fails the test.
        EXPECT_EQ(damage.substr(damage.find(" of ")), " of 23: Premature end of JPEG file") << reduction;
    }

    // Whole rows, then a file that ends inside what follows them: the
    // decoder reads on past the last row, and notes it there.
    OpenImage tail = openJpeg(codec, fixture("cuttail.jpg"));
    ASSERT_TRUE(tail.frame);
    std::unique_ptr<RowIteratorInterface> iterator(tail.frame->getRowIterator());
    std::string all;
    for (const std::string& row : CodecTest::drain(*iterator))
        all += row;
    EXPECT_EQ(all, readPnm(PixloreTest::readFile(fixture("baseline.pnm"))).rows);
    // The damage lies after the last row, so it is noted at row 23, the last one the image has.
    EXPECT_EQ(rowDamageOf(*iterator), "row 23 of 23: Premature end of JPEG file");
}

// Before the mend what a stream raised once the rows were all read, as the
// decoder read on to the end of the image, was dropped without being freed.
TEST(JfifRead, AStreamFailingAfterTheRowsLeavesNothingBehind)
{
    // Counts its living objects through a reference to the stream's counter. The stream must
    // therefore outlive every exception it raised.
    struct Counted : FormatCodecException {
        explicit Counted(int& alive) : FormatCodecException(AsciiStringBuffer("stream failed"), 1), alive(alive)
        {
            ++alive;
        }
        ~Counted() override { --alive; }
        int& alive;
    };
    // Delivers the bytes up to a limit, then raises on every read.
    struct FailingStream : CodecTest::MemoryStream {
        using MemoryStream::MemoryStream;
        void read(int32_t count, void* buffer, int32_t& delivered) override
        {
            // Exceptions travel as pointers, so whoever catches this one has to free it. At or
            // past the limit each read raises; below it the count is cut to what remains: with a
            // limit of 100 at position 90, a read of 64 delivers 10 bytes. The check also keeps
            // limit - position from wrapping round.
            if (position >= limit)
                throw new Counted(alive);
            MemoryStream::read(int32_t(std::min<size_t>(size_t(std::max(count, 0)), limit - position)), buffer,
                               delivered);
        }
        size_t limit = 0;
        int alive = 0;
    };
    JfifFormatCodec codec;
    // Whole rows, then a segment in place of the end-of-image marker.
    const std::string bytes = PixloreTest::readFile(fixture("cuttail.jpg"));
    const std::string expected = readPnm(PixloreTest::readFile(fixture("baseline.pnm"))).rows;
    // Counts the cuts at which all rows arrived, to be checked at the end.
    int whole = 0;
    // The stream fails within the scan's last bytes or after them.
    for (size_t cut = 0; cut <= 40; ++cut) {
        SCOPED_TRACE(cut);
        FailingStream stream(bytes);
        // Moves the failure back one byte at a time, from the end of the file to 40 bytes before
        // it, so that it strikes at many points of the decoder's last reads.
        stream.limit = bytes.size() - cut;
        std::unique_ptr<ReadImageFileInterface> file(codec.openReadStream(&stream));
        ASSERT_TRUE(file && file->isValid());
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_TRUE(frame);
        std::unique_ptr<RowIteratorInterface> rows(frame->getRowIterator());
        // Two outcomes are accepted. Either all rows come and the failure is kept as damage, or it
        // is raised out of the drain; in both the exception must be freed.
        try {
            std::string all;
            for (const std::string& row : CodecTest::drain(*rows))
                all += row;
            // Every row came: the failure past them is told as damage.
            EXPECT_EQ(all, expected);
            EXPECT_NE(rowDamageOf(*rows), "");
            ++whole;
        } catch (PIXLOREException* raised) {
            // Frees the exception at the end of the block, so that it no longer counts below.
            CaughtException owned(raised);
        }
        // The iterator goes before the frame and the frame before the file, since each reads
        // through the one after it. Whatever they still hold is released before the count is
        // taken.
        rows.reset();
        frame.reset();
        file.reset();
        EXPECT_EQ(stream.alive, 0);
    }
    // Without this the test would pass even if each cut raised and the path that turns a late
    // failure into damage was not reached.
    EXPECT_GT(whole, 0);
}
