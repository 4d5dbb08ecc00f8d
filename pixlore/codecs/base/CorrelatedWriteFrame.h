#ifndef PIXLORE_CODECS_BASE_CORRELATEDWRITEFRAME_H
#define PIXLORE_CODECS_BASE_CORRELATEDWRITEFRAME_H

#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/base/WriteImageFileBase.h"

#include <memory>

namespace Pixlore {

class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;

// A write frame that offers the side files of its target's correlations and
// keeps copies of the usable correlations it is given, in a set of the
// codec's class, to be saved beside the image once it is written.
template <class Set>
class CorrelatedWriteFrame : public WriteImageFileFrameBase {
public:
    // The correlations given to the frame.
    FormatCodecPropertySetIterator& keptCorrelations() { return _keptCorrelations; }

protected:
    // correlations, which may be null, are the target's side files for writing.
    explicit CorrelatedWriteFrame(std::unique_ptr<FormatCodecPropertySetIterator> correlations)
        : _correlations(std::move(correlations))
    {
    }

    // Keeps a copy of a usable correlation; false for any other property.
    bool _keepCorrelation(const FormatCodecPropertyInterface* property)
    {
        if (!isUsableCorrelation(property))
            return false;
        _keptCorrelations.addProperty(property);
        return true;
    }

    // The side files offered to the caller (null without a file target).
    std::unique_ptr<FormatCodecPropertySetIterator> _correlations;

private:
    Set _keptCorrelations;
};

} // namespace Pixlore

#endif
