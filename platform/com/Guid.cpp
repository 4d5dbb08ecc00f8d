/*
 * Orders GUIDs for use as map keys and converts them to and from their braced text form. Both
 * parsing functions rely on parseBraced, which checks the whole text before MakeGuid builds the
 * value. StringFromCLSID allocates the buffer and leaves the formatting to StringFromGUID2.
 */
#include "platform/com/Guid.h"

#include "platform/com/ClassRegistry.h"

#include <cstring>

namespace Platform {

bool GuidLess::operator()(const GUID& a, const GUID& b) const
{
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3;
    // Data4 is a plain byte array, so memcmp orders it without regard to the machine's byte order.
    return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
}

} // namespace Platform

namespace {

bool parseBraced(LPCOLESTR text, GUID* out)
{
    // 38 units: braces around 36 characters; each must be plain ASCII.
    char narrow[37];
    if (text[0] != u'{')
        return false;
    for (int i = 0; i < 36; ++i) {
        char16_t c = text[1 + i];
        // Stopping at a zero keeps the loop from reading past the end of a short text.
        if (c == 0 || c > 0x7F)
            return false;
        narrow[i] = static_cast<char>(c);
    }
    if (text[37] != u'}' || text[38] != 0)
        return false;
    narrow[36] = 0;
    if (narrow[8] != '-' || narrow[13] != '-' || narrow[18] != '-' || narrow[23] != '-')
        return false;
    // MakeGuid throws on a bad digit, so every digit is checked beforehand and bad text ends as
    // false.
    for (int i = 0; i < 36; ++i)
        if (i != 8 && i != 13 && i != 18 && i != 23 && Platform::HexDigitValue(narrow[i]) < 0)
            return false;
    *out = Platform::MakeGuid(narrow);
    return true;
}

} // namespace

HRESULT IIDFromString(LPCOLESTR text, IID* iid)
{
    if (!iid)
        return E_INVALIDARG;
    if (!text || !parseBraced(text, iid))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!clsid)
        return E_INVALIDARG;
    if (!text)
        return CO_E_CLASSSTRING;
    // Text that opens with a brace is never tried as a ProgID, even when it is malformed.
    if (text[0] == u'{')
        return parseBraced(text, clsid) ? S_OK : CO_E_CLASSSTRING;
    return CLSIDFromProgID(text, clsid);
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity)
{
    static const char digits[] = "0123456789ABCDEF";
    // 39 is two braces, 32 digits, four hyphens and the terminating zero.
    if (!buffer || capacity < 39)
        return 0;
    // The bytes are laid out in the order they are printed, highest first: a Data1 of 0x00020400
    // becomes 00 02 04 00.
    uint8_t bytes[16];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(guid.Data1 >> (24 - 8 * i));
    bytes[4] = static_cast<uint8_t>(guid.Data2 >> 8);
    bytes[5] = static_cast<uint8_t>(guid.Data2);
    bytes[6] = static_cast<uint8_t>(guid.Data3 >> 8);
    bytes[7] = static_cast<uint8_t>(guid.Data3);
    std::memcpy(bytes + 8, guid.Data4, 8);
    int n = 0;
    buffer[n++] = u'{';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            buffer[n++] = u'-';
        buffer[n++] = static_cast<OLECHAR>(digits[bytes[i] >> 4]);
        buffer[n++] = static_cast<OLECHAR>(digits[bytes[i] & 15]);
    }
    buffer[n++] = u'}';
    buffer[n++] = 0;
    return n;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text)
{
    if (!text)
        return E_INVALIDARG;
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!*text)
        return E_OUTOFMEMORY;
    StringFromGUID2(clsid, *text, 39);
    return S_OK;
}
