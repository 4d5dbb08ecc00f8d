#ifndef Y2D_LZCODER_H
#define Y2D_LZCODER_H

#include "y2d/compression/Compressor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The older section method (code 16): records of literals and matches into
// a window of the last 65,536 bytes, which starts out holding the
// compression dictionary. A record is a token (low nibble the literal
// count, high nibble the match length - 3; 15 means an extension byte
// follows), the literals, and for a match its uint16 distance back from the
// end of the window. A token of 0 ends the data.
class WT_LZ_Compressor : public WT_Compressor {
public:
    static constexpr int32_t Max_Match = 273;
    static constexpr int32_t Max_Literals = 270;
    static constexpr int32_t Max_Candidates = 65;

    // Throws Out_Of_Memory.
    explicit WT_LZ_Compressor(WT_Stream& stream);

    WT_Result start() override;
    WT_Result stop() override;
    WT_Result compress(size_t count, const void* bytes) override;

private:
    static constexpr uint32_t Window = 65536;

    size_t queued() const { return _input.size() - _input_start; }
    const uint8_t* input() const { return _input.data() + _input_start; }
    void append_to_window(uint8_t byte);
    bool in_window(uint64_t entry) const { return entry != 0 && entry - 1 >= _total - _fill; }
    uint8_t window_at(uint64_t position) const { return _window[position & (Window - 1)]; }
    // The length over which the input agrees with the window from position.
    int32_t agreement(uint64_t position, int32_t from) const;
    // Walks the chain from entry on; true when a match is to be emitted now.
    bool search(uint64_t entry);
    WT_Result literal();
    WT_Result emit_match();
    WT_Result write_literals(int32_t match_length, uint16_t distance);
    WT_Result flush_output(bool all);

    std::unique_ptr<uint8_t[]> _window;
    // Chain links and heads hold a position + 1; 0 is no entry.
    std::unique_ptr<uint64_t[]> _next;
    std::unique_ptr<uint64_t[]> _heads;
    uint64_t _total = 0;
    uint64_t _fill = 0;
    std::vector<uint8_t> _input;
    size_t _input_start = 0;
    std::vector<uint8_t> _literals;
    std::vector<uint8_t> _output;
    // The best match found so far; it is open while it may still grow.
    bool _match_open = false;
    uint64_t _best = 0;
    int32_t _best_length = 3;
    int32_t _candidates = 0;
};

class WT_LZ_Uncompressor : public WT_Uncompressor {
public:
    explicit WT_LZ_Uncompressor(WT_Stream& stream);

    WT_Result start() override;
    // A distance outside the window's filled part, or a match that would
    // reach past its end, is corrupt data.
    WT_Result uncompress(size_t wanted, size_t& produced, void* buffer) override;

private:
    static constexpr uint32_t Window = 65536;
    enum State : int32_t {
        Literals = 0,
        Token = 1,
        After_Literals = 2,
        Literal_Extension = 3,
        Match_Extension = 4,
        Position_Low = 5,
        Position_High = 6,
        Copy = 7,
    };

    WT_Result next_byte(uint8_t& byte);
    void append(uint8_t byte);

    State _state = Token;
    int32_t _literals = 0;
    int32_t _match = 0;
    int32_t _length = 0;
    uint32_t _position_value = 0;
    uint64_t _source = 0;
    bool _distances = true;
    std::unique_ptr<uint8_t[]> _window;
    uint64_t _total = 0;
    uint64_t _fill = 0;
    uint8_t _in[64 * 1024];
    size_t _in_used = 0;
    size_t _in_length = 0;
};

#endif
