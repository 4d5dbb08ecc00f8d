#ifndef PLATFORM_COM_GUID_H
#define PLATFORM_COM_GUID_H

#include "platform/com/ComTypes.h"

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

constexpr bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}

constexpr bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return a == b;
}

constexpr bool IsEqualIID(REFIID a, REFIID b)
{
    return a == b;
}

constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b)
{
    return a == b;
}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID CLSID_NULL = GUID_NULL;
inline constexpr GUID IID_NULL = GUID_NULL;

namespace Platform {

constexpr int HexDigitValue(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

constexpr uint32_t HexField(const char* text, int digits)
{
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        int d = HexDigitValue(text[i]);
        if (d < 0)
            throw "not a hexadecimal digit";
        value = value << 4 | static_cast<uint32_t>(d);
    }
    return value;
}

// A GUID from its 36-character form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", at
// compile time where the text is a literal.
constexpr GUID MakeGuid(const char (&text)[37])
{
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        throw "misplaced separator";
    GUID g{};
    g.Data1 = HexField(text, 8);
    g.Data2 = static_cast<uint16_t>(HexField(text + 9, 4));
    g.Data3 = static_cast<uint16_t>(HexField(text + 14, 4));
    g.Data4[0] = static_cast<uint8_t>(HexField(text + 19, 2));
    g.Data4[1] = static_cast<uint8_t>(HexField(text + 21, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<uint8_t>(HexField(text + 24 + 2 * i, 2));
    return g;
}

// Strict weak order for maps keyed by class id.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const;
};

} // namespace Platform

// Parses the braced form "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"; any other
// text is taken as a ProgID and looked up as CLSIDFromProgID does.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
// Parses the braced form only.
HRESULT IIDFromString(LPCOLESTR text, IID* iid);
// Writes the braced upper-case form; returns the characters written with the
// terminating zero (39), or 0 when the buffer is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity);
// The braced form in memory from CoTaskMemAlloc.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);

#endif
