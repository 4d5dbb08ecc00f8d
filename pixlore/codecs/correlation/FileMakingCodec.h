#ifndef PIXLORE_CODECS_CORRELATION_FILEMAKINGCODEC_H
#define PIXLORE_CODECS_CORRELATION_FILEMAKINGCODEC_H

#include "pixlore/codecs/ImageFormatCodec.h"

namespace Pixlore {

class DataStreamInterface;
class FileSpecifier;
class ReadImageFileInterface;
class SideFileResolver;
class WriteImageFileInterface;

// A codec whose read file is opened with the side-file correlations of the
// image. The members are defined in FileMakingCodecDefinitions.h, which the
// codec's own source includes to instantiate them for its file classes.
template <class Base, class ReadFile>
class FileOpeningCodec : public Base {
public:
    using Base::openReadFile;
    ReadImageFileInterface* openReadFile(const FileSpecifier& file, SideFileResolver* resolver) override;

protected:
    using Base::Base;
};

// One that also makes its write file for itself alone.
template <class Base, class ReadFile, class WriteFile>
class FileMakingCodec : public FileOpeningCodec<Base, ReadFile> {
public:
    WriteImageFileInterface* createWriteFile() override;

protected:
    using FileOpeningCodec<Base, ReadFile>::FileOpeningCodec;
};

// One that reads and writes a caller's stream with the same file classes.
template <class Base, class ReadFile, class WriteFile>
class StreamingFileCodec : public FileMakingCodec<Base, ReadFile, WriteFile>,
                           public ImageFormatCodecStreamingInterface {
public:
    ReadImageFileInterface* openReadStream(DataStreamInterface* stream) override;
    WriteImageFileInterface* createWriteStream(DataStreamInterface* stream) override;

protected:
    using FileMakingCodec<Base, ReadFile, WriteFile>::FileMakingCodec;
};

} // namespace Pixlore

#endif
