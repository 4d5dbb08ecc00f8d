#ifndef PIXLORE_PAGING_TEMPORARYPAGINGANDJOBMANAGER_H
#define PIXLORE_PAGING_TEMPORARYPAGINGANDJOBMANAGER_H

#include "pixlore/paging/Job.h"
#include "pixlore/paging/PagingSystemInterface.h"
#include "pixlore/runtime/IdRegistry.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Pixlore {

class FileIOTicket;
class Heap;
class PagingFileExtentTable;
class RunTimeInterface;

// Keeps every page the library writes and hands out the band buffers of
// jobs. Pages live in paging files on paging volumes, one extent per tile row
// so that a band moves in one transfer. Buffers come from a heap of 16 KB
// blocks within the memory budget; while a job works on one band, a second
// buffer lets the next band be read ahead or the last one be written behind.
//
// Tables, volumes and job records may be reached from several threads; each
// table's pages are used by one image, which orders its own calls. A job is
// served on the thread that runs it.
class TemporaryPagingAndJobManager : public TemporaryFilePagingSystemInterface, public JobManager {
public:
    static constexpr int32_t kBlockKB = 16;
    static constexpr int32_t kTransfersInFlight = 100;
    static constexpr int32_t kVolumeGrowth = 5;
    static constexpr int32_t kTableGrowth = 64;
    // Volumes a provider may offer for one tile row before the write gives up.
    static constexpr int32_t kVolumeRequests = 8;
    // Waits of a job that finds no budget at all before it takes one unit
    // beyond the budget, and how long each wait for a release lasts.
    static constexpr int32_t kStarvedWaits = 50;
    static constexpr int32_t kStarvedWaitMilliseconds = 10;

    explicit TemporaryPagingAndJobManager(RunTimeInterface* runTime);
    ~TemporaryPagingAndJobManager() override;
    TemporaryPagingAndJobManager(const TemporaryPagingAndJobManager&) = delete;
    TemporaryPagingAndJobManager& operator=(const TemporaryPagingAndJobManager&) = delete;

    bool isWritable(const PageTableId& table) override;
    PageTableId getInvalidPageTable() override;
    bool isInvalidPageTable(const PageTableId& table) override;
    // The invalid id for a geometry that is not positive, for a tile row of
    // 2 GiB or more, or when memory runs out.
    PageTableId createPageTable(int32_t tileRows, int32_t tilesPerRow, int32_t bytesPerPage) override;
    PageId allocatePage(const PageTableId& table, int32_t row, int32_t column) override;
    // A table is freed once every page allocated in it has been released.
    void releasePage(const PageTableId& table, const PageId& page) override;
    // Pages of rows never written are left as the destination held them.
    void readPage(const PageTableId& table, const PageId& page, void* destination) override;
    void readPages(const PageTableId& table, int32_t count, const PageId* ids, void* destination) override;
    // A write that cannot be placed (no table, a page outside it, no volume
    // with room) or that fails raises FileIOException code 5.
    void writePage(const PageTableId& table, const PageId& page, const void* source) override;
    void writePages(const PageTableId& table, const PageId* ids, int32_t count, const void* source) override;

    // Raises FileIOException "Unable to create temporary file" when the
    // paging file cannot be created; nothing is added then.
    bool addPagingVolume(const FileSpecifier* path, int64_t maxBytes, int32_t* index) override;
    bool setPagingVolumeSize(int32_t index, int64_t bytes) override;
    PagingVolumeProvider* setPagingVolumeProvider(PagingVolumeProvider* provider) override;

    // A limit below one block gives one block; before the first call the
    // default budget is taken when a job first needs memory.
    int32_t setMemoryLimit(int32_t kilobytes) override;
    int32_t getMemoryLimit() override;
    void addJob(Job* job) override;
    void removeJob(Job* job) override;
    void acquireBuffer(Job* job) override;
    void releaseBuffer(Job* job) override;

    int32_t getPagingVolumeCount() const;
    // Null outside the count.
    const PagingFileExtentTable* getPagingVolume(int32_t index) const;
    int32_t getJobCount() const;
    // Units of unitBytes bytes that the free budget still holds.
    int64_t getFreeUnits(int32_t unitBytes);

private:
    struct RowRecord {
        int32_t firstPage = 0;
        int32_t pageCount = 0;
        int32_t pagesInUse = 0;
        int32_t extentIndex = -1;
        int32_t volumeIndex = -1;
        bool holdsExtent = false;
    };
    struct PageTable {
        int32_t tileRows = -1; // -1: a free slot
        int32_t pagesPerRow = 0;
        int32_t bytesPerPage = 0;
        int64_t pagesInUse = 0;
        std::vector<RowRecord> rows;
    };
    // Where a row's pages are, as seen at one moment.
    struct RowPlace {
        PagingFileExtentTable* volume;
        int32_t volumeIndex;
        int32_t extentIndex;
    };
    struct HeapBuffer {
        void* address = nullptr;
        Heap* heap = nullptr;
        int32_t units = 0;
        int64_t bytes = 0;
    };
    struct Transfer {
        PageTableId table = PagingId::invalid();
        int32_t row = -1;
        int32_t column = -1;
        int32_t count = 0;
        int32_t volumeIndex = -1;
        int32_t extentIndex = -1;
        bool reading = false;
        bool stale = false; // the row was written since the read ahead began
        FileIOTicket* ticket = nullptr;
    };
    struct JobRecord {
        HeapBuffer current; // the buffer the job works on
        Transfer currentTransfer;
        HeapBuffer second;
        Transfer lookAhead; // the read ahead into, or the write behind from, the second buffer
        int32_t unitsGranted = 0;
        int32_t bands = 0;
        int32_t unitsPerBand = 0;
        int32_t readAheadLimit = -2; // -1 idle, -2 off, else the last tile row to read ahead
        int32_t direction = 1;
        int32_t state = 1;
        Job* job = nullptr;
        std::thread::id thread; // the thread that last asked for a buffer
    };
    // A stretch of ids in one tile row with columns rising by one.
    struct Run {
        int32_t row;
        int32_t column;
        int32_t length;
        int32_t first; // position of its first id in the array
    };

    enum JobState : int32_t { kRemoved = 0, kRegistered = 1, kHoldingBuffer = 2 };

    PageTable* _table(const PageTableId& id);
    bool _isRunInside(const PageTable& table, const Run& run) const;
    bool _rowPlace(PageTable& table, int32_t row, RowPlace& place);
    RowPlace _ensureExtent(PageTable& table, int32_t row);
    void _freeTable(const PageTableId& id, PageTable& table);
    PagingFileExtentTable* _volume(int32_t index) const;
    template <class Visit>
    static void _forEachRun(const PageId* ids, int32_t count, Visit visit);

    JobRecord* _findRecord(const Job* job);
    // The job whose current buffer starts at the address, or (current
    // false) whose second buffer holds it.
    JobRecord* _recordOfBuffer(const void* buffer, bool current);
    void _settleBuffer(const void* buffer);
    void _dropLookAheads(const PageTableId& table, int32_t row);
    // Buffer addresses and look-aheads change under the job mutex, since
    // other threads look records up by buffer.
    void _place(JobRecord& record, HeapBuffer JobRecord::*slot, const HeapBuffer& buffer);
    HeapBuffer _detach(JobRecord& record, HeapBuffer JobRecord::*slot);
    void _swapBuffers(JobRecord& record);
    void _setLookAhead(JobRecord& record, const Transfer& transfer);
    void _discardSecond(JobRecord& record);
    void _releaseCurrent(JobRecord& record);
    bool _readAhead(JobRecord& record, const PageTableId& id, PageTable& table, const Run& run, char* destination,
                    const RowPlace& place);
    bool _writeBehind(JobRecord& record, const PageTableId& id, const Run& run, const char* source,
                      const RowPlace& place, int32_t bytesPerPage);
    // Makes the buffer the job's; false for none.
    bool _grant(JobRecord& record, Job* job, const HeapBuffer& buffer);

    Heap* _ensureHeap();
    int64_t _freeUnitsHeld(int32_t unitBytes);
    HeapBuffer _allocateHeld(int32_t units, int32_t unitBytes, bool withinBudget);
    HeapBuffer _allocate(int32_t units, int32_t unitBytes);
    void _free(HeapBuffer& buffer);
    // With the memory mutex held: whether jobs of other threads hold
    // buffers, which they may give back while this one waits.
    bool _othersMayRelease(const JobRecord& record);

    std::atomic<PagingVolumeProvider*> _provider; // not owned
    RunTimeInterface* _runTime;      // not owned

    mutable std::mutex _volumeMutex;
    std::vector<std::unique_ptr<PagingFileExtentTable>> _volumes;

    // Guards the table slots and every row's counts and extent.
    std::mutex _tableMutex;
    std::vector<std::unique_ptr<PageTable>> _tables;
    // Held while a row is given its extent, which may ask the provider.
    std::mutex _extentMutex;

    // Guards the heap, the budget and the release count starving jobs wait on.
    std::mutex _memoryMutex;
    std::condition_variable _memoryReleased;
    uint64_t _releases;
    Heap* _heap;
    std::vector<std::unique_ptr<Heap>> _retiredHeaps; // replaced, still owning buffers
    int32_t _totalBlocks;

    // Guards the registry and the buffer addresses of job records.
    mutable std::mutex _jobMutex;
    IdRegistry _jobs;
    int32_t _jobCount;
    // Jobs taken out of the registry whose buffers are not yet freed: a
    // starving job must keep waiting for that memory, not overdraw.
    int32_t _removalsFreeing = 0;
};

} // namespace Pixlore

#endif
