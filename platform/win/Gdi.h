#ifndef PLATFORM_WIN_GDI_H
#define PLATFORM_WIN_GDI_H

#include "platform/win/Screen.h"
#include "platform/win/Shell.h"

// The drawing objects windows use: regions, which decide where a window
// takes the mouse, and brushes, pens, fonts, icons and cursors, which are
// kept but never rendered (cursors are platform/win/Shell.h's): windows draw nothing on the in-memory screen.
struct PlatformRegion;
struct PlatformGdiObject;
typedef PlatformRegion* HRGN;
typedef PlatformGdiObject* HBRUSH;
typedef PlatformGdiObject* HPEN;
typedef PlatformGdiObject* HFONT;
typedef PlatformGdiObject* HICON;
typedef DWORD COLORREF;

constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b)
{
    return COLORREF((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}

inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;
inline constexpr int ERROR_REGION = 0;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

inline constexpr int PS_SOLID = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE OUT_TT_ONLY_PRECIS = 7;

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char16_t lfFaceName[32];
};

HRGN CreateRectRgn(int left, int top, int right, int bottom);
// Corners rounded by ellipses of the given width and height.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
// Makes target the combination of the two sources; the region's kind, or
// ERROR_REGION.
int CombineRgn(HRGN target, HRGN first, HRGN second, int mode);
BOOL PtInRegion(HRGN region, int x, int y);
// The bounding box; ERROR_REGION for no region.
int GetRgnBox(HRGN region, RECT* box);

HBRUSH CreateSolidBrush(COLORREF colour);
HPEN CreatePen(int style, int width, COLORREF colour);
HFONT CreateFontIndirectW(const LOGFONTW* font);
// The colour of a brush or pen; false for another object.
bool PlatformObjectColour(HGDIOBJ object, COLORREF* colour);
BOOL DestroyIcon(HICON icon);

// Painting is accepted and not rendered.
BOOL FillRgn(HDC context, HRGN region, HBRUSH brush);
COLORREF SetPixel(HDC context, int x, int y, COLORREF colour);

// Frees a region, brush, pen, font or icon; false for anything else.
bool PlatformDeleteGdiObject(HGDIOBJ object);

#endif
