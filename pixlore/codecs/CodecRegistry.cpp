#include "pixlore/codecs/CodecRegistry.h"

#include "pixlore/codecs/ImageFormatCodec.h"
#include "pixlore/runtime/PIXLOREException.h"

namespace Pixlore {

namespace {

// A codec that raises while it identifies a file has not recognised it; the
// other codecs still get their turn.
int32_t identify(ImageFormatCodec* codec, const FileSpecifier& file, SideFileResolver* resolver)
{
    try {
        return codec->identifyFile(file, resolver);
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
        return ImageFormatCodec::kNotRecognised;
    }
}

} // namespace

CodecRegistry::CodecRegistry() : _capacity(0) {}

bool CodecRegistry::isCodecApiCompatible(const FormatCodecApiVersionInterface& version)
{
    return version.getMajor() == ImageFormatCodec::kApiMajor;
}

bool CodecRegistry::registerCodec(ImageFormatCodec* codec)
{
    if (!codec)
        return false;
    int32_t major = 0;
    int32_t minor = 0;
    codec->getApiVersion(major, minor);
    if (major != ImageFormatCodec::kApiMajor)
        return false;
    // The places counted grow by ten; the storage itself grows as the vector
    // likes, so registering stays linear.
    if (getCodecCount() == _capacity)
        _capacity += kGrowth;
    _codecs.push_back(codec);
    return true;
}

int32_t CodecRegistry::getCodecCount() const
{
    return static_cast<int32_t>(_codecs.size());
}

int32_t CodecRegistry::getCapacity() const
{
    return _capacity;
}

ImageFormatCodec* CodecRegistry::getCodec(int32_t index) const
{
    if (index < 0 || index >= getCodecCount())
        return nullptr;
    return _codecs[static_cast<size_t>(index)];
}

int32_t CodecRegistry::findCodec(const FileSpecifier& file, SideFileResolver* resolver,
                                 ImageFormatCodec*& codec) const
{
    int32_t last = ImageFormatCodec::kNotRecognised;
    // The fallback codecs' answers, asked once and used by both of their passes.
    std::vector<std::pair<ImageFormatCodec*, int32_t>> fallbacks;
    for (ImageFormatCodec* candidate : _codecs) {
        if (candidate->isFallbackFormat()) {
            fallbacks.emplace_back(candidate, ImageFormatCodec::kNotRecognised);
            continue;
        }
        last = identify(candidate, file, resolver);
        if (last != ImageFormatCodec::kNotRecognised) {
            codec = candidate;
            return last;
        }
    }
    for (auto& fallback : fallbacks) {
        last = fallback.second = identify(fallback.first, file, resolver);
        if (last == ImageFormatCodec::kRecognised) {
            codec = fallback.first;
            return last;
        }
    }
    for (const auto& fallback : fallbacks) {
        if (fallback.second == ImageFormatCodec::kUnsupportedVariant) {
            codec = fallback.first;
            return fallback.second;
        }
    }
    return last;
}

} // namespace Pixlore
