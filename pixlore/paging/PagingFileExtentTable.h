#ifndef PIXLORE_PAGING_PAGINGFILEEXTENTTABLE_H
#define PIXLORE_PAGING_PAGINGFILEEXTENTTABLE_H

#include <cstdint>
#include <vector>

namespace Pixlore {

class FileIOTicket;
class FileSpecifier;
class MutexLock;
class RunTimeInterface;

// The space of one paging volume: a paging file cut into extents, each free
// or allocated, kept in file order. Allocation takes the first free extent
// that is large enough and splits off the rest; a freed extent merges with
// free neighbours. Records of merged extents wait on a spare list for the
// next split. Offsets and sizes are 64-bit.
class PagingFileExtentTable {
public:
    static constexpr int32_t kInitialRecords = 100;
    static constexpr int32_t kRecordGrowth = 50;

    struct Extent {
        int64_t offset;
        int64_t size; // negative while allocated
        int32_t index;
    };

    // Creates the paging file when the disk has room for size bytes; a volume
    // whose disk lacks it has no file and grants nothing. Raises
    // FileIOException "Unable to create temporary file" with code 0 when the
    // file cannot be created and 2 when memory runs out.
    PagingFileExtentTable(RunTimeInterface* runTime, const FileSpecifier& pagingFile, int64_t size);
    ~PagingFileExtentTable();
    PagingFileExtentTable(const PagingFileExtentTable&) = delete;
    PagingFileExtentTable& operator=(const PagingFileExtentTable&) = delete;

    // False (index -1) when no free extent holds length bytes, when length is
    // not positive, or when the volume has no file.
    bool allocateExtent(int64_t length, int32_t* index);
    // Anything but an allocated extent's index is ignored.
    void freeExtent(int32_t index);
    // Only while the volume is still one free extent.
    bool setSize(int64_t size);

    // A transfer of length bytes at offset within an allocated extent; a
    // range outside it raises FileIOException as a failed transfer does.
    FileIOTicket* readExtentAsync(int32_t index, void* buffer, int64_t offset, int32_t length);
    FileIOTicket* writeExtentAsync(int32_t index, const void* buffer, int64_t offset, int32_t length);

    bool hasFile() const { return _file >= 0; }
    // The extents in file order and the records allocated, for inspection.
    std::vector<Extent> getExtents() const;
    int32_t getRecordCapacity() const;

private:
    struct Record {
        int64_t offset;
        int64_t size; // free above 0, allocated below
        int32_t index;
        int32_t next; // file order, or the spare list for spare records
        bool spare;
    };

    int32_t _takeSpare();
    void _makeSpare(int32_t index);
    int64_t _fileOffset(int32_t index, int64_t offset, int32_t length, bool writing) const;

    RunTimeInterface* _runTime; // not owned
    MutexLock* _lock;
    int32_t _file;
    int32_t _first;
    int32_t _spareHead;
    std::vector<Record> _records;
};

} // namespace Pixlore

#endif
