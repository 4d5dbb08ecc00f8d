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
#include <vector>

namespace KVXToolkit {

namespace {

// The first read; later ones double with what has arrived.
const size_t kPieceBytes = size_t(1) << 20;

[[noreturn]] void raiseNoBuffer()
{
    KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate work buffer", "KVXToolkit::KVXXMLParseDocument");
}

// Uninitialised room for one piece of a document.
std::unique_ptr<char[]> piece(size_t bytes)
{
    std::unique_ptr<char[]> room(new (std::nothrow) char[bytes]);
    if (!room)
        raiseNoBuffer();
    return room;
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

    // The whole document goes to the parser as one final piece: expat
    // tokenizes a piece it knows to be the last markedly faster. The bytes
    // are read straight into the parser's buffer, made at the size the
    // stream claims (never more than the limit; room that is claimed and not
    // given is never touched). A stream that gives more than it claimed
    // goes on in pieces that double with what has arrived, each a block of
    // its own, so the room then follows the bytes given.
    const uint64_t claim = source->available();
    char* direct = claim > 0 ? static_cast<char*>(XML_GetBuffer(parser.get(), int(claim))) : nullptr;
    uint64_t total = 0;
    bool ended = claim == 0;
    if (direct) {
        total = fill(*source, direct, size_t(claim), ended);
        ended = ended || source->available() == 0;
    }
    std::vector<std::pair<std::unique_ptr<char[]>, size_t>> pieces;
    if (!ended) {
        if (total > 0) {
            pieces.emplace_back(piece(size_t(total)), size_t(total));
            std::memcpy(pieces.back().first.get(), direct, size_t(total));
        }
        for (uint64_t left; !ended && (left = source->available()) > 0;) {
            const uint64_t grown = std::max<uint64_t>(kPieceBytes, total);
            const size_t want = size_t(std::min<uint64_t>(std::min(grown, left), maxBytes - total + 1));
            std::unique_ptr<char[]> bytes = piece(want);
            const size_t filled = fill(*source, bytes.get(), want, ended);
            if (filled > 0) {
                total += filled;
                if (total > maxBytes)
                    raiseTooLarge();
                pieces.emplace_back(std::move(bytes), filled);
            }
        }
    }
    // Every byte goes to the parser, a zero byte included: it is no XML.
    const int length = int(total);
    XML_Status status;
    if (length == 0) {
        status = XML_Parse(parser.get(), nullptr, 0, XML_TRUE);
    } else {
        if (!pieces.empty()) {
            char* buffer = static_cast<char*>(XML_GetBuffer(parser.get(), length));
            if (!buffer)
                raiseNoBuffer();
            for (auto& held : pieces) {
                std::memcpy(buffer, held.first.get(), held.second);
                buffer += held.second;
                held.first.reset();
            }
        }
        status = XML_ParseBuffer(parser.get(), length, XML_TRUE);
    }
    if (session.failure)
        std::rethrow_exception(session.failure);
    if (status != XML_STATUS_OK)
        raiseParseError(parser.get());
}

} // namespace KVXToolkit
