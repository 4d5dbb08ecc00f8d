/*
 * Divides one temporary file into extents and starts asynchronous reads and writes inside them.
 * The records form a list in file order, linked by index, in which a positive size is free space
 * and a negative one an extent in use; unused records wait on a second, spare list. allocateExtent
 * takes the first free record that is large enough and splits it, and freeExtent merges neighbours
 * again. A mutex guards both lists, and the private helpers that change them rely on the caller
 * holding it.
 */
#include "pixlore/paging/PagingFileExtentTable.h"

#include "pixlore/runtime/FileSpecifier.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/runtime/RunTimeInterface.h"

#include <new>

namespace Pixlore {

namespace {

enum CreationFailure : int32_t { kCannotCreate = 0, kOutOfMemory = 2 };

[[noreturn]] void creationFailed(int32_t code)
{
    throwException<FileIOException>("Unable to create temporary file", code);
}

} // namespace

PagingFileExtentTable::PagingFileExtentTable(RunTimeInterface* runTime, const FileSpecifier& pagingFile, int64_t size)
    : _runTime(runTime), _lock(nullptr), _file(-1), _first(0), _spareHead(-1)
{
    if (size < 0)
        size = 0;
    try {
        _records.reserve(kInitialRecords);
        // Record 0 starts as one free extent over the whole file; the others are chained as
        // spares.
        _records.push_back(Record{0, size, 0, -1, false});
        for (int32_t index = 1; index < kInitialRecords; ++index)
            _records.push_back(Record{0, 0, index, index + 1 < kInitialRecords ? index + 1 : -1, true});
    } catch (const std::bad_alloc&) {
        creationFailed(kOutOfMemory);
    }
    _spareHead = 1;
    _lock = _runTime->createMutexLock();
    if (!_lock)
        creationFailed(kOutOfMemory);
    // Too little disk space does not raise: _file stays -1 and allocateExtent then refuses every
    // request.
    if (_runTime->getFreeDiskSpace(pagingFile.path()) >= size) {
        _file = _runTime->createTemporaryFile(&pagingFile);
        if (_file < 0) {
            // The destructor does not run when a constructor throws, so the lock is freed by hand.
            delete _lock;
            creationFailed(kCannotCreate);
        }
    }
}

PagingFileExtentTable::~PagingFileExtentTable()
{
    // The paging file was never named, or its name is already gone: closing deletes it.
    if (_file >= 0)
        _runTime->closeFile(_file);
    delete _lock;
}

int32_t PagingFileExtentTable::_takeSpare()
{
    if (_spareHead < 0) {
        size_t first = _records.size();
        size_t capacity = first + kRecordGrowth;
        // Records are linked by int32_t indexes, so their number must stay within that type.
        if (capacity > static_cast<size_t>(INT32_MAX))
            return -1;
        try {
            _records.reserve(capacity);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        for (size_t index = first; index < capacity; ++index) {
            int32_t next = index + 1 < capacity ? static_cast<int32_t>(index + 1) : -1;
            _records.push_back(Record{0, 0, static_cast<int32_t>(index), next, true});
        }
        _spareHead = static_cast<int32_t>(first);
    }
    // The spare record with the lowest index.
    int32_t best = _spareHead;
    int32_t beforeBest = -1;
    for (int32_t previous = _spareHead, at = _records[size_t(_spareHead)].next; at >= 0;
         previous = at, at = _records[size_t(at)].next) {
        if (at < best) {
            best = at;
            beforeBest = previous;
        }
    }
    // No predecessor means the lowest index is the head itself.
    if (beforeBest < 0)
        _spareHead = _records[size_t(best)].next;
    else
        _records[size_t(beforeBest)].next = _records[size_t(best)].next;
    _records[size_t(best)].spare = false;
    return best;
}

void PagingFileExtentTable::_makeSpare(int32_t index)
{
    Record& record = _records[size_t(index)];
    record.offset = 0;
    record.size = 0;
    record.spare = true;
    record.next = _spareHead;
    _spareHead = index;
}

bool PagingFileExtentTable::allocateExtent(int64_t length, int32_t* index)
{
    if (index)
        *index = -1;
    if (!index || length <= 0 || _file < 0)
        return false;
    MutexLockHolder hold(_lock);
    for (int32_t at = _first; at >= 0; at = _records[size_t(at)].next) {
        // Also passes over extents in use, whose sizes are negative while length is positive.
        if (_records[size_t(at)].size < length)
            continue;
        // Taking 30 from a free record of 100 at offset 0 leaves a new free record of 70 at offset
        // 30, linked right behind it.
        if (_records[size_t(at)].size > length) {
            // Growing the records moves them: hold indexes, not references.
            int32_t rest = _takeSpare();
            // Nothing has been changed yet, so the list stays intact.
            if (rest < 0)
                return false;
            Record& found = _records[size_t(at)];
            Record& remainder = _records[size_t(rest)];
            remainder.offset = found.offset + length;
            remainder.size = found.size - length;
            remainder.next = found.next;
            found.next = rest;
        }
        _records[size_t(at)].size = -length;
        *index = at;
        return true;
    }
    return false;
}

void PagingFileExtentTable::freeExtent(int32_t index)
{
    MutexLockHolder hold(_lock);
    if (index < 0 || size_t(index) >= _records.size())
        return;
    Record& record = _records[size_t(index)];
    // Ignores a record that is spare or already free, so freeing twice does no harm to the list.
    if (record.spare || record.size >= 0)
        return;
    record.size = -record.size;
    int32_t next = record.next;
    // Joins the free space behind: 30 freed before a free 70 becomes one record of 100, and the
    // second record turns spare.
    if (next >= 0 && _records[size_t(next)].size > 0) {
        record.size += _records[size_t(next)].size;
        record.next = _records[size_t(next)].next;
        _makeSpare(next);
    }
    // Nothing lies before the first record. It also stays first, since merging keeps the earlier
    // record and splitting adds behind.
    if (index == _first)
        return;
    // The list is linked forward only, so the predecessor has to be searched for.
    int32_t previous = _first;
    while (previous >= 0 && _records[size_t(previous)].next != index)
        previous = _records[size_t(previous)].next;
    if (previous >= 0 && _records[size_t(previous)].size > 0) {
        _records[size_t(previous)].size += record.size;
        _records[size_t(previous)].next = record.next;
        _makeSpare(index);
    }
}

bool PagingFileExtentTable::setSize(int64_t size)
{
    MutexLockHolder hold(_lock);
    Record& first = _records[size_t(_first)];
    // Allowed only while a single free record spans everything; the record changes, not the file.
    if (size < 0 || first.next >= 0 || first.size < 0)
        return false;
    first.size = size;
    return true;
}

int64_t PagingFileExtentTable::_fileOffset(int32_t index, int64_t offset, int32_t length, bool writing) const
{
    MutexLockHolder hold(_lock);
    // The end is tested by subtraction, so a huge offset cannot overflow a sum: in an extent of
    // 30, a length of 10 allows offsets up to 20.
    bool inside = index >= 0 && size_t(index) < _records.size() && !_records[size_t(index)].spare &&
                  _records[size_t(index)].size < 0 && offset >= 0 && length >= 0 &&
                  offset <= -_records[size_t(index)].size - length;
    if (!inside) {
        if (writing)
            throwException<FileIOException>("Write file error", RunTimeInterface::kWriteFailed);
        throwException<FileIOException>("Read file error", RunTimeInterface::kReadFailed);
    }
    return _records[size_t(index)].offset + offset;
}

FileIOTicket* PagingFileExtentTable::readExtentAsync(int32_t index, void* buffer, int64_t offset, int32_t length)
{
    // The position is passed on in two halves: 5 GiB is 0x140000000, giving 0x40000000 low and 1
    // high.
    uint64_t at = static_cast<uint64_t>(_fileOffset(index, offset, length, false));
    return _runTime->readFileAsync(buffer, length, static_cast<uint32_t>(at), static_cast<int32_t>(at >> 32), _file);
}

FileIOTicket* PagingFileExtentTable::writeExtentAsync(int32_t index, const void* buffer, int64_t offset,
                                                      int32_t length)
{
    uint64_t at = static_cast<uint64_t>(_fileOffset(index, offset, length, true));
    return _runTime->writeFileAsync(const_cast<void*>(buffer), length, static_cast<uint32_t>(at),
                                    static_cast<int32_t>(at >> 32), _file);
}

std::vector<PagingFileExtentTable::Extent> PagingFileExtentTable::getExtents() const
{
    MutexLockHolder hold(_lock);
    std::vector<Extent> extents;
    // Sizes keep their sign, so the caller can tell extents in use from free ones.
    for (int32_t at = _first; at >= 0; at = _records[size_t(at)].next)
        extents.push_back(Extent{_records[size_t(at)].offset, _records[size_t(at)].size, at});
    return extents;
}

int32_t PagingFileExtentTable::getRecordCapacity() const
{
    MutexLockHolder hold(_lock);
    // Counts spare records as well as listed ones.
    return static_cast<int32_t>(_records.size());
}

} // namespace Pixlore
