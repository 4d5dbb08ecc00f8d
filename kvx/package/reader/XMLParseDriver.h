#ifndef KVX_PACKAGE_READER_XMLPARSEDRIVER_H
#define KVX_PACKAGE_READER_XMLPARSEDRIVER_H

#include "kvx/package/XML.h"

#include "kvxcore/Stream.h"

namespace KVXToolkit {

// Parses one document from the stream into the callback with expat, without
// namespace processing, in pieces of up to 16384 bytes (a piece ending in a
// zero byte loses that byte). A callback with a filter stream is fed through
// it. A parse error raises KVXIOException with the parser's text and
// " [line: N]"; a document that ends early is such an error too. Exceptions
// of the callback stop the parse and pass through unchanged.
void KVXXMLParseDocument(KVXCore::KVXInputStream& stream, KVXXMLCallback& callback);

} // namespace KVXToolkit

#endif
