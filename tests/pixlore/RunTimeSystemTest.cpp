/*
 * Checks the figures the run time reports about memory, disk space and logging against values read
 * independently from /proc/meminfo, statvfs and the environment, then the heap's budget arithmetic
 * and its bookkeeping of regions. The tests get their object from createRunTime, and heaps and
 * locks from that run time. Live figures are compared with a tolerance, because the machine keeps
 * changing between two readings, while the arithmetic is checked exactly with numbers passed in as
 * arguments.
 */
#include "PixloreTestSupport.h"

#include "pixlore/posix/SystemFigures.h"
#include "pixlore/posix/WinHeap.h"
#include "pixlore/posix/WindowsRunTime.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/statvfs.h>
#include <vector>

using namespace Pixlore;
using PixloreTest::narrowText;
using PixloreTest::ScratchFolder;
using PixloreTest::wideText;

namespace {

uint64_t meminfoKB(const char* key)
{
    // The key must match from the start of a line, and the blank in the format takes any padding
    // after the colon. A key that is not found, or a file that cannot be opened, gives 0.
    FILE* file = std::fopen("/proc/meminfo", "r");
    char line[256];
    unsigned long long value = 0;
    std::string prefix = std::string(key) + ": %llu kB";
    while (file && std::fgets(line, sizeof line, file))
        if (std::sscanf(line, prefix.c_str(), &value) == 1)
            break;
    if (file)
        std::fclose(file);
    return value;
}

int64_t statvfsFree(const std::string& path)
{
    struct statvfs volume;
    if (statvfs(path.c_str(), &volume) != 0)
        return -1;
    // Both factors are widened before multiplying. A failed call gives -1 instead, which the
    // caller's check for a figure above 0 catches.
    return int64_t(volume.f_bavail) * int64_t(volume.f_frsize);
}

// Restores an environment variable when the test ends.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name) : _name(name)
    {
        // The text is copied because getenv's pointer may go stale once the variable changes. _had
        // keeps an unset variable apart from an empty one: the destructor unsets the first and
        // sets the second back to empty.
        const char* value = std::getenv(name);
        _had = value != nullptr;
        if (_had)
            _value = value;
    }
    ~EnvironmentGuard()
    {
        if (_had)
            setenv(_name, _value.c_str(), 1);
        else
            unsetenv(_name);
    }

private:
    const char* _name;
    bool _had;
    std::string _value;
};

} // namespace

TEST(RunTimeSystem, MemoryFiguresAgreeWithProcMeminfo)
{
    std::unique_ptr<WindowsRunTime> runTime(createRunTime());
    int32_t total = 0;
    int32_t available = 0;
    EXPECT_TRUE(runTime->getMemoryStatus(&total, &available));
    EXPECT_EQ(uint64_t(total), std::min<uint64_t>(meminfoKB("MemTotal"), 2147483647));
    double expected = double(meminfoKB("MemAvailable"));
    // 5 percent plus 64 MiB (65536 KB) allows for memory taken or freed between the two readings;
    // the total does not move, so it is compared exactly.
    EXPECT_NEAR(double(available), expected, expected * 0.05 + 65536);
    EXPECT_TRUE(runTime->getMemoryStatus(nullptr, nullptr));
}

// Figures beyond 32 bits are held whole or at the limit, never cut to their low bits.
TEST(RunTimeSystem, LargeFiguresAreClampedNotTruncated)
{
    // This is 5368709120 KB; its low 32 bits alone would read as a believable 1073741824.
    EXPECT_EQ(SystemFigures::toClampedKB(uint64_t(5) << 40), 2147483647); // 5 TiB
    // 2147483651 KB, just past the limit, would turn negative if cut to 32 bits.
    EXPECT_EQ(SystemFigures::toClampedKB((uint64_t(1) << 41) + (uint64_t(3) << 10)), 2147483647);
    EXPECT_EQ(SystemFigures::toClampedKB(uint64_t(3) << 30), 3 << 20);
    EXPECT_EQ(SystemFigures::toClampedKB(1023), 0);
    EXPECT_EQ(WinHeap::budgetBlocks(1, 0, uint64_t(1) << 40, uint64_t(1) << 40), 2147483647);
}

TEST(RunTimeSystem, FreeDiskSpaceAgreesWithStatvfs)
{
    std::unique_ptr<WindowsRunTime> runTime(createRunTime());
    ScratchFolder folder;
    int64_t expected = statvfsFree(folder.path());
    ASSERT_GT(expected, 0);
    const double slack = double(expected) * 0.01 + double(64 << 20);
    // The paging file is asked about before it exists, deep below the folder.
    for (const std::string& path :
         {folder.path(), folder.file("IMG_paging.tmp"), folder.file("not/yet/there.tmp")}) {
        EXPECT_NEAR(double(runTime->getFreeDiskSpace(narrowText(path))), double(expected), slack) << path;
    }
    // Each byte becomes one UTF-16 unit, which is right only while the scratch path is plain
    // ASCII.
    std::u16string widePath(folder.path().begin(), folder.path().end());
    EXPECT_NEAR(double(runTime->getFreeDiskSpace(wideText(widePath))), double(expected), slack);
    EXPECT_EQ(runTime->getFreeDiskSpace(StringBuffer()), 0);
    EXPECT_EQ(runTime->getFreeDiskSpace(StringBuffer(4, "abc", 9)), 0);
}

TEST(RunTimeSystem, LoggingIsOnOnlyForExactlyOne)
{
    EnvironmentGuard guard("PIXLORELOGGING");
    std::unique_ptr<WindowsRunTime> runTime(createRunTime());
    unsetenv("PIXLORELOGGING");
    EXPECT_FALSE(runTime->isLoggingEnabled());
    struct Case {
        const char* value;
        bool enabled;
    } cases[] = {{"1", true}, {"1 ", false}, {"true", false}, {"0", false}, {"", false}, {"11", false}};
    // One run time object serves all the values, so the variable has to be read again at each
    // call.
    for (const Case& c : cases) {
        setenv("PIXLORELOGGING", c.value, 1);
        EXPECT_EQ(runTime->isLoggingEnabled(), c.enabled) << '"' << c.value << '"';
    }
}

TEST(RunTimeSystem, SmallServices)
{
    std::unique_ptr<WindowsRunTime> runTime(createRunTime());
    EXPECT_DOUBLE_EQ(runTime->hypot(3, 4), 5);
    // Two bytes for each accented letter, one for the t and one for the terminator.
    EXPECT_EQ(runTime->multibyteByteLength("\xc3\xa9t\xc3\xa9"), 6);
    StringBuffer wide;
    runTime->convertToWide(narrowText("\xc3\xa9"), wide);
    EXPECT_EQ(wide, wideText(u"\u00e9"));
    StringBuffer copied;
    runTime->convertToWide(wide, copied);
    EXPECT_EQ(copied, wide);
    StringBuffer narrow;
    runTime->convertString(wide, narrow, StringBuffer::kNarrow);
    EXPECT_EQ(narrow, StringBuffer(3, "\xc3\xa9", StringBuffer::kMultibyte));
    // The statement runs in a child process, so its abort does not end the test; the text is a
    // pattern matched against the child's stderr.
    EXPECT_DEATH(runTime->assertFailed("tiles > 0", "Tiles.cpp", 12), "Tiles.cpp:12: Assertion `tiles > 0' failed");

    std::unique_ptr<ReadManyWriteOneLock> rw(runTime->createReadWriteLock());
    std::unique_ptr<MutexLock> mutex(runTime->createMutexLock());
    std::unique_ptr<Event> event(runTime->createEvent());
    EXPECT_TRUE(rw && mutex && event);
}

TEST(WinHeap, BudgetFollowsTheRequestAndTheMachine)
{
    const uint64_t kGiB = 1 << 20; // in KB
    // The result is a limit in KB divided by blockKB and rounded down: 314572 / 16 gives 19660. A
    // default request is held to half the virtual and 30 percent of the physical memory, an
    // explicit one to three quarters and 80 percent. A block size of 0 gives 0 instead of a
    // division by zero.
    struct Case {
        int32_t blockKB;
        int32_t blockCount;
        uint64_t availableVirtualKB;
        uint64_t totalPhysicalKB;
        int32_t blocks;
    } cases[] = {
        {16, 0, 2 * kGiB, kGiB, 19660},                  // min(1048576, 314572) KB
        {16, 0, 512 * 1024, 4 * kGiB, 16384},             // half the address space left
        {16, 100, 2 * kGiB, kGiB, 100},                   // the request fits
        {16, 131072, 2 * kGiB, kGiB, 52428},              // 2 GiB asked: min(1572864, 838860) KB
        {16, -5, 2 * kGiB, kGiB, 19660},                  // nonsense counts ask for the default
        {0, 100, 2 * kGiB, kGiB, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WinHeap::budgetBlocks(c.blockKB, c.blockCount, c.availableVirtualKB, c.totalPhysicalKB), c.blocks)
            << c.blockKB << " " << c.blockCount;
}

TEST(WinHeap, HoldsAtMost128RegionsAndFreesByHandle)
{
    std::unique_ptr<WindowsRunTime> runTime(createRunTime());
    std::unique_ptr<Heap> heap(runTime->createHeap(16, 10));
    EXPECT_EQ(heap->getTotalBlocks(), 10);
    EXPECT_EQ(heap->getBlockBytes(), 16384);
    EXPECT_EQ(heap->allocate(0), nullptr);

    std::vector<void*> regions;
    for (int i = 0; i < WinHeap::kEntryCount; ++i) {
        void* region = heap->allocate(1);
        ASSERT_NE(region, nullptr);
        static_cast<char*>(region)[16383] = 1; // the whole block is usable
        regions.push_back(region);
    }
    // Going from 10 to -118 refuses nothing; only the number of entries stops the next allocation,
    // and that refusal leaves the count as it was.
    EXPECT_EQ(heap->getAvailableBlocks(), 10 - 128); // the budget is the callers' to keep
    EXPECT_EQ(heap->allocate(1), nullptr);
    EXPECT_EQ(heap->getAvailableBlocks(), 10 - 128);

    // free clears the handle it is given, here a copy, so regions[5] still holds the freed address
    // until it is replaced below.
    void* handle = regions[5];
    EXPECT_EQ(heap->lock(&handle), regions[5]);
    heap->unlock(&handle);
    heap->free(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(heap->getAvailableBlocks(), 10 - 127);
    // An address the heap did not hand out is neither cleared nor counted.
    int local = 0;
    void* foreign = &local;
    heap->free(&foreign);
    EXPECT_EQ(foreign, &local);
    EXPECT_EQ(heap->getAvailableBlocks(), 10 - 127);

    void* three = heap->allocate(3, 0);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(heap->getAvailableBlocks(), 10 - 130);
    // Takes the place of the stale address, so that the loop frees each live region once. Freeing
    // gives back 127 single blocks and one region of 3, which brings -120 back to 10.
    regions[5] = three;
    for (void*& region : regions)
        heap->free(&region);
    EXPECT_EQ(heap->getAvailableBlocks(), 10);
}
