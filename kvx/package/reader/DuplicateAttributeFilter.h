#ifndef KVX_PACKAGE_READER_DUPLICATEATTRIBUTEFILTER_H
#define KVX_PACKAGE_READER_DUPLICATEATTRIBUTEFILTER_H

#include "kvxcore/BufferStream.h"

namespace KVXToolkit {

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

} // namespace KVXToolkit

#endif
