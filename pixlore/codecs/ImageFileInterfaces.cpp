// The interfaces' destructors, which anchor their type information in the library.
#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowDamageRecord.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/WriteImageFileInterface.h"

#include <limits>
#include <string>

namespace Pixlore {

RowIteratorInterface::~RowIteratorInterface() = default;
ReadImageFileInterface::~ReadImageFileInterface() = default;
ReadImageFileFrameInterface::~ReadImageFileFrameInterface() = default;
DirectTileReadInterface::~DirectTileReadInterface() = default;
SubSamplingInterface::~SubSamplingInterface() = default;
WriteImageFileInterface::~WriteImageFileInterface() = default;
WriteImageFileFrameInterface::~WriteImageFileFrameInterface() = default;
DataStreamInterface::~DataStreamInterface() = default;
RowDamageRecord::~RowDamageRecord() = default;

void RowDamageRecord::_noteDamage(int64_t row, int64_t rows, const std::string& what)
{
    // Rows are counted from 0 by the caller but from 1 in the text: row 2 of 40 reads "row 3 of
    // 40: ". The empty string doubles as the mark for no damage.
    if (_damage.empty())
        _damage = "row " + std::to_string(row + 1) + " of " + std::to_string(rows) + ": " + what;
}

std::string rowDamageOf(const RowIteratorInterface& rows)
{
    // The record is a separate base that the row interface knows nothing of, so only the object's
    // run-time type can lead to it. The pointer form of the cast gives null, not an exception,
    // when it is absent.
    const RowDamageRecord* record = dynamic_cast<const RowDamageRecord*>(&rows);
    return record ? record->damage() : std::string();
}

bool SeekableDataStreamInterface::seekTarget(int64_t current, int64_t size, int32_t offset, int32_t origin,
                                             int64_t& target)
{
    int64_t base;
    switch (origin) {
    case kFromStart:
        base = 0;
        break;
    case kFromEnd:
        base = size;
        break;
    case kFromCurrent:
        base = current;
        break;
    default:
        return false;
    }
    int64_t aimed = base + offset;
    // With size 100, offset -10 from the end aims at 90, while -101 aims at -1 and is refused. A
    // target past size is accepted, and a refusal leaves target untouched.
    if (aimed < 0 || aimed > std::numeric_limits<int32_t>::max())
        return false;
    target = aimed;
    return true;
}

} // namespace Pixlore
