/*
 * Reads PNG fixtures through the codec and compares rows, palettes and properties with what the
 * fixtures' writers recorded beside them. A file object gives the frame, the frame gives a row
 * iterator and properties, and each of these is owned by the caller. Later tests repeat the
 * reading over a stream, over several passes and over damaged input. Interlaced images are decoded
 * when the iterator starts, other images row by row, which decides where an error shows up. Damage
 * is expected to raise code 8 and not to end the process.
 */
#include "PngTestSupport.h"

#include "pixlore/codecs/png/PngCustomProperties.h"
#include "pixlore/codecs/png/PngStandardProperties.h"

#include <cmath>

using namespace Pixlore;
using namespace PngTest;
using PixloreTest::expectRaises;

namespace {

using CodecTest::Resolution;

// Binds the shared helper to the PNG density class, so the tests need not name it.
Resolution densityOf(ReadImageFileFrameInterface& frame)
{
    return CodecTest::densityOf<PngDensity>(frame);
}

std::string textOf(const FormatCodecStringProperty& text)
{
    return CodecTest::valueOf(text);
}

} // namespace

TEST(PngRead, EveryColourTypeAndBitDepthAsTheWritersMadeThem)
{
    PngFormatCodec codec;
    const std::vector<PngCase> cases = fixtureCases();
    // Keeps the loop from passing without checking anything should the list of cases come back
    // empty.
    ASSERT_GE(cases.size(), 20u);
    for (const PngCase& one : cases) {
        SCOPED_TRACE(one.name);
        // The fixture is what its writer was asked for.
        const std::string bytes = PixloreTest::readFile(fixture(one.name + ".png"));
        // The header fields checked next sit at fixed places: 8 bytes of signature, 8 of chunk
        // length and type and 8 of width and height put the bit depth at 24, the colour type at 25
        // and the interlace flag at 28.
        ASSERT_GT(bytes.size(), 29u);
        EXPECT_EQ(uint8_t(bytes[24]), one.depth);
        EXPECT_EQ(uint8_t(bytes[25]), one.colorType);
        EXPECT_EQ(uint8_t(bytes[28]), one.interlaced ? 1 : 0);

        OpenImage image = openPng(codec, fixture(one.name + ".png"));
        ASSERT_TRUE(image.frame);
        int32_t height = 0, width = 0;
        // The height comes first in this call; both are signed 32-bit values, so swapped arguments
        // would compile.
        image.frame->getSize(height, width);
        EXPECT_EQ(height, one.height);
        EXPECT_EQ(width, one.width);
        const bool bitonal = one.colorType == 0 && one.depth == 1;
        // Palette, type 3, has to be tested before the colour bit, because 3 & 2 is also nonzero.
        // Types 2 and 6 then give kind 1, and gray with or without alpha gives 3.
        const int expectedKind = bitonal ? 4 : one.colorType == 3 ? 2 : (one.colorType & 2) ? 1 : 3;
        EXPECT_EQ(image.frame->getColorModelKind(), expectedKind);
        // One-bit gray gives 0, colour 3, and palette and the other gray images 1.
        EXPECT_EQ(image.frame->getDataType(), bitonal ? 0 : expectedKind == 1 ? 3 : 1);
        // Samples of 16 bits are reported as 8, so RGB stays at 24 and RGBA at 32 whatever the
        // file's depth. Palette images keep their own depth, 4 for a 16-colour one. Gray below
        // eight bits is reported as 8, except for the one-bit case.
        const int expectedBits = bitonal ? 1 : one.colorType == 3 ? std::min(one.depth, 8)
                                 : one.colorType == 6           ? 32
                                 : one.colorType == 2           ? 24
                                                                : 8;
        EXPECT_EQ(image.frame->getBitsUsedPerPixel(), expectedBits);
        EXPECT_EQ(image.frame->getOrientation(), 0);
        EXPECT_TRUE(image.frame->supportsReadMode(0));
        EXPECT_FALSE(image.frame->supportsReadMode(1));
        EXPECT_EQ(decodeAll(*image.frame), PixloreTest::readFile(fixture(one.name + ".rows")));
    }
}

TEST(PngRead, InterlacedFilesDeliverThePlainRows)
{
    PngFormatCodec codec;
    for (const char* name : {"gray8i", "rgb8i", "gray2i"}) {
        OpenImage interlaced = openPng(codec, fixture(std::string(name) + ".png"));
        // The plain twin of each fixture has a p added to its name, gray8ip beside gray8i.
        OpenImage plain = openPng(codec, fixture(std::string(name) + "p.png"));
        ASSERT_TRUE(interlaced.frame && plain.frame);
        EXPECT_EQ(decodeAll(*interlaced.frame), decodeAll(*plain.frame)) << name;
        auto members = membersOf(interlaced.frame->getProperties());
        auto interlacing = ofClass<PngInterlacing>(members);
        ASSERT_EQ(interlacing.size(), 1u);
        EXPECT_TRUE(interlacing[0]->isSet());
        auto plainMembers = membersOf(plain.frame->getProperties());
        // Being interlaced shows as a property that is there or not; a plain file does not carry
        // one that is switched off.
        EXPECT_TRUE(ofClass<PngInterlacing>(plainMembers).empty());
    }
}

TEST(PngRead, LowDepthsAndPalettes)
{
    PngFormatCodec codec;
    OpenImage gray = openPng(codec, fixture("gray2.png"));
    ASSERT_TRUE(gray.frame);
    // Two-bit gray is spread over the full byte range: the samples 0 to 3 become 0, 85, 170 and
    // 255.
    std::string levels = decodeAll(*gray.frame);
    for (char level : levels)
        EXPECT_TRUE(uint8_t(level) % 85 == 0) << int(uint8_t(level));
    // Rows of just 0 and 255 would also pass the division test, so both middle levels must be
    // seen.
    EXPECT_NE(levels.find('\x55'), std::string::npos);
    EXPECT_NE(levels.find('\xaa'), std::string::npos);

    OpenImage palette = openPng(codec, fixture("palette4.png"));
    ASSERT_TRUE(palette.frame);
    EXPECT_EQ(palette.frame->getBitsUsedPerPixel(), 4);
    const std::string entries = PixloreTest::readFile(fixture("palette4.palette"));
    EXPECT_EQ(palette.frame->getPaletteCount(), 16);
    // Sixteen entries of three bytes each.
    std::string copied(48, '\0');
    EXPECT_EQ(palette.frame->getPalette(16, reinterpret_cast<uint8_t*>(&copied[0])), 48);
    EXPECT_EQ(copied, entries);
    // The first argument counts entries and the result counts bytes. Asking for two of the sixteen
    // gives 6.
    EXPECT_EQ(palette.frame->getPalette(2, reinterpret_cast<uint8_t*>(&copied[0])), 6);
    for (char index : decodeAll(*palette.frame))
        EXPECT_LT(uint8_t(index), 16);

    OpenImage bitonal = openPng(codec, fixture("gray1.png"));
    ASSERT_TRUE(bitonal.frame);
    EXPECT_EQ(bitonal.frame->getColorModelKind(), 4);
    // A one-bit gray image has no palette, and asking for one anyway copies nothing and answers 0.
    EXPECT_EQ(bitonal.frame->getPaletteCount(), 0);
    EXPECT_EQ(bitonal.frame->getPalette(16, reinterpret_cast<uint8_t*>(&copied[0])), 0);
}

TEST(PngRead, OneFrameAndNoOtherIds)
{
    PngFormatCodec codec;
    OpenImage image = openPng(codec, fixture("rgb8.png"));
    ASSERT_TRUE(image.file && image.frame);
    EXPECT_TRUE(image.file->isValid());
    EXPECT_EQ(image.file->getFrameCount(), 1);
    EXPECT_EQ(image.file->getCodec(), &codec);
    EXPECT_EQ(image.file->copyFileSpecifier(3), pathSpecifier(fixture("rgb8.png")));
    // Frames are numbered from 0, so 1 is already past the end and gives null, not an error.
    EXPECT_EQ(std::unique_ptr<ReadImageFileFrameInterface>(image.file->openFrame(1)), nullptr);
    EXPECT_EQ(std::unique_ptr<FormatCodecPropertyInterface>(image.frame->getProperty(4)), nullptr);
    EXPECT_EQ(std::unique_ptr<FormatCodecPropertyInterface>(image.frame->getProperty(7)), nullptr);
    EXPECT_EQ(image.frame->getFrameNumber(), 0);
    EXPECT_FALSE(image.frame->isTiled(0, 0));

    std::unique_ptr<ReadImageFileInterface> missing(codec.openReadFile(pathSpecifier(fixture("missing.png"))));
    // A file that is not there still gives an object, which says it is not valid and opens no
    // frame. Damaged files differ: for them the open call itself raises.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->isValid());
    EXPECT_EQ(std::unique_ptr<ReadImageFileFrameInterface>(missing->openFrame(0)), nullptr);

    // A second file object made from the first, on the same specifier, while the first one is
    // still open.
    std::unique_ptr<ReadImageFileInterface> again(codec.reopenReadFile(*image.file));
    ASSERT_TRUE(again && again->isValid());
    EXPECT_EQ(again->getFileSpecifier(), image.file->getFileSpecifier());
}

TEST(PngRead, KeyColoursBecomeAlpha)
{
    PngFormatCodec codec;
    OpenImage image = openPng(codec, fixture("keyed.png"));
    ASSERT_TRUE(image.frame);
    // The rows already have the key applied as alpha, and the property below still tells which
    // colour it was.
    EXPECT_EQ(decodeAll(*image.frame), PixloreTest::readFile(fixture("keyed.rows")));
    auto transparency = takeAs<PngTransparency>(image.frame->getProperty(6));
    ASSERT_TRUE(transparency);
    EXPECT_EQ(transparency->getKind(), FormatCodecTransparency::kKeyColors);
    uint8_t key[3] = {};
    // The key comes as three 8-bit samples, here pure red.
    ASSERT_TRUE(transparency->getKeys24(key));
    EXPECT_EQ(key[0], 255);
    EXPECT_EQ(key[1], 0);
    EXPECT_EQ(key[2], 0);
}

// Before the mend a low-depth gray key expanded the rows to gray and alpha,
// two bytes a pixel, into a buffer of one byte a pixel.
TEST(PngRead, LowDepthGrayWithAKeyKeepsOneBytePerPixel)
{
    PngFormatCodec codec;
    OpenImage image = openPng(codec, fixture("graykey.png"));
    ASSERT_TRUE(image.frame);
    std::unique_ptr<RowIteratorInterface> rows(image.frame->getRowIterator());
    // Twenty-one bytes for a row, one for each pixel: the key must not add an alpha byte. It is
    // reported through the gray table instead.
    EXPECT_EQ(rows->getBytesPerRow(), 21);
    EXPECT_EQ(decodeAll(*image.frame), PixloreTest::readFile(fixture("graykey.rows")));
    auto transparency = takeAs<PngTransparency>(image.frame->getProperty(6));
    ASSERT_TRUE(transparency);
    ASSERT_EQ(transparency->getKind(), FormatCodecTransparency::kGrayTable);
    uint8_t table[256];
    ASSERT_TRUE(transparency->getGrayTable(table));
    // The table is indexed by the widened 8-bit level, as found in the rows, not by the file's
    // smaller sample. Level 170 alone is transparent.
    for (int level = 0; level < 256; ++level)
        EXPECT_EQ(table[level], level == 170 ? 0 : 255) << level;
}

TEST(PngRead, FileGammaIsCorrectedForTheDisplay)
{
    PngFormatCodec codec;
    OpenImage image = openPng(codec, fixture("gamma.png"));
    ASSERT_TRUE(image.frame);
    const std::string samples = PixloreTest::readFile(fixture("gamma.samples"));
    const std::string rows = decodeAll(*image.frame);
    ASSERT_EQ(rows.size(), samples.size());
    for (size_t at = 0; at < samples.size(); ++at) {
        // The file's gamma is 1.0 and the display's is taken as 2.2. A sample of 64 becomes 255 *
        // (64 / 255)^(1 / 2.2), about 136. One level of difference is allowed for rounding.
        double expected = 255 * std::pow(uint8_t(samples[at]) / 255.0, 1 / 2.2);
        EXPECT_NEAR(uint8_t(rows[at]), expected, 1.0) << at;
    }
    auto gamma = takeAs<PngGamma>(image.frame->getProperty(PixloreTest::narrowText("no such name")));
    EXPECT_FALSE(gamma); // every name is the same empty text: the first candidate, density, answers
    auto members = membersOf(image.frame->getProperties());
    auto gammas = ofClass<PngGamma>(members);
    ASSERT_EQ(gammas.size(), 1u);
    double value = 0;
    gammas[0]->getValue(value);
    // The property keeps the value stored in the file, although the rows have been corrected.
    EXPECT_NEAR(value, 1.0, 1e-5);
}

TEST(PngRead, TextChunksByKeyword)
{
    PngFormatCodec codec;
    // Both fixtures must give the same texts, kinds and order.
    for (const char* name : {"texts.png", "ztexts.png"}) {
        SCOPED_TRACE(name);
        OpenImage image = openPng(codec, fixture(name));
        ASSERT_TRUE(image.frame);
        auto members = membersOf(image.frame->getProperties());
        auto texts = ofClass<PngText>(members);
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0]->getTextKind(), PngText::kTitle);
        EXPECT_EQ(textOf(*texts[0]), std::string("A title") + '\0');
        EXPECT_EQ(texts[1]->getTextKind(), PngText::kWarning);
        EXPECT_EQ(texts[1]->getCustomIndex(), 12);
        EXPECT_EQ(textOf(*texts[1]), std::string("Mind the step") + '\0');
        // The longest length counts the closing NUL: 13 characters and 1.
        EXPECT_EQ(texts[1]->getMaxLength(), 14);
        // A keyword outside the table reads as a title, its text kept.
        EXPECT_EQ(texts[2]->getTextKind(), PngText::kTitle);
        EXPECT_EQ(textOf(*texts[2]), std::string("kept as a title") + '\0');
    }
}

TEST(PngRead, ChunksOfAGrayImage)
{
    PngFormatCodec codec;
    OpenImage image = openPng(codec, fixture("chunks_gray.png"));
    ASSERT_TRUE(image.frame);
    auto members = membersOf(image.frame->getProperties());
    // Transparency, gamma, density, background, scale, page offset, significant bits, then the texts.
    std::vector<int32_t> order;
    // Two numberings share one list: custom properties enter by their index, standard ones by
    // their negated id. That keeps custom index 1 apart from a standard id 1.
    for (const auto& member : members)
        order.push_back(dynamic_cast<const PngCustomProperty*>(member.get())
                            ? dynamic_cast<const PngCustomProperty*>(member.get())->getCustomIndex()
                            : -member->getId());
    // The texts end the list as 12, 15, 10, so they are not sorted by index.
    EXPECT_EQ(order, (std::vector<int32_t>{-6, 0, -3, -8, 1, 2, 5, 12, 15, 10}));

    const Resolution density = densityOf(*image.frame);
    // PNG stores whole pixels per metre. The file's 2834 and 5669 are divided by 100 and come out
    // per centimetre.
    EXPECT_DOUBLE_EQ(density.x, 28.34);
    EXPECT_DOUBLE_EQ(density.y, 56.69);
    EXPECT_EQ(density.unit, FormatCodecDensity::kPerCentimetre);

    auto background = takeAs<PngBackground>(image.frame->getProperty(8));
    ASSERT_TRUE(background);
    PixelValue colour;
    background->getColor(colour);
    // The pixel type tells how to read the word: 6 is a gray level here, while the palette test
    // gets 7 for an index and the RGB test 8 for a colour.
    EXPECT_EQ(colour.pixelType, 6);
    EXPECT_EQ(colour.lowWord, 200u);
    EXPECT_EQ(background->getRole(), FormatCodecColorProperty::kBackground);

    auto gammas = ofClass<PngGamma>(members);
    ASSERT_EQ(gammas.size(), 1u);
    double gamma = 0;
    gammas[0]->getValue(gamma);
    EXPECT_NEAR(gamma, 0.45455, 1e-9);

    auto bits = ofClass<PngGraySignificantBits>(members);
    ASSERT_EQ(bits.size(), 1u);
    EXPECT_EQ(bits[0]->getValue(), 5);

    auto offsets = ofClass<PngPageOffset>(members);
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets[0]->getX(), 120);
    EXPECT_EQ(offsets[0]->getY(), 340);
    EXPECT_EQ(offsets[0]->getUnit(), PngPageOffset::kMicrometre);

    auto scales = ofClass<PngScale>(members);
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_DOUBLE_EQ(scales[0]->getWidth(), 0.25);
    EXPECT_DOUBLE_EQ(scales[0]->getHeight(), 0.5);
    EXPECT_EQ(scales[0]->getUnit(), PngScale::kMetre);

    auto texts = ofClass<PngText>(members);
    ASSERT_EQ(texts.size(), 3u); // the iTXt chunk is not read
    EXPECT_EQ(textOf(*texts[0]), std::string("Keep dry") + '\0');
    EXPECT_EQ(texts[1]->getTextKind(), PngText::kTitle);
    EXPECT_EQ(texts[2]->getTextKind(), PngText::kSoftware);
    EXPECT_EQ(textOf(*texts[2]), std::string("Some writer") + '\0');

    // Every name is the one empty text, so a name finds the first candidate, density.
    auto byName = takeAs<PngDensity>(image.frame->getProperty(PixloreTest::narrowText("")));
    EXPECT_TRUE(byName);
}

TEST(PngRead, ChunksOfAnRgbImage)
{
    PngFormatCodec codec;
    OpenImage image = openPng(codec, fixture("chunks_rgb.png"));
    ASSERT_TRUE(image.frame);
    auto members = membersOf(image.frame->getProperties());
    auto srgb = ofClass<PngSRGB>(members);
    ASSERT_EQ(srgb.size(), 1u);
    // The gamma sRGB implies is not a gAMA chunk of the file.
    EXPECT_TRUE(ofClass<PngGamma>(members).empty());
    EXPECT_EQ(srgb[0]->getSelectedIndex(), 2);
    EXPECT_EQ(srgb[0]->getRenderingIntent(), 2);

    const Resolution density = densityOf(*image.frame);
    // Without a unit the numbers are just a ratio and are passed on undivided.
    EXPECT_EQ(density.x, 3);
    EXPECT_EQ(density.y, 2);
    EXPECT_EQ(density.unit, FormatCodecDensity::kNoUnit);

    // The whole colour of the background, red in the low byte.
    auto background = takeAs<PngBackground>(image.frame->getProperty(8));
    ASSERT_TRUE(background);
    PixelValue colour;
    background->getColor(colour);
    EXPECT_EQ(colour.pixelType, 8);
    // The samples 12, 34 and 56 pack into 0x38220C.
    EXPECT_EQ(colour.lowWord, 12u | 34u << 8 | 56u << 16);

    const std::string rows = decodeAll(*image.frame);
    // Four pixels of four bytes. The colour 40, 50, 60 comes out with alpha 0 and the colour 10,
    // 20, 30 with 255.
    EXPECT_EQ(rows, std::string("\x0a\x14\x1e\xff\x28\x32\x3c\x00\x0a\x14\x1e\xff\x28\x32\x3c\x00", 16));
}

TEST(PngRead, ChunksOfAPaletteImage)
{
    PngFormatCodec codec;
    OpenImage image = openPng(codec, fixture("chunks_palette.png"));
    ASSERT_TRUE(image.frame);
    auto transparency = takeAs<PngTransparency>(image.frame->getProperty(6));
    ASSERT_TRUE(transparency);
    ASSERT_EQ(transparency->getKind(), FormatCodecTransparency::kIndexTable);
    // The table has 256 entries whatever the palette's size, so a caller can look up any byte.
    // Entries the file says nothing about are 255, opaque.
    EXPECT_EQ(transparency->getCount(), 256);
    uint8_t table[256];
    ASSERT_TRUE(transparency->getIndexTable(table));
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 128);
    EXPECT_EQ(table[2], 255);
    EXPECT_EQ(table[255], 255);
    auto background = takeAs<PngBackground>(image.frame->getProperty(8));
    ASSERT_TRUE(background);
    PixelValue colour;
    background->getColor(colour);
    EXPECT_EQ(colour.pixelType, 7);
    // The background is a palette index, not a colour; it has to be looked up in the palette.
    EXPECT_EQ(colour.lowWord, 2u);
    // The rows hold bare indexes, so the transparency must be applied by the caller from the
    // table.
    EXPECT_EQ(decodeAll(*image.frame), std::string("\x00\x01\x02", 3));
}

TEST(PngRead, AlphaChannelIsATransparency)
{
    PngFormatCodec codec;
    OpenImage image = openPng(codec, fixture("chunks_none.png"));
    ASSERT_TRUE(image.frame);
    auto transparency = takeAs<PngTransparency>(image.frame->getProperty(6));
    ASSERT_TRUE(transparency);
    // Nothing but an alpha channel is needed for this property; it is also the one member of the
    // whole set.
    EXPECT_EQ(transparency->getKind(), FormatCodecTransparency::kAlphaChannel);
    EXPECT_TRUE(transparency->getFlagB());
    // Without a density in the file the answer is null, not a default resolution.
    EXPECT_EQ(std::unique_ptr<FormatCodecPropertyInterface>(image.frame->getProperty(3)), nullptr);
    EXPECT_EQ(membersOf(image.frame->getProperties()).size(), 1u);
}

TEST(PngRead, EveryPassReadsTheWholeImageAgain)
{
    PngFormatCodec codec;
    for (const char* name : {"rgb8ip.png", "rgb8i.png"}) {
        OpenImage image = openPng(codec, fixture(name));
        ASSERT_TRUE(image.frame);
        const std::string first = decodeAll(*image.frame);
        std::unique_ptr<RowIteratorInterface> rows(image.frame->getRowIterator());
        // Both calls drain the same iterator, so starting it again must go back to the first row.
        // The order in which they run does not matter, as their results must be equal.
        EXPECT_EQ(CodecTest::drain(*rows), CodecTest::drain(*rows));
        // A new iterator from the same frame must deliver the same rows too, after the earlier
        // passes have used up the file's data.
        EXPECT_EQ(decodeAll(*image.frame), first);

        // A region: rows 5 to 7, columns 3 to 9.
        auto* region = dynamic_cast<SubRegionRowIteratorInterface*>(rows.get());
        ASSERT_TRUE(region);
        // Row first, then column. Both ends are included: rows 5 to 7 are three and columns 3 to 9
        // are seven, or 28 bytes a row.
        region->setFirst(5, 3);
        region->setLast(7, 9);
        std::vector<std::string> part = CodecTest::drain(*rows);
        ASSERT_EQ(part.size(), 3u);
        // The image is 37 pixels wide at four bytes each, so the first part starts at byte 5 * 37
        // * 4 + 3 * 4 = 752 of the full picture.
        for (size_t row = 0; row < 3; ++row)
            EXPECT_EQ(part[row], first.substr((5 + row) * 37 * 4 + 3 * 4, 7 * 4));
    }
}

TEST(PngRead, FromAStream)
{
    PngFormatCodec codec;
    const std::string bytes = PixloreTest::readFile(fixture("rgba8.png"));
    // The image starts where the stream stands, and comes a few bytes at a time.
    CodecTest::MemoryStream stream("junk" + bytes);
    // Past the four bytes of junk. A reader that went to the start of the stream would meet them
    // instead of the signature.
    stream.position = 4;
    stream.chunk = 7;
    {
        std::unique_ptr<ReadImageFileInterface> file(codec.openReadStream(&stream));
        ASSERT_TRUE(file && file->isValid());
        // A stream has no path, and the specifier still reports type 1.
        EXPECT_EQ(file->getFileSpecifier().type(), 1);
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_TRUE(frame);
        EXPECT_EQ(decodeAll(*frame), PixloreTest::readFile(fixture("rgba8.rows")));
        // One pass over the rows runs straight on from the header and needs no rewind.
        EXPECT_EQ(stream.rewinds, 0);
        EXPECT_EQ(stream.closes, 0);
    }
    // The stream is closed once, when the file object goes, and not at the end of decoding. The
    // stream therefore has to outlive the file.
    EXPECT_EQ(stream.closes, 1);

    CodecTest::MemoryStream again(bytes);
    std::unique_ptr<ReadImageFileInterface> file(codec.openReadStream(&again));
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
    decodeAll(*frame);
    EXPECT_EQ(decodeAll(*frame), PixloreTest::readFile(fixture("rgba8.rows")));
    // The second pass needs the data from the beginning again, so there is one rewind for two
    // passes.
    EXPECT_EQ(again.rewinds, 1);
    frame.reset();
}

TEST(PngRead, AStreamThatEndsIsCorrupt)
{
    PngFormatCodec codec;
    CodecTest::MemoryStream empty;
    // Should no error be raised, delete frees the returned file, so a failing test does not leak.
    expectRaises<FormatCodecException>(8, [&] { delete codec.openReadStream(&empty); });
    // Cut in the image data: the row that cannot be read raises, nothing is made up.
    const std::string bytes = PixloreTest::readFile(fixture("gray8i.png"));
    // Forty bytes take away the closing 12-byte IEND chunk and 28 bytes before it.
    CodecTest::MemoryStream cut(bytes.substr(0, bytes.size() - 40));
    std::unique_ptr<ReadImageFileInterface> file(codec.openReadStream(&cut));
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<RowIteratorInterface> rows(frame->getRowIterator());
    // Start already has to read all passes of an interlaced image, so the missing data is noticed
    // here, before any row is asked for.
    expectRaises<FormatCodecException>(8, [&] { rows->start(); });
    // Released from the inside out, rows before the frame they came from and the frame before the
    // file.
    rows.reset();
    frame.reset();
}

TEST(PngRead, DamagedFilesRaiseAndStayUsable)
{
    PngFormatCodec codec;
    // A bad header checksum raises on opening. The next fixture has a good header and raises
    // later, among its rows.
    expectRaises<FormatCodecException>(8, [&] { delete codec.openReadFile(pathSpecifier(fixture("badcrc.png"))); });

    OpenImage shortImage = openPng(codec, fixture("short.png"));
    ASSERT_TRUE(shortImage.frame);
    // The second round uses the same frame, to show that the first failure did not spoil it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<RowIteratorInterface> rows(shortImage.frame->getRowIterator());
        DataBuffer row(rows->getBytesPerRow());
        rows->start();
        // Kept outside the lambda so that the count is still there after the exception has left
        // it.
        int32_t delivered = 0;
        expectRaises<FormatCodecException>(8, [&] {
            for (; delivered < rows->getRowCount(); ++delivered) {
                rows->getRow(row);
                rows->next();
            }
        });
        // The rows before the cut are delivered as usual; the error comes at the first one that
        // cannot be read.
        EXPECT_GT(delivered, 0);
        EXPECT_LT(delivered, 64);
    }

    OpenImage interlaced = openPng(codec, fixture("shorti.png"));
    ASSERT_TRUE(interlaced.frame);
    std::unique_ptr<RowIteratorInterface> rows(interlaced.frame->getRowIterator());
    // The interlaced counterpart fails in start and delivers no row at all.
    expectRaises<FormatCodecException>(8, [&] { rows->start(); });
}

// libpng reads ancillary chunks whole, allocating what their length says
// before it reads them: lengths beyond 8,000,000 bytes are refused.
TEST(PngRead, OverlongChunksAreRefusedBeforeTheyAreRead)
{
    PngFormatCodec codec;
    // Identification answers kDamaged where the two ways of opening the same bytes raise.
    EXPECT_EQ(codec.identifyFile(pathSpecifier(fixture("bigtext.png")), nullptr), ImageFormatCodec::kDamaged);
    expectRaises<FormatCodecException>(8, [&] { delete codec.openReadFile(pathSpecifier(fixture("bigtext.png"))); });
    CodecTest::MemoryStream stream(PixloreTest::readFile(fixture("bigtext.png")));
    expectRaises<FormatCodecException>(8, [&] { delete codec.openReadStream(&stream); });
    // The image data is not held to it.
    EXPECT_EQ(codec.identifyFile(pathSpecifier(fixture("rgb8i.png")), nullptr), ImageFormatCodec::kRecognised);
}

// A header may ask for more than any image here may hold: the interlaced
// rows are refused before anything is allocated for them.
TEST(PngRead, HugeInterlacedImagesAreRefused)
{
    PngFormatCodec codec;
    OpenImage image = openPng(codec, fixture("huge.png"));
    // Opening must succeed: up to here the header alone has been used, and it is well formed.
    ASSERT_TRUE(image.frame);
    int32_t height = 0, width = 0;
    image.frame->getSize(height, width);
    EXPECT_EQ(width, 1000000);
    std::unique_ptr<RowIteratorInterface> rows(image.frame->getRowIterator());
    // Start is where the whole picture would have to be held in memory, so the refusal comes
    // there, with the code used for damaged data.
    expectRaises<FormatCodecException>(8, [&] { rows->start(); });
}
