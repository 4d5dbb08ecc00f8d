/*
 * Provides the common ground for paging tests: a run time that forwards to the real one and keeps
 * watch, a job of fixed shape, and a fixture with a manager and one volume. Reads and writes meet
 * in a single private step that records the transfer, asks the test's failure hook, forwards the
 * request and counts the ticket. Releasing a ticket lowers the count, and the fixture expects zero
 * after the manager is gone. Page contents are computed from their identity, so a test can rebuild
 * the bytes it expects.
 */
#ifndef TESTS_PIXLORE_PAGINGTESTSUPPORT_H
#define TESTS_PIXLORE_PAGINGTESTSUPPORT_H

#include "PixloreTestSupport.h"

#include "pixlore/paging/Job.h"
#include "pixlore/paging/PagingFileExtentTable.h"
#include "pixlore/paging/TemporaryPagingAndJobManager.h"
#include "pixlore/posix/WindowsRunTime.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace PixloreTest {

// The real run time with a window onto its transfers: every transfer is
// recorded, tickets out are counted, and a test may fail transfers or claim
// another amount of free disk.
class WatchedRunTime : public Pixlore::RunTimeInterface {
public:
    // One request as the caller made it. The offset is joined from its two halves, and file is the
    // handle passed in, even when the transfer is then made to fail.
    struct Transfer {
        bool writing;
        void* buffer;
        int32_t bytes;
        int64_t offset;
        int32_t file;
    };

    WatchedRunTime() : _real(Pixlore::createRunTime()) {}

    double hypot(double a, double b) override { return _real->hypot(a, b); }
    Pixlore::ReadManyWriteOneLock* createReadWriteLock() override { return _real->createReadWriteLock(); }
    Pixlore::MutexLock* createMutexLock() override { return _real->createMutexLock(); }
    Pixlore::Event* createEvent() override { return _real->createEvent(); }
    bool getMemoryStatus(int32_t* totalKB, int32_t* availableKB) override
    {
        return _real->getMemoryStatus(totalKB, availableKB);
    }
    Pixlore::Heap* createHeap(int32_t blockKB, int32_t blockCount) override
    {
        return _real->createHeap(blockKB, blockCount);
    }
    int64_t getFreeDiskSpace(const Pixlore::StringBuffer& path) override
    {
        // Zero counts as a claim of a full disk. Only a negative value asks the real run time.
        return freeDisk >= 0 ? freeDisk : _real->getFreeDiskSpace(path);
    }
    int32_t openFileForRead(const Pixlore::FileSpecifier* file) override { return _real->openFileForRead(file); }
    int32_t createFileForWrite(const Pixlore::FileSpecifier* file) override
    {
        return _real->createFileForWrite(file);
    }
    int32_t createTemporaryFile(const Pixlore::FileSpecifier* file) override
    {
        // Counts attempts, since it goes up before the real call and stays up if that call fails.
        ++temporaryFiles;
        return _real->createTemporaryFile(file);
    }
    int64_t setFileSize(int32_t file, int64_t size) override { return _real->setFileSize(file, size); }
    void closeFile(int32_t file) override { _real->closeFile(file); }
    Pixlore::FileIOTicket* readFileAsync(void* buffer, int32_t byteCount, uint32_t offsetLow, int32_t offsetHigh,
                                         int32_t file) override
    {
        return _issue(false, buffer, byteCount, offsetLow, offsetHigh, file);
    }
    Pixlore::FileIOTicket* writeFileAsync(void* buffer, int32_t byteCount, uint32_t offsetLow, int32_t offsetHigh,
                                          int32_t file) override
    {
        return _issue(true, buffer, byteCount, offsetLow, offsetHigh, file);
    }
    void releaseTicket(Pixlore::FileIOTicket* ticket) override
    {
        --ticketsOut;
        _real->releaseTicket(ticket);
    }
    void convertString(const Pixlore::StringBuffer& source, Pixlore::StringBuffer& target, int32_t encoding) override
    {
        _real->convertString(source, target, encoding);
    }
    void convertToWide(const Pixlore::StringBuffer& source, Pixlore::StringBuffer& target) override
    {
        _real->convertToWide(source, target);
    }
    int32_t multibyteByteLength(const char* text) override { return _real->multibyteByteLength(text); }
    [[noreturn]] void assertFailed(const char* expression, const char* file, int32_t line) override
    {
        _real->assertFailed(expression, file, line);
        // Keeps the noreturn promise should the forwarded call come back.
        std::abort();
    }
    bool isLoggingEnabled() override { return _real->isLoggingEnabled(); }

    // Returns a copy made under the lock, so a test can walk through it while further transfers
    // are being recorded.
    std::vector<Transfer> transfers()
    {
        std::lock_guard<std::mutex> hold(_mutex);
        return _transfers;
    }
    std::vector<Transfer> reads()
    {
        std::vector<Transfer> found;
        // The lock is taken inside transfers(). Holding it here as well would deadlock, because
        // std::mutex is not recursive.
        for (const Transfer& transfer : transfers())
            if (!transfer.writing)
                found.push_back(transfer);
        return found;
    }
    // Clears the recorded transfers only; the counts of tickets and temporary files run on.
    void forget()
    {
        std::lock_guard<std::mutex> hold(_mutex);
        _transfers.clear();
    }

    // Answers true for a transfer that is to fail as the platform would refuse it.
    std::function<bool(const Transfer&)> fails;
    int64_t freeDisk = -1; // negative: the real figure
    // Atomic, so the count stays right without the mutex when tickets are issued and released on
    // different threads.
    std::atomic<int> ticketsOut{0};
    std::atomic<int> temporaryFiles{0};

private:
    Pixlore::FileIOTicket* _issue(bool writing, void* buffer, int32_t byteCount, uint32_t offsetLow,
                                  int32_t offsetHigh, int32_t file)
    {
        // The high half is widened to 64 bits before the shift. High 1 and low 0x40000000 give
        // 5368709120, which is 5 GiB.
        Transfer transfer{writing, buffer, byteCount,
                          int64_t(uint64_t(uint32_t(offsetHigh)) << 32 | offsetLow), file};
        {
            // The lock ends with this block, before the hook and the real call, so a hook may
            // itself call transfers() without deadlock.
            std::lock_guard<std::mutex> hold(_mutex);
            _transfers.push_back(transfer);
        }
        // An unknown file makes the real run time refuse the transfer the way
        // a failing disk does.
        if (fails && fails(transfer))
            file = 0x7ffffff0;
        Pixlore::FileIOTicket* ticket = writing ? _real->writeFileAsync(buffer, byteCount, offsetLow, offsetHigh, file)
                                                : _real->readFileAsync(buffer, byteCount, offsetLow, offsetHigh, file);
        // Reached only when the call returns, so a transfer refused by an exception adds nothing
        // to the count.
        ++ticketsOut;
        return ticket;
    }

    std::unique_ptr<Pixlore::WindowsRunTime> _real;
    std::mutex _mutex;
    std::vector<Transfer> _transfers;
};

// A job of fixed shape that registers itself with a manager.
class TestJob : public Pixlore::Job {
public:
    TestJob(Pixlore::JobManager* manager, int32_t unitBytes, int32_t bands, int32_t unitsPerBand,
            bool reversed = false)
        : _unitBytes(unitBytes), _bands(bands), _unitsPerBand(unitsPerBand), _reversed(reversed)
    {
        // Registration comes after the fields are set, so a manager that asks for the shape at
        // once gets the final values.
        registerWith(manager);
    }

    int32_t getUnitBytes() override { return _unitBytes; }
    // The width carries the number of bands and the height the units in each band.
    void getExtent(Pixlore::Size* extent) override
    {
        extent->width = _bands;
        extent->height = _unitsPerBand;
    }
    bool isReversed() override { return _reversed; }
    void getProgress(int32_t* done, int32_t* total) override
    {
        *done = 0;
        *total = _bands;
    }

private:
    int32_t _unitBytes;
    int32_t _bands;
    int32_t _unitsPerBand;
    bool _reversed;
};

// A manager over a watched run time with one paging volume in a scratch
// folder and a memory limit set first.
class PagingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is empty when the scratch folder could not be made. The fatal check then ends
        // the set-up, and the test body does not run.
        ASSERT_FALSE(folder.path().empty());
        manager.reset(new Pixlore::TemporaryPagingAndJobManager(&runTime));
        manager->setMemoryLimit(4096);
        addVolume(0);
    }
    void TearDown() override
    {
        // The manager has to go first: it works through runTime, and tickets it gives back while
        // being destroyed must be off the count before the check.
        manager.reset();
        EXPECT_EQ(runTime.ticketsOut.load(), 0);
    }

    // Returns the index the manager reports. It stays -1 if the manager writes none, and the
    // failed expectation is recorded without ending the test.
    int32_t addVolume(int64_t bytes)
    {
        Pixlore::FileSpecifier where = pathSpecifier(folder.path());
        int32_t index = -1;
        EXPECT_TRUE(manager->addPagingVolume(&where, bytes, &index));
        return index;
    }

    // Names count neighbouring pages of one row: row 2 from column 5 with count 3 gives (2,5),
    // (2,6) and (2,7). A count of zero gives an empty list.
    static std::vector<Pixlore::PageId> rowIds(int32_t row, int32_t firstColumn, int32_t count)
    {
        std::vector<Pixlore::PageId> ids;
        for (int32_t column = firstColumn; column < firstColumn + count; ++column)
            ids.push_back(Pixlore::PageId{row, column});
        return ids;
    }

    // Bytes of a page that tell table, row, column and generation apart.
    static std::vector<char> pagePattern(int32_t bytes, int32_t table, int32_t row, int32_t column, int32_t generation)
    {
        std::vector<char> page(static_cast<size_t>(bytes));
        // The arithmetic is unsigned, so overflow wraps in a defined way and equal arguments give
        // equal pages on each call.
        uint32_t state = (uint32_t(table) * 7919u + uint32_t(row) * 104729u + uint32_t(column) * 1299709u +
                          uint32_t(generation) * 15485863u) | 1u;
        for (char& byte : page) {
            state = state * 1103515245u + 12345u;
            // Takes the top byte of the state, because the low bits of such a generator repeat
            // after short periods.
            byte = char(state >> 24);
        }
        return page;
    }

    // Members are destroyed in reverse order, so folder and runTime outlive the manager declared
    // after them.
    ScratchFolder folder;
    WatchedRunTime runTime;
    std::unique_ptr<Pixlore::TemporaryPagingAndJobManager> manager;
};

} // namespace PixloreTest

#endif
