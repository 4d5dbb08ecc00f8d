/*
 * Holds the factory methods of the codec templates, each of which makes the file class named by
 * the template and passes it the codec itself. Opening by file first looks up the image's side
 * files and hands over the resulting set, which may be null.
 */
#ifndef PIXLORE_CODECS_CORRELATION_FILEMAKINGCODECDEFINITIONS_H
#define PIXLORE_CODECS_CORRELATION_FILEMAKINGCODECDEFINITIONS_H

#include "pixlore/codecs/correlation/FileMakingCodec.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"

namespace Pixlore {

template <class Base, class ReadFile>
ReadImageFileInterface* FileOpeningCodec<Base, ReadFile>::openReadFile(const FileSpecifier& file,
                                                                      SideFileResolver* resolver)
{
    return new ReadFile(this, file, readingCorrelations(this, file, resolver));
}

template <class Base, class ReadFile, class WriteFile>
WriteImageFileInterface* FileMakingCodec<Base, ReadFile, WriteFile>::createWriteFile()
{
    return new WriteFile(this);
}

template <class Base, class ReadFile, class WriteFile>
ReadImageFileInterface* StreamingFileCodec<Base, ReadFile, WriteFile>::openReadStream(DataStreamInterface* stream)
{
    // A stream has no path to look beside, so no correlation set goes along.
    return new ReadFile(this, stream);
}

template <class Base, class ReadFile, class WriteFile>
WriteImageFileInterface* StreamingFileCodec<Base, ReadFile, WriteFile>::createWriteStream(DataStreamInterface* stream)
{
    return new WriteFile(this, stream);
}

} // namespace Pixlore

#endif
