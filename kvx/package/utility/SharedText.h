#ifndef KVX_PACKAGE_UTILITY_SHAREDTEXT_H
#define KVX_PACKAGE_UTILITY_SHAREDTEXT_H

#include "kvxcore/strings/String.h"

namespace KVXToolkit {

// A text that many objects hold alike, as every resource of a package holds
// one of a few roles and MIME types: one unchanging copy, shared and counted.
// The texts a thread met last are remembered, so that the next object given
// the same text (or the same UTF-8 bytes) takes that copy without making,
// or decoding, one of its own. Setting a text never changes the copy that
// others hold.
class KVXSharedText {
public:
    KVXSharedText() : _body(nullptr) {}
    explicit KVXSharedText(const KVXCore::KVXString& text) : _body(nullptr) { set(text); }
    KVXSharedText(const KVXSharedText& other);
    KVXSharedText& operator=(const KVXSharedText& other);
    ~KVXSharedText() { _Release(_body); }

    const KVXCore::KVXString& get() const;
    // The code units of get(), as one pointer that lives as long as the copy.
    const KVXCore::KVXWChar* const& chars() const;
    operator const KVXCore::KVXString&() const { return get(); }
    bool isEmpty() const { return !_body; }
    void set(const KVXCore::KVXString& text);
    // UTF-8 as the string's narrow constructor decodes it; null or empty clears.
    void setUTF8(const char* utf8);
    void clear();

    struct _Body;

private:
    static void _Release(_Body* body);

    _Body* _body;
};

// Two shared texts through one pointer, as a resource holds its role and
// MIME type: a package holds as few pairs as texts, so each pair is one
// counted copy too, remembered per thread like the texts. Setting either
// text never changes the pair that others hold.
class KVXSharedTextPair {
public:
    KVXSharedTextPair() : _body(nullptr) {}
    KVXSharedTextPair(const KVXCore::KVXString& first, const KVXCore::KVXString& second);
    KVXSharedTextPair(const KVXSharedTextPair&) = delete;
    KVXSharedTextPair& operator=(const KVXSharedTextPair&) = delete;
    ~KVXSharedTextPair() { _Release(_body); }

    const KVXCore::KVXString& first() const;
    const KVXCore::KVXString& second() const;
    void setFirst(const KVXCore::KVXString& text);
    void setSecond(const KVXCore::KVXString& text);
    // UTF-8 as KVXSharedText::setUTF8 takes it, for both texts at once; a
    // null one leaves that text as it is, an empty one clears it.
    void setUTF8(const char* first, const char* second);

    struct _Body;

private:
    void _take(const KVXSharedText& first, const KVXSharedText& second);
    static void _Release(_Body* body);

    _Body* _body;
};

} // namespace KVXToolkit

#endif
