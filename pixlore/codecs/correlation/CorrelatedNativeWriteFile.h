#ifndef PIXLORE_CODECS_CORRELATION_CORRELATEDNATIVEWRITEFILE_H
#define PIXLORE_CODECS_CORRELATION_CORRELATEDNATIVEWRITEFILE_H

#include "pixlore/codecs/base/NativeWriteFile.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"

namespace Pixlore {

// A native write file of frames of one class: each frame it makes gets the
// target's side-file correlations for writing, whether or not the file was
// created, and the side files of the correlations the frame was given are
// saved once the image is written.
template <class Frame>
class CorrelatedNativeWriteFile : public NativeWriteFile {
public:
    WriteImageFileFrameInterface* createFrame() override
    {
        return new Frame(writingCorrelations(this->_codec, this->_target));
    }

protected:
    CorrelatedNativeWriteFile(ImageFormatCodec* codec, const char* multipleFramesText)
        : NativeWriteFile(codec, multipleFramesText)
    {
    }

    WriteImageFileFrameBase* _ownFrame(WriteImageFileFrameInterface* frame) const override
    {
        return dynamic_cast<Frame*>(frame);
    }
    void _imageWritten(WriteImageFileFrameBase& frame) override
    {
        Frame& own = static_cast<Frame&>(frame);
        saveSideFileCorrelations(own.keptCorrelations(), own.frameHeight(), own.frameWidth(), _sideFileBits(own));
    }
    // The bits per pixel the side files are saved with.
    virtual int32_t _sideFileBits(const Frame& frame) const = 0;
};

} // namespace Pixlore

#endif
