#ifndef PIXLORE_CODECS_TARGA_TARGAREADFILE_H
#define PIXLORE_CODECS_TARGA_TARGAREADFILE_H

#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/base/SequentialRowIterator.h"
#include "pixlore/codecs/targa/TargaHeader.h"

#include <memory>
#include <vector>

namespace Pixlore {

class CodecByteReader;
class CodecInputFile;
class FormatCodecPropertySetIterator;

// What the frames and row iterators of a Targa file share: the open file
// and the picture its header and colour map describe.
struct TargaPicture {
    std::shared_ptr<CodecInputFile> file;
    TargaHeader header;
    bool hasExtension = false;
    uint8_t extension[TargaHeader::kExtensionBytes] = {};
    int32_t colorModelKind = 0;
    // Colour-mapped entries as red, green, blue, and their alpha.
    std::vector<uint8_t> palette;
    uint8_t paletteAlpha[TargaHeader::kMaxColorMapEntries] = {};
    bool alpha = false;

    // Reads the description of an open file; false when the file is not a
    // Targa file this codec reads.
    bool read(std::shared_ptr<CodecInputFile> input);
    int32_t dataType() const;
    int32_t bitsUsedPerPixel() const;
};

// A Targa file opened for reading: one frame. Valid while the file is open
// and its header describes a picture this codec reads.
class TargaReadFile : public ReadImageFileBase {
public:
    TargaReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                  std::unique_ptr<FormatCodecPropertySetIterator> correlations);

protected:
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;

private:
    std::shared_ptr<TargaPicture> _picture;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

class TargaReadFileFrame : public ReadImageFileFrameBase {
public:
    TargaReadFileFrame(std::shared_ptr<const TargaPicture> picture,
                       std::shared_ptr<FormatCodecPropertySetIterator> correlations);

    RowIteratorInterface* getRowIterator() override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    // Transparency (6) for 32 bits used, correlation (7).
    FormatCodecPropertyInterface* getProperty(int32_t id) override;

private:
    std::shared_ptr<const TargaPicture> _picture;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

// The rows of a Targa picture in the order the file stores them, raw or as
// run-length packets that go on across rows: one byte per pixel for
// colour-mapped and gray pictures, red, green, blue, alpha for true colour.
// Rows a short file does not hold are 0, and noted.
class TargaRowIterator : public SequentialRowIterator {
public:
    explicit TargaRowIterator(std::shared_ptr<const TargaPicture> picture);
    ~TargaRowIterator() override;

protected:
    void _beginRows() override;
    void _decodeRow(uint8_t* row) override;
    void _endRows() override;

private:
    // One stored pixel of bytes bytes into its delivered form.
    void _deliver(const uint8_t* stored, uint8_t* into) const;

    std::shared_ptr<const TargaPicture> _picture;
    int32_t _bytesPerPixel; // stored
    int32_t _deliveredBytes;
    std::unique_ptr<CodecByteReader> _reader;
    // What is left of the last packet: a run of one value, or raw pixels.
    int32_t _packetLeft;
    bool _packetIsRun;
    uint8_t _runValue[4];
};

} // namespace Pixlore

#endif
