#ifndef KVX_PACKAGE_READER_DUPLICATEATTRIBUTEFILTER_H
#define KVX_PACKAGE_READER_DUPLICATEATTRIBUTEFILTER_H

#include "kvxcore/streams/BufferStream.h"

#include <functional>

namespace KVXToolkit {

class KVXXMLCallback;

// Sits between a document and the parser and overwrites every repeated
// attribute of a start tag with blanks, so that the first occurrence counts
// and the document parses. The byte count never changes. Each read is
// examined by itself: a tag split between two reads is not looked at across
// the split.
class KVXDuplicateAttributeFilter : public KVXCore::KVXBufferInputStream {
public:
    KVXDuplicateAttributeFilter() = default;
    ~KVXDuplicateAttributeFilter() override = default;

    size_t read(void* buffer, size_t count) override;

    // The filtering of one piece in place, as read applies it.
    static void Filter(uint8_t* bytes, size_t count);
};

// Runs the read of a document through the callback. When its parse fails on a
// repeated attribute and there is a callback, the callback is given a new
// filter (owned) and the read runs once more; an error of that second read
// passes on. Any other read error is raised again as a KVXIOException with
// the same message and origin.
void KVXReadRepairingDuplicateAttributes(KVXXMLCallback* callback, const std::function<void()>& read);

} // namespace KVXToolkit

#endif
