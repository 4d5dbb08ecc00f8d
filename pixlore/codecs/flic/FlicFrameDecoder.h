#ifndef PIXLORE_CODECS_FLIC_FLICFRAMEDECODER_H
#define PIXLORE_CODECS_FLIC_FLICFRAMEDECODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pixlore {

class CodecInputFile;

// The first frame of a FLI or FLC file decoded from its chunks into one
// buffer of colour indexes and a palette. Every chunk is read within its
// own size and within the file, and every write is clipped to the picture,
// so damaged data leaves pixels at 0 instead of touching anything else.
class FlicFrameDecoder {
public:
    static constexpr size_t kHeaderBytes = 128;
    // Pictures of more pixels are refused: far beyond any animation, and a
    // frame is held whole however little of the file codes it.
    static constexpr int64_t kMaxPixels = int64_t(1) << 26;

    // False when the header cannot be read whole or the picture is too large.
    bool decode(const CodecInputFile& input);

    int32_t width() const { return _width; }
    int32_t height() const { return _height; }
    const uint8_t* palette() const { return _palette; }
    std::vector<uint8_t>& pixels() { return _pixels; }

    // The chunk kinds read; every other is stepped over by its size.
    enum ChunkType : uint16_t {
        kPalette8 = 4,
        kWordDelta = 7,
        kPalette6 = 11,
        kByteDelta = 12,
        kBlack = 13,
        kByteRun = 15,
        kLiteral = 16,
        kFrame = 0xF1FA,
    };

private:
    // The bytes of one chunk after its header; reads past them answer 0
    // and mark the chunk exhausted.
    class ChunkData {
    public:
        explicit ChunkData(std::vector<uint8_t> bytes) : _bytes(std::move(bytes)), _at(0) {}
        bool exhausted() const { return _at >= _bytes.size(); }
        uint8_t byte() { return _at < _bytes.size() ? _bytes[_at++] : (++_at, 0); }
        uint16_t word()
        {
            const uint8_t low = byte();
            return static_cast<uint16_t>(low | (byte() << 8));
        }
        // Up to count bytes into destination; answers how many were there.
        size_t copy(uint8_t* destination, size_t count);

    private:
        std::vector<uint8_t> _bytes;
        size_t _at;
    };

    void _readPalette(ChunkData& data, int shift);
    void _wordDelta(ChunkData& data);
    void _byteDelta(ChunkData& data);
    void _byteRun(ChunkData& data);
    // Count bytes of value (or copied from data) at a column of a row,
    // clipped to the picture.
    void _fill(int64_t row, int64_t column, uint8_t value, int64_t count);
    void _copy(int64_t row, int64_t column, ChunkData& data, int64_t count);

    int32_t _width = 0;
    int32_t _height = 0;
    uint8_t _palette[3 * 256] = {};
    std::vector<uint8_t> _pixels;
};

} // namespace Pixlore

#endif
