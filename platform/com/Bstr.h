#ifndef PLATFORM_COM_BSTR_H
#define PLATFORM_COM_BSTR_H

#include "platform/com/ComTypes.h"

#include <string>

// A length-prefixed UTF-16 text: the 32-bit byte count sits before the first
// unit and a zero unit follows the last, so embedded zeros are kept.
// A null BSTR is an empty text.
typedef OLECHAR* BSTR;

BSTR SysAllocString(const OLECHAR* text);
// Copies count units from text, or leaves them zero when text is null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT count);
// Copies byteCount bytes, or leaves them zero when bytes is null.
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT byteCount);
INT SysReAllocString(BSTR* target, const OLECHAR* text);
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT count);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

namespace Platform {

// Owns one BSTR. Allocation failures raise HResultError(E_OUTOFMEMORY).
class ComBSTR {
public:
    ComBSTR() noexcept : _text(nullptr) {}
    ComBSTR(const OLECHAR* text);
    ComBSTR(const OLECHAR* text, UINT count);
    ComBSTR(const std::u16string& text);
    ComBSTR(const ComBSTR& other);
    ComBSTR(ComBSTR&& other) noexcept : _text(other._text) { other._text = nullptr; }
    ~ComBSTR() { SysFreeString(_text); }

    ComBSTR& operator=(const ComBSTR& other);
    ComBSTR& operator=(ComBSTR&& other) noexcept;
    ComBSTR& operator=(const OLECHAR* text);

    // Takes ownership of a BSTR made elsewhere.
    static ComBSTR Attach(BSTR text) noexcept;
    BSTR detach() noexcept;
    // Frees the held text and hands out the slot for an out parameter.
    BSTR* put() noexcept;

    BSTR get() const noexcept { return _text; }
    operator BSTR() const noexcept { return _text; }
    UINT length() const noexcept { return SysStringLen(_text); }
    bool empty() const noexcept { return length() == 0; }
    std::u16string str() const { return std::u16string(_text ? _text : u"", length()); }

    void append(const OLECHAR* text);
    void append(const OLECHAR* text, UINT count);
    void append(const ComBSTR& other) { append(other._text, other.length()); }

    // A new copy for the caller, S_OK or E_OUTOFMEMORY; E_POINTER for null.
    HRESULT copyTo(BSTR* out) const;

    // Same units, embedded zeros included; null equals empty.
    bool operator==(const ComBSTR& other) const noexcept;
    bool operator!=(const ComBSTR& other) const noexcept { return !(*this == other); }

private:
    BSTR _text;
};

} // namespace Platform

#endif
