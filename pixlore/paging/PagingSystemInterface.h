#ifndef PIXLORE_PAGING_PAGINGSYSTEMINTERFACE_H
#define PIXLORE_PAGING_PAGINGSYSTEMINTERFACE_H

#include <cstdint>

namespace Pixlore {

class FileSpecifier;
class PagingVolumeProvider;

// A page-table or page id: two 32-bit words; both all ones is the invalid id.
// Temporary paging numbers tables by slot and pages by {tile row, tile
// column}; the source-backed systems number both by index.
struct PagingId {
    int32_t first;
    int32_t second;

    static PagingId invalid() { return PagingId{-1, -1}; }
    // An index in the first word and its sign in the second.
    static PagingId fromIndex(int32_t index) { return PagingId{index, index < 0 ? -1 : 0}; }

    bool isInvalid() const { return first == -1 && second == -1; }
    bool operator==(const PagingId& other) const { return first == other.first && second == other.second; }
    bool operator!=(const PagingId& other) const { return !(*this == other); }
};

using PageTableId = PagingId;
using PageId = PagingId;

// Where the tiles of tiled images live. Every page of a table has the same
// size; multi-page transfers move whole pages laid one after the other in the
// caller's buffer, in the order of the id array.
class PagingSystemInterface {
public:
    virtual ~PagingSystemInterface() = default;
    virtual bool isWritable(const PageTableId& table) = 0;
    virtual PageTableId getInvalidPageTable() = 0;
    virtual bool isInvalidPageTable(const PageTableId& table) = 0;
    // The invalid id when the table cannot be made.
    virtual PageTableId createPageTable(int32_t tileRows, int32_t tilesPerRow, int32_t bytesPerPage) = 0;
    virtual PageId allocatePage(const PageTableId& table, int32_t row, int32_t column) = 0;
    virtual void releasePage(const PageTableId& table, const PageId& page) = 0;
    virtual void readPage(const PageTableId& table, const PageId& page, void* destination) = 0;
    virtual void readPages(const PageTableId& table, int32_t count, const PageId* ids, void* destination) = 0;
    virtual void writePage(const PageTableId& table, const PageId& page, const void* source) = 0;
    virtual void writePages(const PageTableId& table, const PageId* ids, int32_t count, const void* source) = 0;
};

// Paging over temporary files on paging volumes.
class TemporaryFilePagingSystemInterface : public PagingSystemInterface {
public:
    // maxBytes 0 (or less) means three quarters of the free space of the disk
    // that holds the path; an empty path means the temporary folder.
    virtual bool addPagingVolume(const FileSpecifier* path, int64_t maxBytes, int32_t* index) = 0;
    virtual bool setPagingVolumeSize(int32_t index, int64_t bytes) = 0;
    // The previous provider.
    virtual PagingVolumeProvider* setPagingVolumeProvider(PagingVolumeProvider* provider) = 0;
};

} // namespace Pixlore

#endif
