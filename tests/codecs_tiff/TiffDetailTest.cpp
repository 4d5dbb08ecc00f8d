// The finer rules of the TIFF codec: small samples, tiles of odd widths,
// damaged fax strips, palettes, private tags, streams and the defaults of
// the properties offered for writing.
#include "GeoTiffTestSupport.h"
#include "TiffTestSupport.h"

#include "pixlore/models/DataModel.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/WriteImageFileInterface.h"
#include "pixlore/codecs/properties/FormatCodecCorrelation.h"
#include "pixlore/codecs/tiff/TiffProperties.h"
#include "pixlore/codecs/tiff/TiffReadFile.h"

#include <tiffio.h>

#include <fstream>

using namespace Pixlore;
using PixloreTest::ScratchFolder;
using TiffTest::Decoded;
using TiffTest::decode;
using TiffTest::tool;

namespace {

// A TIFF written straight through libtiff, one strip or tiles of the given size.
template <class Extra>
void writeRaw(const std::string& path, uint32_t width, uint32_t height, uint16_t bits, uint16_t photometric,
              const std::vector<uint8_t>& rows, uint32_t tileWidth, uint32_t tileLength, Extra extra)
{
    // The handler is global to libtiff, so warnings stay silent for the rest of the process, not
    // just for this file.
    TIFFSetWarningHandler(nullptr);
    GeoTiffTest::TiffHandle tiff = GeoTiffTest::openTiff(path, "w");
    ASSERT_TRUE(tiff);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The caller's tags go in after the basic ones and before the first pixel. The order matters
    // for a colour map, whose length libtiff takes from BitsPerSample: 4 bits mean 16 entries per
    // channel.
    extra(tiff.get());
    // Rows are packed and padded to whole bytes: five 4-bit samples are 20 bits, which take 3
    // bytes.
    size_t rowBytes = (size_t(width) * bits + 7) / 8;
    // A tile width of 0 asks for strips. With RowsPerStrip equal to the height the whole image
    // becomes one strip.
    if (!tileWidth) {
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, height);
        for (uint32_t y = 0; y < height; ++y)
            ASSERT_EQ(TIFFWriteScanline(tiff.get(), const_cast<uint8_t*>(&rows[y * rowBytes]), y, 0), 1);
        return;
    }
    TIFFSetField(tiff.get(), TIFFTAG_TILEWIDTH, tileWidth);
    TIFFSetField(tiff.get(), TIFFTAG_TILELENGTH, tileLength);
    size_t tileRowBytes = size_t(TIFFTileRowSize(tiff.get()));
    std::vector<uint8_t> tile(size_t(TIFFTileSize(tiff.get())));
    for (uint32_t y = 0; y < height; y += tileLength)
        for (uint32_t x = 0; x < width; x += tileWidth) {
            // The buffer is reused, and the copy below stops at the image's edges and only sets
            // bits. Without clearing, a tile on the right or bottom edge would keep pixels of the
            // tile before it.
            std::fill(tile.begin(), tile.end(), 0);
            for (uint32_t row = 0; row < tileLength && y + row < height; ++row)
                for (uint32_t column = 0; column < tileWidth && x + column < width; ++column) {
                    // Bits are counted from the left of the row, highest bit first. For 1-bit
                    // samples with x = 16 and column = 3, from is 19, which is byte 2 with mask
                    // 0x10, and to is 3, which is byte 0 with the same mask.
                    uint64_t from = uint64_t(x + column) * bits, to = uint64_t(column) * bits;
                    for (uint16_t bit = 0; bit < bits; ++bit, ++from, ++to)
                        if (rows[(y + row) * rowBytes + from / 8] & (0x80 >> (from % 8)))
                            tile[row * tileRowBytes + to / 8] |= uint8_t(0x80 >> (to % 8));
                }
            ASSERT_GT(TIFFWriteTile(tiff.get(), tile.data(), x, y, 0, 0), 0);
        }
}

// The form for files without extra tags; it hands the template a callback that does nothing. A
// call with a callback as its ninth argument goes to the template.
void writeRaw(const std::string& path, uint32_t width, uint32_t height, uint16_t bits, uint16_t photometric,
              const std::vector<uint8_t>& rows, uint32_t tileWidth = 0, uint32_t tileLength = 0)
{
    writeRaw(path, width, height, bits, photometric, rows, tileWidth, tileLength, [](TIFF*) {});
}

// A little-endian TIFF of uncompressed 1-bit tiles built byte by byte, for
// tile widths libtiff does not write (not a multiple of 16).
std::string handMadeTiles(uint32_t width, uint32_t height, const std::vector<uint8_t>& rows, uint32_t tileWidth,
                          uint32_t tileLength)
{
    // Rows of the image and of a tile are both padded to whole bytes, so a tile 13 pixels wide
    // takes 2 bytes a row and one 20 wide takes 3.
    size_t rowBytes = (width + 7) / 8, tileRowBytes = (tileWidth + 7) / 8;
    // Rounding up counts the partly filled tiles at the edges. A 45 x 21 image in tiles of 13 x 16
    // needs (45 + 12) / 13 = 4 across and (21 + 15) / 16 = 2 down.
    uint32_t across = (width + tileWidth - 1) / tileWidth, down = (height + tileLength - 1) / tileLength;
    std::string tiles;
    for (uint32_t ty = 0; ty < down; ++ty)
        for (uint32_t tx = 0; tx < across; ++tx)
            for (uint32_t row = 0; row < tileLength; ++row) {
                std::string bytes(tileRowBytes, '\0');
                for (uint32_t column = 0; column < tileWidth; ++column) {
                    uint32_t x = tx * tileWidth + column, y = ty * tileLength + row;
                    // Positions of an edge tile beyond the image stay 0, so the tile still has its
                    // full size, which the equal byte counts below depend on.
                    if (x < width && y < height && (rows[y * rowBytes + x / 8] & (0x80 >> (x % 8))))
                        bytes[column / 8] = char(bytes[column / 8] | (0x80 >> (column % 8)));
                }
                tiles += bytes;
            }
    uint32_t count = across * down, tileBytes = uint32_t(tileRowBytes * tileLength);
    // The length is given because the signature ends in a zero byte; without it the string would
    // stop after three characters and shift everything that follows.
    std::string out = std::string("II*\0", 4);
    auto u16 = [&](uint32_t v) { out += char(v & 0xFF); out += char(v >> 8 & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    // The layout is header, directory, the two tile arrays, then pixels. The directory takes 2 +
    // 120 + 4 bytes from offset 8, so the arrays start at 134; with 8 tiles the pixels start at
    // 134 + 64 = 198. The entry count must match the calls to entry below.
    const uint32_t entries = 10, ifd = 8, arrays = ifd + 2 + 12 * entries + 4, data = arrays + 8 * count;
    u32(ifd);
    u16(entries);
    // Writing the value as 32 bits also serves the SHORT entries: in little-endian order a small
    // value lands in the first two bytes of the field, where a SHORT is read.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t n, uint32_t value) { u16(tag); u16(type); u32(n); u32(value); };
    // TIFF wants the entries in ascending order of tag, so a new one has to go in at its place.
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 1, 1);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 0);
    entry(277, 3, 1, 1);
    entry(322, 4, 1, tileWidth);
    entry(323, 4, 1, tileLength);
    // These two hold offsets to arrays, not values. That is right for more than one tile, since a
    // single LONG would sit in the entry itself; the widths used here, 20 and 13, give 6 and 8
    // tiles.
    entry(324, 4, count, arrays);
    entry(325, 4, count, arrays + 4 * count);
    u32(0);
    // Tiles lie one after another at equal distances. For 13 x 16 tiles of 32 bytes the offsets
    // run 198, 230, 262 and so on.
    for (uint32_t tile = 0; tile < count; ++tile)
        u32(data + tile * tileBytes);
    for (uint32_t tile = 0; tile < count; ++tile)
        u32(tileBytes);
    return out + tiles;
}

// Sets the inline value of a tag of a little-endian file's first directory.
bool patchTag(const std::string& path, uint16_t tag, uint32_t value)
{
    std::string bytes = PixloreTest::readFile(path);
    // The cast to uint8_t comes first because a plain char may be negative, and its sign would
    // spread over the upper bits of the result.
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.size() < 8 || bytes.compare(0, 2, "II") != 0)
        return false;
    size_t ifd = u32(4);
    for (uint32_t entry = 0, count = u16(ifd); entry < count; ++entry) {
        size_t at = ifd + 2 + 12 * entry;
        // With a count of 1 the value sits in the entry. With more, the field may be an offset to
        // the values, and overwriting it would point the tag elsewhere, so such a tag is left
        // alone and the answer is false.
        if (u16(at) == tag && u32(at + 4) == 1) {
            // The type becomes LONG whatever it was. libtiff may have stored the tag as a SHORT,
            // which could not hold the values the tests patch in, such as 2000000000.
            bytes[at + 2] = 4, bytes[at + 3] = 0;
            for (int shift = 0; shift < 4; ++shift)
                bytes[at + 8 + size_t(shift)] = char(value >> (8 * shift));
            PixloreTest::writeFile(path, bytes);
            return true;
        }
    }
    return false;
}

// A seekable stream over bytes in memory.
class MemoryStream : public SeekableDataStreamInterface {
public:
    explicit MemoryStream(std::string bytes) : _bytes(std::move(bytes)), _at(0) {}
    void read(int32_t count, void* buffer, int32_t& delivered) override
    {
        // Taking the smaller of size and position keeps the unsigned subtraction from wrapping
        // round to a huge number.
        size_t left = _bytes.size() - std::min(_bytes.size(), _at);
        // A read near the end is cut short, not refused: with 10 bytes left and 16 asked for, 10
        // are delivered. A negative count delivers 0.
        delivered = int32_t(std::min<size_t>(left, size_t(std::max(0, count))));
        std::memcpy(buffer, _bytes.data() + _at, size_t(delivered));
        _at += size_t(delivered);
    }
    bool write(int32_t, const void*) override { return false; }
    bool open(int32_t) override { return true; }
    // The assignment yields 0, so the comparison holds and the answer is true.
    bool rewind() override { return (_at = 0) == 0; }
    void close() override {}
    // Returns the position after the call. If seekTarget refuses the target the position stays
    // put, so a caller notices by comparing the result with what it asked for.
    int32_t seek(int32_t offset, int32_t origin) override
    {
        int64_t target = 0;
        if (seekTarget(int64_t(_at), int64_t(_bytes.size()), offset, origin, target))
            _at = size_t(target);
        return int32_t(_at);
    }

private:
    std::string _bytes;
    size_t _at;
};

// Implements the base stream interface without the seekable one, which is what makes
// openReadStream turn it away. The method bodies only need to compile and answer.
class PlainStream : public DataStreamInterface {
public:
    void read(int32_t, void*, int32_t& delivered) override { delivered = 0; }
    bool write(int32_t, const void*) override { return false; }
    bool open(int32_t) override { return true; }
    bool rewind() override { return true; }
    void close() override {}
};

} // namespace

TEST(TiffDetail, SmallSamplesSpreadOverBytes)
{
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    // The half bytes 1 to 5 come out times 17, because 15 has to reach 255: 1 gives 17 and 5 gives
    // 85. The last half byte, 0, is padding beyond the fifth pixel.
    writeRaw(folder.file("four.tif"), 5, 1, 4, PHOTOMETRIC_MINISBLACK, {0x12, 0x34, 0x50});
    Decoded decoded;
    ASSERT_TRUE(decode(codec, folder.file("four.tif"), 0, decoded));
    EXPECT_EQ(decoded.rows[0], (std::vector<uint8_t>{17, 34, 51, 68, 85}));
    // Palette samples are indexes, so they are unpacked but not scaled. 0x1B is 00 01 10 11 and
    // 0xE0 starts with 11 10, giving 0, 1, 2, 3, 3, 2.
    writeRaw(folder.file("palette.tif"), 6, 1, 2, PHOTOMETRIC_PALETTE, {0x1B, 0xE0}, 0, 0, [](TIFF* tiff) {
        uint16_t map[4] = {0, 100 << 8, 200 << 8, 65535};
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map, map, map);
    });
    // Assigning a fresh Decoded inside the call clears the previous image before the variable is
    // passed on to be filled.
    ASSERT_TRUE(decode(codec, folder.file("palette.tif"), 0, decoded = Decoded()));
    EXPECT_EQ(decoded.kind, 2);
    EXPECT_EQ(decoded.rows[0], (std::vector<uint8_t>{0, 1, 2, 3, 3, 2}));
    // Min-is-white grays arrive min-is-black; three bits spread over the byte.
    writeRaw(folder.file("white.tif"), 2, 1, 8, PHOTOMETRIC_MINISWHITE, {0x00, 0xFF});
    ASSERT_TRUE(decode(codec, folder.file("white.tif"), 0, decoded = Decoded()));
    EXPECT_EQ(decoded.rows[0], (std::vector<uint8_t>{0xFF, 0x00}));
    // The nine bits are 001 011 111, with the last sample crossing the byte boundary. Scaled by
    // 255 / 7, the values 1, 3 and 7 become 36, 109 and 255.
    writeRaw(folder.file("three.tif"), 3, 1, 3, PHOTOMETRIC_MINISBLACK, {0b00101111, 0b11000000});
    ASSERT_TRUE(decode(codec, folder.file("three.tif"), 0, decoded = Decoded()));
    EXPECT_EQ(decoded.rows[0], (std::vector<uint8_t>{36, 109, 255}));
}

TEST(TiffDetail, TilesOfAnyWidthAssembleTheirRows)
{
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    // Neither side is a multiple of a tile size used here, so the right and bottom tiles are
    // partly filled. Widths 13 and 20 also put tile borders in the middle of a byte, where rows
    // must be joined by shifting bits.
    const uint32_t width = 45, height = 21;
    std::vector<uint8_t> bits;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < (width + 7) / 8; ++x)
            bits.push_back(uint8_t(x * 29 + y * 7));
    writeRaw(folder.file("strips.tif"), width, height, 1, PHOTOMETRIC_MINISWHITE, bits);
    Decoded strips;
    // The strip version of the same pixels is the reference that the tiled versions are compared
    // with.
    ASSERT_TRUE(decode(codec, folder.file("strips.tif"), 0, strips));
    for (uint32_t tileWidth : {16u, 32u, 20u, 13u}) {
        std::string path = folder.file("tiles" + std::to_string(tileWidth) + ".tif");
        // The two writers split the widths: libtiff takes multiples of 16, and the rest are built
        // by hand. Both mark the image min-is-white, so the decoded rows can be compared directly.
        if (tileWidth % 16 == 0)
            writeRaw(path, width, height, 1, PHOTOMETRIC_MINISWHITE, bits, tileWidth, 16);
        else
            PixloreTest::writeFile(path, handMadeTiles(width, height, bits, tileWidth, 16));
        Decoded tiles;
        ASSERT_TRUE(decode(codec, path, 0, tiles)) << tileWidth;
        // The bits past the last pixel are not the image's.
        for (size_t y = 0; y < strips.rows.size(); ++y) {
            // 45 pixels fill five bytes and 5 bits of the sixth; 0xF8 keeps those 5 bits. Masking
            // the reference again on later rounds changes nothing.
            strips.rows[y].back() &= 0xF8;
            tiles.rows[y].back() &= 0xF8;
        }
        EXPECT_EQ(tiles.rows, strips.rows) << tileWidth;
    }
}

TEST(TiffDetail, AFaxStripWhoseByteCountRunsPastTheFileIsRead)
{
    SIDEFILE_REQUIRE_TOOL("tiffcp");
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    std::string source = folder.file("fax.tif"), single = folder.file("single.tif");
    ASSERT_TRUE(tool({"convert", TiffTest::makePbm(folder, "fax.pbm", 64, 40), "-compress", "none", source}));
    // With 40 rows per strip the whole image is one strip. The strip byte count, tag 279, then has
    // a single value, which patchTag needs.
    ASSERT_TRUE(tool({"tiffcp", "-c", "g4", "-r", "40", source, single}));
    Decoded good;
    ASSERT_TRUE(decode(codec, single, 0, good));
    // The count is close to the largest 32-bit number, far beyond the end of this small file. The
    // strip's data is left untouched, so the decoded rows must equal those read before the patch.
    ASSERT_TRUE(patchTag(single, 279, 4294967000u));
    Decoded repaired;
    ASSERT_TRUE(decode(codec, single, 0, repaired));
    EXPECT_EQ(repaired.rows, good.rows);
}

TEST(TiffDetail, PalettesThatRampThroughTheGraysAreGray)
{
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    std::vector<uint8_t> row(256);
    for (int index = 0; index < 256; ++index)
        row[size_t(index)] = uint8_t(index);
    std::vector<uint16_t> ramp(256);
    // Multiplying by 257 spreads 0 to 255 evenly over 16 bits: 255 * 257 = 65535. An index then
    // equals the gray level it stands for, and the image is expected as kind 3 instead of a
    // palette.
    for (int index = 0; index < 256; ++index)
        ramp[size_t(index)] = uint16_t(index * 257);
    writeRaw(folder.file("ramp.tif"), 256, 1, 8, PHOTOMETRIC_PALETTE, row, 0, 0, [&](TIFF* tiff) {
        TIFFSetField(tiff, TIFFTAG_COLORMAP, ramp.data(), ramp.data(), ramp.data());
    });
    Decoded decoded;
    ASSERT_TRUE(decode(codec, folder.file("ramp.tif"), 0, decoded));
    EXPECT_EQ(decoded.kind, 3);
    // At 4 bits libtiff takes just the first 16 entries of the ramp, which end at 15 * 257 = 3855,
    // far from white. The image therefore has to stay a palette, kind 2.
    writeRaw(folder.file("sixteen.tif"), 16, 1, 4, PHOTOMETRIC_PALETTE, std::vector<uint8_t>(8, 0x01), 0, 0,
             [&](TIFF* tiff) { TIFFSetField(tiff, TIFFTAG_COLORMAP, ramp.data(), ramp.data(), ramp.data()); });
    auto file = TiffTest::openRead(codec, folder.file("sixteen.tif"));
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getColorModelKind(), 2);
    EXPECT_EQ(frame->getPaletteCount(), 16);
    uint8_t rgb[48];
    // The answer counts bytes, not entries: 16 entries of three bytes each make 48, the size of
    // the buffer.
    EXPECT_EQ(frame->getPalette(16, rgb), 48);
    EXPECT_EQ(rgb[3 * 15], 15); // the high byte of 15 * 257
}

TEST(TiffDetail, OrientationAndTilesOfTheDirectory)
{
    SIDEFILE_REQUIRE_TOOL("tiffcp");
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    std::string gray = folder.file("gray.tif"), tiles = folder.file("tiles.tif");
    ASSERT_TRUE(TiffTest::gdalTiff(TiffTest::makePgm(folder, "gray.pgm", 300, 140), gray));
    // Tiles of 256 x 128 over a 300 x 140 image make two columns and two rows of tiles, with the
    // second ones only partly filled.
    ASSERT_TRUE(tool({"tiffcp", "-t", "-w", "256", "-l", "128", gray, tiles}));
    ASSERT_TRUE(tool({"tiffset", "-s", "274", "3", tiles}));
    auto file = TiffTest::openRead(codec, tiles);
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getOrientation(), 3);
    EXPECT_TRUE(frame->supportsReadMode(1));
    auto* direct = dynamic_cast<DirectTileReadInterface*>(frame.get());
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->getTileEdge(0), 0);
    // An edge tile is delivered at full size too, so the buffer holds 256 x 128 bytes although
    // just 44 columns of this tile belong to the image.
    std::vector<uint8_t> tile(256 * 128);
    // The tile's row comes before its column: 0, 1 is the right-hand tile of the top row, as the
    // comparison from column 256 on confirms.
    ASSERT_TRUE(direct->readTile(0, 1, tile.data()));
    Decoded decoded;
    ASSERT_TRUE(decode(codec, gray, 0, decoded));
    // Row 5 of the tile starts at 5 * 256, since its rows are 256 bytes apart. The 44 pixels from
    // column 256 to 299 are compared with the untiled source image.
    EXPECT_TRUE(std::equal(decoded.rows[5].begin() + 256, decoded.rows[5].end(), tile.begin() + 5 * 256));
    // Tile rows 0 and 1 cover the 140 lines, so row 2 lies outside the image and must be refused.
    EXPECT_FALSE(direct->readTile(2, 0, tile.data()));
}

TEST(TiffDetail, StreamsReadAsFiles)
{
    ScratchFolder folder;
    TiffFormatCodec codec(1);
    std::string path = folder.file("gray.tif");
    ASSERT_TRUE(TiffTest::gdalTiff(TiffTest::makePgm(folder, "gray.pgm", 40, 30), path, {"-co", "COMPRESS=LZW"}));
    Decoded fromFile;
    ASSERT_TRUE(decode(codec, path, 0, fromFile));
    // The stream lives on the stack and is declared before the file, frame and iterator that read
    // through it, so it is still there when they are destroyed.
    MemoryStream stream(PixloreTest::readFile(path));
    std::unique_ptr<ReadImageFileInterface> file(codec.openReadStream(&stream));
    ASSERT_TRUE(file->isValid());
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_TRUE(frame);
    std::unique_ptr<RowIteratorInterface> rows(frame->getRowIterator());
    DataBuffer row(uint32_t(rows->getBytesPerRow()));
    // The iterator is started once and then advanced after each row, because getRow takes no row
    // number and gives the current one.
    rows->start();
    for (int32_t y = 0; y < rows->getRowCount(); ++y, rows->next()) {
        rows->getRow(row);
        EXPECT_TRUE(std::equal(fromFile.rows[size_t(y)].begin(), fromFile.rows[size_t(y)].end(), row.data()));
    }
    StringBuffer name = PixloreTest::narrowText("$TIFF_Private_Tag#65000");
    // Asking for a private tag the directory does not hold gives null, not an exception.
    EXPECT_EQ(frame->getProperty(name), nullptr);
    PlainStream plain;
    try {
        codec.openReadStream(&plain);
        // Reached when openReadStream returns normally. Without this line a codec that took the
        // stream would pass the test unnoticed.
        ADD_FAILURE() << "a stream that cannot seek was taken";
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
        EXPECT_STREQ(raised->getMessage().data(), "Non-seekable streaming interface used");
    }
}

TEST(TiffDetail, PrivateTagsTravelByName)
{
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    std::string path = folder.file("private.tif");
    const uint32_t values[3] = {7, 8, 9};
    writeRaw(path, 4, 1, 8, PHOTOMETRIC_MINISBLACK, {1, 2, 3, 4}, 0, 0, [&](TIFF* tiff) {
        // A number libtiff does not know can be written as a private tag. 270, the image
        // description, is one of its own tags, and applyTo must refuse it below.
        TiffPrivateTag unknown(65000, TIFF_LONG);
        unknown.setData(values, 3);
        EXPECT_TRUE(unknown.applyTo(tiff));
        TiffPrivateTag known(270, TIFF_ASCII);
        known.setData("x", 2);
        EXPECT_FALSE(known.applyTo(tiff));
    });
    auto file = TiffTest::openRead(codec, path);
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_TRUE(frame);
    std::unique_ptr<FormatCodecPropertyInterface> found(
        frame->getProperty(PixloreTest::narrowText("$TIFF_Private_Tag#65000")));
    auto* tag = dynamic_cast<TiffPrivateTag*>(found.get());
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->getCount(), 3u);
    // copyData is given no size, so the array has to be large enough for getCount values; three
    // LONGs need 12 bytes.
    uint32_t copied[3] = {};
    EXPECT_TRUE(tag->copyData(copied));
    EXPECT_EQ(copied[2], 9u);
    // Near misses give null: a number one digit short, a number of zeros, and a well-formed one
    // that the file does not hold.
    for (const char* name : {"$TIFF_Private_Tag#6500", "$TIFF_Private_Tag#00000", "$TIFF_Private_Tag#65001"})
        EXPECT_EQ(frame->getProperty(PixloreTest::narrowText(name)), nullptr) << name;
    // Type 5 is a rational, 8 bytes a value in a TIFF file, but the property holds it as a 4-byte
    // float. Two values therefore fill the 8-byte buffer exactly.
    TiffPrivateTag rational(300, 5);
    const float pair[2] = {1.5f, 2.5f};
    rational.setData(pair, 2);
    uint8_t bytes[8];
    EXPECT_TRUE(rational.copyData(bytes));
    EXPECT_EQ(TiffPrivateTag::ElementSize(5) * 2, 8u);
}

TEST(TiffDetail, GrayResponseCurvesNeedALevelForEachValue)
{
    ScratchFolder folder;
    std::vector<uint16_t> curve(16);
    for (size_t level = 0; level < curve.size(); ++level)
        curve[level] = uint16_t(level * 100);
    // The curve's entries are divided by the unit given last: level 15 holds 1500, and 1500 / 100
    // reads back as 15.0.
    TiffGrayResponseCurve whole;
    whole.setCurve(16, curve.data(), 100);
    float values[16];
    whole.getValues(values);
    EXPECT_FLOAT_EQ(values[15], 15.0f);
    // libtiff 4 ignores both tags, so no curve reaches a file; a curve
    // shorter than the levels of the sample is refused before that.
    writeRaw(folder.file("curve.tif"), 2, 1, 4, PHOTOMETRIC_MINISBLACK, {0x12}, 0, 0, [&](TIFF* tiff) {
        // A 4-bit sample has 16 levels, so a curve of 4 entries is too short for it.
        TiffGrayResponseCurve short_;
        short_.setCurve(4, curve.data(), 100);
        EXPECT_FALSE(short_.applyTo(tiff));
        EXPECT_FALSE(whole.applyTo(tiff));
    });
}

TEST(TiffDetail, WritingDefaultsFollowTheImage)
{
    ScratchFolder folder;
    TiffFormatCodec codec(2);
    // The expected strip rows agree with strips of about 8 KB counted in used bits. 1000 pixels of
    // 24 bits take 3000 bytes, so 2 rows fit; 100 pixels take 300 bytes, so 27 fit. Counting 32
    // bits would give 20. The heights 81 and 80 mark a limit: 81 rows fill three strips of 27,
    // while 80 fall short and the answer drops to 1.
    struct Case {
        int32_t kind, sampleBits, bitsUsed, width, height;
        int32_t stripRows, tileEdge;
    } cases[] = {
        {1, 32, 24, 1000, 2000, 2, 128},
        {1, 32, 24, 100, 81, 27, 128},
        {1, 32, 24, 100, 80, 1, 128},
        {3, 8, 8, 100, 300, 81, 256},
        {3, 8, 8, 100, 100, 1, 256},
        {4, 1, 1, 100, 100, 1, 512},
    };
    int index = 0;
    for (const Case& c : cases) {
        std::unique_ptr<WriteImageFileInterface> file(codec.createWriteFile());
        ASSERT_TRUE(file->setFileSpecifier(PixloreTest::pathSpecifier(folder.file(std::to_string(index++)))));
        std::unique_ptr<WriteImageFileFrameInterface> frame(file->createFrame());
        frame->setColorModelKind(c.kind);
        frame->setSize(c.height, c.width);
        frame->setBitsPerPixel(c.sampleBits);
        frame->setBitsUsedPerPixel(c.bitsUsed);
        // Asked for after the kind, size and depth are set, because the defaults it carries are
        // worked out from them. No frame is written in this test.
        std::unique_ptr<FormatCodecPropertyInterface> property(frame->getProperty(4));
        auto* organization = dynamic_cast<TiffDataOrganization*>(property.get());
        ASSERT_TRUE(organization);
        int32_t rows = 0, width = 0, height = 0;
        organization->getStripRows(rows);
        organization->getTileSize(width, height);
        EXPECT_EQ(rows, c.stripRows) << c.width << " x " << c.height;
        EXPECT_EQ(width, c.tileEdge);
        // A tile of 100 x 100 is refused. A request of 64 and 32 is accepted but reads back with a
        // height of 64, so the second argument is not simply returned as the height.
        EXPECT_FALSE(organization->setTileSize(100, 100));
        EXPECT_TRUE(organization->setTileSize(64, 32));
        organization->getTileSize(width, height);
        EXPECT_EQ(height, 64);
        std::unique_ptr<FormatCodecPropertyInterface> compression(frame->getProperty(2));
        auto* set = dynamic_cast<TiffCompression*>(compression.get());
        ASSERT_TRUE(set);
        EXPECT_TRUE(set->selectCompressionType(TiffCompressionType::kLzw));
        // Group 4 coding is for bitonal images, so the selection succeeds just for kind 4,
        // although LZW was accepted for every case.
        EXPECT_EQ(set->selectCompressionType(TiffCompressionType::kGroup4), c.kind == 4);
    }
}

TEST(TiffDetail, CompressionMembersFollowTheImage)
{
    // Collects the types in the order the set offers them, so the comparisons below check order as
    // well as membership. The members are not deleted here; the pointers stay with the set.
    auto members = [](int32_t bits, int32_t photometric, int32_t samples, bool lzw) {
        TiffCompression set(bits, photometric, samples, 0, lzw);
        std::vector<int32_t> types;
        for (int32_t index = 0; index < set.getCount(); ++index)
            types.push_back(static_cast<TiffCompressionType*>(set.getProperty(index))->getCompressionType());
        return types;
    };
    // Uncompressed, 0, comes first in each list. Type 7 is offered for 8-bit gray and for three
    // samples, but not for photometric 3, the palette, where a lossy index would mean another
    // colour. The first argument counts the whole pixel, 24 bits for three samples.
    EXPECT_EQ(members(8, 1, 1, false), (std::vector<int32_t>{0, 7, 6, 8}));
    EXPECT_EQ(members(1, 0, 1, true), (std::vector<int32_t>{0, 5, 4, 3, 1, 2, 6, 8}));
    EXPECT_EQ(members(16, 1, 1, false), (std::vector<int32_t>{0, 8}));
    EXPECT_EQ(members(8, 3, 1, false), (std::vector<int32_t>{0, 6, 8}));
    EXPECT_EQ(members(24, 2, 3, false), (std::vector<int32_t>{0, 7, 6, 8}));
}

TEST(TiffDetail, TheCodecAnswers)
{
    TiffFormatCodec codec(2);
    int32_t major = 0, minor = 0, build = 0;
    codec.getVersion(major, minor, build);
    EXPECT_EQ(std::vector<int32_t>({major, minor, build}), std::vector<int32_t>({1, 5, 68}));
    codec.getApiVersion(major, minor);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(codec.getAccessFlags(), 17);
    // The mode is the number the codec was constructed with, shown with 2 and, in the next line,
    // 1.
    EXPECT_EQ(codec.getMode(), 2);
    EXPECT_EQ(TiffFormatCodec(1).getMode(), 1);
    EXPECT_TRUE(codec.supportsFeature(6));
    EXPECT_FALSE(codec.supportsFeature(7));
    EXPECT_TRUE(codec.supportsProperty(2, nullptr));
    EXPECT_FALSE(codec.supportsProperty(7, nullptr));
    EXPECT_FALSE(codec.supportsProperty(0, nullptr));
    // Signed and floating samples with the arguments 3 and 32 can be written, while unsigned ones
    // with the same numbers cannot. The sample type thus decides, not the size alone.
    struct Case {
        DataModel model;
        bool written;
    } cases[] = {
        {DataModel(kBitonalKind, kUnsignedSamples, 0), true},  {DataModel(kGrayKind, kUnsignedSamples, 1), true},
        {DataModel(kRgbKind, kUnsignedSamples, 3), true},      {DataModel(kUnsignedSamples, 2, 16), true},
        {DataModel(kFloatingSamples, 3, 32), true},            {DataModel(kSignedSamples, 3, 32), true},
        {DataModel(kUnsignedSamples, 3, 32), false},           {DataModel(kUnsignedSamples, 4, 64), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codec.canWrite(c.model, Size{10, 10}), c.written) << c.model.colorModelKind() << c.model.dataType();
    // The gray model was accepted at 10 x 10 just above, so these refusals come from the size: one
    // side of zero, and one at the largest 32-bit integer.
    EXPECT_FALSE(codec.canWrite(cases[1].model, Size{0, 10}));
    EXPECT_FALSE(codec.canWrite(cases[1].model, Size{10, 2147483647}));
    // The last argument is 0, and the pixel size must still come out as 1 instead of the result of
    // a division by zero.
    TiffZunCorrelation zun(10, 20, 2, 0);
    Vector2d size;
    zun.getPixelSize(size);
    EXPECT_EQ(size.x, 1);
}

TEST(TiffDetail, ThePrivateDirectoryPlacesTheImage)
{
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    std::string path = folder.file("placed.tif");
    writeRaw(path, 4, 2, 8, PHOTOMETRIC_MINISBLACK, std::vector<uint8_t>(8, 7), 0, 0, [](TIFF* tiff) {
        // The offset is a placeholder, since the directory is appended after libtiff has finished
        // the file. Writing one LONG now gives patchTag an entry with a count of 1 to fill in.
        const uint32_t offset = 0;
        TiffPrivateTag tag(33535, TIFF_LONG);
        tag.setData(&offset, 1);
        EXPECT_TRUE(tag.applyTo(tiff));
    });
    // A private directory of one entry (id 18) whose record gives the
    // origin, the scale and no pixels per unit at all.
    std::string bytes = PixloreTest::readFile(path);
    // The directory starts where the old file ends. It is a 2-byte count and one 12-byte entry, so
    // the record follows 14 bytes later.
    uint32_t directory = uint32_t(bytes.size());
    std::string tail(2 + 12, '\0');
    tail[0] = 1;
    tail[2] = 18;
    uint32_t record = directory + 14;
    // Byte 10 is the entry's value field: 2 bytes of count, then 8 bytes of id, type and number of
    // values. It receives the record's offset from the start of the file.
    std::memcpy(&tail[10], &record, 4);
    std::string values(256, '\0');
    // The order is origin x, origin y, scale and pixels per unit; the rest of the 256-byte record
    // stays zero.
    const double fields[4] = {100, 200, 2, 0};
    std::memcpy(&values[0], fields, sizeof fields);
    PixloreTest::writeFile(path, bytes + tail + values);
    // patchTag reads the file from disk and writes it back, so the longer file must have been
    // saved first.
    ASSERT_TRUE(patchTag(path, 33535, directory));
    auto file = TiffTest::openRead(codec, path);
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_TRUE(frame);
    std::unique_ptr<FormatCodecPropertyInterface> property(frame->getProperty(7));
    auto* correlation = dynamic_cast<TiffZunCorrelation*>(property.get());
    ASSERT_TRUE(correlation);
    Point3d origin;
    Vector2d scale, pixelSize;
    correlation->getOrigin(origin);
    correlation->getScale(scale);
    correlation->getPixelSize(pixelSize);
    EXPECT_EQ(origin.x, 100);
    EXPECT_EQ(origin.y, 200);
    EXPECT_EQ(scale.x, 2);
    // The record's 0 pixels per unit reads as a pixel size of 1, the same rule TheCodecAnswers
    // checks on a correlation built directly.
    EXPECT_EQ(pixelSize.x, 1);
    int32_t units = 0;
    correlation->getUnits(units);
    EXPECT_EQ(units, 6);
}

TEST(TiffDetail, GeoTiffScalesOrientTheImage)
{
    SIDEFILE_REQUIRE_TOOL("geotifcp");
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    const std::string keys = "      GTModelTypeGeoKey (Short,1): ModelTypeProjected\n"
                             "      ProjectedCSTypeGeoKey (Short,1): PCS_NAD83_UTM_zone_17N\n";
    // A negative x scale alone gives orientation 1 and a negative y scale alone gives 2. When both
    // are negative the answer is 0, the same as when both are positive.
    struct Case {
        const char* scale;
        int32_t orientation;
    } cases[] = {{"2 2 0", 0}, {"-2 2 0", 1}, {"2 -2 0", 2}, {"-2 -2 0", 0}};
    int index = 0;
    for (const Case& c : cases) {
        std::string name = "oriented" + std::to_string(index++) + ".tif";
        std::string tags = std::string("      ModelTiepointTag (2,3):\n         0 0 0\n         1000 5000 0\n"
                                       "      ModelPixelScaleTag (1,3):\n         ") +
                           c.scale + "\n";
        ASSERT_TRUE(GeoTiffTest::makeGeoTiff(folder, name, 8, 4, tags, keys));
        auto file = TiffTest::openRead(codec, folder.file(name));
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->getOrientation(), c.orientation) << c.scale;
        // Asked a second time on purpose: reading the orientation must not change it, for instance
        // by applying the signs of the scale twice.
        EXPECT_EQ(frame->getOrientation(), c.orientation) << c.scale;
    }
}

TEST(TiffDetail, ImagesClaimingHugeRowsGiveNoRowsInsteadOfAllocating)
{
    ScratchFolder folder;
    TiffFormatCodec codec(0);
    std::string path = folder.file("wide.tif");
    writeRaw(path, 4, 2, 8, PHOTOMETRIC_MINISBLACK, std::vector<uint8_t>(8, 7));
    // The tag is the image width. The file still holds 4 x 2 pixels, but each row now claims
    // 2000000000 bytes, a number that still fits the signed 32-bit size.
    ASSERT_TRUE(patchTag(path, 256, 2000000000u));
    auto file = TiffTest::openRead(codec, path);
    std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_TRUE(frame);
    int32_t height = 0, width = 0;
    frame->getSize(height, width);
    EXPECT_EQ(width, 2000000000);
    // The frame opens and reports the claimed width; the refusal comes when rows are asked for, as
    // a null iterator. Callers therefore have to check that pointer even on a frame that opened.
    EXPECT_EQ(frame->getRowIterator(), nullptr);
}
