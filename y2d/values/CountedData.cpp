/*
 * Moves a length-prefixed byte block between a stream and memory. read_count must succeed before
 * read_bytes, which takes its size from _count and keeps its progress in _done. After a completed
 * read _done stays at the full count, so clear has to run before another block is read.
 */
#include "y2d/values/CountedData.h"

#include "y2d/stream/Stream.h"
#include "y2d/values/PieceReader.h"

void WT_Counted_Data::clear()
{
    _bytes.clear();
    _done = 0;
}

WT_Result WT_Counted_Data::read_count(WT_Stream& stream, bool binary)
{
    return binary ? stream.read_int32(_count) : stream.read_ascii_integer(_count);
}

WT_Result WT_Counted_Data::read_bytes(WT_Stream& stream, bool binary)
{
    // A negative count would become a huge size_t here, so the caller must reject it first.
    return binary ? wt_read_bytes_in_pieces(stream, _bytes, size_t(_count), _done)
                  : wt_read_hex_in_pieces(stream, _bytes, size_t(_count), _done);
}

WT_Result WT_Counted_Data::serialize(WT_Stream& stream) const
{
    int32_t count = int32_t(_bytes.size());
    if (stream.options().allow_binary_data) {
        WT_RETURN_IF_FAILED(stream.write_int32(count));
        if (count)
            WT_RETURN_IF_FAILED(stream.write(_bytes.size(), _bytes.data()));
        return WT_Result::Success;
    }
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(count));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    if (count)
        WT_RETURN_IF_FAILED(stream.write_hex(_bytes.size(), _bytes.data()));
    return WT_Result::Success;
}
