#ifndef PIXLORE_IMAGES_ROWCOMPOSERS_H
#define PIXLORE_IMAGES_ROWCOMPOSERS_H

#include "pixlore/models/RowProviderInterface.h"
#include "pixlore/paging/Job.h"
#include "pixlore/rows/RowOperations.h"

#include <memory>

namespace Pixlore {

class ImageImp;
class StaticImage;
class TiledImage;

// Output orientations of a read: what an output row is, and in which order
// the rows come.
enum ReadOrientation : int32_t {
    kColumnsDown = 0,           // image columns top to bottom, left to right
    kColumnsDownRightToLeft = 1,
    kColumnsUp = 2,             // image columns bottom to top, left to right
    kColumnsUpRightToLeft = 3,
    kTopDownRows = 4,           // the image as stored
    kTopDownMirrored = 5,
    kBottomUpRows = 6,
    kBottomUpMirrored = 7,
};

// A new provider of the rows of the region, in the orientation; the caller
// deletes it before the image. For a tiled image null for an orientation
// outside 0 to 7; a static image's composer then delivers no rows. Null
// when memory runs out. The region must lie inside the image.
RowProviderInterface* createRowComposer(ImageImp* image, const Size& size, const PixelPoint& origin,
                                        int32_t orientation);

class RowComposer {
public:
    virtual ~RowComposer();
    // Moves past the next output row without composing it.
    virtual void skipRow() = 0;
};

// The rows of a region of a static image, stitched from its buffer.
class StaticImageRowComposer : public RowProviderInterface {
public:
    StaticImageRowComposer(StaticImage* image, const Size& size, const PixelPoint& origin, int32_t orientation);

    void getNextRow(DataBuffer& row) override;
    int32_t rowsRemaining() override;
    Size getSize() override;
    DataModel* getDataModel() override;
    bool hasRuns() override;
    bool getNextRun(int32_t& start, int32_t& length) override;
    void hint() override;
    int32_t getRunCount() override;
    int32_t getRowBytes() override;
    bool isValid() override;

private:
    StaticImage* _image; // not owned
    int32_t _outputWidth;
    int32_t _outputRows;
    int32_t _rowsDelivered;
    int32_t _position; // the image row or column of the next output row
    int32_t _step;
    int32_t _startIndex;
    int32_t _rowBytes;
    std::unique_ptr<RowStitcher> _stitcher;
};

// The rows of a region of a tiled image. It is a job: it holds the tiles of
// one band (a tile row, or a tile column) in a buffer of the job manager and
// stitches each output row from them; with less than a band granted it
// reads the tiles of every row again, chunk by chunk. Column composers
// stitch two neighbouring columns in one pass where the stitcher can.
class TiledRowComposer : public RowComposer, public RowProviderInterface, public Job {
public:
    ~TiledRowComposer() override;

    void skipRow() override;

    void getNextRow(DataBuffer& row) override;
    int32_t rowsRemaining() override;
    Size getSize() override;
    DataModel* getDataModel() override;
    bool hasRuns() override;
    bool getNextRun(int32_t& start, int32_t& length) override;
    void hint() override;
    int32_t getRunCount() override;
    int32_t getRowBytes() override;
    bool isValid() override;

    int32_t getUnitBytes() override;
    void getExtent(Size* extent) override;
    bool isReversed() override;
    void getProgress(int32_t* done, int32_t* total) override;

protected:
    // Row composers deliver image rows, column composers image columns;
    // reversed ones start from the last row or column.
    TiledRowComposer(TiledImage* image, const Size& size, const PixelPoint& origin, bool columns, bool reversed,
                     int32_t stitcherKind);

private:
    void _register();
    void _readTiles(int32_t first, int32_t count, void* data);
    // Stitches tiles first .. first + count - 1 of the band, laid from data on.
    void _stitch(const uint8_t* data, int32_t first, int32_t count);
    void _advance();
    void _releaseBand();

    TiledImage* _image; // not owned
    PixelRegion _region;
    bool _columns;
    bool _reversed;
    int32_t _outputRows;
    int32_t _rowsDelivered;
    int32_t _position;
    std::unique_ptr<RowStitcher> _stitcher;
    ColumnStitcher* _twoColumn;
    std::unique_ptr<PixelCopier> _copier;
    DataBuffer _secondColumn;
    int32_t _heldColumn; // the image column in the second buffer, -1 for none
    int32_t _outputWidth;
    int32_t _rowBytes;
    int32_t _tileBytes;
    int32_t _tileRowBytes;
    int32_t _units;
    int32_t _bands;
    int32_t _band;
    int32_t _crossFirst;
    int32_t _firstOffset;
    int32_t _lastCount;
    int32_t _positionInTile;
    int32_t _bandExtent;
    int32_t _crossExtent;
    const JobBuffer* _view;
    bool _registered;
    bool _bandLoaded;
};

class TiledRowComposerTopDown : public TiledRowComposer {
public:
    TiledRowComposerTopDown(TiledImage* image, const Size& size, const PixelPoint& origin, bool mirrored);
};

class TiledRowComposerBottomUp : public TiledRowComposer {
public:
    TiledRowComposerBottomUp(TiledImage* image, const Size& size, const PixelPoint& origin, bool mirrored);
};

// Kind 2 delivers each column downwards, kind 3 upwards.
class TiledRowComposerLeftRight : public TiledRowComposer {
public:
    TiledRowComposerLeftRight(TiledImage* image, const Size& size, const PixelPoint& origin, int32_t kind);
};

class TiledRowComposerRightLeft : public TiledRowComposer {
public:
    TiledRowComposerRightLeft(TiledImage* image, const Size& size, const PixelPoint& origin, int32_t kind);
};

} // namespace Pixlore

#endif
