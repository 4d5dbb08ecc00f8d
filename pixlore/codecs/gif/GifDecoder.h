#ifndef PIXLORE_CODECS_GIF_GIFDECODER_H
#define PIXLORE_CODECS_GIF_GIFDECODER_H

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixlore {

class CodecByteReader;
class CodecInputFile;

// The first image of a GIF file: found by scanning the blocks before it,
// then decoded row by row from its LZW data. Interlaced images are decoded
// whole on restart and served from that buffer.
class GifDecoder {
public:
    // Images whose pixels would take more bytes are refused.
    static constexpr int64_t kMaxImageBytes = int64_t(1) << 30;
    static constexpr int32_t kTableSize = 4096;

    // The file must outlive the decoder.
    explicit GifDecoder(std::shared_ptr<const CodecInputFile> input);
    ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    // Scans to the first image descriptor; false when the file has none, its
    // minimum code size exceeds 11 or the picture is too large.
    bool open();
    // Positions on the first row (for interlaced images: decodes them all).
    // False when the pixels of an interlaced image cannot be held.
    bool restart();
    // Decodes row (the next one in file order, or any one once the whole
    // image is held) into width bytes; false when the data's end code ended
    // it early, leaving the rest of the row as it was.
    bool decodeRow(int32_t row, uint8_t* destination);
    void freeWholeImage();
    // Since the last restart a pixel was asked for past the end of the coded
    // data (its end code, its last block, or the file): a trailer or end
    // code missing after the last pixel does not count.
    bool endedEarly() const { return _endedEarly; }

    int32_t width() const { return _width; }
    int32_t height() const { return _height; }
    int32_t paletteCount() const { return _entries; }
    const uint8_t* palette() const { return _colorTable; }
    int32_t transparentIndex() const { return _transparentIndex; }
    bool interlaced() const { return _interlaced; }

private:
    bool _readByte(uint8_t& byte);
    bool _skip(int64_t count);
    bool _skipSubBlocks();
    void _resetTables();
    int32_t _readCode();
    bool _nextDataByte(uint8_t& byte);
    bool _decodeInto(uint8_t* destination);
    // Where a row of an interlaced image lies in file order.
    int32_t _storedRow(int32_t row) const;

    std::shared_ptr<const CodecInputFile> _input;
    std::unique_ptr<CodecByteReader> _reader;
    int64_t _position;
    int64_t _dataStart;
    int32_t _width;
    int32_t _height;
    int32_t _entries;
    uint8_t _colorTable[3 * 256];
    int32_t _transparentIndex;
    bool _interlaced;
    bool _wholeImage;
    std::vector<uint8_t> _image; // rows of an interlaced image in file order

    int32_t _minimumCodeSize;
    int32_t _codeSize;
    int32_t _codeMask;
    int32_t _clearCode;
    int32_t _endCode;
    int32_t _nextCode;
    int32_t _codeLimit;
    int32_t _previousCode;
    int32_t _firstCharacter;
    std::vector<uint16_t> _prefix;
    std::vector<uint8_t> _suffix;
    std::vector<uint8_t> _stack;
    size_t _stackSize;

    uint32_t _bits;
    int32_t _bitCount;
    int32_t _blockLeft;
    bool _endOfData;
    bool _endedEarly;
    int32_t _storedRows; // of an interlaced image, in file order
};

} // namespace Pixlore

#endif
