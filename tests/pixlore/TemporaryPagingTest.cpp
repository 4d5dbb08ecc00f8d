/*
 * Checks the manager that keeps image pages in temporary files, from creating page tables to
 * handing disk space back. A table has rows and columns of equally sized pages, and a row's first
 * write claims one extent of the paging volume for the whole row. The tests write patterned pages,
 * read them back and inspect the extent list, where a negative size marks space in use and a
 * positive one free space. The fixture supplies the manager with a first volume and a watched
 * runtime that records transfers, counts outstanding tickets and can make transfers fail.
 */
#include "PagingTestSupport.h"

#include "pixlore/runtime/SessionCallbacks.h"

#include <cstdlib>
#include <dirent.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pixlore;
using PixloreTest::expectRaises;
using PixloreTest::pathSpecifier;
using PixloreTest::PagingFixture;
using PixloreTest::ScratchFolder;

namespace {

using TemporaryPaging = PagingFixture;

std::vector<char> readBack(TemporaryPagingAndJobManager& manager, const PageTableId& table,
                           const std::vector<PageId>& ids, int32_t pageBytes)
{
    // Prefilled with a fixed byte because a read leaves the destination alone for rows that were
    // never written.
    std::vector<char> bytes(ids.size() * size_t(pageBytes), '\x55');
    manager.readPages(table, int32_t(ids.size()), ids.data(), bytes.data());
    return bytes;
}

// Descriptors of this process that lead into the folder, and how many of
// them only the owner may read and write.
int openFilesIn(const std::string& folder, int* ownerOnly = nullptr)
{
    // Reads the process's descriptor links, so it works only where /proc exists. An unlinked file
    // still shows its former folder in the link target, which is why the prefix test finds files
    // that no longer have a name.
    int found = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (dirent* entry = readdir(fds)) {
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink adds no terminator, so the string is built from the returned length. Entries
        // that cannot be read are skipped.
        ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0 || std::string(target, size_t(length)).compare(0, folder.size(), folder) != 0)
            continue;
        ++found;
        struct stat status;
        // stat follows the link to the open file itself, so it works without a name. The counter
        // is only ever raised, so the caller has to start it at zero.
        if (ownerOnly && stat(link.c_str(), &status) == 0 && (status.st_mode & 0777) == 0600)
            ++*ownerOnly;
    }
    closedir(fds);
    return found;
}

size_t entriesIn(const std::string& folder)
{
    size_t count = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder)) {
        static_cast<void>(entry);
        ++count;
    }
    return count;
}

// Offers the same folder and size on each request and records how many bytes were asked for, so a
// test can check both the number and the size of the requests.
class OfferingProvider : public PagingVolumeProvider {
public:
    explicit OfferingProvider(std::string folder, int64_t bytes) : folder(std::move(folder)), bytes(bytes) {}
    int32_t requestVolume(int32_t bytesNeeded, FileSpecifier& path, int64_t& maxBytes) override
    {
        requests.push_back(bytesNeeded);
        path = pathSpecifier(folder);
        maxBytes = bytes;
        return 1;
    }
    std::string folder;
    int64_t bytes;
    std::vector<int32_t> requests;
};

} // namespace

// Pages written in every order, singly and in runs, come back as written,
// also when rows, tables and later generations are interleaved.
TEST_F(TemporaryPaging, PagesComeBackByteIdentical)
{
    // A page of 4120 bytes is no power of two, so offsets that were rounded to one would show as
    // wrong content.
    const int32_t rows = 5, columns = 7, pageBytes = 4096 + 24;
    PageTableId tables[2] = {manager->createPageTable(rows, columns, pageBytes),
                             manager->createPageTable(rows, columns, pageBytes)};
    // Counts the writes of each page, by table, row and column. The count goes into the pattern,
    // so a stale page from an earlier write differs from the current one.
    std::map<std::tuple<int, int, int>, int> generation;
    std::mt19937 random(7);
    for (int step = 0; step < 120; ++step) {
        int t = int(random() % 2), row = int(random() % rows), column = int(random() % columns);
        // The run ends at the table's right edge at the latest: from column 5 of 7 it has one or
        // two pages.
        int length = 1 + int(random() % uint32_t(columns - column));
        std::vector<char> bytes;
        for (int c = column; c < column + length; ++c) {
            int g = ++generation[{t, row, c}];
            std::vector<char> page = pagePattern(pageBytes, t, row, c, g);
            bytes.insert(bytes.end(), page.begin(), page.end());
        }
        std::vector<PageId> ids = rowIds(row, column, length);
        if (length == 1)
            manager->writePage(tables[t], ids[0], bytes.data());
        else
            manager->writePages(tables[t], ids.data(), length, bytes.data());
    }
    for (int t = 0; t < 2; ++t)
        for (int row = 0; row < rows; ++row) {
            std::vector<PageId> ids = rowIds(row, 0, columns);
            std::vector<char> bytes = readBack(*manager, tables[t], ids, pageBytes);
            for (int c = 0; c < columns; ++c) {
                auto known = generation.find({t, row, c});
                // Pages that were never written have no defined content once other pages of their
                // row have claimed the extent, so they are left out.
                if (known == generation.end())
                    continue;
                std::vector<char> expected = pagePattern(pageBytes, t, row, c, known->second);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + c * pageBytes))
                    << t << " " << row << " " << c;
            }
        }
    // Ids out of order read as runs of their own.
    std::vector<PageId> mixed = {{2, 3}, {2, 4}, {0, 1}, {4, 6}, {4, 5}};
    std::vector<char> bytes = readBack(*manager, tables[1], mixed, pageBytes);
    for (size_t i = 0; i < mixed.size(); ++i) {
        auto known = generation.find({1, mixed[i].first, mixed[i].second});
        if (known != generation.end()) {
            std::vector<char> expected = pagePattern(pageBytes, 1, mixed[i].first, mixed[i].second, known->second);
            // Pages lie in the destination by their position in the id list, not by their row or
            // column.
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + long(i) * pageBytes));
        }
    }
}

TEST_F(TemporaryPaging, OneExtentHoldsAWholeTileRow)
{
    // Eight pages of 64 KiB make the 512 KiB that the row's extent must have, though only one page
    // is written.
    PageTableId table = manager->createPageTable(3, 8, 64 << 10);
    std::vector<char> page = pagePattern(64 << 10, 0, 1, 5, 1);
    manager->writePage(table, PageId{1, 5}, page.data());
    const PagingFileExtentTable* volume = manager->getPagingVolume(0);
    // One extent in use for the row and one for the free rest of the volume.
    ASSERT_EQ(volume->getExtents().size(), 2u);
    EXPECT_EQ(volume->getExtents()[0].size, -(512 << 10));
    // The page sits at its column's place in the row's extent.
    EXPECT_EQ(runTime.transfers().back().offset, 5 * (64 << 10));
    // The remaining pages of the row fall into the extent that is already there, so the list must
    // not grow.
    for (int32_t column = 0; column < 8; ++column)
        manager->writePage(table, PageId{1, column}, page.data());
    EXPECT_EQ(volume->getExtents().size(), 2u);
    // A row never written reads as nothing: the destination keeps its bytes.
    std::vector<char> untouched(64 << 10, '\x33');
    manager->readPage(table, PageId{0, 0}, untouched.data());
    EXPECT_EQ(untouched, std::vector<char>(64 << 10, '\x33'));
}

TEST_F(TemporaryPaging, GeometryOutsideTheLimitsIsRefused)
{
    // A refused table comes back as the invalid id; nothing is raised.
    EXPECT_TRUE(manager->createPageTable(0, 4, 16).isInvalid());
    EXPECT_TRUE(manager->createPageTable(4, 0, 16).isInvalid());
    EXPECT_TRUE(manager->createPageTable(4, 4, -16).isInvalid());
    // A tile row of 2 GiB or more cannot be one transfer.
    EXPECT_TRUE(manager->createPageTable(1, 32768, 65536).isInvalid());
    // 32767 * 65536 is 2147418112 and still fits a signed 32-bit length; one column more gives
    // exactly 2^31.
    PageTableId largest = manager->createPageTable(1, 32767, 65536);
    EXPECT_FALSE(largest.isInvalid());
    EXPECT_TRUE(manager->isWritable(largest));
    EXPECT_FALSE(manager->isWritable(manager->getInvalidPageTable()));
    EXPECT_TRUE(manager->isInvalidPageTable(PagingId{-1, -1}));
    // An id is invalid only when both of its parts are -1.
    EXPECT_FALSE(manager->isInvalidPageTable(PagingId{-1, 0}));
    // Pages outside the table: nothing is allocated, read, or written.
    PageTableId table = manager->createPageTable(2, 2, 16);
    EXPECT_TRUE(manager->allocatePage(table, 2, 0).isInvalid());
    EXPECT_TRUE(manager->allocatePage(PagingId{99, 0}, 0, 0).isInvalid());
    char bytes[32] = {};
    expectRaises<FileIOException>(5, [&] { manager->writePage(table, PageId{0, 2}, bytes); });
    // The run starts inside the table and ends one column past it. It has to be refused as a
    // whole, without writing its first page.
    PageId across[2] = {{0, 1}, {0, 2}};
    expectRaises<FileIOException>(5, [&] { manager->writePages(table, across, 2, bytes); });
    expectRaises<FileIOException>(5, [&] { manager->writePage(PagingId{99, 0}, PageId{0, 0}, bytes); });
    // Reading outside the table is silent, unlike writing. The single extent that remains shows
    // that none of these calls claimed disk space.
    manager->readPage(table, PageId{5, 5}, bytes);
    EXPECT_EQ(manager->getPagingVolume(0)->getExtents().size(), 1u);
}

TEST_F(TemporaryPaging, ReleasingTheLastPageFreesTheTableAndItsSlot)
{
    PageTableId first = manager->createPageTable(2, 2, 1024);
    PageTableId second = manager->createPageTable(1, 1, 1024);
    std::vector<char> page = pagePattern(1024, 0, 0, 0, 1);
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t column = 0; column < 2; ++column) {
            // Allocating a page marks it as held, and the table lives until its last held page is
            // released. Writing alone claims the disk space.
            manager->allocatePage(first, row, column);
            manager->writePage(first, PageId{row, column}, page.data());
        }
    const PagingFileExtentTable* volume = manager->getPagingVolume(0);
    // Two rows in use and the free rest of the volume.
    EXPECT_EQ(volume->getExtents().size(), 3u);
    manager->releasePage(first, PageId{0, 0});
    manager->releasePage(first, PageId{0, 1});
    EXPECT_EQ(volume->getExtents()[0].size, 2048); // row 0's extent is free again
    manager->releasePage(first, PageId{1, 0});
    manager->releasePage(first, PageId{1, 1});
    // The freed rows have joined the free rest, so a single extent is left.
    EXPECT_EQ(volume->getExtents().size(), 1u);
    // The freed slot is the first free one: a new table takes it.
    EXPECT_EQ(manager->createPageTable(1, 1, 1024), first);
    // The second table was never released, so its slot must not be handed out.
    EXPECT_NE(manager->createPageTable(1, 1, 1024), second);
}

// A copy of a blank image keeps pages of its original's table while the
// original's rows were never written; releasing the original's own pages
// must not free that table and hand its slot to another image.
TEST_F(TemporaryPaging, ATableIsNotFreedWhilePagesOfItAreHeld)
{
    PageTableId shared = manager->createPageTable(1, 2, 256);
    manager->allocatePage(shared, 0, 0);
    manager->allocatePage(shared, 0, 1);
    manager->releasePage(shared, PageId{0, 0}); // the original's tile, dropped for good
    PageTableId other = manager->createPageTable(1, 2, 256);
    // Page {0, 1} is still held, so the slot of the shared table is taken and the new table needs
    // another one.
    EXPECT_NE(other, shared);
    std::vector<char> theirs = pagePattern(256, 1, 0, 1, 1), ours = pagePattern(256, 0, 0, 1, 1);
    // Both writes go to the same row and column but carry different patterns; if the tables shared
    // a slot, the second write would overwrite the first.
    manager->writePage(other, PageId{0, 1}, theirs.data());
    manager->writePage(shared, PageId{0, 1}, ours.data()); // the copy stores into its tile
    std::vector<PageId> ids = rowIds(0, 1, 1);
    EXPECT_EQ(readBack(*manager, other, ids, 256), theirs);
    EXPECT_EQ(readBack(*manager, shared, ids, 256), ours);
}

TEST_F(TemporaryPaging, VolumeSizesAndTheTemporaryFolder)
{
    runTime.freeDisk = int64_t(1000) << 20;
    // A size of 0 lets the manager choose: of 1000 MiB free it takes 750, three quarters.
    int32_t index = addVolume(0);
    EXPECT_EQ(manager->getPagingVolume(index)->getExtents()[0].size, int64_t(750) << 20);
    EXPECT_TRUE(manager->setPagingVolumeSize(index, 12345));
    EXPECT_EQ(manager->getPagingVolume(index)->getExtents()[0].size, 12345);
    EXPECT_FALSE(manager->setPagingVolumeSize(99, 1));
    // Capacity grows five at a time; every volume is counted.
    for (int i = 0; i < 6; ++i)
        addVolume(4096);
    // The fixture's own volume, the one sized above and the six from the loop.
    EXPECT_EQ(manager->getPagingVolumeCount(), 8);
    // An empty path means the temporary folder that TMPDIR names.
    ScratchFolder chosen;
    const char* saved = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    std::string previous = saved ? saved : "";
    setenv("TMPDIR", chosen.path().c_str(), 1);
    FileSpecifier empty;
    EXPECT_TRUE(manager->addPagingVolume(&empty, 4096, &index));
    EXPECT_TRUE(manager->addPagingVolume(nullptr, 4096, &index));
    // Put back before the checks, so that a failing one does not leave later tests with the
    // changed folder.
    if (saved)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // The files have no names and go when the manager does.
    EXPECT_EQ(entriesIn(chosen.path()), 0u);
    EXPECT_EQ(entriesIn(folder.path()), 0u);
    int ownerOnly = 0;
    // One file for the empty path and one for the null path, both readable and writable by the
    // owner only.
    EXPECT_EQ(openFilesIn(chosen.path(), &ownerOnly), 2);
    EXPECT_EQ(ownerOnly, 2);
    // Destroying the manager has to close the descriptors. As the files have no names, that also
    // gives their disk space back.
    manager.reset();
    EXPECT_EQ(openFilesIn(chosen.path()), 0);
    EXPECT_EQ(openFilesIn(folder.path()), 0);
}

TEST_F(TemporaryPaging, AWriteWithoutRoomRaisesUnlessTheProviderOffersSome)
{
    // A fresh manager has no volumes yet, unlike the one the fixture prepared.
    manager.reset(new TemporaryPagingAndJobManager(&runTime));
    manager->setMemoryLimit(1024);
    runTime.freeDisk = 100;
    addVolume(1 << 20); // too little disk: no file
    runTime.freeDisk = -1;
    addVolume(1000);    // a file, but too small for a row
    // A row takes 4 * 1024 = 4096 bytes, more than the volume of 1000, even though a single page
    // nearly fits.
    PageTableId table = manager->createPageTable(2, 4, 1024);
    std::vector<char> page = pagePattern(1024, 0, 0, 0, 1);
    expectRaises<FileIOException>(5, [&] { manager->writePage(table, PageId{0, 0}, page.data()); });

    // A provider whose volumes never fit is asked a bounded number of times.
    OfferingProvider stingy(folder.path(), 10);
    // Setting a provider returns the one before it, null the first time.
    EXPECT_EQ(manager->setPagingVolumeProvider(&stingy), nullptr);
    expectRaises<FileIOException>(5, [&] { manager->writePage(table, PageId{0, 0}, page.data()); });
    EXPECT_EQ(stingy.requests.size(), size_t(TemporaryPagingAndJobManager::kVolumeRequests));
    // The request is for the whole row's extent, not for the one page being written.
    EXPECT_EQ(stingy.requests[0], 4096);

    // A size of 0 leaves the choice to the manager, so the new volume is large enough and one
    // request suffices.
    OfferingProvider generous(folder.path(), 0);
    EXPECT_EQ(manager->setPagingVolumeProvider(&generous), &stingy);
    int32_t before = manager->getPagingVolumeCount();
    manager->writePage(table, PageId{0, 0}, page.data());
    EXPECT_EQ(generous.requests.size(), 1u);
    EXPECT_EQ(manager->getPagingVolumeCount(), before + 1);
    // Row 1 needs an extent of its own; it comes from the volume just added, without a second
    // request.
    manager->writePage(table, PageId{1, 3}, page.data()); // the new volume has room for more
    EXPECT_EQ(generous.requests.size(), 1u);
    std::vector<PageId> ids = rowIds(1, 3, 1);
    EXPECT_EQ(readBack(*manager, table, ids, 1024), page);
}

// A failure part-way through a batch raises and hands every ticket back;
// the pages written before stay as they were.
TEST_F(TemporaryPaging, AFailedTransferRaisesAndLosesNoTicket)
{
    PageTableId table = manager->createPageTable(4, 4, 512);
    std::vector<char> good(4 * 4 * 512);
    for (size_t i = 0; i < good.size(); ++i)
        good[i] = char(i * 13);
    std::vector<PageId> all;
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
            all.push_back(PageId{row, column});
    manager->writePages(table, all.data(), 16, good.data());
    int writes = 0;
    // The counter moves only for writes because the test for writing comes first. Each row of the
    // batch is one transfer, so the third write is row 2.
    runTime.fails = [&](const PixloreTest::WatchedRunTime::Transfer& transfer) {
        return transfer.writing && ++writes == 3;
    };
    std::vector<char> bad(good.size(), 'x');
    expectRaises<FileIOException>(5, [&] { manager->writePages(table, all.data(), 16, bad.data()); });
    // A transfer that fails must still return its ticket, or later transfers would run short of
    // them.
    EXPECT_EQ(runTime.ticketsOut.load(), 0);
    // From here on writes succeed and reads fail, with code 4 instead of the 5 of a failed write.
    runTime.fails = [](const PixloreTest::WatchedRunTime::Transfer& transfer) { return !transfer.writing; };
    std::vector<char> bytes(good.size());
    expectRaises<FileIOException>(4, [&] { manager->readPages(table, 16, all.data(), bytes.data()); });
    EXPECT_EQ(runTime.ticketsOut.load(), 0);
    runTime.fails = nullptr;
    manager->readPages(table, 16, all.data(), bytes.data());
    // Rows 0 and 1 were rewritten before the failure, rows 2 and 3 not.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 2 * 2048, bad.begin()));
    EXPECT_TRUE(std::equal(bytes.begin() + 2 * 2048, bytes.end(), good.begin() + 2 * 2048));
}

// The disk refuses to let the paging file grow: the write raises.
TEST_F(TemporaryPaging, AFullDiskRaises)
{
    PageTableId table = manager->createPageTable(2, 2, 8192);
    std::vector<char> page = pagePattern(8192, 0, 0, 0, 1);
    manager->writePage(table, PageId{0, 0}, page.data());
    {
        // A row takes 16384 bytes, so page {1, 1} starts at 16384 + 8192 = 24576, past the limit
        // of 20000. The limit lasts only for this block.
        PixloreTest::FileSizeLimit limited(20000);
        expectRaises<FileIOException>(5, [&] { manager->writePage(table, PageId{1, 1}, page.data()); });
    }
    std::vector<PageId> ids = rowIds(0, 0, 1);
    EXPECT_EQ(readBack(*manager, table, ids, 8192), page);
}

// Random tables, writes, failures and releases against a plain model of
// what each page holds; at the end every extent is free again.
TEST_F(TemporaryPaging, RandomPagingUnderInjectedFailuresFollowsTheModel)
{
    // The manager stays the same for all six seeds, so each round depends on the one before having
    // given everything back.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // The model holds only contents that are certain. A page missing from the map may hold
        // anything and is not compared; the list names the pages still held by an allocation.
        struct Table {
            PageTableId id;
            int32_t rows, columns, bytes;
            std::map<std::pair<int32_t, int32_t>, std::vector<char>> pages; // known content
            std::vector<std::pair<int32_t, int32_t>> allocated;
        };
        std::vector<Table> tables;
        int generation = 0;
        // About one transfer in thirteen fails. The draws come from the same generator as the
        // steps, so a change in the number of transfers also changes the steps that follow.
        runTime.fails = [&](const PixloreTest::WatchedRunTime::Transfer&) { return random() % 13 == 0; };
        for (int step = 0; step < 300; ++step) {
            // 0 creates a table, 1 to 5 write, 6 to 8 read and 9 releases a page. Without a table
            // the step creates one.
            uint32_t choice = random() % 10;
            if (tables.empty() || choice == 0) {
                Table table{PagingId::invalid(), 1 + int32_t(random() % 4), 1 + int32_t(random() % 5),
                            64 * (1 + int32_t(random() % 8)), {}, {}};
                table.id = manager->createPageTable(table.rows, table.columns, table.bytes);
                for (int32_t row = 0; row < table.rows; ++row)
                    for (int32_t column = 0; column < table.columns; ++column) {
                        // Every page is held from the start, so the table lives until the model
                        // has released each of them.
                        manager->allocatePage(table.id, row, column);
                        table.allocated.emplace_back(row, column);
                    }
                tables.push_back(table);
                continue;
            }
            Table& table = tables[random() % tables.size()];
            int32_t row = int32_t(random() % uint32_t(table.rows));
            int32_t column = int32_t(random() % uint32_t(table.columns));
            int32_t length = 1 + int32_t(random() % uint32_t(table.columns - column));
            std::vector<PageId> ids = rowIds(row, column, length);
            if (choice < 6) {
                std::vector<char> bytes;
                for (int32_t c = column; c < column + length; ++c) {
                    // The rising number makes each written page unique, so old content cannot pass
                    // for new.
                    std::vector<char> page = pagePattern(table.bytes, 0, row, c, ++generation);
                    bytes.insert(bytes.end(), page.begin(), page.end());
                }
                try {
                    // The model takes over the new bytes only after the call has returned without
                    // raising.
                    manager->writePages(table.id, ids.data(), length, bytes.data());
                    for (int32_t c = column; c < column + length; ++c)
                        table.pages[{row, c}] = std::vector<char>(bytes.begin() + (c - column) * table.bytes,
                                                                  bytes.begin() + (c - column + 1) * table.bytes);
                } catch (PIXLOREException* raised) {
                    CaughtException owned(raised);
                    ASSERT_EQ(raised->getCode(), 5);
                    for (int32_t c = column; c < column + length; ++c)
                        table.pages.erase({row, c}); // unknown now
                }
            } else if (choice < 9) {
                std::vector<char> bytes(size_t(length * table.bytes));
                try {
                    manager->readPages(table.id, length, ids.data(), bytes.data());
                } catch (PIXLOREException* raised) {
                    // Exceptions are thrown as pointers, so this object is made first to take
                    // charge of the caught one, even if the assertion below leaves the test.
                    CaughtException owned(raised);
                    ASSERT_EQ(raised->getCode(), 4);
                    // A failed read changes nothing on disk, so the model keeps what it knows.
                    continue;
                }
                for (int32_t c = column; c < column + length; ++c) {
                    auto known = table.pages.find({row, c});
                    if (known != table.pages.end()) {
                        ASSERT_TRUE(std::equal(known->second.begin(), known->second.end(),
                                               bytes.begin() + (c - column) * table.bytes));
                    }
                }
            } else if (!table.allocated.empty()) {
                size_t which = random() % table.allocated.size();
                auto page = table.allocated[which];
                table.allocated.erase(table.allocated.begin() + long(which));
                manager->releasePage(table.id, PageId{page.first, page.second});
                table.pages.erase(page);
                // The last page of a row takes the row's extent with it.
                bool rowHeld = false;
                // Looks for another held page in the same row, after the released one has been
                // taken off the list.
                for (auto other : table.allocated)
                    rowHeld = rowHeld || other.first == page.first;
                // Pages of the row may have been written again after their release, so all columns
                // are forgotten and not just the released one.
                if (!rowHeld)
                    for (int32_t c = 0; c < table.columns; ++c)
                        table.pages.erase({page.first, c});
                // Releasing the last page ends the table, so its id must not be used again. The
                // reference is turned into an index for erasing and is dead afterwards.
                if (table.allocated.empty())
                    tables.erase(tables.begin() + (&table - tables.data()));
            }
            ASSERT_EQ(runTime.ticketsOut.load(), 0);
        }
        // Failures are switched off before the final releases, and before the function's captured
        // generator goes out of scope.
        runTime.fails = nullptr;
        for (Table& table : tables)
            for (auto page : table.allocated)
                manager->releasePage(table.id, PageId{page.first, page.second});
        const PagingFileExtentTable* volume = manager->getPagingVolume(0);
        // One free extent means that the freed pieces were joined again and that no row was left
        // behind by a failed write.
        ASSERT_EQ(volume->getExtents().size(), 1u);
        EXPECT_GT(volume->getExtents()[0].size, 0);
    }
}
