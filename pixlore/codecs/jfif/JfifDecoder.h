#ifndef PIXLORE_CODECS_JFIF_JFIFDECODER_H
#define PIXLORE_CODECS_JFIF_JFIFDECODER_H

#include "pixlore/codecs/jfif/JfifLibrary.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixlore {

class CodecFileReader;
class CodecInputFile;
class DataStreamInterface;

// What libjpeg delivers for a colour space: one gray byte, red, green,
// blue and 255, or the four stored CMYK bytes.
enum class JfifPixels { kNone, kGray, kRgb, kCmyk };

// One libjpeg decompressor with its source: a file read from its first
// byte, or a stream read where it stands, 4096 bytes at a time. An end
// of the data after the first bytes is taken as the end of the image.
class JfifDecoder {
public:
    // Progressive files with more scans than this are refused.
    static constexpr int kMaxScans = 500;
    // The most libjpeg may take for one image.
    static constexpr long kMaxMemory = 1L << 30;

    // The file must stay open while the decoder lives.
    explicit JfifDecoder(std::shared_ptr<const CodecInputFile> file);
    explicit JfifDecoder(DataStreamInterface* stream);
    ~JfifDecoder();
    JfifDecoder(const JfifDecoder&) = delete;
    JfifDecoder& operator=(const JfifDecoder&) = delete;

    // Reads the markers up to the first scan, keeping the comments; raises
    // "Corrupt image file" (8), or what the stream raised.
    void readHeader();
    // The same, answering false instead of raising.
    bool tryReadHeader();
    const jpeg_decompress_struct& info() const { return _info; }
    // What the rows will hold, from the colour space of the header.
    JfifPixels pixels() const;

    // Starts decoding to the pixels above, reduced by 1, 2, 4 or 8 (libjpeg's
    // scaled inverse transforms: ceil(width / reduction) pixels a row);
    // answers the bytes of a decoded row.
    size_t startRows(int32_t reduction = 1);
    // Decodes up to count rows into the rows given; answers how many.
    int32_t readRows(uint8_t** rows, int32_t count);
    // Once every row was read: reads on to the end of the image, so what is
    // wrong after the last row is warned of too. False when libjpeg failed.
    bool finishRows();
    // libjpeg's warning of lost or corrupt data, the first one; empty while
    // the data read so far is whole.
    const char* damage() const { return _errors.damageText; }

private:
    struct Source {
        jpeg_source_mgr manager; // first, so libjpeg's pointer to it leads here
        JfifDecoder* decoder;
        bool startOfFile;
    };

    static void _initSource(j_decompress_ptr info);
    static boolean _fillBuffer(j_decompress_ptr info);
    static void _skip(j_decompress_ptr info, long count);
    static void _terminate(j_decompress_ptr info);
    static void _watchScans(j_common_ptr info);
    void _create();

    jpeg_decompress_struct _info;
    JfifErrors _errors;
    jpeg_progress_mgr _progress;
    Source _source;
    bool _created;
    std::shared_ptr<const CodecInputFile> _file;
    std::unique_ptr<CodecFileReader> _fileReader;
    DataStreamInterface* _stream;
    std::vector<uint8_t> _streamBuffer;
};

} // namespace Pixlore

#endif
