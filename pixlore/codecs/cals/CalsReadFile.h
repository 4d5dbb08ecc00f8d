#ifndef PIXLORE_CODECS_CALS_CALSREADFILE_H
#define PIXLORE_CODECS_CALS_CALSREADFILE_H

#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/base/SequentialRowIterator.h"
#include "pixlore/codecs/cals/CalsHeader.h"

#include <memory>

namespace Pixlore {

class CCITTDecoder;
class DataStreamInterface;
class FormatCodecPropertySetIterator;

// A CALS file, or a caller's stream holding one, opened for reading: one frame.
class CalsReadFile : public ReadImageFileBase {
public:
    // The file's own stream; valid while the file is open.
    CalsReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                 std::unique_ptr<FormatCodecPropertySetIterator> correlations);
    // The caller's stream, which must outlive the read file, its frame and its rows.
    CalsReadFile(ImageFormatCodec* codec, DataStreamInterface* stream);
    ~CalsReadFile() override;

protected:
    // Null for a header whose sizes no row can have.
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;

private:
    std::shared_ptr<DataStreamInterface> _stream;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

// The bilevel picture of a CALS file and its header records.
class CalsReadFileFrame : public ReadImageFileFrameBase {
public:
    CalsReadFileFrame(std::shared_ptr<DataStreamInterface> stream, const CalsHeader& header,
                      std::shared_ptr<FormatCodecPropertySetIterator> correlations);

    RowIteratorInterface* getRowIterator() override;
    FormatCodecPropertySetIterator* getProperties() override;
    // A text record or the density, by key.
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    // Density (3) and correlation (7).
    FormatCodecPropertyInterface* getProperty(int32_t id) override;

private:
    std::shared_ptr<DataStreamInterface> _stream;
    CalsHeader _header;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

// The rows of a CALS picture, decoded from the group 4 code after the
// header; rows past the end of the code are white, and noted.
class CalsRowIterator : public SequentialRowIterator {
public:
    CalsRowIterator(std::shared_ptr<DataStreamInterface> stream, int32_t height, int32_t width);
    ~CalsRowIterator() override;

protected:
    void _beginRows() override;
    void _decodeRow(uint8_t* row) override;
    void _endRows() override;

private:
    std::shared_ptr<DataStreamInterface> _stream;
    std::unique_ptr<CCITTDecoder> _decoder;
    bool _decoding;
};

// Reads up to count bytes of a stream, however it delivers them; answers how many came.
int32_t readFully(DataStreamInterface& stream, uint8_t* into, int32_t count);

} // namespace Pixlore

#endif
