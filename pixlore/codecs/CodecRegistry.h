#ifndef PIXLORE_CODECS_CODECREGISTRY_H
#define PIXLORE_CODECS_CODECREGISTRY_H

#include "pixlore/runtime/FileSpecifier.h"

#include <cstdint>
#include <vector>

namespace Pixlore {

class FormatCodecApiVersionInterface;
class ImageFormatCodec;
class SideFileResolver;

// The registered codecs, in registration order, and the rule that picks the
// codec of a file. Only pointers are kept: the codecs belong to whoever
// registered them.
class CodecRegistry {
public:
    // Places are added ten at a time.
    static constexpr int32_t kGrowth = 10;

    CodecRegistry();
    CodecRegistry(const CodecRegistry&) = delete;
    CodecRegistry& operator=(const CodecRegistry&) = delete;

    // True when the object speaks the interface major version of this library.
    static bool isCodecApiCompatible(const FormatCodecApiVersionInterface& version);

    // Appends a codec whose interface major version is this library's and
    // answers true; anything else is refused and nothing is kept. The same
    // codec may be registered twice.
    bool registerCodec(ImageFormatCodec* codec);
    int32_t getCodecCount() const;
    int32_t getCapacity() const;
    // Null outside 0 to count - 1.
    ImageFormatCodec* getCodec(int32_t index) const;

    // Identifies the file with the codecs in registration order, handing each
    // the resolver: first the ordinary codecs, where the first answer other
    // than not-recognised wins; then the fallback codecs, where the first
    // that recognises the file wins, and failing that the first that reports
    // an unsupported variant. codec is set only when one won; otherwise the
    // answer is the last one obtained (not-recognised without codecs).
    int32_t findCodec(const FileSpecifier& file, SideFileResolver* resolver, ImageFormatCodec*& codec) const;

private:
    std::vector<ImageFormatCodec*> _codecs;
    int32_t _capacity;
};

} // namespace Pixlore

#endif
