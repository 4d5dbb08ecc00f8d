#ifndef PIXLORE_MODELS_ROWPROVIDERINTERFACE_H
#define PIXLORE_MODELS_ROWPROVIDERINTERFACE_H

#include "pixlore/models/PixelRegion.h"
#include "pixlore/runtime/DataBuffer.h"

#include <vector>

namespace Pixlore {

class DataModel;

// The pull interface through which every row of the library moves: each
// consumer asks for one row after the other. A provider owns nothing it was
// not given ownership of.
class RowProviderInterface {
public:
    virtual ~RowProviderInterface();

    // Writes the next row into the buffer and advances. A buffer smaller than
    // getRowBytes is grown first (its content is then lost); none is shrunk.
    virtual void getNextRow(DataBuffer& row) = 0;
    // Rows still to come; 0 when done.
    virtual int32_t rowsRemaining() = 0;
    virtual Size getSize() = 0;
    virtual DataModel* getDataModel() = 0;
    // Only the runs of each row carry pixels; the rest is transparent.
    virtual bool hasRuns() = 0;
    // The next run of the row last delivered; false when none is left.
    virtual bool getNextRun(int32_t& start, int32_t& length) = 0;
    // Advisory; nothing in the library acts on it.
    virtual void hint() = 0;
    virtual int32_t getRunCount() = 0;
    // Bytes of one row, a multiple of 8.
    virtual int32_t getRowBytes() = 0;
    virtual bool isValid() = 0;
};

// The row's bytes, grown to at least byteCount first.
uint8_t* prepareRow(DataBuffer& row, int32_t byteCount);

// The provider's next row in row, which holds at least bytesNeeded bytes
// afterwards whatever the provider did with it (a row it left too short is
// zeroed instead of being read past).
uint8_t* fetchRow(RowProviderInterface& provider, DataBuffer& row, int32_t bytesNeeded);

struct PixelRun {
    int32_t start;
    int32_t length;
};

// The runs of the row the provider delivered last, held to 0 .. width - 1
// and in increasing order; at most getRunCount of them.
void collectRuns(RowProviderInterface& provider, int32_t width, std::vector<PixelRun>& runs);

} // namespace Pixlore

#endif
