#ifndef PIXLORE_PAGING_DIRECTREADPAGINGSYSTEM_H
#define PIXLORE_PAGING_DIRECTREADPAGINGSYSTEM_H

#include "pixlore/paging/SourcePageTables.h"

namespace Pixlore {

// Pages that are the tiles of the source file itself, read whole by its
// frame; nothing is ever written.
class DirectReadPagingSystem : public PagingSystemInterface {
public:
    DirectReadPagingSystem();
    ~DirectReadPagingSystem() override;

    // A table over the source, which it owns from now on; the invalid id
    // when the frame reads no tiles, for a geometry no table can hold, or
    // when memory runs out.
    PageTableId createSourcePageTable(std::unique_ptr<PageSourceInterface> source, int32_t tileSizeCode,
                                      const Size& size, int32_t dataType);
    int32_t getTableCount();

    bool isWritable(const PageTableId& table) override;
    PageTableId getInvalidPageTable() override;
    bool isInvalidPageTable(const PageTableId& table) override;
    PageTableId createPageTable(int32_t tileRows, int32_t tilesPerRow, int32_t bytesPerPage) override;
    PageId allocatePage(const PageTableId& table, int32_t row, int32_t column) override;
    void releasePage(const PageTableId& table, const PageId& page) override;
    // A tile the frame fails to read raises FileIOException code 4.
    void readPage(const PageTableId& table, const PageId& page, void* destination) override;
    void readPages(const PageTableId& table, int32_t count, const PageId* ids, void* destination) override;
    void writePage(const PageTableId& table, const PageId& page, const void* source) override;
    void writePages(const PageTableId& table, const PageId* ids, int32_t count, const void* source) override;

private:
    class Table;

    SourcePageTableList _tables;
};

} // namespace Pixlore

#endif
