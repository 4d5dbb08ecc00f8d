/*
 * Serves tiles as pages by asking the source's frame to read each one whole, with no cache and no
 * backing store. A page id is a tile index, from which readPages works out the row and column for
 * the frame. The table keeps one flag per tile and a count of the tiles in use; allocatePage and
 * releasePage keep the two in step, and the table is destroyed when the count returns to zero.
 */
#include "pixlore/paging/DirectReadPagingSystem.h"

#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/runtime/RunTimeInterface.h"

#include <new>
#include <vector>

namespace Pixlore {

class DirectReadPagingSystem::Table : public SourcePageTable {
public:
    Table(std::unique_ptr<PageSourceInterface> source, const SourceGeometry& geometry)
        : SourcePageTable(std::move(source), geometry), inUse(size_t(geometry.tileCount), 0)
    {
    }

    // Asked each time: a source that reopened its file has a new frame.
    DirectTileReadInterface* reader() const { return dynamic_cast<DirectTileReadInterface*>(_source->getFrame()); }
    void use() { ++_pagesInUse; }
    void unuse() { --_pagesInUse; }

    // One flag per tile; _pagesInUse equals the number of flags set.
    std::vector<uint8_t> inUse;
};

DirectReadPagingSystem::DirectReadPagingSystem() = default;

DirectReadPagingSystem::~DirectReadPagingSystem() = default;

PageTableId DirectReadPagingSystem::createSourcePageTable(std::unique_ptr<PageSourceInterface> source,
                                                          int32_t tileSizeCode, const Size& size, int32_t dataType)
{
    SourceGeometry geometry;
    if (!source || !geometry.set(tileSizeCode, size, dataType))
        return PagingId::invalid();
    try {
        std::unique_ptr<Table> table(new Table(std::move(source), geometry));
        // The frame can be asked only through the table, which by now owns the source; returning
        // here frees both.
        if (!table->reader())
            return PagingId::invalid();
        return _tables.add(table.release());
    } catch (const std::bad_alloc&) {
        return PagingId::invalid();
    }
}

int32_t DirectReadPagingSystem::getTableCount()
{
    return _tables.getCount();
}

bool DirectReadPagingSystem::isWritable(const PageTableId&)
{
    return false;
}

PageTableId DirectReadPagingSystem::getInvalidPageTable()
{
    return PagingId::invalid();
}

bool DirectReadPagingSystem::isInvalidPageTable(const PageTableId& table)
{
    return table.isInvalid();
}

PageTableId DirectReadPagingSystem::createPageTable(int32_t, int32_t, int32_t)
{
    return PagingId::invalid(); // tables come from createSourcePageTable
}

PageId DirectReadPagingSystem::allocatePage(const PageTableId& id, int32_t row, int32_t column)
{
    Table* table = static_cast<Table*>(_tables.find(id));
    int32_t index = table ? table->geometry().indexOf(row, column) : -1;
    if (index < 0)
        return PagingId::invalid();
    // Allocating a tile again returns the same id without counting it twice, so one release is
    // enough.
    if (!table->inUse[size_t(index)]) {
        table->inUse[size_t(index)] = 1;
        table->use();
    }
    return PagingId::fromIndex(index);
}

void DirectReadPagingSystem::releasePage(const PageTableId& id, const PageId& page)
{
    Table* table = static_cast<Table*>(_tables.find(id));
    int32_t index = table ? table->geometry().indexOf(page) : -1;
    // Pages not in use are ignored, as a repeated release would otherwise end the table too early.
    if (index < 0 || !table->inUse[size_t(index)])
        return;
    table->inUse[size_t(index)] = 0;
    table->unuse();
    // The table pointer must not be used after this.
    if (table->pagesInUse() == 0)
        _tables.destroy(id);
}

void DirectReadPagingSystem::readPage(const PageTableId& id, const PageId& page, void* destination)
{
    readPages(id, 1, &page, destination);
}

void DirectReadPagingSystem::readPages(const PageTableId& id, int32_t count, const PageId* ids, void* destination)
{
    Table* table = static_cast<Table*>(_tables.find(id));
    if (!table || !ids || !destination)
        return;
    const SourceGeometry& geometry = table->geometry();
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = geometry.indexOf(ids[i]);
        // An unknown id leaves its slot untouched, and the later tiles keep their places because
        // the slot follows from i.
        if (index < 0)
            continue;
        DirectTileReadInterface* reader = table->reader();
        void* at = static_cast<uint8_t*>(destination) + int64_t(i) * geometry.bytesPerTile;
        // With 4 tiles per row, index 9 is row 2, column 1. The first failure raises and ends the
        // loop, with the tiles before it already in the destination.
        if (!reader || !reader->readTile(index / geometry.tilesPerRow, index % geometry.tilesPerRow, at))
            throwException<FileIOException>("Read file error", RunTimeInterface::kReadFailed);
    }
}

// Writes are dropped without an exception; isWritable is how a caller learns that nothing is kept.
void DirectReadPagingSystem::writePage(const PageTableId&, const PageId&, const void*) {}

void DirectReadPagingSystem::writePages(const PageTableId&, const PageId*, int32_t, const void*) {}

} // namespace Pixlore
