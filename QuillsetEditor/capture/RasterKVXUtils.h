#ifndef QUILLSETEDITOR_CAPTURE_RASTERKVXUTILS_H
#define QUILLSETEDITOR_CAPTURE_RASTERKVXUTILS_H

#include "platform/win/Screen.h"

#include <cstdint>
#include <string>
#include <vector>

// The raster work of the capture tools: copying a screen area into a
// bitmap, making it device independent, and encoding it as PNG, JPEG or
// TIFF at the configured or the display's pixel density.
class RasterKVXUtils {
public:
    virtual ~RasterKVXUtils();

    // A new bitmap the caller deletes; null on any failure.
    HBITMAP captureScreenRect(HDC memory, LONG width, LONG height, HDC source, LONG x, LONG y);
    // A new DIB section with the bitmap's pixels; null for no bitmap or
    // BI_BITFIELDS.
    HBITMAP createDIBSection(HBITMAP bitmap, HPALETTE palette, DWORD compression);
    // Exchanges red and blue in the section's pixels (above 16 bits) and
    // writes it to the path, which must not exist yet.
    HRESULT encodeBitmapToFile(HBITMAP section, const std::u16string& format, const std::u16string& path,
                               HDC display);
    // As encodeBitmapToFile, for a path already reserved (an empty file):
    // the image is made in a private folder beside it and renamed over it,
    // so the name is never free between reserving and writing.
    HRESULT encodeBitmapOverReservation(HBITMAP section, const std::u16string& format, const std::u16string& path,
                                        HDC display);
    // Captures the screen rectangle into the image file and converts that
    // into a one-sheet package; E_INVALIDARG for an empty name or path.
    HRESULT captureRectToPackage(const std::u16string& sheetName, const std::u16string& format, const RECT& rect,
                                 const std::u16string& packagePath, const std::u16string& imagePath);
    HRESULT getDisplayDensity(int* x, HDC display, int* y);
    // A system error code; 13 for an unknown unit name. The outputs start at 0.
    LONG getConfiguredDensity(DWORD* x, DWORD* y, int* unit);

    // The encoder's pixel buffer from a device-independent bitmap of 16, 24
    // or 32 bits (rows bottom-up, red first above 16 bits): top row first,
    // red, green, blue, 255, a row of an odd width padded with one more
    // pixel of 255s. False for fewer than 16 bits or no pixels.
    static bool toPixelBuffer(const BITMAP& bitmap, std::vector<uint8_t>& buffer, size_t& rowBytes);
};

#endif
