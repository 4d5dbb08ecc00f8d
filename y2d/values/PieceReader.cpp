/*
 * Reads blocks of a claimed size by growing the vector, filling the new room and then advancing
 * done, until done reaches count. The caller starts with done at 0 and passes the same block,
 * count and done again until the read succeeds.
 */
#include "y2d/values/PieceReader.h"

#include "y2d/stream/Stream.h"

#include <new>

namespace {

const size_t kPiece = 65536;

// Makes room for the next piece; the bytes of a piece that waits for data
// stay where they are.
WT_Result grow(std::vector<uint8_t>& block, size_t count, size_t done)
{
    // With count 150000 the ends are 65536, 131072 and 150000. Comparing the remainder keeps done
    // + kPiece from passing count or overflowing.
    size_t end = count - done < kPiece ? count : done + kPiece;
    if (block.size() >= end)
        return WT_Result::Success;
    try {
        block.resize(end);
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    }
    return WT_Result::Success;
}

} // namespace

WT_Result wt_read_bytes_in_pieces(WT_Stream& stream, std::vector<uint8_t>& block, size_t count, size_t& done,
                                  bool keep)
{
    if (done == 0)
        block.clear();
    if (!keep) {
        WT_RETURN_IF_FAILED(stream.skip(int64_t(count - done)));
        done = count;
        return WT_Result::Success;
    }
    while (done < count) {
        WT_RETURN_IF_FAILED(grow(block, count, done));
        WT_RETURN_IF_FAILED(stream.read(block.size() - done, block.data() + done));
        // Advances only once the whole piece is in, so done is a piece boundary or count.
        done = block.size();
    }
    return WT_Result::Success;
}

WT_Result wt_read_hex_in_pieces(WT_Stream& stream, std::vector<uint8_t>& block, size_t count, size_t& done)
{
    if (done == 0)
        block.clear();
    while (done < count) {
        WT_RETURN_IF_FAILED(grow(block, count, done));
        WT_RETURN_IF_FAILED(stream.read_hex(block.size() - done, block.data() + done));
        done = block.size();
    }
    return WT_Result::Success;
}
