#ifndef Y2D_ZLIBCODER_H
#define Y2D_ZLIBCODER_H

#include "y2d/compression/Compressor.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>

// The current section method (code 17): deflate at level 7 with the
// compression dictionary preset, in a zlib wrapper.
class WT_Zlib_Compressor : public WT_Compressor {
public:
    static constexpr int Level = 7;

    explicit WT_Zlib_Compressor(WT_Stream& stream);
    ~WT_Zlib_Compressor() override;

    WT_Result start() override;
    WT_Result stop() override;
    WT_Result compress(size_t count, const void* bytes) override;

private:
    WT_Result write_output();

    z_stream _zlib;
    bool _initialised = false;
    uint8_t _out[8192];
};

// A stream whose dictionary is not ours (another Adler-32) is corrupt data.
class WT_Zlib_Uncompressor : public WT_Uncompressor {
public:
    explicit WT_Zlib_Uncompressor(WT_Stream& stream);
    ~WT_Zlib_Uncompressor() override;

    WT_Result start() override;
    WT_Result uncompress(size_t wanted, size_t& produced, void* buffer) override;

private:
    z_stream _zlib;
    bool _initialised = false;
    // A failure met after some bytes were produced; the next call reports
    // it, so that how the input arrives does not change what is read.
    WT_Result _failure = WT_Result::Success;
    uint8_t _in[64 * 1024];
};

#endif
