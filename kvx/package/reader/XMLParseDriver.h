#ifndef KVX_PACKAGE_READER_XMLPARSEDRIVER_H
#define KVX_PACKAGE_READER_XMLPARSEDRIVER_H

#include "kvx/package/XML.h"

#include "kvxcore/Stream.h"

namespace KVXToolkit {

// The largest document the readers take.
static const uint64_t kKVXMaxXMLDocumentBytes = uint64_t(256) << 20;

// Parses one document from the stream into the callback with expat, without
// namespace processing, in pieces of 1 MiB that grow with a token longer than
// that, so any token costs time linear in its size. A callback with a filter
// stream is fed through it. A parse error raises KVXIOException with the
// parser's text and " [line: N]"; a document that ends early, or holds a zero
// byte, is such an error too. A document of more than kKVXMaxXMLDocumentBytes
// (or the given limit) raises KVXIOException "Document too large". Exceptions
// of the callback stop the parse and pass through unchanged.
void KVXXMLParseDocument(KVXCore::KVXInputStream& stream, KVXXMLCallback& callback);
void KVXXMLParseDocument(KVXCore::KVXInputStream& stream, KVXXMLCallback& callback, uint64_t maxBytes);

} // namespace KVXToolkit

#endif
