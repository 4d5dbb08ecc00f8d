#include "kvx/package/reader/XMLParseDriver.h"

#include "kvxcore/base/Exception.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <memory>

namespace KVXToolkit {

namespace {

// Large pieces keep the calls into the parser few.
const size_t kPieceBytes = size_t(1) << 20;

// Expat is C: an exception must not unwind through it, so the first one is
// kept, the parse stopped, and the exception raised again afterwards.
struct Session {
    XML_Parser parser;
    KVXXMLCallback* callback;
    std::exception_ptr failure;
    // Where the parser last reported something, in bytes from the start.
    uint64_t lastEvent = 0;

    template <typename Call>
    void guard(Call call)
    {
        if (failure)
            return;
        const XML_Index at = XML_GetCurrentByteIndex(parser);
        if (at > 0)
            lastEvent = uint64_t(at);
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
            XML_StopParser(parser, XML_FALSE);
        }
    }
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    Session* s = static_cast<Session*>(data);
    s->guard([&] { s->callback->onStartElement(name, attributes); });
}

void XMLCALL onEnd(void* data, const XML_Char* name)
{
    Session* s = static_cast<Session*>(data);
    s->guard([&] { s->callback->onEndElement(name); });
}

void XMLCALL onText(void* data, const XML_Char* text, int length)
{
    Session* s = static_cast<Session*>(data);
    s->guard([&] { s->callback->onCharacterData(text, length); });
}

struct ParserFree {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// The filter reads from the document only for the length of the parse.
struct FilterSource {
    KVXCore::KVXBufferInputStream* filter;
    ~FilterSource()
    {
        if (filter)
            filter->attach(nullptr, false);
    }
};

[[noreturn]] void raiseParseError(XML_Parser parser)
{
    KVXCore::KVXString message(XML_ErrorString(XML_GetErrorCode(parser)));
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " [line: %lu]", static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
    message.append(suffix);
    KVX_THROW(KVXCore::KVXIOException, message, "KVXToolkit::KVXXMLParseDocument");
}

[[noreturn]] void raiseTooLarge()
{
    KVX_THROW(KVXCore::KVXIOException, u"Document too large", "KVXToolkit::KVXXMLParseDocument");
}

} // namespace

size_t KVXXMLReadGuard::read(void* buffer, size_t count)
{
    const size_t n = _source.read(buffer, count);
    if (n == 0 && count != 0)
        KVX_THROW(KVXCore::KVXIOException, u"Failed to read the document", _function);
    return n;
}

void KVXXMLParseDocument(KVXCore::KVXInputStream& stream, KVXXMLCallback& callback)
{
    KVXXMLParseDocument(stream, callback, kKVXMaxXMLDocumentBytes);
}

void KVXXMLParseDocument(KVXCore::KVXInputStream& stream, KVXXMLCallback& callback, uint64_t maxBytes)
{
    if (maxBytes > uint64_t(INT_MAX / 2))
        maxBytes = uint64_t(INT_MAX / 2);
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate parser", "KVXToolkit::KVXXMLParseDocument");
    Session session{parser.get(), &callback, nullptr};
    XML_SetUserData(parser.get(), &session);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);

    KVXCore::KVXInputStream* source = &stream;
    FilterSource filtered{callback.streamFilter()};
    if (filtered.filter) {
        filtered.filter->attach(&stream, false);
        source = filtered.filter;
    }
    if (source->available() > maxBytes)
        raiseTooLarge();

    auto parsed = [&](XML_Status status) {
        if (session.failure)
            std::rethrow_exception(session.failure);
        if (status != XML_STATUS_OK)
            raiseParseError(parser.get());
    };
    uint64_t fed = 0;
    size_t piece = kPieceBytes;
    for (uint64_t left; (left = source->available()) > 0;) {
        // A small document needs no large buffer.
        const size_t want = size_t(std::min<uint64_t>(piece, left));
        void* buffer = XML_GetBuffer(parser.get(), int(want));
        if (!buffer)
            KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate work buffer",
                      "KVXToolkit::KVXXMLParseDocument");
        const size_t n = source->read(buffer, want);
        if (n == 0)
            break;
        if (n > maxBytes - fed)
            raiseTooLarge();
        fed += n;
        // Every byte goes to the parser, a zero byte included: it is no XML.
        parsed(XML_ParseBuffer(parser.get(), int(n), XML_FALSE));
        // The parser reads a token that is still open from its start again on
        // each piece; pieces that grow with such a token keep its cost linear.
        const uint64_t open = fed - session.lastEvent;
        const uint64_t grown = open > kPieceBytes ? 2 * open : kPieceBytes;
        piece = size_t(std::max<uint64_t>(1, std::min<uint64_t>(grown, maxBytes - fed)));
    }
    parsed(XML_Parse(parser.get(), nullptr, 0, XML_TRUE));
}

} // namespace KVXToolkit
