/*
 * Stores tile pages in extents of paging files and moves stretches of adjacent pages as single
 * asynchronous transfers. A new table has no disk space: the first write to a row finds a volume
 * and takes an extent, and the release of the row's last page gives it back. Reads and writes
 * split the id array into runs and pass each run either to a job's look-ahead or to a ticket
 * batch, which is finished before the call returns. Volumes may be added at any time, also by a
 * provider that is asked in the middle of a write.
 */
#include "pixlore/paging/TemporaryPagingAndJobManager.h"

#include "pixlore/paging/PagingFileExtentTable.h"
#include "pixlore/paging/TicketBatch.h"
#include "pixlore/posix/TemporaryFolder.h"
#include "pixlore/runtime/FileSpecifier.h"
#include "pixlore/runtime/Heap.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/runtime/RunTimeInterface.h"
#include "pixlore/runtime/SessionCallbacks.h"

#include <limits>
#include <new>

namespace Pixlore {

namespace {

// Being noreturn lets _ensureExtent end in this call without returning a place.
[[noreturn]] void cannotWrite(const char* message = "Write file error")
{
    throwException<FileIOException>(message, RunTimeInterface::kWriteFailed);
}

FileSpecifier temporaryFolderSpecifier()
{
    std::string folder = temporaryFolder();
    // The length passed counts the terminating zero of c_str().
    return FileSpecifier(StringBuffer(static_cast<int32_t>(folder.size() + 1), folder.c_str(), StringBuffer::kNarrow),
                         FileSpecifier::kFileSystemPath);
}

} // namespace

TemporaryPagingAndJobManager::TemporaryPagingAndJobManager(RunTimeInterface* runTime)
    : _provider(nullptr), _runTime(runTime), _releases(0), _heap(nullptr), _totalBlocks(0), _jobs(0x7fffffff),
      _jobCount(0)
{
    _volumes.reserve(kVolumeGrowth);
}

TemporaryPagingAndJobManager::~TemporaryPagingAndJobManager()
{
    // Jobs normally end before their manager; whatever they still hold goes back.
    for (;;) {
        // The mutex covers only the lookup and is free again when removeJob runs. The loop ends
        // once the registry is empty, so it depends on removeJob taking the record out.
        JobRecord* record;
        {
            std::lock_guard<std::mutex> hold(_jobMutex);
            record = static_cast<JobRecord*>(_jobs.getAt(0));
        }
        if (!record)
            break;
        removeJob(record->job);
    }
    _jobs.clear();
    _volumes.clear(); // closing a paging file deletes it
    _tables.clear();
    // The heaps go after the jobs, whose buffers were cut from them.
    delete _heap;
    _retiredHeaps.clear();
}

// --- page tables -----------------------------------------------------------

bool TemporaryPagingAndJobManager::isWritable(const PageTableId& table)
{
    // Judges the id alone and does not look at the table slots.
    return !table.isInvalid();
}

PageTableId TemporaryPagingAndJobManager::getInvalidPageTable()
{
    return PagingId::invalid();
}

bool TemporaryPagingAndJobManager::isInvalidPageTable(const PageTableId& table)
{
    return table.isInvalid();
}

PageTableId TemporaryPagingAndJobManager::createPageTable(int32_t tileRows, int32_t tilesPerRow, int32_t bytesPerPage)
{
    // One row is one transfer and one extent; transfers count in 32 bits.
    if (tileRows < 1 || tilesPerRow < 1 || bytesPerPage < 1 ||
        int64_t(tilesPerRow) * bytesPerPage > std::numeric_limits<int32_t>::max())
        return PagingId::invalid();
    std::lock_guard<std::mutex> hold(_tableMutex);
    try {
        // Takes the first slot whose tileRows is -1 before growing the vector, so the id of a
        // freed table may later name a new one.
        size_t slot = 0;
        while (slot < _tables.size() && _tables[slot]->tileRows != -1)
            ++slot;
        if (slot == _tables.size()) {
            if (slot >= size_t(std::numeric_limits<int32_t>::max()))
                return PagingId::invalid();
            if (_tables.size() == _tables.capacity())
                _tables.reserve(_tables.size() + kTableGrowth);
            // Each table sits behind its own pointer, so addresses returned by _table stay valid
            // when the vector grows.
            _tables.push_back(std::unique_ptr<PageTable>(new PageTable));
        }
        PageTable& table = *_tables[slot];
        // Must precede setting tileRows: if memory runs out here, the slot still reads as free.
        table.rows.assign(size_t(tileRows), RowRecord());
        table.tileRows = tileRows;
        table.pagesPerRow = tilesPerRow;
        table.bytesPerPage = bytesPerPage;
        table.pagesInUse = 0;
        return PagingId::fromIndex(static_cast<int32_t>(slot));
    } catch (const std::bad_alloc&) {
        return PagingId::invalid();
    }
}

TemporaryPagingAndJobManager::PageTable* TemporaryPagingAndJobManager::_table(const PageTableId& id)
{
    if (id.first < 0 || id != PagingId::fromIndex(id.first))
        return nullptr;
    std::lock_guard<std::mutex> hold(_tableMutex);
    if (size_t(id.first) >= _tables.size() || _tables[size_t(id.first)]->tileRows == -1)
        return nullptr;
    // Callers use the pointer after the mutex is released. A freed table loses its rows but keeps
    // its object in the slot.
    return _tables[size_t(id.first)].get();
}

bool TemporaryPagingAndJobManager::_isRunInside(const PageTable& table, const Run& run) const
{
    // Subtracting the length avoids the overflow that column + length could cause. With 10 pages
    // per row, a run of 4 may start at column 6 but not at 7.
    return run.row >= 0 && run.row < table.tileRows && run.column >= 0 && run.length >= 1 &&
           run.column <= table.pagesPerRow - run.length;
}

PageId TemporaryPagingAndJobManager::allocatePage(const PageTableId& id, int32_t row, int32_t column)
{
    PageTable* table = _table(id);
    if (!table || !_isRunInside(*table, Run{row, column, 1, 0}))
        return PagingId::invalid();
    std::lock_guard<std::mutex> hold(_tableMutex);
    // Only counts change and no disk space is taken. A position allocated twice counts twice and
    // needs two releases.
    ++table->rows[size_t(row)].pagesInUse;
    ++table->pagesInUse;
    return PageId{row, column};
}

void TemporaryPagingAndJobManager::releasePage(const PageTableId& id, const PageId& page)
{
    PageTable* table = _table(id);
    if (!table || !_isRunInside(*table, Run{page.first, page.second, 1, 0}))
        return;
    bool tableDone = false;
    {
        std::lock_guard<std::mutex> hold(_tableMutex);
        RowRecord& row = table->rows[size_t(page.first)];
        // A release beyond the row's count is ignored, so the counts stay at zero or above.
        if (row.pagesInUse <= 0)
            return;
        --row.pagesInUse;
        --table->pagesInUse;
        if (row.pagesInUse == 0 && row.holdsExtent) {
            // _volume takes _volumeMutex while _tableMutex is held. _freeTable and _rowPlace nest
            // them in the same order, and the reverse order elsewhere could deadlock.
            if (PagingFileExtentTable* volume = _volume(row.volumeIndex))
                volume->freeExtent(row.extentIndex);
            row.extentIndex = -1;
            row.holdsExtent = false;
        }
        // Freed only when no page of it is held any more: a copy of an image
        // may still hold pages of a table whose rows were never written.
        tableDone = table->pagesInUse == 0;
    }
    // _freeTable locks _tableMutex itself, so it can only be called after the block above has
    // released it.
    if (tableDone)
        _freeTable(id, *table);
}

void TemporaryPagingAndJobManager::_freeTable(const PageTableId& id, PageTable& table)
{
    {
        std::lock_guard<std::mutex> hold(_tableMutex);
        // A row can still hold an extent here if it was written without a page being allocated in
        // it, since releasePage frees an extent only when a row's count drops to zero.
        for (RowRecord& row : table.rows)
            if (row.holdsExtent)
                if (PagingFileExtentTable* volume = _volume(row.volumeIndex))
                    volume->freeExtent(row.extentIndex);
        table.rows.clear();
        table.rows.shrink_to_fit();
        // From here on _table refuses the id, and createPageTable may take the slot again.
        table.tileRows = -1;
        table.pagesInUse = 0;
    }
    // A read ahead from a freed table is of no use to anyone.
    _dropLookAheads(id, -1);
}

bool TemporaryPagingAndJobManager::_rowPlace(PageTable& table, int32_t row, RowPlace& place)
{
    std::lock_guard<std::mutex> hold(_tableMutex);
    const RowRecord& record = table.rows[size_t(row)];
    if (!record.holdsExtent)
        return false;
    place = RowPlace{_volume(record.volumeIndex), record.volumeIndex, record.extentIndex};
    return place.volume != nullptr;
}

TemporaryPagingAndJobManager::RowPlace TemporaryPagingAndJobManager::_ensureExtent(PageTable& table, int32_t row)
{
    RowPlace place;
    // The first look spares rows that already have an extent the wait for _extentMutex. The
    // second, under that mutex, catches a row that another thread has placed meanwhile, which
    // would otherwise get two extents.
    if (_rowPlace(table, row, place))
        return place;
    std::lock_guard<std::mutex> assigning(_extentMutex);
    if (_rowPlace(table, row, place))
        return place;
    // The extent covers the whole row even if the write is smaller, so that each page has a fixed
    // place at column * bytesPerPage. A row of 8 pages of 4096 bytes takes 32768.
    int64_t bytes = int64_t(table.pagesPerRow) * table.bytesPerPage;
    for (int32_t request = 0;; ++request) {
        // The first volume with room wins. The count is read anew on every pass, so a volume just
        // added by the provider is tried next.
        for (int32_t index = 0; index < getPagingVolumeCount(); ++index) {
            PagingFileExtentTable* volume = _volume(index);
            int32_t extent = -1;
            if (!volume->allocateExtent(bytes, &extent))
                continue;
            std::lock_guard<std::mutex> hold(_tableMutex);
            RowRecord& record = table.rows[size_t(row)];
            record.firstPage = row * table.pagesPerRow;
            record.pageCount = table.pagesPerRow;
            record.extentIndex = extent;
            record.volumeIndex = index;
            record.holdsExtent = true;
            return RowPlace{volume, index, extent};
        }
        // Without a provider, or once it has no more to offer, a full set of
        // volumes fails the write rather than asking again and again.
        PagingVolumeProvider* provider = _provider.load();
        // The provider is asked at most eight times, and the volumes are searched once more after
        // the eighth offer before the write fails.
        if (!provider || request >= kVolumeRequests)
            break;
        FileSpecifier path;
        int64_t maxBytes = 0;
        // Runs with _extentMutex held, so a provider must not write to a row without an extent
        // through this manager from inside the call. The cast loses nothing, as createPageTable
        // limits a row to 32 bits.
        if (provider->requestVolume(static_cast<int32_t>(bytes), path, maxBytes) != 1)
            break;
        try {
            int32_t added = -1;
            addPagingVolume(&path, maxBytes, &added);
        } catch (PIXLOREException* raised) {
            CaughtException owned(raised); // an unusable offer counts as a request
        }
    }
    cannotWrite("No room in the paging volumes");
}

// Splits the ids into the longest stretches that rise by one column within a row. The ids {2,0},
// {2,1}, {2,2}, {3,0} give a run of length 3 with first 0 and one of length 1 with first 3.
template <class Visit>
void TemporaryPagingAndJobManager::_forEachRun(const PageId* ids, int32_t count, Visit visit)
{
    for (int32_t first = 0; first < count;) {
        int32_t length = 1;
        while (first + length < count && ids[first + length].first == ids[first].first &&
               ids[first + length].second == ids[first].second + length)
            ++length;
        visit(Run{ids[first].first, ids[first].second, length, first});
        first += length;
    }
}

void TemporaryPagingAndJobManager::readPage(const PageTableId& id, const PageId& page, void* destination)
{
    readPages(id, 1, &page, destination);
}

void TemporaryPagingAndJobManager::writePage(const PageTableId& id, const PageId& page, const void* source)
{
    writePages(id, &page, 1, source);
}

void TemporaryPagingAndJobManager::readPages(const PageTableId& id, int32_t count, const PageId* ids,
                                             void* destination)
{
    PageTable* table = _table(id);
    if (!table || count <= 0 || !ids || !destination)
        return;
    _settleBuffer(destination);
    char* bytes = static_cast<char*>(destination);
    int64_t pageBytes = table->bytesPerPage;
    TicketBatch batch(_runTime, kTransfersInFlight);
    _forEachRun(ids, count, [&](const Run& run) {
        RowPlace place;
        // A row never written holds nothing to read.
        if (!_isRunInside(*table, run) || !_rowPlace(*table, run.row, place))
            return;
        // The run's place in the buffer follows its position in the id array, not its column: a
        // run starting at the third id with 4096-byte pages lands at byte 8192.
        char* at = bytes + run.first * pageBytes;
        // Only a request that forms one single run can go to the look-ahead of the job owning the
        // buffer. When _readAhead returns true the run is dealt with, and otherwise it joins the
        // batch.
        if (run.length == count)
            if (JobRecord* record = _recordOfBuffer(destination, true))
                if (_readAhead(*record, id, *table, run, at, place))
                    return;
        batch.add(place.volume->readExtentAsync(place.extentIndex, at, run.column * pageBytes,
                                                static_cast<int32_t>(run.length * pageBytes)));
    });
    batch.finish();
}

void TemporaryPagingAndJobManager::writePages(const PageTableId& id, const PageId* ids, int32_t count,
                                              const void* source)
{
    if (count <= 0)
        return;
    PageTable* table = _table(id);
    // Unlike readPages, which returns silently, a write without a table, ids or source raises, so
    // that lost pages do not go unnoticed.
    if (!table || !ids || !source)
        cannotWrite();
    _settleBuffer(source);
    const char* bytes = static_cast<const char*>(source);
    int64_t pageBytes = table->bytesPerPage;
    TicketBatch batch(_runTime, kTransfersInFlight);
    _forEachRun(ids, count, [&](const Run& run) {
        // Earlier runs may already have been handed over when this raises, so a failed call can
        // leave some of its pages written.
        if (!_isRunInside(*table, run))
            cannotWrite();
        RowPlace place = _ensureExtent(*table, run.row);
        // A read ahead of this row would hold bytes from before this write, so it is dropped
        // before the transfer starts.
        _dropLookAheads(id, run.row);
        const char* at = bytes + run.first * pageBytes;
        if (run.length == count)
            if (JobRecord* record = _recordOfBuffer(source, true))
                if (_writeBehind(*record, id, run, at, place, table->bytesPerPage))
                    return;
        batch.add(place.volume->writeExtentAsync(place.extentIndex, at, run.column * pageBytes,
                                                 static_cast<int32_t>(run.length * pageBytes)));
    });
    batch.finish();
}

// --- paging volumes --------------------------------------------------------

PagingFileExtentTable* TemporaryPagingAndJobManager::_volume(int32_t index) const
{
    std::lock_guard<std::mutex> hold(_volumeMutex);
    // The volume is used after the mutex is released; growing the vector moves only the pointers,
    // not the volumes.
    return index >= 0 && size_t(index) < _volumes.size() ? _volumes[size_t(index)].get() : nullptr;
}

int32_t TemporaryPagingAndJobManager::getPagingVolumeCount() const
{
    std::lock_guard<std::mutex> hold(_volumeMutex);
    return static_cast<int32_t>(_volumes.size());
}

const PagingFileExtentTable* TemporaryPagingAndJobManager::getPagingVolume(int32_t index) const
{
    return _volume(index);
}

bool TemporaryPagingAndJobManager::addPagingVolume(const FileSpecifier* path, int64_t maxBytes, int32_t* index)
{
    FileSpecifier where = path && !path->path().isEmpty() ? *path : temporaryFolderSpecifier();
    int64_t size = maxBytes;
    if (size <= 0) {
        double free = static_cast<double>(_runTime->getFreeDiskSpace(where.path()));
        // Takes a quarter off the free space: 1000000 bytes free give 750000.
        size = static_cast<int64_t>(free + -0.25 * free);
    }
    // Built before the mutex is taken, so creating the file does not block lookups, and an
    // exception leaves the list as it was.
    std::unique_ptr<PagingFileExtentTable> volume(new PagingFileExtentTable(_runTime, where, size));
    std::lock_guard<std::mutex> hold(_volumeMutex);
    if (_volumes.size() == _volumes.capacity())
        _volumes.reserve(_volumes.size() + kVolumeGrowth);
    _volumes.push_back(std::move(volume));
    if (index)
        *index = static_cast<int32_t>(_volumes.size() - 1);
    // Also true for a volume whose disk lacked the room: it gets an index but grants no extents.
    return true;
}

bool TemporaryPagingAndJobManager::setPagingVolumeSize(int32_t index, int64_t bytes)
{
    PagingFileExtentTable* volume = _volume(index);
    return volume && volume->setSize(bytes);
}

PagingVolumeProvider* TemporaryPagingAndJobManager::setPagingVolumeProvider(PagingVolumeProvider* provider)
{
    // The swap is atomic because a write on another thread may be loading the pointer. Such a
    // write may still call the previous provider after this returns.
    return _provider.exchange(provider);
}

} // namespace Pixlore
