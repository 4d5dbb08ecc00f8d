/*
 * Checks how a paging file is divided into extents: splitting, merging, reuse of records,
 * refusals, and the bounds put on transfers. The fixture builds a table of a chosen size in a
 * scratch folder over a watched run time, so a test can claim an amount of free disk and see the
 * offsets that were requested. Layouts are compared as lists of offset and size, where a negative
 * size marks an allocated extent. The random test drives the table and a simple list model with
 * the same steps and compares their layouts after each one.
 */
#include "PagingTestSupport.h"

#include "pixlore/runtime/FileIOTicket.h"

#include <random>

using namespace Pixlore;
using PixloreTest::expectRaises;
using PixloreTest::pathSpecifier;
using PixloreTest::ScratchFolder;
using PixloreTest::WatchedRunTime;

namespace {

// The extents as (offset, signed size) in file order.
std::vector<std::pair<int64_t, int64_t>> layout(const PagingFileExtentTable& table)
{
    std::vector<std::pair<int64_t, int64_t>> extents;
    for (const PagingFileExtentTable::Extent& extent : table.getExtents())
        extents.emplace_back(extent.offset, extent.size);
    return extents;
}

// The same rules written plainly over a list: first fit with a split, and a
// free that merges with free neighbours on both sides.
class ExtentModel {
public:
    // The pieces cover the whole size without gaps and in file order, starting with one free
    // piece. Splits and merges keep it so.
    explicit ExtentModel(int64_t size) { _extents.push_back({0, size, -1}); }

    // The position allocated, or -1.
    int allocate(int64_t length, int32_t index)
    {
        for (size_t at = 0; at < _extents.size(); ++at) {
            Piece& piece = _extents[at];
            if (piece.owner >= 0 || piece.size < length)
                continue;
            // An exact fit inserts nothing, so no empty piece arises. Taking 300 from a free piece
            // {0, 1000} inserts {300, 700} behind it.
            if (piece.size > length)
                _extents.insert(_extents.begin() + long(at) + 1, {piece.offset + length, piece.size - length, -1});
            // The insert may move the vector's storage and leave the reference piece dangling, so
            // from here on the entry is reached through its position.
            _extents[at].size = length;
            _extents[at].owner = index;
            return int(at);
        }
        return -1;
    }
    // Merging the next piece first leaves position at valid for the merge with the previous one.
    // With 0..300 and 600..1000 free, releasing 300..600 first grows it to 700 bytes, then adds
    // those to the piece at 0 and gives {0, 1000}. An index that owns nothing changes nothing.
    void release(int32_t index)
    {
        for (size_t at = 0; at < _extents.size(); ++at) {
            if (_extents[at].owner != index)
                continue;
            _extents[at].owner = -1;
            if (at + 1 < _extents.size() && _extents[at + 1].owner < 0 && _extents[at + 1].size > 0) {
                _extents[at].size += _extents[at + 1].size;
                _extents.erase(_extents.begin() + long(at) + 1);
            }
            if (at > 0 && _extents[at - 1].owner < 0) {
                _extents[at - 1].size += _extents[at].size;
                _extents.erase(_extents.begin() + long(at));
            }
            return;
        }
    }
    std::vector<std::pair<int64_t, int64_t>> layout() const
    {
        std::vector<std::pair<int64_t, int64_t>> extents;
        for (const Piece& piece : _extents)
            extents.emplace_back(piece.offset, piece.owner >= 0 ? -piece.size : piece.size);
        return extents;
    }
    // Lists the indexes still allocated in file order, so a test can pick one to free without
    // keeping its own record.
    std::vector<int32_t> owners() const
    {
        std::vector<int32_t> found;
        for (const Piece& piece : _extents)
            if (piece.owner >= 0)
                found.push_back(piece.owner);
        return found;
    }

private:
    struct Piece {
        int64_t offset;
        int64_t size;
        int32_t owner; // the table's index while allocated, else -1
    };
    std::vector<Piece> _extents;
};

class ExtentTable : public ::testing::Test {
protected:
    // The table receives a plain pointer to the fixture's run time. The tests hold tables in
    // locals, which end before the fixture's members do.
    std::unique_ptr<PagingFileExtentTable> make(int64_t size)
    {
        return std::unique_ptr<PagingFileExtentTable>(
            new PagingFileExtentTable(&runTime, pathSpecifier(folder.path()), size));
    }

    ScratchFolder folder;
    WatchedRunTime runTime;
};

} // namespace

// Sequences of allocations (positive) and frees (negative: the n-th
// allocation, counted from 1) against the layout they must leave.
TEST_F(ExtentTable, FirstFitMergeAndSplitSequences)
{
    struct Case {
        const char* name;
        std::vector<int64_t> steps;
        // For the first-hole case, the allocations lie at 0, 100, 300 and 400. Freeing the second
        // opens 100..300, and freeing the fourth joins 400..600 to the free tail, giving {400,
        // 600}. The request for 150 then takes offset 100 and leaves {250, 50}.
        std::vector<std::pair<int64_t, int64_t>> expected;
    } cases[] = {
        {"exact fit splits nothing", {1000}, {{0, -1000}}},
        {"split leaves the rest free", {300}, {{0, -300}, {300, 700}}},
        {"free between free neighbours makes one", {300, 300, 400, -1, -3, -2}, {{0, 1000}}},
        {"free merges with the next only", {300, 300, -2}, {{0, -300}, {300, 700}}},
        {"free merges with the previous only", {300, 300, 400, -1, -2}, {{0, 600}, {600, -400}}},
        {"first fit takes the first hole", {100, 200, 100, 200, -2, -4, 150}, {{0, -100}, {100, -150}, {250, 50},
                                                                                {300, -100}, {400, 600}}},
        {"a hole too small is passed over", {100, 100, 100, -2, 150}, {{0, -100}, {100, 100}, {200, -100},
                                                                        {300, -150}, {450, 550}}},
        {"too large is refused", {1001}, {{0, 1000}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto table = make(1000);
        std::vector<int32_t> indexes;
        for (int64_t step : test.steps) {
            if (step > 0) {
                // Starts at a value that looks granted, so a refusal that failed to write a
                // negative index would show in the comparison below.
                int32_t index = 7;
                bool granted = table->allocateExtent(step, &index);
                EXPECT_EQ(granted, index >= 0);
                // A refused request is recorded as well, so the n-th allocation step stays at
                // position n - 1.
                indexes.push_back(index);
            } else {
                // Step -3 frees the third allocation, which is indexes[2].
                table->freeExtent(indexes[size_t(-step - 1)]);
            }
        }
        EXPECT_EQ(layout(*table), test.expected);
    }
}

TEST_F(ExtentTable, RecordsGrowByFiftyAndSpareRecordsAreReused)
{
    auto table = make(1 << 20);
    EXPECT_EQ(table->getRecordCapacity(), 100);
    std::vector<int32_t> indexes;
    // Each allocation splits the free tail, so 99 of them leave 99 allocated extents and one free
    // one, which just fills the 100 records.
    for (int i = 0; i < 99; ++i) {
        int32_t index;
        ASSERT_TRUE(table->allocateExtent(16, &index));
        indexes.push_back(index);
    }
    EXPECT_EQ(table->getRecordCapacity(), 100);
    int32_t index;
    ASSERT_TRUE(table->allocateExtent(16, &index)); // the 101st extent needs a new record
    EXPECT_EQ(table->getRecordCapacity(), 150);
    // Merged records go back to the spare list and serve later splits.
    table->freeExtent(indexes[10]);
    table->freeExtent(indexes[11]);
    // The two freed neighbours form one hole of 32 bytes at 160, behind ten extents of 16. First
    // fit takes 8 bytes from it, so position 10 holds {160, -8}.
    ASSERT_TRUE(table->allocateExtent(8, &index));
    EXPECT_EQ(table->getRecordCapacity(), 150);
    EXPECT_EQ(table->getExtents()[10].offset, 160);
    EXPECT_EQ(table->getExtents()[10].size, -8);
}

TEST_F(ExtentTable, RefusalsAndSize)
{
    auto table = make(4096);
    // A start value other than -1 proves that the refusal itself writes the index.
    int32_t index = 5;
    EXPECT_FALSE(table->allocateExtent(0, &index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(table->allocateExtent(-5, &index));
    EXPECT_FALSE(table->allocateExtent(10, nullptr));
    // Resizing is accepted here because the table is still a single free extent.
    EXPECT_TRUE(table->setSize(8192));
    EXPECT_FALSE(table->setSize(-1));
    ASSERT_TRUE(table->allocateExtent(100, &index));
    EXPECT_FALSE(table->setSize(1 << 20)); // no longer one free extent
    // 8192 - 100 = 8092 shows that both refused resizes left the size alone.
    EXPECT_EQ(layout(*table), (std::vector<std::pair<int64_t, int64_t>>{{0, -100}, {100, 8092}}));
    // Freeing what is not allocated changes nothing.
    table->freeExtent(-1);
    table->freeExtent(1);
    table->freeExtent(4000);
    table->freeExtent(index);
    // The second free of the same index must leave the single merged extent as it is.
    table->freeExtent(index);
    EXPECT_EQ(layout(*table), (std::vector<std::pair<int64_t, int64_t>>{{0, 8192}}));
}

TEST_F(ExtentTable, AVolumeWithoutRoomOnDiskHasNoFileAndGrantsNothing)
{
    runTime.freeDisk = 1000;
    // One byte more than the claimed free space is refused before a temporary file is requested.
    // The table of exactly 1000 bytes further down shows that the limit itself still fits.
    auto table = make(1001);
    EXPECT_FALSE(table->hasFile());
    EXPECT_EQ(runTime.temporaryFiles.load(), 0);
    int32_t index;
    EXPECT_FALSE(table->allocateExtent(1, &index));
    auto fits = make(1000);
    EXPECT_TRUE(fits->hasFile());
}

TEST_F(ExtentTable, APagingFileThatCannotBeMadeRaises)
{
    expectRaises<FileIOException>(0, [&] {
        PagingFileExtentTable table(&runTime, pathSpecifier(folder.file("missing/paging")), 100);
    });
    // A path already taken by a file must raise too, and the file must keep its content instead of
    // being truncated.
    std::string taken = folder.file("taken");
    PixloreTest::writeFile(taken, "x");
    expectRaises<FileIOException>(0, [&] { PagingFileExtentTable table(&runTime, pathSpecifier(taken), 100); });
    EXPECT_EQ(PixloreTest::readFile(taken), "x");
}

// Offsets beyond 4 GiB reach the file, and a transfer outside its extent is refused.
TEST_F(ExtentTable, TransfersStayInsideTheirExtent)
{
    runTime.freeDisk = int64_t(1) << 40; // the file stays sparse
    auto table = make(int64_t(6) << 30);
    int32_t low, high;
    // This extent only pushes the next one to 5 GiB, where the offset no longer fits in 32 bits:
    // the high half is 1 and the low half 0x40000000.
    ASSERT_TRUE(table->allocateExtent(int64_t(5) << 30, &low));
    ASSERT_TRUE(table->allocateExtent(4096, &high));
    EXPECT_EQ(table->getExtents()[1].offset, int64_t(5) << 30);
    char out[16] = "past four GiB";
    char in[16] = {};
    FileIOTicket* ticket = table->writeExtentAsync(high, out, 100, sizeof out);
    // The transfer runs on its own, so the buffers have to stay alive and the result may be read
    // only after the wait.
    ticket->waitForever();
    runTime.releaseTicket(ticket);
    ticket = table->readExtentAsync(high, in, 100, sizeof in);
    ticket->waitForever();
    runTime.releaseTicket(ticket);
    EXPECT_STREQ(in, out);
    // The offset passed by the caller counts from the start of the extent, so 100 is added to 5
    // GiB.
    EXPECT_EQ(runTime.transfers().back().offset, (int64_t(5) << 30) + 100);
    // 4090 + 16 = 4106 runs past the 4096 bytes of the extent, although its start lies inside.
    expectRaises<FileIOException>(RunTimeInterface::kWriteFailed,
                                  [&] { table->writeExtentAsync(high, out, 4090, sizeof out); });
    expectRaises<FileIOException>(RunTimeInterface::kReadFailed, [&] { table->readExtentAsync(high, in, -1, 4); });
    table->freeExtent(high);
    expectRaises<FileIOException>(RunTimeInterface::kReadFailed, [&] { table->readExtentAsync(high, in, 0, 4); });
    // The three refused transfers must not leave a ticket behind either.
    EXPECT_EQ(runTime.ticketsOut.load(), 0);
}

// Random allocations and frees, checked step by step against the model.
TEST_F(ExtentTable, RandomSequencesFollowTheModel)
{
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        // Seeding with the loop's number makes a failing sequence repeatable from the trace.
        std::mt19937 random(seed);
        const int64_t size = 1 << 16;
        auto table = make(size);
        ExtentModel model(size);
        for (int step = 0; step < 400; ++step) {
            std::vector<int32_t> owners = model.owners();
            // Two steps in five free something once anything is allocated. Allocations prevail, so
            // the table fills up and refusals are compared as well.
            if (!owners.empty() && random() % 5 < 2) {
                int32_t index = owners[random() % owners.size()];
                table->freeExtent(index);
                model.release(index);
            } else {
                int64_t length = 1 + int64_t(random() % (random() % 4 == 0 ? 8192 : 512));
                int32_t index;
                bool granted = table->allocateExtent(length, &index);
                // The model files the piece under the index the table handed out, so later frees
                // name the same extent in both.
                ASSERT_EQ(granted, model.allocate(length, index) >= 0);
            }
            ASSERT_EQ(layout(*table), model.layout()) << "step " << step;
        }
        // The owners come from the model as a copy. Only the table is emptied here, and it must
        // merge back into one free extent whatever holes the sequence left.
        for (int32_t index : model.owners())
            table->freeExtent(index);
        EXPECT_EQ(layout(*table), (std::vector<std::pair<int64_t, int64_t>>{{0, size}}));
    }
}
