#include "kvx/package/utility/SharedText.h"

#include "kvx/package/utility/SparseText.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace KVXToolkit {

using KVXCore::KVXString;

struct KVXSharedText::_Body {
    explicit _Body(const KVXString& t) : refs(1), text(t), chars(text) {}
    std::atomic<uint32_t> refs;
    const KVXString text;
    const KVXCore::KVXWChar* const chars;
};

namespace {

// Texts longer than this are seldom shared and are not remembered.
const size_t kMostRememberedBytes = 64;
const size_t kRemembered = 8;

template <typename Body>
Body* retain(Body* body)
{
    if (body)
        body->refs.fetch_add(1, std::memory_order_relaxed);
    return body;
}

template <typename Body>
void release(Body* body)
{
    if (body && body->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete body;
}

// The copies this thread met last, each with the UTF-8 of its texts; the
// oldest makes way for a new one.
template <typename Body, size_t Texts>
class Recent {
public:
    ~Recent()
    {
        for (Entry& entry : _entries)
            release(entry.body);
    }

    template <typename Match>
    Body* findIf(Match match) const
    {
        for (const Entry& entry : _entries)
            if (entry.body && match(*entry.body))
                return entry.body;
        return nullptr;
    }
    Body* find(const char* const (&utf8)[Texts], const size_t (&bytes)[Texts]) const
    {
        for (const Entry& entry : _entries) {
            if (!entry.body)
                continue;
            size_t same = 0;
            while (same < Texts && entry.utf8[same].size() == bytes[same] &&
                   std::memcmp(entry.utf8[same].data(), utf8[same], bytes[same]) == 0)
                ++same;
            if (same == Texts)
                return entry.body;
        }
        return nullptr;
    }
    void remember(Body* body, std::string (&utf8)[Texts])
    {
        for (const std::string& text : utf8)
            if (text.size() > kMostRememberedBytes)
                return;
        Entry& entry = _entries[_next];
        _next = (_next + 1) % kRemembered;
        release(entry.body);
        entry.body = retain(body);
        for (size_t i = 0; i < Texts; ++i)
            entry.utf8[i].swap(utf8[i]);
    }

private:
    struct Entry {
        Body* body = nullptr;
        std::string utf8[Texts];
    };
    Entry _entries[kRemembered];
    size_t _next = 0;
};

Recent<KVXSharedText::_Body, 1>& recent()
{
    static thread_local Recent<KVXSharedText::_Body, 1> texts;
    return texts;
}

} // namespace

void KVXSharedText::_Release(_Body* body)
{
    release(body);
}

KVXSharedText::KVXSharedText(const KVXSharedText& other) : _body(retain(other._body)) {}

KVXSharedText& KVXSharedText::operator=(const KVXSharedText& other)
{
    _Body* taken = retain(other._body);
    _Release(_body);
    _body = taken;
    return *this;
}

const KVXString& KVXSharedText::get() const
{
    return _body ? _body->text : KVXSparseText::Empty();
}

const KVXCore::KVXWChar* const& KVXSharedText::chars() const
{
    static const KVXCore::KVXWChar* const none = KVXSparseText::Empty();
    return _body ? _body->chars : none;
}

void KVXSharedText::clear()
{
    _Release(_body);
    _body = nullptr;
}

void KVXSharedText::set(const KVXString& text)
{
    if (text.isEmpty()) {
        clear();
        return;
    }
    if (_body && _body->text == text)
        return;
    auto& texts = recent();
    _Body* body = retain(texts.findIf([&text](const _Body& held) { return held.text == text; }));
    if (!body) {
        body = new _Body(text);
        // A fixed-ASCII text has no UTF-8 form to be found by.
        if (!text.isFixedASCII() && text.chars() * 3 <= kMostRememberedBytes) {
            std::string utf8[1] = {text.toUTF8<std::string>()};
            texts.remember(body, utf8);
        }
    }
    _Release(_body);
    _body = body;
}

void KVXSharedText::setUTF8(const char* utf8)
{
    const size_t bytes = utf8 ? std::strlen(utf8) : 0;
    if (bytes == 0) {
        clear();
        return;
    }
    auto& texts = recent();
    _Body* body = retain(texts.find({utf8}, {bytes}));
    if (!body) {
        body = new _Body(KVXString(utf8));
        if (bytes <= kMostRememberedBytes) {
            std::string key[1] = {std::string(utf8, bytes)};
            texts.remember(body, key);
        }
    }
    _Release(_body);
    _body = body;
}

struct KVXSharedTextPair::_Body {
    _Body(const KVXSharedText& f, const KVXSharedText& s) : refs(1), first(f), second(s) {}
    std::atomic<uint32_t> refs;
    const KVXSharedText first;
    const KVXSharedText second;
};

namespace {

bool sameTexts(const KVXSharedTextPair::_Body& body, const KVXSharedText& first, const KVXSharedText& second)
{
    // Shared copies are told apart by where they lie.
    return &body.first.get() == &first.get() && &body.second.get() == &second.get();
}

Recent<KVXSharedTextPair::_Body, 2>& recentPairs()
{
    static thread_local Recent<KVXSharedTextPair::_Body, 2> pairs;
    return pairs;
}

// Only pairs of short wide texts: those are the ones found again by their
// UTF-8.
void rememberPair(KVXSharedTextPair::_Body* body)
{
    const KVXString& first = body->first.get();
    const KVXString& second = body->second.get();
    if (first.isFixedASCII() || second.isFixedASCII() || first.chars() * 3 > kMostRememberedBytes ||
        second.chars() * 3 > kMostRememberedBytes)
        return;
    std::string utf8[2];
    try {
        utf8[0] = first.toUTF8<std::string>();
        utf8[1] = second.toUTF8<std::string>();
    } catch (const std::bad_alloc&) {
        // Only the remembering is lost.
        return;
    }
    recentPairs().remember(body, utf8);
}

} // namespace

void KVXSharedTextPair::_Release(_Body* body)
{
    release(body);
}

KVXSharedTextPair::KVXSharedTextPair(const KVXString& first, const KVXString& second) : _body(nullptr)
{
    _take(KVXSharedText(first), KVXSharedText(second));
}

const KVXString& KVXSharedTextPair::first() const
{
    return _body ? _body->first.get() : KVXSparseText::Empty();
}

const KVXString& KVXSharedTextPair::second() const
{
    return _body ? _body->second.get() : KVXSparseText::Empty();
}

void KVXSharedTextPair::setFirst(const KVXString& text)
{
    _take(KVXSharedText(text), _body ? _body->second : KVXSharedText());
}

void KVXSharedTextPair::setSecond(const KVXString& text)
{
    _take(_body ? _body->first : KVXSharedText(), KVXSharedText(text));
}

void KVXSharedTextPair::setUTF8(const char* first, const char* second)
{
    if (!first && !second)
        return;
    if (first && second) {
        const size_t firstBytes = std::strlen(first);
        const size_t secondBytes = std::strlen(second);
        if (firstBytes + secondBytes == 0) {
            _Release(_body);
            _body = nullptr;
            return;
        }
        if (_Body* body = retain(recentPairs().find({first, second}, {firstBytes, secondBytes}))) {
            _Release(_body);
            _body = body;
            return;
        }
    }
    KVXSharedText firstText = _body && !first ? _body->first : KVXSharedText();
    KVXSharedText secondText = _body && !second ? _body->second : KVXSharedText();
    if (first)
        firstText.setUTF8(first);
    if (second)
        secondText.setUTF8(second);
    _take(firstText, secondText);
}

void KVXSharedTextPair::_take(const KVXSharedText& first, const KVXSharedText& second)
{
    if (first.isEmpty() && second.isEmpty()) {
        _Release(_body);
        _body = nullptr;
        return;
    }
    if (_body && sameTexts(*_body, first, second))
        return;
    _Body* body =
        retain(recentPairs().findIf([&](const _Body& held) { return sameTexts(held, first, second); }));
    if (!body) {
        body = new _Body(first, second);
        rememberPair(body);
    }
    _Release(_body);
    _body = body;
}

} // namespace KVXToolkit
