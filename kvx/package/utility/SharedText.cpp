#include "kvx/package/utility/SharedText.h"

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

KVXSharedText::_Body* retain(KVXSharedText::_Body* body)
{
    if (body)
        body->refs.fetch_add(1, std::memory_order_relaxed);
    return body;
}

// The texts this thread met last, each with its UTF-8 form; the oldest
// makes way for a new one.
class Recent {
public:
    ~Recent()
    {
        for (Entry& entry : _entries)
            release(entry.body);
    }

    KVXSharedText::_Body* find(const KVXString& text) const
    {
        for (const Entry& entry : _entries)
            if (entry.body && entry.body->text == text)
                return entry.body;
        return nullptr;
    }
    KVXSharedText::_Body* find(const char* utf8, size_t bytes) const
    {
        for (const Entry& entry : _entries)
            if (entry.body && entry.utf8.size() == bytes && std::memcmp(entry.utf8.data(), utf8, bytes) == 0)
                return entry.body;
        return nullptr;
    }
    void remember(KVXSharedText::_Body* body, const char* utf8, size_t bytes)
    {
        if (bytes > kMostRememberedBytes)
            return;
        Entry& entry = _entries[_next];
        _next = (_next + 1) % kRemembered;
        release(entry.body);
        entry.body = retain(body);
        entry.utf8.assign(utf8, bytes);
    }

    static void release(KVXSharedText::_Body* body);

private:
    struct Entry {
        KVXSharedText::_Body* body = nullptr;
        std::string utf8;
    };
    Entry _entries[kRemembered];
    size_t _next = 0;
};

void Recent::release(KVXSharedText::_Body* body)
{
    if (body && body->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete body;
}

Recent& recent()
{
    static thread_local Recent texts;
    return texts;
}

} // namespace

void KVXSharedText::_Release(_Body* body)
{
    Recent::release(body);
}

KVXSharedText::KVXSharedText(const KVXSharedText& other) : _body(retain(other._body)) {}

KVXSharedText& KVXSharedText::operator=(const KVXSharedText& other)
{
    _Body* taken = retain(other._body);
    _Release(_body);
    _body = taken;
    return *this;
}

namespace {

const KVXString& noText()
{
    static const KVXString none;
    return none;
}

} // namespace

const KVXString& KVXSharedText::get() const
{
    return _body ? _body->text : noText();
}

const KVXCore::KVXWChar* const& KVXSharedText::chars() const
{
    static const KVXCore::KVXWChar* const none = noText();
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
    Recent& texts = recent();
    _Body* body = retain(texts.find(text));
    if (!body) {
        body = new _Body(text);
        // A fixed-ASCII text has no UTF-8 form to be found by.
        if (!text.isFixedASCII() && text.chars() * 3 <= kMostRememberedBytes) {
            const std::string utf8 = text.toUTF8<std::string>();
            texts.remember(body, utf8.data(), utf8.size());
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
    Recent& texts = recent();
    _Body* body = retain(texts.find(utf8, bytes));
    if (!body) {
        body = new _Body(KVXString(utf8));
        texts.remember(body, utf8, bytes);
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

KVXSharedTextPair::_Body* retainPair(KVXSharedTextPair::_Body* body)
{
    if (body)
        body->refs.fetch_add(1, std::memory_order_relaxed);
    return body;
}

void releasePair(KVXSharedTextPair::_Body* body)
{
    if (body && body->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete body;
}

bool sameTexts(const KVXSharedTextPair::_Body* body, const KVXSharedText& first, const KVXSharedText& second)
{
    // Shared copies are told apart by where they lie.
    return &body->first.get() == &first.get() && &body->second.get() == &second.get();
}

// The pairs this thread met last, each with the UTF-8 of its two texts.
class RecentPairs {
public:
    ~RecentPairs()
    {
        for (Entry& entry : _entries)
            releasePair(entry.body);
    }

    KVXSharedTextPair::_Body* find(const char* first, size_t firstBytes, const char* second,
                                   size_t secondBytes) const
    {
        for (const Entry& entry : _entries)
            if (entry.body && entry.first.size() == firstBytes && entry.second.size() == secondBytes &&
                std::memcmp(entry.first.data(), first, firstBytes) == 0 &&
                std::memcmp(entry.second.data(), second, secondBytes) == 0)
                return entry.body;
        return nullptr;
    }
    KVXSharedTextPair::_Body* find(const KVXSharedText& first, const KVXSharedText& second) const
    {
        for (const Entry& entry : _entries)
            if (entry.body && sameTexts(entry.body, first, second))
                return entry.body;
        return nullptr;
    }
    // Only pairs of short wide texts: those are the ones found again by
    // their UTF-8.
    void remember(KVXSharedTextPair::_Body* body)
    {
        const KVXString& first = body->first.get();
        const KVXString& second = body->second.get();
        if (first.isFixedASCII() || second.isFixedASCII() || first.chars() * 3 > kMostRememberedBytes ||
            second.chars() * 3 > kMostRememberedBytes)
            return;
        std::string firstUTF8;
        std::string secondUTF8;
        try {
            firstUTF8 = first.toUTF8<std::string>();
            secondUTF8 = second.toUTF8<std::string>();
        } catch (const std::bad_alloc&) {
            // Only the remembering is lost.
            return;
        }
        Entry& entry = _entries[_next];
        _next = (_next + 1) % kRemembered;
        releasePair(entry.body);
        entry.body = retainPair(body);
        entry.first.swap(firstUTF8);
        entry.second.swap(secondUTF8);
    }

private:
    struct Entry {
        KVXSharedTextPair::_Body* body = nullptr;
        std::string first;
        std::string second;
    };
    Entry _entries[kRemembered];
    size_t _next = 0;
};

RecentPairs& recentPairs()
{
    static thread_local RecentPairs pairs;
    return pairs;
}

} // namespace

void KVXSharedTextPair::_Release(_Body* body)
{
    releasePair(body);
}

KVXSharedTextPair::KVXSharedTextPair(const KVXString& first, const KVXString& second) : _body(nullptr)
{
    _take(KVXSharedText(first), KVXSharedText(second));
}

const KVXString& KVXSharedTextPair::first() const
{
    return _body ? _body->first.get() : noText();
}

const KVXString& KVXSharedTextPair::second() const
{
    return _body ? _body->second.get() : noText();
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
        if (_Body* body = retainPair(recentPairs().find(first, firstBytes, second, secondBytes))) {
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
    if (_body && sameTexts(_body, first, second))
        return;
    RecentPairs& pairs = recentPairs();
    _Body* body = retainPair(pairs.find(first, second));
    if (!body) {
        body = new _Body(first, second);
        pairs.remember(body);
    }
    _Release(_body);
    _body = body;
}

} // namespace KVXToolkit
