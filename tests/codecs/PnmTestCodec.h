#ifndef TESTS_CODECS_PNMTESTCODEC_H
#define TESTS_CODECS_PNMTESTCODEC_H

// A small codec of binary netpbm images (P4 bitonal, P5 8-bit gray, P6 RGB)
// built on the framework's bases, so that the calling order they enforce
// is seen through a real format that independent tools read and write.
#include "CodecTestSupport.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/base/RegionRowIterator.h"
#include "pixlore/codecs/base/WriteImageFileBase.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"

#include <memory>

namespace CodecTest {

struct PnmHeader {
    char kind = 0; // '4', '5' or '6'
    int32_t width = 0;
    int32_t height = 0;
    int32_t maxValue = 0;
    int64_t dataOffset = 0;

    int32_t bitsPerPixel() const { return kind == '4' ? 1 : kind == '5' ? 8 : 32; }
    int64_t storedRowBytes() const { return kind == '4' ? (width + 7) / 8 : kind == '5' ? width : 3 * int64_t(width); }
};

// A write frame that takes no properties.
class PlainWriteFrame : public Pixlore::WriteImageFileFrameBase {
public:
    Pixlore::FormatCodecPropertySetIterator* getProperties() override
    {
        return new Pixlore::FormatCodecPropertySetIterator;
    }
    Pixlore::FormatCodecPropertyInterface* getProperty(const Pixlore::StringBuffer&) override { return nullptr; }
    Pixlore::FormatCodecPropertyInterface* getProperty(int32_t) override { return nullptr; }
    bool setProperty(const Pixlore::FormatCodecPropertyInterface*) override { return false; }
    void clearProperties() override {}
};

// Reads the header at the start of the file; false when it is not one.
bool readPnmHeader(Pixlore::CodecInputFile& file, PnmHeader& header);

class PnmTestCodec : public StubCodec {
public:
    PnmTestCodec() : StubCodec(",4,0,1,3,0068,0002,PnmTestCodec,TESTBUILD") {}

    bool canCreateFile(const Pixlore::FileSpecifier& target) const override;
    int32_t identifyFile(const Pixlore::FileSpecifier& file, Pixlore::SideFileResolver* resolver) override;
    Pixlore::ReadImageFileInterface* openReadFile(const Pixlore::FileSpecifier& file,
                                                 Pixlore::SideFileResolver* resolver) override;
    Pixlore::ReadImageFileInterface* openReadFile(const Pixlore::FileSpecifier& file) override;
    Pixlore::WriteImageFileInterface* createWriteFile() override;
    Pixlore::ReadImageFileInterface* reopenReadFile(const Pixlore::ReadImageFileInterface& other) override;
};

class PnmReadFile : public Pixlore::ReadImageFileBase {
public:
    PnmReadFile(Pixlore::ImageFormatCodec* codec, const Pixlore::FileSpecifier& file);

protected:
    Pixlore::ReadImageFileFrameInterface* _createFrame(int32_t index) override;

private:
    // Shared with frames and iterators, so none of them outlives the file it reads.
    std::shared_ptr<Pixlore::CodecInputFile> _input;
    PnmHeader _header;
};

class PnmWriteFile : public Pixlore::WriteImageFileBase {
public:
    explicit PnmWriteFile(Pixlore::ImageFormatCodec* codec);

    Pixlore::WriteImageFileFrameInterface* createFrame() override;

protected:
    bool _openTarget(const Pixlore::FileSpecifier& target) override;
    Pixlore::WriteImageFileFrameBase* _ownFrame(Pixlore::WriteImageFileFrameInterface* frame) const override;
    bool _canWriteFrame(const Pixlore::WriteImageFileFrameBase& frame) const override;
    int32_t _writeFrame(Pixlore::WriteImageFileFrameBase& frame, Pixlore::RowIteratorInterface& rows) override;

private:
    Pixlore::CodecOutputFile _output;
};

} // namespace CodecTest

#endif
