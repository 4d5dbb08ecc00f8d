#ifndef PIXLORE_CODECS_PNG_PNGREADER_H
#define PIXLORE_CODECS_PNG_PNGREADER_H

#include "pixlore/codecs/png/PngLibrary.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pixlore {

class CodecFileReader;
class CodecInputFile;
class DataStreamInterface;

// The image header, as libpng reads it.
struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlaceType = 0;
    int channels = 0;

    bool isInterlaced() const { return interlaceType != PNG_INTERLACE_NONE; }
};

// How a frame delivers its rows: packed bits with a set bit black, one gray
// byte, red, green, blue and alpha, or one palette index per pixel.
enum class PngFrameKind { kBitonal, kGray, kRgb, kPalette };

PngFrameKind pngFrameKind(const PngHeader& header);

// One libpng read structure with its info structure and its source: a
// file, read from its first byte, or a stream, read from where it stands.
class PngReader {
public:
    // The file must stay open while the reader lives.
    explicit PngReader(std::shared_ptr<const CodecInputFile> file);
    // The stream is read exactly as far as libpng asks and never closed.
    explicit PngReader(DataStreamInterface* stream);
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // Reads the signature and the chunks before the image data, raising
    // "Corrupt image file" (8), or what the stream raised, when they are damaged.
    void readInfo();
    // The same, answering false instead of raising.
    bool tryReadInfo();
    const PngHeader& header() const { return _header; }
    png_structp png() const { return _png; }
    png_infop info() const { return _info; }
    // Whether the file itself has a gAMA chunk: libpng also reports the
    // gamma that an sRGB chunk implies.
    bool hasGammaChunk() const { return _gammaChunk; }

    // Has libpng deliver rows of the frame kind and answers the bytes of one
    // such row; for interlaced images also the number of passes. Once per reader.
    size_t prepareRows(PngFrameKind kind, int& passes);
    // What libpng then delivers per pixel.
    int outputChannels() const { return _outputChannels; }
    int outputBitDepth() const { return _outputBitDepth; }
    // The next row, of prepareRows bytes.
    void readRow(uint8_t* row);
    // Every pass of an interlaced image into its rows.
    void readPasses(uint8_t** rows, int passes);

    // The most a chunk other than image data may hold: libpng reads such
    // chunks whole into memory, whatever length the file gives.
    static constexpr uint32_t kMaxChunkBytes = 8000000;

private:
    // Follows the chunk headers in the bytes libpng reads; false for a
    // chunk too long to be read whole.
    bool _watchChunks(const uint8_t* data, size_t length);
    static void _readFile(png_structp png, png_bytep data, size_t length);
    static void _readStream(png_structp png, png_bytep data, size_t length);
    void _create();

    png_structp _png;
    png_infop _info;
    PngFailure _failure;
    PngHeader _header;
    std::shared_ptr<const CodecInputFile> _file;
    std::unique_ptr<CodecFileReader> _fileReader;
    DataStreamInterface* _stream;
    int _outputChannels;
    int _outputBitDepth;
    uint64_t _delivered;      // bytes handed to libpng
    uint64_t _nextChunk;      // where the next chunk header starts
    uint8_t _chunkHeader[8];  // its length and type as they arrive
    bool _gammaChunk;
};

} // namespace Pixlore

#endif
