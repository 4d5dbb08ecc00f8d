#ifndef PIXLORE_CODECS_BASE_NATIVEFORMATCODEC_H
#define PIXLORE_CODECS_BASE_NATIVEFORMATCODEC_H

#include "pixlore/codecs/base/FormatCodecBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pixlore {

class CodecInputFile;
class StringBuffer;
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;

// What the codecs written within the library answer alike beyond every
// codec's answers: no streaming and no outside library.
class NativeFormatCodec : public FormatCodecBase {
public:
    // Feature 0 only.
    bool supportsFeature(int32_t feature) const override;

protected:
    NativeFormatCodec(const char* versionText, const FormatCodecTexts& texts);

    // Opens the file to identify it: false for a specifier that is not a
    // file-system path, a path of one byte or less, or a file that cannot
    // be opened.
    static bool openToIdentify(const FileSpecifier& file, CodecInputFile& input);
};

// A native codec that only reads: it creates no file and writes nothing.
class ReadOnlyNativeFormatCodec : public NativeFormatCodec {
public:
    // Reads only.
    int32_t getAccessFlags() const override;
    // False.
    bool canCreateFile(const FileSpecifier& target) const override;
    // False.
    bool canWrite(const DataModel& model, Size size) const override;
    // Null.
    WriteImageFileInterface* createWriteFile() override;

protected:
    using NativeFormatCodec::NativeFormatCodec;
};

// The correlations of a list, which may be null, whose values are usable:
// copies added to another list, or a new copy of the first (null for none).
void addUsableCorrelations(FormatCodecPropertySetIterator* correlations, FormatCodecPropertySetIterator& into);
FormatCodecPropertyInterface* cloneFirstUsableCorrelation(FormatCodecPropertySetIterator* correlations);
// Every correlation of a list that may be null, usable or not, as a write
// frame offers its side files: copies added to another list, or a new copy
// of the first (null for none).
void addEveryCorrelation(FormatCodecPropertySetIterator* correlations, FormatCodecPropertySetIterator& into);
FormatCodecPropertyInterface* cloneFirstCorrelation(FormatCodecPropertySetIterator* correlations);
// Whether a property handed to a write frame is a correlation to keep.
bool isUsableCorrelation(const FormatCodecPropertyInterface* property);

// The properties of a frame in a new set of the codec's class: its own
// property (new, taken over, may be null), then copies of the usable
// correlations of a list that may be null.
template <class Set>
Set* collectFrameProperties(FormatCodecPropertyInterface* own, FormatCodecPropertySetIterator* correlations)
{
    std::unique_ptr<FormatCodecPropertyInterface> owned(own);
    Set* set = new Set;
    set->addProperty(owned.get());
    addUsableCorrelations(correlations, *set);
    return set;
}
// A clone of the first member of a set (new, taken over) with that id, or
// with that name; null when none has.
FormatCodecPropertyInterface* cloneFirstWithId(FormatCodecPropertySetIterator* set, int32_t id);
FormatCodecPropertyInterface* cloneFirstNamed(FormatCodecPropertySetIterator* set, const StringBuffer& name);
// Whether the name equals one of the codec texts.
bool isNameOfText(const StringBuffer& name, const int32_t* textIds, size_t count);
// A frame's own property (new, taken over, may be null) when it has that
// name; otherwise it is deleted and the answer is null.
FormatCodecPropertyInterface* keepIfNamed(FormatCodecPropertyInterface* own, const StringBuffer& name);

} // namespace Pixlore

#endif
