/*
 * Sends the section coders' monikers and bytes through the stream's write action, which is not
 * called for a count of 0.
 */
#include "y2d/compression/Compressor.h"

#include "y2d/stream/Stream.h"

WT_Result WT_Compressor::write_raw(size_t count, const void* bytes)
{
    return count ? _stream.stream_write_action(_stream, count, bytes) : WT_Result::Success;
}

WT_Result WT_Compressor::write_moniker(uint16_t code)
{
    const uint8_t moniker[7] = {'{', 0, 0, 0, 0, uint8_t(code), uint8_t(code >> 8)};
    return write_raw(sizeof moniker, moniker);
}
