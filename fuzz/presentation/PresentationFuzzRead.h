#ifndef KVX_FUZZ_PRESENTATION_PRESENTATIONFUZZREAD_H
#define KVX_FUZZ_PRESENTATION_PRESENTATIONFUZZREAD_H

#include "kvx/presentation/ContentPresentationResource.h"

#include "kvx/package/reader/XMLParseDriver.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"

#include <cstddef>

// Reads the bytes into the resource as a section does; false when they are
// no document the resource takes.
inline bool kvxFuzzRead(const void* data, size_t size, KVXToolkit::KVXContentPresentationResource& into)
{
    KVXCore::KVXBufferInputStream in(data, size);
    into.startDocument();
    try {
        KVXToolkit::KVXXMLParseDocument(in, into);
    } catch (const KVXCore::KVXException&) {
        into.startDocument();
        return false;
    }
    into.endDocument();
    return true;
}

#endif
