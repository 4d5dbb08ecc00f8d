/*
 * Carries an opcode of unknown meaning through the program as plain bytes. Reading stores the
 * token first and then appends the operand, and writing puts out the stored bytes without
 * interpreting them. Progress lives in the stage, the bytes so far and the count still to come, so
 * an interrupted read continues instead of starting over.
 */
#include "y2d/info/UnrecognisedOpcode.h"

#include "y2d/stream/Stream.h"

#include <new>

WT_Result WT_Unrecognised_Opcode::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    try {
        if (_stage == 0) {
            // Only a fresh read clears the bytes; a resumed one skips this block and keeps what it
            // has.
            _bytes.clear();
            switch (opcode.type()) {
            case WT_Opcode::Extended_ASCII:
                _bytes.assign(opcode.token(), opcode.token() + opcode.size());
                break;
            case WT_Opcode::Extended_Binary:
                // Has to succeed before the stage moves on, because the loop below counts
                // _remaining down.
                WT_RETURN_IF_FAILED(opcode.binary_remainder(_remaining));
                _bytes.assign(opcode.token(), opcode.token() + 7);
                break;
            default:
                return WT_Result::Wrong_Opcode_Form;
            }
            _stage = 1;
        }
        if (opcode.type() == WT_Opcode::Extended_ASCII) {
            WT_RETURN_IF_FAILED(stream.skip_past_matching_paren(opcode.start_depth(), &_bytes));
        } else {
            // In pieces, so that memory grows with the bytes that really
            // arrive, never with the size the opcode claims.
            while (_remaining > 0) {
                uint8_t chunk[65536];
                // With 150000 bytes left, the pieces are 65536, 65536 and 18928.
                size_t count = _remaining < int64_t(sizeof chunk) ? size_t(_remaining) : sizeof chunk;
                WT_Result result = stream.read(count, chunk);
                // The file ends before the size the opcode claims.
                if (result == WT_Result::End_Of_File)
                    return WT_Result::Corrupt_Data;
                WT_RETURN_IF_FAILED(result);
                // Appended and counted only after the whole piece was read, so a read that has to
                // wait changes neither and the same piece is asked for again.
                _bytes.insert(_bytes.end(), chunk, chunk + count);
                _remaining -= int64_t(count);
            }
        }
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    }
    _stage = 0;
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Unrecognised_Opcode::process(WT_Stream& stream)
{
    return stream.unknown_action(*this, stream);
}

WT_Result WT_Unrecognised_Opcode::serialize(WT_Stream& stream) const
{
    // The held-back drawable goes out first, so that it stays ahead of these bytes.
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    bool compression = stream.options().compression_enabled;
    // The option belongs to the stream, so the result is held until the old setting is back, even
    // when the write fails.
    stream.options().compression_enabled = false;
    WT_Result result = stream.write(_bytes.size(), _bytes.data());
    stream.options().compression_enabled = compression;
    return result;
}

WT_Result WT_Unrecognised_Opcode::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_past_matching_paren(stream);
    case WT_Opcode::Extended_Binary: {
        // A local count, so skipping does not disturb the state of a read.
        int64_t remaining;
        WT_RETURN_IF_FAILED(opcode.binary_remainder(remaining));
        return stream.skip(remaining);
    }
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
}
