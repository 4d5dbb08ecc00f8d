#ifndef KVX_PACKAGE_UTILITY_SPARSETEXT_H
#define KVX_PACKAGE_UTILITY_SPARSETEXT_H

#include "kvxcore/strings/String.h"

#include <memory>

namespace KVXToolkit {

// A text that most objects leave empty, held only once it is set: an empty
// one costs a pointer, not a whole string.
class KVXSparseText {
public:
    KVXSparseText() = default;
    explicit KVXSparseText(const KVXCore::KVXString& text) { set(text); }
    KVXSparseText(const KVXSparseText& other) { set(other.get()); }
    KVXSparseText& operator=(const KVXSparseText& other)
    {
        if (this != &other)
            set(other.get());
        return *this;
    }
    KVXSparseText& operator=(const KVXCore::KVXString& text)
    {
        set(text);
        return *this;
    }

    const KVXCore::KVXString& get() const { return _text ? *_text : Empty(); }
    operator const KVXCore::KVXString&() const { return get(); }
    bool isEmpty() const { return !_text; }
    void set(const KVXCore::KVXString& text)
    {
        if (text.isEmpty())
            _text.reset();
        else if (_text)
            *_text = text;
        else
            _text.reset(new KVXCore::KVXString(text));
    }
    void clear() { _text.reset(); }

    static const KVXCore::KVXString& Empty()
    {
        static const KVXCore::KVXString none;
        return none;
    }

private:
    std::unique_ptr<KVXCore::KVXString> _text;
};

} // namespace KVXToolkit

#endif
