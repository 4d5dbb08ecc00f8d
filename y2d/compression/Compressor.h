#ifndef Y2D_COMPRESSOR_H
#define Y2D_COMPRESSOR_H

#include "y2d/stream/Result.h"

#include <cstddef>
#include <cstdint>

class WT_Stream;

// What a section coder offers the stream. Coders write the section's
// moniker, data and "}" straight through the stream's write action.
class WT_Compressor {
public:
    explicit WT_Compressor(WT_Stream& stream) : _stream(stream) {}
    WT_Compressor(const WT_Compressor&) = delete;
    WT_Compressor& operator=(const WT_Compressor&) = delete;
    virtual ~WT_Compressor() = default;

    // Writes the moniker and prepares the coder.
    virtual WT_Result start() = 0;
    bool is_compressing() const { return _compressing; }
    // Writes what the coder holds and the closing "}".
    virtual WT_Result stop() = 0;
    virtual WT_Result compress(size_t count, const void* bytes) = 0;

protected:
    // "{", a size of 0 and the method's code.
    WT_Result write_moniker(uint16_t code);
    WT_Result write_raw(size_t count, const void* bytes);

    WT_Stream& _stream;
    bool _compressing = false;
};

// What a section decoder offers the stream. Decoders read their input
// through the stream's raw source and give back what they read past the
// end of their section.
class WT_Uncompressor {
public:
    explicit WT_Uncompressor(WT_Stream& stream) : _stream(stream) {}
    WT_Uncompressor(const WT_Uncompressor&) = delete;
    WT_Uncompressor& operator=(const WT_Uncompressor&) = delete;
    virtual ~WT_Uncompressor() = default;

    virtual WT_Result start() = 0;
    // Delivers up to wanted bytes; Success once all are delivered,
    // Section_Ended at the end of the data (what was delivered is valid),
    // a failure of the source when nothing was delivered, else Success
    // with fewer bytes. Resumes where it stopped.
    virtual WT_Result uncompress(size_t wanted, size_t& produced, void* buffer) = 0;

protected:
    WT_Stream& _stream;
};

#endif
