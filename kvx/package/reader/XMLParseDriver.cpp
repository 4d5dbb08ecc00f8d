#include "kvx/package/reader/XMLParseDriver.h"

#include "kvxcore/Exception.h"

#include <expat.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <new>

namespace KVXToolkit {

namespace {

const size_t kPieceBytes = 16384;

// Expat is C: an exception must not unwind through it, so the first one is
// kept, the parse stopped, and the exception raised again afterwards.
struct Session {
    XML_Parser parser;
    KVXXMLCallback* callback;
    std::exception_ptr failure;

    template <typename Call>
    void guard(Call call)
    {
        if (failure)
            return;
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

} // namespace

void KVXXMLParseDocument(KVXCore::KVXInputStream& stream, KVXXMLCallback& callback)
{
    std::unique_ptr<char[]> piece(new (std::nothrow) char[kPieceBytes]);
    if (!piece)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate work buffer", "KVXToolkit::KVXXMLParseDocument");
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

    auto feed = [&](const char* bytes, size_t count, bool last) {
        XML_Status status = XML_Parse(parser.get(), bytes, int(count), last ? XML_TRUE : XML_FALSE);
        if (session.failure)
            std::rethrow_exception(session.failure);
        if (status != XML_STATUS_OK)
            raiseParseError(parser.get());
    };
    while (source->available() > 0) {
        size_t n = source->read(piece.get(), kPieceBytes);
        if (n == 0)
            break;
        if (piece[n - 1] == 0)
            --n;
        feed(piece.get(), n, false);
    }
    feed(nullptr, 0, true);
}

} // namespace KVXToolkit
