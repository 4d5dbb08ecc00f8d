/*
 * Tests two paging systems that produce tiles from an image source instead of stored pages: one
 * cuts them out of rows and can keep them in temporary paging, the other asks the frame for whole
 * tiles. Generated pixels let every expected byte be computed from its position. Frames, row
 * iterators and sources all report to one FrameLog, whose counts show whether a tile came from the
 * source or from the cache, and whether the source was let go. A table has to have its pages
 * allocated before they are read, and it ends when the last one is released or detached.
 */
#include "PagingTestSupport.h"

#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/base/RegionRowIterator.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/paging/DelayLoadPageSystem.h"
#include "pixlore/paging/DirectReadPagingSystem.h"

#include <cstring>

using namespace Pixlore;
using PixloreTest::expectRaises;
using PixloreTest::PagingFixture;

namespace {

// The byte of pixel (x, y) of 8-bit images; 1-bit images set a pixel when its
// byte is odd.
uint8_t patternByte(int64_t x, int64_t y)
{
    // Values run from 1 to 251 and are never 0, so image pixels cannot be mistaken for the zeros
    // beyond the edge. Pixel (263, 261) gives 5234 % 251 + 1 = 215.
    return static_cast<uint8_t>((x * 7 + y * 13) % 251 + 1);
}

// Shared by reference, so it has to outlive the sources, frames and iterators that count in it.
// tileFails works the other way round: a test sets it to make readTile report failure.
struct FrameLog {
    int iterators = 0;
    int rowsRead = 0;
    int tilesRead = 0;
    int sourcesAlive = 0;
    bool tileFails = false;
};

// One iterator stands for one pass over the image, so the iterators count tells how often the
// source was opened for reading, and rowsRead how much of it was produced.
class PatternRows : public RegionRowIterator {
public:
    PatternRows(int32_t height, int32_t width, int32_t bits, FrameLog& log)
        : RegionRowIterator(height, width, bits), _width(width), _bits(bits), _log(log)
    {
        ++log.iterators;
    }

protected:
    void _readRow(int32_t index, uint8_t* row) override
    {
        ++_log.rowsRead;
        if (_bits == 1) {
            // The loop only sets bits, so old contents must be cleared first. The leftmost pixel
            // is the highest bit: x = 10 sets 0x20 in byte 1. A width of 1000 takes 125 bytes.
            std::memset(row, 0, size_t((_width + 7) / 8));
            for (int32_t x = 0; x < _width; ++x)
                if (patternByte(x, index) & 1)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            return;
        }
        for (int32_t x = 0; x < _width; ++x)
            row[x] = patternByte(x, index);
    }

private:
    int32_t _width;
    int32_t _bits;
    FrameLog& _log;
};

// A frame of generated pixels, 8-bit or 1-bit.
class RowsOnlyFrame : public ReadImageFileFrameBase {
public:
    RowsOnlyFrame(int32_t width, int32_t height, int32_t dataType, FrameLog& log) : _log(log)
    {
        _width = width;
        _height = height;
        _dataType = dataType;
        _colorModelKind = dataType == kOneBit ? 4 : 3;
        _bitsUsedPerPixel = dataType == kOneBit ? 1 : 8;
    }

    RowIteratorInterface* getRowIterator() override
    {
        // The iterator takes height before width, the reverse of this frame's own constructor.
        // Each call begins a new pass.
        return new PatternRows(_height, _width, dataTypeBits(_dataType), _log);
    }
    FormatCodecPropertySetIterator* getProperties() override { return new FormatCodecPropertySetIterator; }
    FormatCodecPropertyInterface* getProperty(const StringBuffer&) override { return nullptr; }
    FormatCodecPropertyInterface* getProperty(int32_t) override { return nullptr; }

protected:
    FrameLog& _log;
};

// The same frame reading whole 256-pixel tiles too, each filled with one byte.
class PatternFrame : public RowsOnlyFrame, public DirectTileReadInterface {
public:
    using RowsOnlyFrame::RowsOnlyFrame;

    int32_t getTileEdge(int32_t) const override { return 256; }
    bool readTile(int32_t tileRow, int32_t tileColumn, void* buffer) override
    {
        ++_log.tilesRead;
        // The value comes from the tile's position and not from patternByte, so a direct read can
        // be told from one assembled from rows. Tile (1, 2) is filled with 18. The buffer is
        // filled even when failure is reported.
        std::memset(buffer, uint8_t(tileRow * 16 + tileColumn), 256 * 256);
        return !_log.tileFails;
    }
};

// Owns its frame and only lends it through getFrame, so the frame goes when the source does. The
// count of live sources shows whether a paging system has destroyed the source it was given.
class PatternSource : public PageSourceInterface {
public:
    PatternSource(ReadImageFileFrameInterface* frame, FrameLog& log) : _frame(frame), _log(log) { ++log.sourcesAlive; }
    ~PatternSource() override { --_log.sourcesAlive; }
    ReadImageFileFrameInterface* getFrame() override { return _frame.get(); }

private:
    std::unique_ptr<ReadImageFileFrameInterface> _frame;
    FrameLog& _log;
};

class SourcePaging : public PagingFixture {
protected:
    std::unique_ptr<PageSourceInterface> source(int32_t width, int32_t height, int32_t dataType = kEightBit)
    {
        return std::unique_ptr<PageSourceInterface>(
            new PatternSource(new PatternFrame(width, height, dataType, log), log));
    }

    // The tiles of a table, allocated like an image does.
    template <class System>
    void allocateAll(System& system, const PageTableId& table, int32_t rows, int32_t columns)
    {
        // Pages are numbered row by row: in a table 4 columns wide, tile (2, 3) is page 2 * 4 + 3
        // = 11. The tests rely on this numbering when they build page ids.
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t column = 0; column < columns; ++column)
                EXPECT_EQ(system.allocatePage(table, row, column), PagingId::fromIndex(row * columns + column));
    }

    FrameLog log;
};

} // namespace

// A 1000 x 700 image in 256-pixel tiles: tile (2, 3) holds rows 512 to 699
// and columns 768 to 999; everything beyond the image is zero.
TEST_F(SourcePaging, ATileAtTheCornerHoldsTheImageAndZerosBeyondIt)
{
    DelayLoadPageSystem system(manager.get());
    // The 2 selects 256-pixel tiles and the 3 of the next test 512-pixel ones. 1000 x 700 pixels
    // then need 4 columns and 3 rows, the last of each only partly filled. The final false turns
    // caching off, which makes the table read-only.
    PageTableId table = system.createSourcePageTable(source(1000, 700), 2, Size{1000, 700}, kEightBit, false);
    ASSERT_FALSE(table.isInvalid());
    EXPECT_FALSE(system.isWritable(table));
    allocateAll(system, table, 3, 4);
    // Filled with a value other than 0, so that bytes the read leaves untouched beyond the image
    // are counted as wrong.
    std::vector<uint8_t> tile(256 * 256, 0xAA);
    system.readPage(table, PagingId::fromIndex(2 * 4 + 3), tile.data());
    int wrong = 0;
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            uint8_t expected = y < 188 && x < 232 ? patternByte(768 + x, 512 + y) : 0;
            wrong += tile[size_t(y * 256 + x)] != expected;
        }
    EXPECT_EQ(wrong, 0);
    // Only rows 512 to 699 are produced; the 512 rows above the tile are skipped without being
    // read.
    EXPECT_EQ(log.rowsRead, 188);
}

TEST_F(SourcePaging, OneBitTilesEndAtTheImageEdge)
{
    DelayLoadPageSystem system(manager.get());
    PageTableId table = system.createSourcePageTable(source(1000, 30, kOneBit), 3, Size{1000, 30}, kOneBit, false);
    allocateAll(system, table, 1, 2);
    // A row of 512 one-bit pixels takes 64 bytes. All bits start set, so the read has to clear
    // those beyond the image.
    std::vector<uint8_t> tile(512 * 64, 0xFF);
    system.readPage(table, PagingId::fromIndex(1), tile.data());
    int wrong = 0;
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 0; x < 512; ++x) {
            bool set = tile[size_t(y * 64 + x / 8)] & (0x80 >> (x % 8));
            // The second tile starts at column 512, which leaves 1000 - 512 = 488 columns of
            // image.
            bool expected = y < 30 && x < 488 && (patternByte(512 + x, y) & 1);
            wrong += set != expected;
        }
    EXPECT_EQ(wrong, 0);
}

// A run of tiles is cut from one pass over its rows; with caching on the
// tiles are kept and read back from temporary paging afterwards.
TEST_F(SourcePaging, CachedTilesComeFromTheBackingSystem)
{
    DelayLoadPageSystem system(manager.get());
    PageTableId table = system.createSourcePageTable(source(700, 600), 2, Size{700, 600}, kEightBit, true);
    EXPECT_TRUE(system.isWritable(table));
    PageTableId backing = system.getBackingPageTable(table);
    ASSERT_FALSE(backing.isInvalid());
    allocateAll(system, table, 3, 3);
    // The three tiles of the middle row, so a single pass over rows 256 to 511 serves them all.
    std::vector<PageId> ids = {PagingId::fromIndex(3), PagingId::fromIndex(4), PagingId::fromIndex(5)};
    std::vector<uint8_t> first(3 * 65536), again(3 * 65536, 0x11);
    system.readPages(table, 3, ids.data(), first.data());
    EXPECT_EQ(log.iterators, 1);
    EXPECT_EQ(log.rowsRead, 256);
    // Tiles lie one after another, 65536 bytes each. Page 4 is tile (1, 1), so its byte at row 5,
    // column 7 is image pixel (263, 261).
    EXPECT_EQ(first[65536 + 5 * 256 + 7], patternByte(256 + 7, 256 + 5));
    system.readPages(table, 3, ids.data(), again.data());
    // No new iterator, so the second read came from the backing table.
    EXPECT_EQ(log.iterators, 1);
    EXPECT_EQ(again, first);
    // A stored tile replaces the file's.
    std::vector<uint8_t> stored(65536, 0x42);
    // Page 0 has not been read yet; writing it must be enough to keep a later read away from the
    // file.
    system.writePage(table, PagingId::fromIndex(0), stored.data());
    std::vector<uint8_t> tile(65536);
    system.readPage(table, PagingId::fromIndex(0), tile.data());
    EXPECT_EQ(tile, stored);
    EXPECT_EQ(log.iterators, 1);
    // Reading mixes cached and uncached runs.
    std::vector<PageId> mixed = {PagingId::fromIndex(0), PagingId::fromIndex(4), PagingId::fromIndex(8)};
    std::vector<uint8_t> three(3 * 65536);
    system.readPages(table, 3, mixed.data(), three.data());
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), three.begin()));
    EXPECT_TRUE(std::equal(first.begin() + 65536, first.begin() + 2 * 65536, three.begin() + 65536));
    EXPECT_EQ(three[2 * 65536 + 3 * 256 + 1], patternByte(512 + 1, 512 + 3));
    EXPECT_EQ(three[2 * 65536 + 100 * 256 + 200], 0); // below and right of the image
}

TEST_F(SourcePaging, WithoutCachingNothingCanBeStored)
{
    DelayLoadPageSystem system(manager.get());
    PageTableId table = system.createSourcePageTable(source(300, 300), 2, Size{300, 300}, kEightBit, false);
    allocateAll(system, table, 2, 2);
    std::vector<uint8_t> tile(65536, 1);
    // Without caching there is no backing page to take the data, so the write raises.
    expectRaises<FileIOException>(5, [&] { system.writePage(table, PagingId::fromIndex(0), tile.data()); });
    system.readPage(table, PagingId::fromIndex(0), tile.data());
    system.readPage(table, PagingId::fromIndex(0), tile.data());
    EXPECT_EQ(log.iterators, 2); // cut from the file each time
}

TEST_F(SourcePaging, TheLastReleaseEndsTheTableAndLetsGoOfTheSource)
{
    DelayLoadPageSystem system(manager.get());
    PageTableId table = system.createSourcePageTable(source(600, 300), 2, Size{600, 300}, kEightBit, true);
    allocateAll(system, table, 2, 3);
    std::vector<uint8_t> tiles(3 * 65536);
    std::vector<PageId> ids = {PagingId::fromIndex(0), PagingId::fromIndex(1), PagingId::fromIndex(2)};
    // Reading with caching on fills backing pages, so that the releases below have storage to give
    // back.
    system.readPages(table, 3, ids.data(), tiles.data());
    EXPECT_EQ(log.sourcesAlive, 1);
    for (int32_t index = 0; index < 6; ++index) {
        system.releasePage(table, PagingId::fromIndex(index));
        // For the last page the second release arrives when the table has already ended.
        system.releasePage(table, PagingId::fromIndex(index)); // twice does no harm
    }
    EXPECT_EQ(log.sourcesAlive, 0);
    EXPECT_EQ(system.getTableCount(), 0);
    // The id of an ended table is answered with false.
    EXPECT_FALSE(system.isWritable(table));
    // The backing table went too: the paging volume is one free extent again.
    EXPECT_EQ(manager->getPagingVolume(0)->getExtents().size(), 1u);
    EXPECT_GT(manager->getPagingVolume(0)->getExtents()[0].size, 0);
}

// Detaching hands the tile's backing page over, filled, and forgets it.
TEST_F(SourcePaging, DetachedPagesLiveOnInTheBackingTable)
{
    DelayLoadPageSystem system(manager.get());
    PageTableId table = system.createSourcePageTable(source(512, 256), 2, Size{512, 256}, kEightBit, true);
    // Fetched now because detaching the last tile ends the source table, while the backing table
    // lives on.
    PageTableId backing = system.getBackingPageTable(table);
    allocateAll(system, table, 1, 2);
    std::vector<uint8_t> buffer(65536), kept(65536);
    for (int32_t index = 0; index < 2; ++index) {
        PageId page = PagingId::invalid();
        // Reads the tile into the buffer, stores it in the backing table and returns its page
        // there. From then on the caller has to release that page.
        system.detachPage(table, PagingId::fromIndex(index), buffer.data(), page);
        ASSERT_EQ(page, (PageId{0, index}));
        manager->readPage(backing, page, kept.data());
        EXPECT_EQ(kept, buffer);
        // Byte 300 lies in row 1, column 44. For the first tile that is pixel (44, 1), with the
        // value 321 % 251 + 1 = 71.
        EXPECT_EQ(kept[300], patternByte(index * 256 + 300 % 256, 1));
    }
    EXPECT_EQ(log.sourcesAlive, 0);
    // Releasing the two detached pages ends the backing table, and its space joins the volume's
    // single free extent again.
    manager->releasePage(backing, PageId{0, 0});
    manager->releasePage(backing, PageId{0, 1});
    EXPECT_EQ(manager->getPagingVolume(0)->getExtents().size(), 1u);
}

TEST_F(SourcePaging, TablesAreRefusedForWhatTheyCannotHold)
{
    DelayLoadPageSystem system(manager.get());
    // In turn: an unsupported tile size, an empty image, an unknown data type, no source, and a
    // table asked for without any source.
    EXPECT_TRUE(system.createSourcePageTable(source(10, 10), 7, Size{10, 10}, kEightBit, true).isInvalid());
    EXPECT_TRUE(system.createSourcePageTable(source(10, 10), 2, Size{0, 10}, kEightBit, true).isInvalid());
    EXPECT_TRUE(system.createSourcePageTable(source(10, 10), 2, Size{10, 10}, 9, true).isInvalid());
    EXPECT_TRUE(system.createSourcePageTable(nullptr, 2, Size{10, 10}, kEightBit, true).isInvalid());
    EXPECT_TRUE(system.createPageTable(1, 1, 1).isInvalid());
    // A refused table still destroys the source it was given.
    EXPECT_EQ(log.sourcesAlive, 0);
    DirectReadPagingSystem direct;
    // This frame has no DirectTileReadInterface, so direct reading has nothing to call and refuses
    // it.
    std::unique_ptr<PageSourceInterface> rowsOnly(
        new PatternSource(new RowsOnlyFrame(10, 10, kEightBit, log), log));
    EXPECT_TRUE(direct.createSourcePageTable(std::move(rowsOnly), 2, Size{10, 10}, kEightBit).isInvalid());
}

TEST_F(SourcePaging, DirectReadsTakeWholeTilesFromTheFrame)
{
    DirectReadPagingSystem direct;
    PageTableId table = direct.createSourcePageTable(source(600, 300), 2, Size{600, 300}, kEightBit);
    ASSERT_FALSE(table.isInvalid());
    EXPECT_FALSE(direct.isWritable(table));
    allocateAll(direct, table, 2, 3);
    std::vector<uint8_t> tiles(2 * 65536);
    // In a table 3 columns wide these are tiles (1, 1) and (1, 2).
    std::vector<PageId> ids = {PagingId::fromIndex(4), PagingId::fromIndex(5)};
    direct.readPages(table, 2, ids.data(), tiles.data());
    EXPECT_EQ(tiles[0], 1 * 16 + 1);
    EXPECT_EQ(tiles[65536], 1 * 16 + 2);
    EXPECT_EQ(log.tilesRead, 2);
    // Returns quietly, where the delay-load system raises for a table that is not writable.
    direct.writePage(table, ids[0], tiles.data()); // nothing is written
    // Set only after the successful reads, so that the same page now fails and the failure is
    // raised to the caller. The table stays usable and its pages can still be released.
    log.tileFails = true;
    expectRaises<FileIOException>(4, [&] { direct.readPage(table, ids[0], tiles.data()); });
    for (int32_t index = 0; index < 6; ++index)
        direct.releasePage(table, PagingId::fromIndex(index));
    EXPECT_EQ(log.sourcesAlive, 0);
    EXPECT_EQ(direct.getTableCount(), 0);
}
