#ifndef PIXLORE_IMAGES_TILEDECOMPOSERS_H
#define PIXLORE_IMAGES_TILEDECOMPOSERS_H

#include "pixlore/models/PixelValue.h"
#include "pixlore/models/RowProviderInterface.h"
#include "pixlore/paging/Job.h"
#include "pixlore/rows/RowOperations.h"

#include <memory>
#include <vector>

namespace Pixlore {

class ProgressMonitor;
class TiledImage;

// Lays only the pixels of a source row that lie in its runs through an
// inner splitter; pixels between runs keep the tile's content. Source
// indexes count as the inner splitter counts them: mirrored and reversed
// kinds take index i from the row's end.
class ClippedDraw : public RowSplitter {
public:
    // Neither is owned.
    ClippedDraw(RowProviderInterface* source, RowSplitter* inner, bool reversed);

    // Takes the runs of the source's row last delivered.
    void setSourceRow(const void* row, int width) override;
    void setTileColumn(int stride, int column) override;
    void split(void* tileData, int tileIndex, int sourceIndex, int count) override;

private:
    RowProviderInterface* _source;
    RowSplitter* _inner;
    bool _reversed;
    std::vector<PixelRun> _runs; // in source indexes, increasing
};

// The same for the column decomposers.
class ClippedColumnDraw : public ClippedDraw {
public:
    using ClippedDraw::ClippedDraw;
};

// Writes the rows of a source into the tiles of a region of a tiled image,
// one band of tiles (a tile row, or a tile column) at a time in a buffer of
// the job manager: read, cut the rows into it, store. With a buffer smaller
// than a band it works chunk by chunk for every row (two rows at a time
// where that is possible). Only the part of the region inside the image is
// written; rows above or left of it are read past, rows beyond it are not
// read. The source is the decomposer's and goes with it.
class TiledImageDecomposer : public Job {
public:
    ~TiledImageDecomposer() override;

    int32_t getUnitBytes() override;
    void getExtent(Size* extent) override;
    bool isReversed() override;
    void getProgress(int32_t* done, int32_t* total) override;

    // Moves every source row into the image; run once.
    virtual void run();

protected:
    // Row decomposers lay each source row into an image row, column
    // decomposers into an image column; reversed ones walk from the last
    // band back.
    TiledImageDecomposer(TiledImage* target, RowProviderInterface* source, const PixelPoint& origin, bool columns,
                         bool reversed);
    // The splitter to cut with; reversedIndexes as the splitter lays the row.
    void _setSplitter(RowSplitter* splitter, bool reversedIndexes);

private:
    // The band coordinate of source row k: an image row, or an image column.
    int64_t _bandCoordinate(int32_t k) const;
    bool _inRegion(int64_t coordinate) const;
    int32_t _bandOf(int64_t coordinate) const;
    // Counts a row about to be read; false when the monitor asks to stop.
    bool _progress();
    const uint8_t* _readRow(int slot);
    // Cuts the source row into tiles first .. first + count - 1 of the band,
    // laid from data on; position is the row (or column) within the tile.
    void _cut(uint8_t* data, int32_t first, int32_t count, int32_t position);
    void _readTiles(int32_t band, int32_t first, int32_t count, void* data);
    void _storeTiles(int32_t band, int32_t first, int32_t count);
    // Whether source rows k and k + 1 can be laid together.
    bool _pairs(int32_t k, int32_t band, bool chunked) const;
    void _setSourceRows(const uint8_t* first, const uint8_t* second, int32_t neighbour);
    void _wholeBand(int32_t band, int32_t& k);
    void _chunkedBand(int32_t band, int32_t& k);

    TiledImage* _image; // not owned
    std::unique_ptr<RowProviderInterface> _source;
    PixelPoint _origin;
    PixelRegion _region; // inside the image
    bool _empty;
    bool _columns;
    bool _reversed;
    std::unique_ptr<RowSplitter> _plain;
    std::unique_ptr<ClippedDraw> _clipped;
    RowSplitter* _splitter;
    ColumnSplitter* _twoColumn; // the splitter, when it lays two columns at once
    int32_t _rowsDone;
    int32_t _totalRows;
    int32_t _sourceWidth;
    int32_t _sourceRowBytes;
    int32_t _tileBytes;
    int32_t _tileRowBytes;
    int32_t _bandExtent;  // pixels of a tile along the band axis
    int32_t _crossExtent; // and across it
    int32_t _units;       // tiles across the region
    int32_t _bands;
    int32_t _firstBand;   // in walking order
    int32_t _crossFirst;  // the first tile across
    int32_t _firstOffset; // the region's start within it
    int32_t _lastCount;   // pixels in the last tile across
    int32_t _sourceIndexBase;
    int32_t _progressCounter;
    int32_t _progressInterval;
    const JobBuffer* _view;
    ProgressMonitor* _monitor; // not owned
    bool _continue;
    DataBuffer _rows[2];
};

class TiledImageTopDownRowDecomposer : public TiledImageDecomposer {
public:
    // mirror non-zero lays every row mirrored; keyed skips pixels equal to the key.
    TiledImageTopDownRowDecomposer(TiledImage* target, RowProviderInterface* source, const PixelPoint& origin,
                                   int32_t mirror, bool keyed, const PixelValue& key);
    // Blends RGBA rows with the opacity (0 to 255); alpha-tested skips pixels of alpha 0.
    TiledImageTopDownRowDecomposer(TiledImage* target, RowProviderInterface* source, const PixelPoint& origin,
                                   int32_t mirror, int32_t opacity, bool alphaTested);

protected:
    TiledImageTopDownRowDecomposer(TiledImage* target, RowProviderInterface* source, const PixelPoint& origin,
                                   int32_t mirror, bool keyed, const PixelValue& key, bool reversed);
};

// The first source row goes to the region's bottom row.
class TiledImageBottomUpRowDecomposer : public TiledImageTopDownRowDecomposer {
public:
    TiledImageBottomUpRowDecomposer(TiledImage* target, RowProviderInterface* source, const PixelPoint& origin,
                                    int32_t mirror, bool keyed, const PixelValue& key);
};

// Source row i becomes image column origin.x + i; kind 2 lays its pixels
// downwards, kind 3 upwards.
class TiledImageLeftRightColumnDecomposer : public TiledImageDecomposer {
public:
    TiledImageLeftRightColumnDecomposer(TiledImage* target, RowProviderInterface* source, const PixelPoint& origin,
                                        int32_t kind, bool keyed, const PixelValue& key);

protected:
    TiledImageLeftRightColumnDecomposer(TiledImage* target, RowProviderInterface* source, const PixelPoint& origin,
                                        int32_t kind, bool keyed, const PixelValue& key, bool reversed);
};

// The first source row becomes the region's last column.
class TiledImageRightLeftColumnDecomposer : public TiledImageLeftRightColumnDecomposer {
public:
    TiledImageRightLeftColumnDecomposer(TiledImage* target, RowProviderInterface* source, const PixelPoint& origin,
                                        int32_t kind, bool keyed, const PixelValue& key);
};

} // namespace Pixlore

#endif
