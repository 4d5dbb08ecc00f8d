#ifndef PIXLORE_CODECS_BASE_NATIVEREADFILE_H
#define PIXLORE_CODECS_BASE_NATIVEREADFILE_H

#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/properties/FormatCodecPropertyInterface.h"

#include <cstdint>
#include <memory>

namespace Pixlore {

class CodecInputFile;
class FormatCodecPropertySetIterator;

// A file of a codec written within the library, opened for reading: valid
// while its input is open. The input is shared with the frames and row
// iterators, so none of them outlives the file it reads; the side-file
// correlations of the image, which may be null, go to the frames.
class NativeReadFile : public ReadImageFileBase {
public:
    // correlations, which may be null, are the image's side-file correlations.
    NativeReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                   std::unique_ptr<FormatCodecPropertySetIterator> correlations);

protected:
    std::shared_ptr<CodecInputFile> _input;
    std::shared_ptr<FormatCodecPropertySetIterator> _correlations;
};

// A frame with one property of its own, made new for each request and null
// when the file gives none, and the side-file correlations of its image,
// which may be null. Its properties are the own property, then copies of the
// usable correlations; by name it answers only the own property; by id the
// own property or a copy of the first usable correlation (7).
template <class Set>
class OwnPropertyReadFrame : public ReadImageFileFrameBase {
public:
    FormatCodecPropertySetIterator* getProperties() override
    {
        return collectFrameProperties<Set>(_newOwnProperty(), _correlations.get());
    }
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override
    {
        return keepIfNamed(_newOwnProperty(), name);
    }
    FormatCodecPropertyInterface* getProperty(int32_t id) override
    {
        if (id == _ownPropertyId)
            return _newOwnProperty();
        if (id == FormatCodecPropertyInterface::kCorrelation)
            return cloneFirstUsableCorrelation(_correlations.get());
        return nullptr;
    }

protected:
    OwnPropertyReadFrame(int32_t ownPropertyId, std::shared_ptr<FormatCodecPropertySetIterator> correlations)
        : _correlations(std::move(correlations)), _ownPropertyId(ownPropertyId)
    {
    }

    // New, for the caller; null when the file gives none.
    virtual FormatCodecPropertyInterface* _newOwnProperty() const = 0;

    std::shared_ptr<FormatCodecPropertySetIterator> _correlations; // may be null

private:
    int32_t _ownPropertyId;
};

} // namespace Pixlore

#endif
