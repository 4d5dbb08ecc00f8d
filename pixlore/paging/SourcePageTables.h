#ifndef PIXLORE_PAGING_SOURCEPAGETABLES_H
#define PIXLORE_PAGING_SOURCEPAGETABLES_H

#include "pixlore/models/PixelRegion.h"
#include "pixlore/paging/PagingSystemInterface.h"
#include "pixlore/runtime/IdRegistry.h"

#include <cstdint>
#include <memory>

namespace Pixlore {

class ReadImageFileFrameInterface;

// The source of a source-backed page table: it keeps the image file open
// for as long as the table lives and hands out its current read frame.
class PageSourceInterface {
public:
    virtual ~PageSourceInterface() = default;
    virtual ReadImageFileFrameInterface* getFrame() = 0;
};

// The tile grid of an image in its file.
struct SourceGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t dataType = 0;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t tileRows = 0;
    int32_t tilesPerRow = 0;
    int32_t tileCount = 0;
    int32_t bytesPerTileRow = 0;
    int32_t bytesPerTile = 0;

    // False for a tile code, size or data type no table can hold.
    bool set(int32_t tileSizeCode, const Size& size, int32_t type);
    // The linear index of a tile, -1 outside the grid.
    int32_t indexOf(int32_t row, int32_t column) const;
    // The index a page id carries, -1 when it names no tile of the grid.
    int32_t indexOf(const PageId& page) const;
};

// What both source-backed tables hold: the source, the grid and how many of
// its pages are in use.
class SourcePageTable {
public:
    SourcePageTable(std::unique_ptr<PageSourceInterface> source, const SourceGeometry& geometry);
    virtual ~SourcePageTable();
    SourcePageTable(const SourcePageTable&) = delete;
    SourcePageTable& operator=(const SourcePageTable&) = delete;

    PageSourceInterface* source() const { return _source.get(); }
    const SourceGeometry& geometry() const { return _geometry; }
    int32_t pagesInUse() const { return _pagesInUse; }

protected:
    std::unique_ptr<PageSourceInterface> _source;
    SourceGeometry _geometry;
    int32_t _pagesInUse;
};

// The tables of one source-backed paging system, numbered by registry id:
// a table id is {id, 0}, never an address.
class SourcePageTableList {
public:
    SourcePageTableList();
    ~SourcePageTableList();
    SourcePageTableList(const SourcePageTableList&) = delete;
    SourcePageTableList& operator=(const SourcePageTableList&) = delete;

    // Takes the table; the invalid id when it cannot be numbered.
    PageTableId add(SourcePageTable* table);
    SourcePageTable* find(const PageTableId& id);
    // Deletes the table, which lets go of its source.
    void destroy(const PageTableId& id);
    int32_t getCount();

private:
    IdRegistry _tables;
};

} // namespace Pixlore

#endif
