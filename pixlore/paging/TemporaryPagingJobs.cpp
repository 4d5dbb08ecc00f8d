// The job side of the temporary paging manager: band buffers within the
// memory budget, and the second buffer of read-ahead and write-behind.
#include "pixlore/paging/TemporaryPagingAndJobManager.h"

#include "pixlore/paging/PagingFileExtentTable.h"
#include "pixlore/paging/TicketBatch.h"
#include "pixlore/runtime/Heap.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/runtime/RunTimeInterface.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>

namespace Pixlore {

namespace {

// The first share of the band that the free units exceed, else what is free;
// never less than one unit.
int32_t ladderUnits(int32_t band, int64_t freeUnits)
{
    // With a band of 100 the shares are 50, 34, 25, 12 and 10, so 40 free units give 34. With only
    // 10 free no share is exceeded, and those 10 are returned.
    const int32_t shares[] = {band / 2, band / 3 + 1, band / 4, band / 8, band / 10};
    for (int32_t share : shares)
        if (freeUnits > share)
            return std::max(share, 1);
    return static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(freeUnits, band), 1));
}

// Waits for a ticket whose outcome nobody can report any more.
void settleQuietly(RunTimeInterface* runTime, FileIOTicket*& ticket)
{
    // waitAndRelease hands the ticket back before it rethrows, so swallowing the raise here loses
    // only the error and not the ticket.
    try {
        waitAndRelease(runTime, ticket);
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
    }
}

} // namespace

// --- memory ------------------------------------------------------------------

Heap* TemporaryPagingAndJobManager::_ensureHeap()
{
    // Expects _memoryMutex to be held, because it writes _heap and _totalBlocks. The heap is
    // created on first use, and a creation that returned null is tried again on the next call.
    if (!_heap) {
        _heap = _runTime->createHeap(kBlockKB, 0);
        _totalBlocks = _heap ? _heap->getTotalBlocks() : 0;
    }
    return _heap;
}

int32_t TemporaryPagingAndJobManager::setMemoryLimit(int32_t kilobytes)
{
    // A positive limit below one block is raised to one block, so it does not become 0, which is
    // the value used when no limit is given. Larger limits round down to whole blocks.
    int32_t blocks = kilobytes <= 0 ? 0 : std::max(kilobytes / kBlockKB, 1);
    Heap* created = _runTime->createHeap(kBlockKB, blocks);
    std::lock_guard<std::mutex> hold(_memoryMutex);
    // Each HeapBuffer points to its own heap, so a heap with blocks still out is kept in
    // _retiredHeaps instead of being deleted.
    if (_heap) {
        // Buffers still out go back to the heap they came from.
        if (_heap->getAvailableBlocks() == _heap->getTotalBlocks())
            delete _heap;
        else
            _retiredHeaps.emplace_back(_heap);
    }
    _heap = created;
    _totalBlocks = created ? created->getTotalBlocks() : 0;
    return _totalBlocks;
}

int32_t TemporaryPagingAndJobManager::getMemoryLimit()
{
    std::lock_guard<std::mutex> hold(_memoryMutex);
    // Reports 0 until a heap exists and does not create one. The product is formed in 64 bits and
    // capped, as blocks times kBlockKB may exceed int32_t.
    int64_t kilobytes = int64_t(_heap ? _totalBlocks : 0) * kBlockKB;
    return static_cast<int32_t>(std::min<int64_t>(kilobytes, std::numeric_limits<int32_t>::max()));
}

// Needs _memoryMutex held. The result rounds down: 10 free blocks of 65536 bytes hold 6 units of
// 100000 bytes. Those 6 units take 10 whole blocks in _allocateHeld, so a count returned here fits
// the budget while the lock is kept.
int64_t TemporaryPagingAndJobManager::_freeUnitsHeld(int32_t unitBytes)
{
    Heap* heap = _ensureHeap();
    if (!heap || unitBytes <= 0)
        return 0;
    return int64_t(heap->getAvailableBlocks()) * heap->getBlockBytes() / unitBytes;
}

int64_t TemporaryPagingAndJobManager::getFreeUnits(int32_t unitBytes)
{
    std::lock_guard<std::mutex> hold(_memoryMutex);
    return _freeUnitsHeld(unitBytes);
}

// Needs _memoryMutex held. An empty buffer means that nothing was allocated; withinBudget set to
// false skips only the comparison with the available blocks.
TemporaryPagingAndJobManager::HeapBuffer TemporaryPagingAndJobManager::_allocateHeld(int32_t units, int32_t unitBytes,
                                                                                     bool withinBudget)
{
    Heap* heap = _ensureHeap();
    if (!heap || units <= 0 || unitBytes <= 0 || heap->getBlockBytes() <= 0)
        return HeapBuffer();
    int64_t bytes = int64_t(units) * unitBytes;
    // Whole blocks: a unit need not be a multiple of the block.
    int64_t blocks = (bytes + heap->getBlockBytes() - 1) / heap->getBlockBytes();
    if (blocks > std::numeric_limits<int32_t>::max() || (withinBudget && blocks > heap->getAvailableBlocks()))
        return HeapBuffer();
    void* address = heap->allocate(static_cast<int32_t>(blocks));
    if (!address)
        return HeapBuffer();
    HeapBuffer buffer;
    buffer.address = address;
    buffer.heap = heap;
    buffer.units = units;
    // This is the size asked for, not the size rounded up to blocks. The range test in
    // _recordOfBuffer and the size checks on the second buffer rely on it.
    buffer.bytes = bytes;
    return buffer;
}

TemporaryPagingAndJobManager::HeapBuffer TemporaryPagingAndJobManager::_allocate(int32_t units, int32_t unitBytes)
{
    std::lock_guard<std::mutex> hold(_memoryMutex);
    return _allocateHeld(units, unitBytes, true);
}

// Must not be called with _memoryMutex held, since it takes that lock itself. An empty buffer is
// ignored, so callers may pass slots that were never filled.
void TemporaryPagingAndJobManager::_free(HeapBuffer& buffer)
{
    if (!buffer.address)
        return;
    {
        std::lock_guard<std::mutex> hold(_memoryMutex);
        // The buffer's own heap is used and not _heap, which setMemoryLimit may have replaced in
        // the meantime.
        buffer.heap->free(&buffer.address);
        // Waiters in acquireBuffer compare this counter, so it has to change under the same lock
        // as the heap.
        ++_releases;
    }
    // Jobs that found no budget try again.
    _memoryReleased.notify_all();
    buffer = HeapBuffer();
}

// acquireBuffer calls this with _memoryMutex held, which fixes the lock order: _memoryMutex first,
// then _jobMutex. Code holding _jobMutex must therefore not allocate or free; buffers are detached
// under _jobMutex and freed after it is dropped.
bool TemporaryPagingAndJobManager::_othersMayRelease(const JobRecord& record)
{
    std::lock_guard<std::mutex> hold(_jobMutex);
    for (int32_t position = 0; position < _jobs.getCount(); ++position) {
        const JobRecord* other = static_cast<const JobRecord*>(_jobs.getAt(position));
        if (other != &record && other->thread != record.thread && (other->current.address || other->second.address))
            return true;
    }
    // A record being removed has left the registry but may still hold buffers, so the loop above
    // cannot see them.
    return _removalsFreeing > 0;
}

// --- job records -------------------------------------------------------------

void TemporaryPagingAndJobManager::addJob(Job* job)
{
    if (!job || _findRecord(job))
        return;
    Size extent{0, 0};
    job->getExtent(&extent);
    std::unique_ptr<JobRecord> record(new JobRecord);
    record->job = job;
    record->bands = extent.width;
    record->unitsPerBand = extent.height;
    // readAheadLimit is also a state: -1 means that _readAhead has yet to decide, -2 means no
    // read-ahead, and zero or more is the last row that may be read ahead. Jobs of one or two
    // bands start at -2.
    record->readAheadLimit = record->bands > 2 ? -1 : -2;
    record->direction = job->isReversed() ? -1 : 1;
    record->state = kRegistered;
    std::lock_guard<std::mutex> hold(_jobMutex);
    // The registry keeps a plain pointer. The unique_ptr lets go only after add has returned, so a
    // raise in add still deletes the record.
    job->setId(_jobs.add(record.get()));
    record.release();
    ++_jobCount;
}

void TemporaryPagingAndJobManager::removeJob(Job* job)
{
    JobRecord* record;
    {
        std::lock_guard<std::mutex> hold(_jobMutex);
        record = job ? static_cast<JobRecord*>(_jobs.find(job->getId())) : nullptr;
        // The id alone is not enough, because it may lead to the record of a different job.
        if (!record || record->job != job)
            return;
        _jobs.remove(job->getId());
        --_jobCount;
        // Raised in the same locked step that unregisters the job, so a starving job sees either
        // the record or this count until the buffers are free.
        ++_removalsFreeing;
    }
    // Out of the registry: nothing else reaches the record now.
    std::unique_ptr<JobRecord> owned(record);
    record->state = kRemoved;
    // Both transfers must end before the buffers go back, or they could still read or write memory
    // that the heap has given to another job.
    settleQuietly(_runTime, record->lookAhead.ticket);
    settleQuietly(_runTime, record->currentTransfer.ticket);
    _free(record->current);
    _free(record->second);
    {
        std::lock_guard<std::mutex> hold(_jobMutex);
        --_removalsFreeing;
    }
    job->setId(-1);
}

int32_t TemporaryPagingAndJobManager::getJobCount() const
{
    std::lock_guard<std::mutex> hold(_jobMutex);
    return _jobCount;
}

// The pointer is returned after the lock is dropped, so it stays valid only as long as nobody
// removes the same job.
TemporaryPagingAndJobManager::JobRecord* TemporaryPagingAndJobManager::_findRecord(const Job* job)
{
    if (!job)
        return nullptr;
    std::lock_guard<std::mutex> hold(_jobMutex);
    JobRecord* record = static_cast<JobRecord*>(_jobs.find(job->getId()));
    return record && record->job == job ? record : nullptr;
}

TemporaryPagingAndJobManager::JobRecord* TemporaryPagingAndJobManager::_recordOfBuffer(const void* buffer,
                                                                                       bool current)
{
    // A current buffer is matched by its start address alone, while a second buffer is matched by
    // any address inside it.
    std::lock_guard<std::mutex> hold(_jobMutex);
    for (int32_t position = 0; position < _jobs.getCount(); ++position) {
        JobRecord* record = static_cast<JobRecord*>(_jobs.getAt(position));
        if (current) {
            if (record->current.address == buffer)
                return record;
            continue;
        }
        // Anywhere in the second buffer.
        uintptr_t start = reinterpret_cast<uintptr_t>(record->second.address);
        uintptr_t at = reinterpret_cast<uintptr_t>(buffer);
        // With a start of 1000 and 500 bytes, 1499 matches and 1500 does not. Testing at >= start
        // first keeps the unsigned subtraction from wrapping, and a zero start skips jobs without
        // a second buffer.
        if (start && at >= start && at - start < uint64_t(record->second.bytes))
            return record;
    }
    return nullptr;
}

// Slots change under _jobMutex because _othersMayRelease and _recordOfBuffer read them from the
// threads of other jobs.
void TemporaryPagingAndJobManager::_place(JobRecord& record, HeapBuffer JobRecord::*slot, const HeapBuffer& buffer)
{
    std::lock_guard<std::mutex> hold(_jobMutex);
    record.*slot = buffer;
}

// Moves the buffer out of the record, so the registry no longer shows it and the caller alone has
// to free it.
TemporaryPagingAndJobManager::HeapBuffer TemporaryPagingAndJobManager::_detach(JobRecord& record,
                                                                               HeapBuffer JobRecord::*slot)
{
    std::lock_guard<std::mutex> hold(_jobMutex);
    HeapBuffer buffer = record.*slot;
    record.*slot = HeapBuffer();
    return buffer;
}

void TemporaryPagingAndJobManager::_swapBuffers(JobRecord& record)
{
    std::lock_guard<std::mutex> hold(_jobMutex);
    // The whole HeapBuffer moves, including its heap, units and bytes, so each address stays with
    // the heap that must free it. The caller updates unitsGranted.
    std::swap(record.current, record.second);
}

void TemporaryPagingAndJobManager::_setLookAhead(JobRecord& record, const Transfer& transfer)
{
    std::lock_guard<std::mutex> hold(_jobMutex);
    record.lookAhead = transfer;
}

// A negative row means every row of the table. The read is only marked stale and keeps running;
// _readAhead later sees the mark, waits for the ticket and drops the data. Transfers that are not
// reads are left alone.
void TemporaryPagingAndJobManager::_dropLookAheads(const PageTableId& table, int32_t row)
{
    std::lock_guard<std::mutex> hold(_jobMutex);
    for (int32_t position = 0; position < _jobs.getCount(); ++position) {
        Transfer& ahead = static_cast<JobRecord*>(_jobs.getAt(position))->lookAhead;
        if (ahead.reading && ahead.table == table && (row < 0 || ahead.row == row))
            ahead.stale = true;
    }
}

void TemporaryPagingAndJobManager::_settleBuffer(const void* buffer)
{
    // A job's second buffer may still be read into or written from: finish
    // that before any part of it is used again.
    JobRecord* record = _recordOfBuffer(buffer, false);
    if (!record || !record->lookAhead.ticket)
        return;
    FileIOTicket* ticket = record->lookAhead.ticket;
    // The record is cleared before the wait, so a raise leaves no ticket behind that a later call
    // would wait for again.
    _setLookAhead(*record, Transfer());
    waitAndRelease(_runTime, ticket);
}

// Waits for the transfer on the second buffer before freeing it. A failed transfer is raised to
// the caller, but the memory goes back in either case.
void TemporaryPagingAndJobManager::_discardSecond(JobRecord& record)
{
    FileIOTicket* ticket = record.lookAhead.ticket;
    _setLookAhead(record, Transfer());
    HeapBuffer second = _detach(record, &JobRecord::second);
    try {
        waitAndRelease(_runTime, ticket);
    } catch (...) {
        _free(second);
        throw;
    }
    _free(second);
}

void TemporaryPagingAndJobManager::_releaseCurrent(JobRecord& record)
{
    HeapBuffer current = _detach(record, &JobRecord::current);
    record.unitsGranted = 0;
    _free(current);
}

// An empty buffer returns false and changes nothing, which lets acquireBuffer try one allocation
// after another.
bool TemporaryPagingAndJobManager::_grant(JobRecord& record, Job* job, const HeapBuffer& buffer)
{
    if (!buffer.address)
        return false;
    _place(record, &JobRecord::current, buffer);
    record.state = kHoldingBuffer;
    record.unitsGranted = buffer.units;
    job->setBuffer(buffer.units, buffer.address);
    return true;
}

// --- buffers -------------------------------------------------------------------

void TemporaryPagingAndJobManager::acquireBuffer(Job* job)
{
    // Tries in order: keep or grow the buffer already held, take a whole band, give up the second
    // buffer, take a share of what is free, and finally wait for other jobs or go one unit over
    // the budget. Unknown jobs and sizes of zero or less return without a buffer.
    JobRecord* record = _findRecord(job);
    if (!record)
        return;
    int32_t unitBytes = job->getUnitBytes();
    int32_t band = record->unitsPerBand;
    if (unitBytes <= 0 || band <= 0)
        return;
    {
        std::lock_guard<std::mutex> hold(_jobMutex);
        // _othersMayRelease skips jobs last served on this same thread, because that thread is the
        // one waiting and cannot free their buffers.
        record->thread = std::this_thread::get_id();
    }
    if (record->state == kHoldingBuffer && record->current.address) {
        if (record->unitsGranted >= band) {
            job->setBuffer(band, record->current.address);
            return;
        }
        // A partial buffer grows when the budget has room again.
        int64_t free = getFreeUnits(unitBytes);
        // Growing is worth it only if the size at least doubles or reaches the band. With 10 units
        // held, 12 free and a band of 40, wanted is 22; with 9 free the buffer stays out of this
        // branch.
        if (free >= record->unitsGranted) {
            int32_t wanted = static_cast<int32_t>(std::min<int64_t>(record->unitsGranted + free, band));
            // The old units are part of wanted, so they have to go back first. The contents are
            // not carried over to the new buffer.
            _releaseCurrent(*record);
            if (_grant(*record, job, _allocate(wanted, unitBytes)) || _grant(*record, job, _allocate(band, unitBytes)))
                return;
        }
    }
    // A smaller buffer still held would be lost below: it goes back first.
    _releaseCurrent(*record);
    for (int32_t waits = 0;; ++waits) {
        if (_grant(*record, job, _allocate(band, unitBytes)))
            return;
        // A job short of memory does without its second buffer first.
        if (record->second.address) {
            _discardSecond(*record);
            // Keeps _readAhead from claiming the memory again for this job.
            record->readAheadLimit = -2;
            if (_grant(*record, job, _allocate(band, unitBytes)))
                return;
        }
        HeapBuffer granted;
        {
            // Counting and allocating under one lock prevents another thread from taking the units
            // in between.
            std::unique_lock<std::mutex> memory(_memoryMutex);
            int64_t free = _freeUnitsHeld(unitBytes);
            if (free >= 1)
                granted = _allocateHeld(ladderUnits(band, free), unitBytes, true);
            // Only jobs of other threads can give memory back while this one
            // waits, and after waiting long enough they are not likely to.
            // One unit beyond the budget then keeps the job going.
            if (!granted.address && _heap && (waits >= kStarvedWaits || !_othersMayRelease(*record)))
                granted = _allocateHeld(1, unitBytes, false);
            if (!granted.address) {
                if (waits >= kStarvedWaits)
                    throw std::bad_alloc();
                // Read before wait_for gives up the mutex, so a release at any later moment
                // changes the count and ends the wait. A timeout also leads to another round and
                // counts towards kStarvedWaits.
                uint64_t seen = _releases;
                _memoryReleased.wait_for(memory, std::chrono::milliseconds(kStarvedWaitMilliseconds),
                                         [&] { return _releases != seen; });
                continue;
            }
        }
        _grant(*record, job, granted);
        return;
    }
}

// The buffer is normally kept so that the next acquireBuffer can reuse it. It goes back only when
// fewer than 5 units are free and more than two jobs are registered.
void TemporaryPagingAndJobManager::releaseBuffer(Job* job)
{
    JobRecord* record = _findRecord(job);
    if (!record)
        return;
    int32_t unitBytes = job->getUnitBytes();
    if (unitBytes > 0 && getFreeUnits(unitBytes) < 5 && getJobCount() > 2) {
        _releaseCurrent(*record);
        job->setBuffer(0, nullptr);
    }
}

// --- read-ahead and write-behind -------------------------------------------------

bool TemporaryPagingAndJobManager::_readAhead(JobRecord& record, const PageTableId& id, PageTable& table,
                                              const Run& run, char* destination, const RowPlace& place)
{
    // Returns true when the run is in memory and false when it has not been read here. A limit of
    // zero or more expects the run in the second buffer, -1 decides whether to start reading
    // ahead, and -2 returns a leftover second buffer.
    int64_t pageBytes = table.bytesPerPage;
    int64_t runBytes = run.length * pageBytes;
    auto issueAhead = [&](int32_t row, const RowPlace& at) {
        Transfer ahead;
        ahead.table = id;
        ahead.row = row;
        ahead.column = run.column;
        ahead.count = run.length;
        ahead.volumeIndex = at.volumeIndex;
        ahead.extentIndex = at.extentIndex;
        ahead.reading = true;
        // The read is issued before the record changes, so a raise here records no transfer that
        // was never started.
        ahead.ticket = at.volume->readExtentAsync(at.extentIndex, record.second.address, run.column * pageBytes,
                                                  static_cast<int32_t>(runBytes));
        _setLookAhead(record, ahead);
    };
    auto mayReadAhead = [&](int32_t row, RowPlace& at) {
        return row <= record.readAheadLimit && row >= 0 && row < table.tileRows && record.second.bytes >= runBytes &&
               _rowPlace(table, row, at);
    };

    if (record.second.address && record.readAheadLimit >= 0) {
        bool matches;
        {
            std::lock_guard<std::mutex> hold(_jobMutex);
            const Transfer& ahead = record.lookAhead;
            // The place is compared as well as the row, since data read from another extent than
            // the row's present one must not be used.
            matches = ahead.reading && !ahead.stale && ahead.table == id && ahead.row == run.row &&
                      ahead.column == run.column && ahead.count == run.length &&
                      ahead.volumeIndex == place.volumeIndex && ahead.extentIndex == place.extentIndex;
        }
        if (!matches) {
            // The job did not ask for the expected run. Its second buffer is dropped, and -1 lets
            // the next call decide afresh.
            _discardSecond(record);
            record.readAheadLimit = -1;
            return false;
        }
        // The data must be complete before the swap. If the wait raises, the job still has its old
        // current buffer.
        waitAndRelease(_runTime, record.lookAhead.ticket);
        // Swapping saves a copy: the data read ahead becomes current, and the old current buffer
        // receives the next row. That is why mayReadAhead checks the size of the second buffer
        // again afterwards.
        _swapBuffers(record);
        {
            std::lock_guard<std::mutex> hold(_jobMutex);
            record.currentTransfer = record.lookAhead;
        }
        record.unitsGranted = record.current.units;
        // The job has to be told, because its buffer address has changed with the swap.
        record.job->setBuffer(run.length, record.current.address);
        RowPlace next;
        if (mayReadAhead(run.row + record.direction, next)) {
            issueAhead(run.row + record.direction, next);
        } else {
            // Nothing is left to read ahead. The second buffer stays for now and is freed by the
            // next call, which finds -2.
            _setLookAhead(record, Transfer());
            record.readAheadLimit = -2;
        }
        return true;
    }
    if (record.readAheadLimit == -1) {
        // Only a whole band in one run is worth a second buffer.
        record.readAheadLimit = -2;
        int32_t limit = run.row + record.direction * (record.bands - 1);
        int32_t nextRow = run.row + record.direction;
        RowPlace next;
        if (run.length < 2 || run.length != record.unitsPerBand || record.current.bytes < runBytes ||
            nextRow > limit || nextRow < 0 || nextRow >= table.tileRows || !_rowPlace(table, nextRow, next))
            return false;
        // A second buffer may already exist from _writeBehind. One that is too small is replaced;
        // one that is large enough may still be being written from, so its transfer is finished
        // before reading into it.
        if (record.second.address && record.second.bytes < runBytes)
            _discardSecond(record);
        else if (record.second.address)
            _settleBuffer(record.second.address);
        if (!record.second.address)
            _place(record, &JobRecord::second, _allocate(record.unitsPerBand, table.bytesPerPage));
        if (!record.second.address)
            return false;
        record.readAheadLimit = limit;
        // The first run has no read-ahead to draw on, so it is read straight into destination and
        // waited for before the next row is started.
        FileIOTicket* ticket = place.volume->readExtentAsync(place.extentIndex, destination, run.column * pageBytes,
                                                             static_cast<int32_t>(runBytes));
        waitAndRelease(_runTime, ticket);
        issueAhead(nextRow, next);
        return true;
    }
    if (record.second.address && record.readAheadLimit == -2)
        _discardSecond(record);
    return false;
}

bool TemporaryPagingAndJobManager::_writeBehind(JobRecord& record, const PageTableId& id, const Run& run,
                                                const char* source, const RowPlace& place, int32_t bytesPerPage)
{
    // Only one transfer per job is in flight behind it. The previous write is finished first, so
    // its failure is raised here, during a later call than the one that issued it.
    FileIOTicket* pending = record.lookAhead.ticket;
    _setLookAhead(record, Transfer());
    waitAndRelease(_runTime, pending);
    // The swap below would take the whole buffer from the job. With 8 units granted and a run of
    // 5, the other 3 would go with it, so such a run is not written behind.
    if (record.unitsGranted > run.length)
        return false;
    // The second buffer becomes the job's buffer for a whole band.
    int32_t units = std::max(record.unitsPerBand, run.length);
    int64_t bandBytes = int64_t(units) * bytesPerPage;
    if (record.second.address && record.second.bytes < bandBytes)
        _discardSecond(record);
    if (!record.second.address)
        _place(record, &JobRecord::second, _allocate(units, bytesPerPage));
    if (!record.second.address)
        return false;
    // Issued before anything changes hands, so a failure leaves the buffers as they were.
    FileIOTicket* ticket = place.volume->writeExtentAsync(place.extentIndex, source, int64_t(run.column) * bytesPerPage,
                                                          run.length * bytesPerPage);
    // The job continues in the other buffer while the write runs. The old one stays in second,
    // where _settleBuffer, _discardSecond or the next call waits for the ticket before it is
    // reused or freed.
    _swapBuffers(record);
    record.unitsGranted = record.current.units;
    Transfer behind;
    behind.table = id;
    behind.row = run.row;
    behind.column = run.column;
    behind.count = run.length;
    behind.volumeIndex = place.volumeIndex;
    behind.extentIndex = place.extentIndex;
    behind.ticket = ticket;
    _setLookAhead(record, behind);
    return true;
}

} // namespace Pixlore
