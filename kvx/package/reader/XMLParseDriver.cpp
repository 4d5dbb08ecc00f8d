#include "kvx/package/reader/XMLParseDriver.h"

#include "kvx/package/reader/XMLParseArena.h"

#include "kvxcore/base/Exception.h"

#include <expat.h>
#include <sys/random.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

namespace KVXToolkit {

namespace {

// A document up to this size is parsed as one piece: in pieces, expat
// works out its line and column over every byte of each, which costs a
// tenth of a package's open.
const uint64_t kWholeBytes = uint64_t(16) << 20;
// A piece of a larger one: with what the parser holds of an open token
// and the context it keeps, it still fits a buffer of 1 MiB.
const uint64_t kPieceBytes = (uint64_t(1) << 20) - (uint64_t(64) << 10);

[[noreturn]] void raiseNoBuffer()
{
    KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate work buffer", "KVXToolkit::KVXXMLParseDocument");
}

// Reads until the room is full or the stream gives nothing (ended).
size_t fill(KVXCore::KVXInputStream& source, char* room, size_t bytes, bool& ended)
{
    size_t filled = 0;
    while (filled < bytes) {
        const size_t n = source.read(room + filled, bytes - filled);
        if (n == 0) {
            ended = true;
            break;
        }
        filled += n;
    }
    return filled;
}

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

// Making a parser and freeing its blocks one by one, or resetting it, costs
// more than parsing a small descriptor: each parser lives in an arena of its
// own for one document, made there afresh and given up with the arena, never
// freed block by block. Expat's memory calls name no parser, so they go to
// the arena of the parse running on the thread; a parse started from a
// callback of another takes an arena of its own and gives the thread the
// outer one back when it ends. Each thread keeps one idle arena.
thread_local KVXXMLParseArena* tArena = nullptr;
thread_local std::unique_ptr<KVXXMLParseArena> tIdleArena;

void* XMLCALL arenaAllocate(size_t bytes)
{
    return tArena->allocate(bytes);
}

void* XMLCALL arenaReallocate(void* block, size_t bytes)
{
    return tArena->reallocate(block, bytes);
}

void XMLCALL arenaFree(void* block)
{
    tArena->free(block);
}

const XML_Memory_Handling_Suite kArenaSuite = {arenaAllocate, arenaReallocate, arenaFree};

// Left to itself, expat draws a fresh hash salt for every parse, and reads
// its debugging variables from the environment to do it. One salt drawn
// from the system's random source serves the whole process as well: it is
// never known outside it. 0 (none drawn) leaves expat to draw its own.
unsigned long drawSalt()
{
    for (int tries = 0; tries < 8; ++tries) {
        unsigned long salt = 0;
        const ssize_t n = getrandom(&salt, sizeof salt, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != ssize_t(sizeof salt))
            return 0;
        if (salt != 0)
            return salt;
    }
    return 0;
}

// Every parser is new, so every parse sets the salt.
void setSalt(XML_Parser parser)
{
    static const unsigned long salt = drawSalt();
    if (salt != 0)
        XML_SetHashSalt(parser, salt);
}

class ParserLease {
public:
    ParserLease() : _arena(std::move(tIdleArena)), _outer(tArena)
    {
        if (!_arena)
            _arena.reset(new (std::nothrow) KVXXMLParseArena());
        if (_arena) {
            tArena = _arena.get();
            _parser = XML_ParserCreate_MM(nullptr, &kArenaSuite, nullptr);
        }
        if (!_parser) {
            _giveBack();
            KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate parser", "KVXToolkit::KVXXMLParseDocument");
        }
        setSalt(_parser);
    }
    ~ParserLease() { _giveBack(); }
    ParserLease(const ParserLease&) = delete;
    ParserLease& operator=(const ParserLease&) = delete;

    XML_Parser get() const { return _parser; }

private:
    // The parser goes with the arena's blocks.
    void _giveBack()
    {
        _parser = nullptr;
        tArena = _outer;
        if (!_arena)
            return;
        _arena->release();
        if (!tIdleArena)
            tIdleArena = std::move(_arena);
    }

    std::unique_ptr<KVXXMLParseArena> _arena;
    KVXXMLParseArena* _outer;
    XML_Parser _parser = nullptr;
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

// A callback's exception first, then the parser's error.
void finish(const Session& session, XML_Status status)
{
    if (session.failure)
        std::rethrow_exception(session.failure);
    if (status != XML_STATUS_OK)
        raiseParseError(session.parser);
}

// The bytes given to the parser that it has not parsed yet: the open token
// it reads again with the next piece. Only the size of that piece follows
// from it.
uint64_t unparsed(XML_Parser parser, uint64_t given)
{
    const XML_Index at = XML_GetCurrentByteIndex(parser);
    return at >= 0 && uint64_t(at) <= given ? given - uint64_t(at) : 0;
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
    ParserLease parser;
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

    // A document of at most one piece goes to the parser whole, as one
    // final piece, read straight into the parser's buffer made at the size
    // the stream claims: expat tokenizes a piece it knows to be the last
    // markedly faster. A larger one, or one that gives more than it claimed,
    // is read and parsed piece by piece, so that the parser's buffer stays
    // about one piece whatever the document's size.
    const uint64_t claim = source->available();
    uint64_t total = 0;
    bool ended = claim == 0;
    if (!ended && claim <= kWholeBytes) {
        char* direct = static_cast<char*>(XML_GetBuffer(parser.get(), int(claim)));
        if (!direct)
            raiseNoBuffer();
        total = fill(*source, direct, size_t(claim), ended);
        ended = ended || source->available() == 0;
        if (ended) {
            finish(session, XML_ParseBuffer(parser.get(), int(total), XML_TRUE));
            return;
        }
        finish(session, XML_ParseBuffer(parser.get(), int(total), XML_FALSE));
    }
    for (uint64_t left; !ended && (left = source->available()) > 0;) {
        // An open token is read again from its start with every piece, so
        // the pieces grow with what the parser still holds of it.
        const uint64_t piece = std::max(kPieceBytes, unparsed(parser.get(), total));
        const uint64_t want = std::min(std::min(piece, left), maxBytes - total + 1);
        char* room = static_cast<char*>(XML_GetBuffer(parser.get(), int(want)));
        if (!room)
            raiseNoBuffer();
        const size_t filled = fill(*source, room, size_t(want), ended);
        total += filled;
        if (total > maxBytes)
            raiseTooLarge();
        if (filled > 0)
            finish(session, XML_ParseBuffer(parser.get(), int(filled), XML_FALSE));
    }
    // Every byte has gone to the parser, a zero byte included: it is no XML.
    finish(session, XML_Parse(parser.get(), nullptr, 0, XML_TRUE));
}

} // namespace KVXToolkit
