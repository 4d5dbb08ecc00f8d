#ifndef Y2D_ATTRIBUTEPROTOCOL_H
#define Y2D_ATTRIBUTEPROTOCOL_H

// What the attribute classes share when they are synced, besides what
// every object shares when it reads and writes its operand.
#include "y2d/stream/OperandProtocol.h"

#include <new>

// The sync of an attribute: nothing when the current rendition holds an
// equal value; otherwise the value becomes the current one and is written.
// A value refused goes back out of the current rendition: the stream never
// got it.
template <typename Kind>
WT_Result wt_sync_attribute(const Kind& desired, Kind& current, WT_Stream& stream)
{
    if (desired == current)
        return WT_Result::Success;
    try {
        Kind before(current);
        current = desired;
        WT_Result result = desired.serialize(stream);
        if (result != WT_Result::Success)
            current = before;
        return result;
    } catch (WT_Result thrown) {
        return thrown;
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    }
}

// The sync of an attribute whose writing looks at the current value: it
// is written first, and becomes the current one once written.
template <typename Kind>
WT_Result wt_sync_written_first(const Kind& desired, Kind& current, WT_Stream& stream)
{
    if (desired == current)
        return WT_Result::Success;
    WT_RETURN_IF_FAILED(desired.serialize(stream));
    try {
        current = desired;
    } catch (WT_Result thrown) {
        return thrown;
    }
    return WT_Result::Success;
}

// The sync of an attribute whose writing compares it with the current value
// itself and makes it current: nothing when the two are equal.
template <typename Kind>
WT_Result wt_sync_when_changed(const Kind& desired, const Kind& current, WT_Stream& stream)
{
    if (desired == current)
        return WT_Result::Success;
    return desired.serialize(stream);
}

#endif
