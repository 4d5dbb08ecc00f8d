#ifndef PIXLORE_CODECS_SIDEFILERESOLVER_H
#define PIXLORE_CODECS_SIDEFILERESOLVER_H

#include "pixlore/runtime/FileSpecifier.h"

namespace Pixlore {

class ImageFormatCodec;

// Supplied by the user of the library: finds the files that belong to an
// image whose specifier is not a plain path (world files, resource files)
// and the files an image refers to.
class SideFileResolver {
public:
    virtual ~SideFileResolver() = default;
    // True when the side file with that extension was found; sideFile is then filled.
    virtual bool resolve(ImageFormatCodec* codec, const FileSpecifier& image, const StringBuffer& extension,
                         FileSpecifier& sideFile) = 0;
    // True when the file the image refers to was found; found is then filled.
    virtual bool resolveReference(ImageFormatCodec* codec, const FileSpecifier& image, const FileSpecifier& wanted,
                                  FileSpecifier& found) = 0;
};

} // namespace Pixlore

#endif
