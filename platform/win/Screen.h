#ifndef PLATFORM_WIN_SCREEN_H
#define PLATFORM_WIN_SCREEN_H

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <vector>

// The display as far as screen capture needs it: an in-memory screen that the
// host or a test paints, its metrics and device capabilities, device
// contexts, device-dependent bitmaps and device-independent sections, and
// the keyboard's modifier state, which the input script sets.
struct PlatformDC;
struct PlatformBitmap;
typedef PlatformDC* HDC;
typedef PlatformBitmap* HBITMAP;
typedef void* HGDIOBJ;
typedef void* HPALETTE;

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
inline constexpr int SM_CMONITORS = 80;

inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFF;

inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    DWORD bmiColors[1];
};

// Only the fields the display settings query fills.
struct DEVMODEW {
    WORD dmSize;
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
};

// What the in-memory screen shows and reports. Pixels are 0x00RRGGBB, row
// after row from the virtual screen's top-left; a bitmap compatible with the
// screen stores them at the reported depth (32, 24 or 16 bits a pixel, the
// last as 5-5-5; a lower depth has no compatible bitmaps).
struct PlatformScreenSettings {
    LONG left = 0;
    LONG top = 0;
    LONG width = 1024;
    LONG height = 768;
    int bitsPerPixel = 32;
    int logicalPixels = 96;
    // dmLogPixels of the display settings; 0 leaves it unset.
    int settingsLogicalPixels = 0;
    int widthMillimetres = 270;
    int heightMillimetres = 203;
    // Monitors side by side, each a rectangle in screen coordinates; empty
    // means one monitor covering the whole screen.
    std::vector<RECT> monitors;
};

// Replaces the screen, its pixels all black.
void PlatformSetScreen(const PlatformScreenSettings& settings);
const PlatformScreenSettings& PlatformGetScreen();
// Out of range points are ignored or read as 0.
void PlatformSetScreenPixel(LONG x, LONG y, uint32_t rgb);
uint32_t PlatformGetScreenPixel(LONG x, LONG y);
// Sets the state of a key as the input script presses and releases it.
void PlatformSetKeyDown(int virtualKey, bool down);

int GetSystemMetrics(int index);
// Bit 15 set (a negative value) while the key is down.
SHORT GetKeyState(int virtualKey);
// The monitor rectangle that holds the point; false when none does.
bool PlatformMonitorFromPoint(POINT point, RECT* monitor);

// A null window gives the screen's context.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC context);
HDC CreateCompatibleDC(HDC context);
BOOL DeleteDC(HDC context);
int GetDeviceCaps(HDC context, int index);
BOOL EnumDisplaySettingsW(LPCWSTR device, DWORD mode, DEVMODEW* settings);

HBITMAP CreateCompatibleBitmap(HDC context, int width, int height);
// Selects a bitmap into a memory context; answers the previous one.
HGDIOBJ SelectObject(HDC context, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
// Copies from the source context (the screen or a memory context) into the
// bitmap selected in the target; only SRCCOPY.
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD operation);
// Fills a BITMAP record; answers the bytes written, 0 for no bitmap.
int GetObjectW(HGDIOBJ object, int size, void* buffer);

// Rows bottom-up (a positive height) padded to four bytes, at 16, 24 or 32
// bits a pixel, BI_RGB only. Without bits only biSizeImage is filled in.
int GetDIBits(HDC context, HBITMAP bitmap, UINT firstLine, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
HBITMAP CreateDIBSection(HDC context, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);

HPALETTE GetStockPalette();
HPALETTE SelectPalette(HDC context, HPALETTE palette, BOOL background);
UINT RealizePalette(HDC context);

#endif
