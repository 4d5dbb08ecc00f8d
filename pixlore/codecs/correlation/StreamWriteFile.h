#ifndef PIXLORE_CODECS_CORRELATION_STREAMWRITEFILE_H
#define PIXLORE_CODECS_CORRELATION_STREAMWRITEFILE_H

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/WriteImageFileBase.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"

#include <string>

namespace Pixlore {

class DataStreamInterface;

// A write file of frames of one class, to a file or to a caller's stream,
// which it never deletes. A frame for a file gets the target's side-file
// correlations for writing; a frame for a stream gets none.
template <class Frame>
class StreamWriteFile : public WriteImageFileBase {
public:
    WriteImageFileFrameInterface* createFrame() override
    {
        return new Frame(_stream ? nullptr : writingCorrelations(this->_codec, this->_target));
    }

protected:
    // A null stream writes to a file.
    StreamWriteFile(ImageFormatCodec* codec, const char* multipleFramesText, DataStreamInterface* stream)
        : WriteImageFileBase(codec, multipleFramesText), _stream(stream)
    {
    }

    // The file is created when the frame is written: here only whether the
    // target names one.
    bool _openTarget(const FileSpecifier& target) override
    {
        std::string path;
        return codecFilePath(target, path);
    }
    WriteImageFileFrameBase* _ownFrame(WriteImageFileFrameInterface* frame) const override
    {
        return dynamic_cast<Frame*>(frame);
    }

    DataStreamInterface* _stream; // the caller's; null for a file
};

} // namespace Pixlore

#endif
