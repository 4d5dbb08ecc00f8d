#ifndef PIXLORE_CODECS_IG4_IG4READFILE_H
#define PIXLORE_CODECS_IG4_IG4READFILE_H

#include "pixlore/codecs/base/NativeReadFile.h"
#include "pixlore/codecs/base/SequentialRowIterator.h"
#include "pixlore/codecs/ccitt/DecodeBlockStream.h"

#include <memory>
#include <vector>

namespace Pixlore {

class CCITTDecoder;
class CodecInputFile;
class FormatCodecPropertySetIterator;

// An IG4 file opened for reading: one frame.
class Ig4ReadFile : public NativeReadFile {
public:
    using NativeReadFile::NativeReadFile;

    // Every index opens frame 0.
    ReadImageFileFrameInterface* openFrame(int32_t index) override;

protected:
    // Null for a picture without rows or columns.
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;
};

// Where the strips of an IG4 picture lie. A strip that lies outside the
// file, or any strip of a directory that cannot be read, has no bytes:
// its rows are white.
struct Ig4Strips {
    static constexpr int32_t kMaxStrips = 256;
    static constexpr int32_t kDirectoryBytes = 1032;

    int32_t rowsPerStrip = 0;
    std::vector<int64_t> offsets;
    std::vector<int64_t> lengths;

    int32_t count() const { return static_cast<int32_t>(offsets.size()); }
};

class Ig4ReadFileFrame : public ReadImageFileFrameBase {
public:
    Ig4ReadFileFrame(std::shared_ptr<CodecInputFile> input, int32_t rows, int32_t columns, Ig4Strips strips,
                     std::shared_ptr<FormatCodecPropertySetIterator> correlations);

    RowIteratorInterface* getRowIterator() override;
    // The header block's correlation, density and foreground colour and the
    // raster edits of each edit block, in directory order, then the
    // side-file correlations.
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int32_t id) override;

    const Ig4Strips& strips() const { return _strips; }

private:
    std::shared_ptr<CodecInputFile> _input;
    Ig4Strips _strips;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

// The rows in order from the first; a strip is decoded as its rows are read.
// Rows no strip codes are white, and noted.
class Ig4RowIteratorUC_1_1 : public SequentialRowIterator {
public:
    Ig4RowIteratorUC_1_1(std::shared_ptr<CodecInputFile> input, int32_t rows, int32_t columns, const Ig4Strips& strips);
    ~Ig4RowIteratorUC_1_1() override;

protected:
    void _beginRows() override;
    void _decodeRow(uint8_t* row) override;
    void _endRows() override;

private:
    void _loadStrip(int32_t index);

    std::shared_ptr<CodecInputFile> _input;
    Ig4Strips _strips;
    std::unique_ptr<CCITTDecoder> _decoder;
    bool _decoding;
    int32_t _row;
    std::vector<uint8_t> _code;
    std::unique_ptr<DecodeBlockStream> _stream;
};

} // namespace Pixlore

#endif
