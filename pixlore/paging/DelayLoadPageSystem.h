#ifndef PIXLORE_PAGING_DELAYLOADPAGESYSTEM_H
#define PIXLORE_PAGING_DELAYLOADPAGESYSTEM_H

#include "pixlore/paging/SourcePageTables.h"

#include <vector>

namespace Pixlore {

// Pages cut on demand from the rows of the source image file. With caching
// on, a page once read is also written to the backing paging system (the
// temporary paging manager) and read back from there afterwards, and pages
// may be stored. Tile pixels beyond the image's right and bottom edges are
// zero. Read failures are the codec's, raised as it raises them.
class DelayLoadPageSystem : public PagingSystemInterface {
public:
    explicit DelayLoadPageSystem(PagingSystemInterface* backing);
    ~DelayLoadPageSystem() override;

    // A table over the source, which it owns from now on; the invalid id for
    // a geometry no table can hold or when memory or the backing system
    // refuses.
    PageTableId createSourcePageTable(std::unique_ptr<PageSourceInterface> source, int32_t tileSizeCode,
                                      const Size& size, int32_t dataType, bool caching);
    PageTableId getBackingPageTable(const PageTableId& table);
    // Hands the page's backing page over to the caller, reading it first when
    // it is not cached yet, and forgets the page.
    void detachPage(const PageTableId& table, const PageId& page, void* buffer, PageId& backingPage);
    int32_t getTableCount();

    bool isWritable(const PageTableId& table) override;
    PageTableId getInvalidPageTable() override;
    bool isInvalidPageTable(const PageTableId& table) override;
    PageTableId createPageTable(int32_t tileRows, int32_t tilesPerRow, int32_t bytesPerPage) override;
    PageId allocatePage(const PageTableId& table, int32_t row, int32_t column) override;
    void releasePage(const PageTableId& table, const PageId& page) override;
    void readPage(const PageTableId& table, const PageId& page, void* destination) override;
    void readPages(const PageTableId& table, int32_t count, const PageId* ids, void* destination) override;
    void writePage(const PageTableId& table, const PageId& page, const void* source) override;
    void writePages(const PageTableId& table, const PageId* ids, int32_t count, const void* source) override;

private:
    class Table;

    Table* _table(const PageTableId& id);
    // Tiles row, column .. column + count - 1 from the source's rows.
    void _loadTiles(Table& table, int32_t row, int32_t column, int32_t count, uint8_t* destination);
    void _store(Table& table, const int32_t* indexes, int32_t count, const void* source);
    void _forget(const PageTableId& id, Table& table, int32_t index, bool releaseBacking);

    PagingSystemInterface* _backing; // not owned
    SourcePageTableList _tables;
};

} // namespace Pixlore

#endif
