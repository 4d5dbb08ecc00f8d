#ifndef PLATFORM_WIN_CODEPAGE_H
#define PLATFORM_WIN_CODEPAGE_H

#include "platform/win/WinTypes.h"

#include <string>

// Narrow text is UTF-8 here: the ANSI, OEM and thread code pages all name it.
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

// Counts include the terminating zero when the source length is -1. With a
// capacity of 0 the needed size is returned. Failures return 0 and set the
// last error: ERROR_INVALID_PARAMETER (unknown code page, null source, zero
// length, default character given for UTF-8), ERROR_INVALID_FLAGS,
// ERROR_INSUFFICIENT_BUFFER, ERROR_NO_UNICODE_TRANSLATION (invalid input
// with the error flag; without it, U+FFFD replaces what cannot be decoded).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR target, int capacity);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR target, int capacity,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);
UINT GetACP();
// The run time's multibyte code page: UTF-8, like the ANSI code page.
int _getmbcp();

namespace Platform {

// Whole-text conversions; undecodable input becomes U+FFFD.
std::u16string toUtf16(const std::string& utf8);
std::string toUtf8(const std::u16string& utf16);
std::string toUtf8(const char16_t* text);

} // namespace Platform

#endif
