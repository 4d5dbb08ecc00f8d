#include "kvx/package/utility/SharedText.h"

#include <atomic>
#include <cstring>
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

} // namespace KVXToolkit
