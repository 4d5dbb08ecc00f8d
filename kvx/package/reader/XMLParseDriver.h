#ifndef KVX_PACKAGE_READER_XMLPARSEDRIVER_H
#define KVX_PACKAGE_READER_XMLPARSEDRIVER_H

#include "kvx/package/xml/XML.h"

#include "kvxcore/streams/Stream.h"

namespace KVXToolkit {

// The largest document the readers take.
static const uint64_t kKVXMaxXMLDocumentBytes = uint64_t(256) << 20;

// Parses one document from the stream into the callback with expat, without
// namespace processing. A document the stream claims to be at most 16 MiB is
// read whole into the parser's buffer and parsed as one final piece; a
// larger one, or one that gives more than it claims, is read and parsed in
// pieces of about 1 MiB, which grow only with an open token, so that the
// parser holds about one piece and any token costs time linear in its size.
// A callback with a filter stream is fed through it. A parse error raises
// KVXIOException with the parser's text and " [line: N]"; a document that
// ends early, or holds a zero byte, is such an error too. A document of more
// than kKVXMaxXMLDocumentBytes (or the given limit) raises KVXIOException
// "Document too large". Exceptions of the callback or of the stream stop the
// parse and pass through unchanged.
void KVXXMLParseDocument(KVXCore::KVXInputStream& stream, KVXXMLCallback& callback);

// Passes a stream on, but turns a read that hands out nothing while bytes
// are still reported into a read error (KVXIOException "Failed to read the
// document" naming the function), so no reading loop can spin or stop short
// on it.
class KVXXMLReadGuard : public KVXCore::KVXInputStream {
public:
    KVXXMLReadGuard(KVXCore::KVXInputStream& source, const char* function) : _source(source), _function(function) {}

    uint64_t available() override { return _source.available(); }
    size_t read(void* buffer, size_t count) override;
    int64_t seek(int origin, int64_t offset) override { return _source.seek(origin, offset); }

private:
    KVXCore::KVXInputStream& _source;
    const char* _function;
};
void KVXXMLParseDocument(KVXCore::KVXInputStream& stream, KVXXMLCallback& callback, uint64_t maxBytes);

} // namespace KVXToolkit

#endif
