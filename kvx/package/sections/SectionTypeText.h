#ifndef KVX_PACKAGE_SECTIONTYPETEXT_H
#define KVX_PACKAGE_SECTIONTYPETEXT_H

#include "kvxcore/strings/String.h"

#include <cstdint>

namespace KVXToolkit {

// The type of a section as its objects hold it. The types of the section
// kinds are held once for the whole process and shared by every section of
// them; any other type is the holder's own copy.
class KVXSectionTypeText {
public:
    explicit KVXSectionTypeText(const KVXCore::KVXString& type) { set(type); }
    KVXSectionTypeText(const KVXSectionTypeText&) = delete;
    KVXSectionTypeText& operator=(const KVXSectionTypeText&) = delete;
    ~KVXSectionTypeText() { delete _own(); }

    KVXSectionTypeText& operator=(const KVXCore::KVXString& type)
    {
        set(type);
        return *this;
    }
    const KVXCore::KVXString& get() const { return *reinterpret_cast<const KVXCore::KVXString*>(_bits & ~kOwn); }
    operator const KVXCore::KVXString&() const { return get(); }
    void set(const KVXCore::KVXString& type);

private:
    static const uintptr_t kOwn = 1;
    KVXCore::KVXString* _own() const
    {
        return (_bits & kOwn) ? reinterpret_cast<KVXCore::KVXString*>(_bits & ~kOwn) : nullptr;
    }

    // The shared text, or the holder's own one with the low bit set: one
    // word in every section object.
    uintptr_t _bits = 0;
};

// The type text of a section kind, made once for the process (never
// destroyed, as the shared types): kinds' sections are built by the thousand.
template <const KVXCore::KVXWChar* Type>
const KVXCore::KVXString& KVXKindTypeText()
{
    static const KVXCore::KVXString* const text = new KVXCore::KVXString(Type);
    return *text;
}

} // namespace KVXToolkit

#endif
