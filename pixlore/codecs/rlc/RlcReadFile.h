#ifndef PIXLORE_CODECS_RLC_RLCREADFILE_H
#define PIXLORE_CODECS_RLC_RLCREADFILE_H

#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/base/SequentialRowIterator.h"

#include <memory>
#include <string>
#include <vector>

namespace Pixlore {

class CodecByteReader;
class CodecInputFile;
class FormatCodecPropertySetIterator;
class SideFileResolver;

// Checks the run data at the start of an RLC file: answers whether every
// row keeps the rules (runs ascending, within the columns) and some row has a run.
bool rlcRunsAreSound(const CodecInputFile& file);

// The file a reference block names, as a path beside the image: only a
// relative name without ".." is taken; false for any other.
bool rlcReferencedPath(const std::string& imagePath, const std::string& reference, std::string& path);

// An RLC file opened for reading: its own image and the files its
// directory refers to, at most 20 frames.
class RlcReadFile : public ReadImageFileBase {
public:
    static constexpr int32_t kMaxFrames = 20;

    RlcReadFile(ImageFormatCodec* codec, const FileSpecifier& file, SideFileResolver* resolver,
                std::unique_ptr<FormatCodecPropertySetIterator> correlations);

    FileSpecifier copyFileSpecifier(int32_t index) const override;

protected:
    ReadImageFileFrameInterface* _createFrame(int32_t index) override;

private:
    struct Source {
        FileSpecifier file;
        int32_t entry; // its directory entry
    };

    std::vector<Source> _sources;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

class RlcReadFileFrame : public ReadImageFileFrameBase {
public:
    RlcReadFileFrame(const FileSpecifier& file, const FileSpecifier& source, int32_t index, int32_t entry,
                     int32_t rows, int32_t columns, std::shared_ptr<FormatCodecPropertySetIterator> correlations);

    RowIteratorInterface* getRowIterator() override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int32_t id) override;

private:
    FileSpecifier _file;
    FileSpecifier _source;
    int32_t _entry;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations; // frame 0 only
};

// The rows of an RLC image in order from the first. Runs that break the
// rules are left out, so nothing is ever set outside the row; they and
// rows the data does not reach are noted.
class RlcRowIteratorUC_1_1 : public SequentialRowIterator {
public:
    RlcRowIteratorUC_1_1(const FileSpecifier& source, int32_t rows, int32_t columns);
    ~RlcRowIteratorUC_1_1() override;

protected:
    void _beginRows() override;
    void _decodeRow(uint8_t* row) override;
    void _endRows() override;

private:
    bool _readCount(int32_t& count);

    std::unique_ptr<CodecInputFile> _file;
    std::unique_ptr<CodecByteReader> _reader;
    int32_t _row;
    int32_t _count; // of the next row's runs, -1 when unknown
};

} // namespace Pixlore

#endif
