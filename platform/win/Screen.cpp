/*
 * Emulates a small part of the Windows display API in memory: a pixel array stands for the screen,
 * and contexts and bitmaps are heap objects known by their address. One ScreenState holds the
 * settings, pixels, pressed keys, contexts and bitmaps, with a mutex beside them. A capture goes
 * from GetDC through CreateCompatibleDC, a bitmap from CreateCompatibleBitmap or CreateDIBSection,
 * SelectObject and BitBlt, and ends in GetDIBits or in the section's own memory. Pixels pass
 * between depths as 0x00RRGGBB through loadPixel and storePixel. The helpers that take a
 * ScreenState expect the caller to hold its lock.
 */
#include "platform/win/Screen.h"

#include "platform/win/Gdi.h"
#include "platform/win/WinError.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

struct PlatformBitmap {
    LONG width = 0;
    LONG height = 0;
    int bitsPerPixel = 32;
    // Bytes from one row to the next, padding included, as strideFor computes them.
    LONG stride = 0;
    // A section's rows run bottom-up; a device bitmap's top-down.
    bool section = false;
    // Sized once in makeBitmap and not resized later, so the address that CreateDIBSection and
    // GetObjectW hand out holds until DeleteObject.
    std::vector<uint8_t> bits;
};

struct PlatformDC {
    bool screen = false;
    // Not owned: the bitmap lives in ScreenState::bitmaps, and DeleteObject clears this pointer
    // before freeing it. It stays null in the screen's context.
    PlatformBitmap* selected = nullptr;
};

namespace {

// The largest bitmap side accepted, so that a size from a caller cannot ask
// for an unbounded block.
constexpr LONG kMaxSide = 1 << 15;

struct ScreenState {
    std::mutex lock;
    PlatformScreenSettings settings;
    // Row after row, sized to match the default settings so that the screen can be painted before
    // PlatformSetScreen is called.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(1024) * 768);
    std::set<int> keysDown;
    // Kept outside the contexts map, so DeleteDC finds nothing to erase for it and answers FALSE.
    PlatformDC screenContext{true, nullptr};
    // The key is the owned object's own address, so a handle is checked by lookup without being
    // dereferenced; null or an unknown handle is simply not found.
    std::map<PlatformDC*, std::unique_ptr<PlatformDC>> contexts;
    std::map<PlatformBitmap*, std::unique_ptr<PlatformBitmap>> bitmaps;
};

ScreenState& state()
{
    // Allocated once and never deleted, so it remains usable while other static objects are being
    // destroyed.
    static ScreenState* instance = new ScreenState;
    return *instance;
}

PlatformBitmap* findBitmap(ScreenState& s, const void* object)
{
    auto found = s.bitmaps.find(static_cast<PlatformBitmap*>(const_cast<void*>(object)));
    return found == s.bitmaps.end() ? nullptr : found->second.get();
}

PlatformDC* findContext(ScreenState& s, HDC context)
{
    if (context == &s.screenContext)
        return context;
    auto found = s.contexts.find(context);
    return found == s.contexts.end() ? nullptr : found->second.get();
}

// Row length in bytes under two alignment rules: three 24-bit pixels take 9 bytes, which become 10
// for a device bitmap and 12 with padToFour.
LONG strideFor(LONG width, int bits, bool padToFour)
{
    LONG bytes = (width * bits + 7) / 8;
    if (padToFour)
        return (width * bits + 31) / 32 * 4;
    // Device bitmaps keep rows at an even byte count, as the platform's do.
    return (bytes + 1) & ~1;
}

// Gives null for a side outside 1 to kMaxSide or a depth other than 16, 24 or 32, since pixelAt
// and storePixel rely on whole bytes per pixel. The limit also keeps the product in strideFor
// small: 32768 * 32 is 1048576.
PlatformBitmap* makeBitmap(ScreenState& s, LONG width, LONG height, int bits, bool section)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || (bits != 16 && bits != 24 && bits != 32))
        return nullptr;
    auto bitmap = std::make_unique<PlatformBitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bits;
    bitmap->section = section;
    bitmap->stride = strideFor(width, bits, section);
    bitmap->bits.assign(size_t(bitmap->stride) * size_t(height), 0);
    PlatformBitmap* raw = bitmap.get();
    // Moving the unique_ptr leaves the bitmap where it is, so raw stays good as both key and
    // handle.
    s.bitmaps.emplace(raw, std::move(bitmap));
    return raw;
}

// Coordinates count from the top-left whatever the storage order, and must lie inside the bitmap
// because nothing is checked here. In a section 4 rows high, y 0 is stored row 3.
uint8_t* pixelAt(PlatformBitmap& bitmap, LONG x, LONG y)
{
    LONG row = bitmap.section ? bitmap.height - 1 - y : y;
    return bitmap.bits.data() + size_t(row) * size_t(bitmap.stride) + size_t(x) * size_t(bitmap.bitsPerPixel / 8);
}

void storePixel(PlatformBitmap& bitmap, LONG x, LONG y, uint32_t rgb)
{
    uint8_t* at = pixelAt(bitmap, x, y);
    uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), b = uint8_t(rgb);
    if (bitmap.bitsPerPixel == 16) {
        // Keeps the top five bits of each channel: 0xFF8040 becomes 31, 16 and 8, packed as 0x7E08
        // and stored low byte first.
        uint16_t value = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        at[0] = uint8_t(value);
        at[1] = uint8_t(value >> 8);
        return;
    }
    at[0] = b;
    at[1] = g;
    at[2] = r;
    if (bitmap.bitsPerPixel == 32)
        at[3] = 0;
}

uint32_t loadPixel(PlatformBitmap& bitmap, LONG x, LONG y)
{
    const uint8_t* at = pixelAt(bitmap, x, y);
    if (bitmap.bitsPerPixel == 16) {
        uint32_t value = uint32_t(at[0]) | uint32_t(at[1]) << 8;
        // The three low bits lost in storing come back as zero, so 0xFF8040 reads as 0xF88040
        // after a round trip.
        uint32_t r = (value >> 10 & 31) << 3, g = (value >> 5 & 31) << 3, b = (value & 31) << 3;
        return r << 16 | g << 8 | b;
    }
    return uint32_t(at[2]) << 16 | uint32_t(at[1]) << 8 | at[0];
}

} // namespace

void PlatformSetScreen(const PlatformScreenSettings& settings)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.settings = settings;
    // A negative side counts as 0 for the pixel array only. The settings keep the raw number, and
    // the range checks elsewhere reject every point against it.
    LONG width = settings.width > 0 ? settings.width : 0, height = settings.height > 0 ? settings.height : 0;
    s.pixels.assign(size_t(width) * size_t(height), 0);
}

const PlatformScreenSettings& PlatformGetScreen()
{
    return state().settings;
}

void PlatformSetScreenPixel(LONG x, LONG y, uint32_t rgb)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    // Screen coordinates may be negative when the virtual screen starts left of or above the
    // origin: with left -1280, x -1280 is column 0.
    LONG col = x - s.settings.left, row = y - s.settings.top;
    if (col >= 0 && row >= 0 && col < s.settings.width && row < s.settings.height)
        s.pixels[size_t(row) * size_t(s.settings.width) + size_t(col)] = rgb & 0xFFFFFF;
}

uint32_t PlatformGetScreenPixel(LONG x, LONG y)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    LONG col = x - s.settings.left, row = y - s.settings.top;
    if (col >= 0 && row >= 0 && col < s.settings.width && row < s.settings.height)
        return s.pixels[size_t(row) * size_t(s.settings.width) + size_t(col)];
    return 0;
}

void PlatformSetKeyDown(int virtualKey, bool down)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (down)
        s.keysDown.insert(virtualKey);
    else
        s.keysDown.erase(virtualKey);
}

SHORT GetKeyState(int virtualKey)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    // -32768 is the 16-bit pattern with just bit 15 set; the low toggle bit is not modelled.
    return s.keysDown.count(virtualKey) ? SHORT(-32768) : SHORT(0);
}

// The plain screen size is that of the first monitor in the list, while the virtual metrics span
// the whole screen. Two 1920-wide monitors on a 3840-wide screen give 1920 for SM_CXSCREEN and
// 3840 for SM_CXVIRTUALSCREEN.
int GetSystemMetrics(int index)
{
    const PlatformScreenSettings& settings = state().settings;
    switch (index) {
    case SM_CXSCREEN:
        return settings.monitors.empty() ? settings.width : settings.monitors[0].right - settings.monitors[0].left;
    case SM_CYSCREEN:
        return settings.monitors.empty() ? settings.height : settings.monitors[0].bottom - settings.monitors[0].top;
    case SM_XVIRTUALSCREEN:
        return settings.left;
    case SM_YVIRTUALSCREEN:
        return settings.top;
    case SM_CXVIRTUALSCREEN:
        return settings.width;
    case SM_CYVIRTUALSCREEN:
        return settings.height;
    case SM_CMONITORS:
        return settings.monitors.empty() ? 1 : int(settings.monitors.size());
    default:
        return 0;
    }
}

bool PlatformMonitorFromPoint(POINT point, RECT* monitor)
{
    const PlatformScreenSettings& settings = state().settings;
    std::vector<RECT> monitors = settings.monitors;
    if (monitors.empty())
        monitors.push_back({settings.left, settings.top, settings.left + settings.width, settings.top + settings.height});
    for (const RECT& m : monitors) {
        // Right and bottom edges are exclusive, so a point on the border of two adjoining monitors
        // belongs to just one. Where rectangles overlap, the earlier one wins.
        if (point.x >= m.left && point.x < m.right && point.y >= m.top && point.y < m.bottom) {
            if (monitor)
                *monitor = m;
            return true;
        }
    }
    return false;
}

HDC GetDC(HWND)
{
    return &state().screenContext;
}

// Frees nothing, as the screen's context is shared by all callers. A memory context gets 0 here
// and has to go to DeleteDC.
int ReleaseDC(HWND, HDC context)
{
    return context == &state().screenContext ? 1 : 0;
}

HDC CreateCompatibleDC(HDC)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    auto context = std::make_unique<PlatformDC>();
    PlatformDC* raw = context.get();
    s.contexts.emplace(raw, std::move(context));
    return raw;
}

BOOL DeleteDC(HDC context)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    // Only the context goes; a bitmap still selected in it stays alive until DeleteObject.
    return s.contexts.erase(context) ? TRUE : FALSE;
}

int GetDeviceCaps(HDC context, int index)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    // A memory context passes this check too and reports the screen's numbers, whatever bitmap it
    // holds.
    if (!findContext(s, context))
        return 0;
    const PlatformScreenSettings& settings = s.settings;
    switch (index) {
    case HORZSIZE:
        return settings.widthMillimetres;
    case VERTSIZE:
        return settings.heightMillimetres;
    case HORZRES:
        return settings.width;
    case VERTRES:
        return settings.height;
    case BITSPIXEL:
        return settings.bitsPerPixel;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return settings.logicalPixels;
    default:
        return 0;
    }
}

BOOL EnumDisplaySettingsW(LPCWSTR, DWORD mode, DEVMODEW* settings)
{
    const PlatformScreenSettings& screen = state().settings;
    // A settingsLogicalPixels of 0 makes the whole query fail, not just the dmLogPixels field, and
    // leaves the record untouched.
    if (!settings || mode != ENUM_CURRENT_SETTINGS || screen.settingsLogicalPixels == 0)
        return FALSE;
    settings->dmLogPixels = WORD(screen.settingsLogicalPixels);
    settings->dmBitsPerPel = DWORD(screen.bitsPerPixel);
    settings->dmPelsWidth = DWORD(screen.width);
    settings->dmPelsHeight = DWORD(screen.height);
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC context, int width, int height)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    PlatformDC* dc = findContext(s, context);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A memory context passes on the depth of its selected bitmap; one that holds none falls back
    // to the screen's depth. At a depth makeBitmap rejects, the result is null and no error code
    // is set.
    int bits = dc->screen || !dc->selected ? s.settings.bitsPerPixel : dc->selected->bitsPerPixel;
    return makeBitmap(s, width, height, bits, false);
}

HGDIOBJ SelectObject(HDC context, HGDIOBJ object)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    PlatformDC* dc = findContext(s, context);
    // Callers restore a context by selecting what the first call returned. For an initially empty
    // context that is the screen context's address, which here becomes null and so empties the
    // context again.
    if (object == &s.screenContext)
        object = nullptr;
    PlatformBitmap* bitmap = findBitmap(s, object);
    // Null is a valid object that deselects, so only a non-null handle that is no known bitmap
    // fails.
    if (!dc || dc->screen || (object && !bitmap))
        return nullptr;
    PlatformBitmap* previous = dc->selected;
    dc->selected = bitmap;
    // A context that held no bitmap answers a stand-in for its default one.
    return previous ? static_cast<HGDIOBJ>(previous) : static_cast<HGDIOBJ>(&s.screenContext);
}

BOOL DeleteObject(HGDIOBJ object)
{
    ScreenState& s = state();
    std::unique_lock<std::mutex> hold(s.lock);
    PlatformBitmap* bitmap = findBitmap(s, object);
    if (!bitmap) {
        // Objects other than bitmaps belong to the other handler, which runs without this mutex
        // held.
        hold.unlock();
        return PlatformDeleteGdiObject(object);
    }
    // Contexts may still point at the bitmap; without this pass their next BitBlt would use freed
    // memory.
    for (auto& entry : s.contexts)
        if (entry.second->selected == bitmap)
            entry.second->selected = nullptr;
    s.bitmaps.erase(bitmap);
    return TRUE;
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD operation)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    PlatformDC* to = findContext(s, target);
    PlatformDC* from = findContext(s, source);
    // The screen's context has no selected bitmap, so it can be a source but not a target.
    if (!to || !from || !to->selected || operation != SRCCOPY || width < 0 || height < 0)
        return FALSE;
    if (!from->screen && !from->selected)
        return FALSE;
    PlatformBitmap& out = *to->selected;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            // Clipping is done pixel by pixel. Outside the target nothing is written, but a target
            // pixel whose source lies outside is painted black, as rgb stays 0.
            long tx = long(x) + col, ty = long(y) + row;
            if (tx < 0 || ty < 0 || tx >= out.width || ty >= out.height)
                continue;
            long sx = long(sourceX) + col, sy = long(sourceY) + row;
            uint32_t rgb = 0;
            if (from->screen) {
                long cx = sx - s.settings.left, cy = sy - s.settings.top;
                if (cx >= 0 && cy >= 0 && cx < s.settings.width && cy < s.settings.height)
                    rgb = s.pixels[size_t(cy) * size_t(s.settings.width) + size_t(cx)];
            } else if (sx >= 0 && sy >= 0 && sx < from->selected->width && sy < from->selected->height) {
                rgb = loadPixel(*from->selected, LONG(sx), LONG(sy));
            }
            storePixel(out, LONG(tx), LONG(ty), rgb);
        }
    }
    return TRUE;
}

int GetObjectW(HGDIOBJ object, int size, void* buffer)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    PlatformBitmap* bitmap = findBitmap(s, object);
    if (!bitmap || !buffer || size < int(sizeof(BITMAP)))
        return 0;
    // Only a section exposes its memory; for a device bitmap bmBits is null and the pixels have to
    // be fetched with GetDIBits.
    BITMAP record{0, bitmap->width, bitmap->height, bitmap->stride, 1, WORD(bitmap->bitsPerPixel),
                  bitmap->section ? bitmap->bits.data() : nullptr};
    std::memcpy(buffer, &record, sizeof record);
    return int(sizeof record);
}

int GetDIBits(HDC context, HBITMAP bitmap, UINT firstLine, UINT lines, void* bits, BITMAPINFO* info, UINT)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    PlatformBitmap* from = findBitmap(s, bitmap);
    if (!findContext(s, context) || !from || !info)
        return 0;
    BITMAPINFOHEADER& header = info->bmiHeader;
    int bitCount = header.biBitCount;
    // No scaling or flipping is offered: the header must repeat the bitmap's exact size, which
    // also rules out a negative, top-down height. Only the depth may differ.
    if (header.biCompression != BI_RGB || (bitCount != 16 && bitCount != 24 && bitCount != 32) ||
        header.biWidth != from->width || header.biHeight != from->height)
        return 0;
    LONG stride = strideFor(from->width, bitCount, true);
    if (!bits) {
        // For 10 by 2 pixels at 24 bits the stride is 32, so the caller is told to provide 64
        // bytes.
        header.biSizeImage = DWORD(stride) * DWORD(from->height);
        return 1;
    }
    UINT end = std::min<UINT>(firstLine + lines, UINT(from->height));
    auto* out = static_cast<uint8_t*>(bits);
    for (UINT line = firstLine; line < end; ++line) {
        // Line 0 is the bottom row.
        LONG y = from->height - 1 - LONG(line);
        for (LONG x = 0; x < from->width; ++x) {
            uint32_t rgb = loadPixel(*from, x, y);
            // The output starts at the first requested line, so the buffer needs room for just the
            // rows asked for.
            uint8_t* at = out + size_t(line - firstLine) * size_t(stride) + size_t(x) * size_t(bitCount / 8);
            if (bitCount == 16) {
                uint16_t value = uint16_t((rgb >> 19 & 31) << 10 | (rgb >> 11 & 31) << 5 | (rgb >> 3 & 31));
                at[0] = uint8_t(value);
                at[1] = uint8_t(value >> 8);
            } else {
                at[0] = uint8_t(rgb);
                at[1] = uint8_t(rgb >> 8);
                at[2] = uint8_t(rgb >> 16);
                if (bitCount == 32)
                    at[3] = 0;
            }
        }
    }
    return int(end > firstLine ? end - firstLine : 0);
}

HBITMAP CreateDIBSection(HDC context, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD)
{
    ScreenState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!findContext(s, context) || !info || info->bmiHeader.biCompression != BI_RGB ||
        info->bmiHeader.biHeight <= 0)
        return nullptr;
    PlatformBitmap* bitmap =
        makeBitmap(s, info->bmiHeader.biWidth, info->bmiHeader.biHeight, info->bmiHeader.biBitCount, true);
    // The caller gets the bitmap's live storage, bottom row first, so what it writes there is seen
    // by BitBlt and the reverse. DeleteObject ends its validity.
    if (bitmap && bits)
        *bits = bitmap->bits.data();
    return bitmap;
}

HPALETTE GetStockPalette()
{
    // Only the address matters, as a unique non-null handle.
    static int stock;
    return &stock;
}

HPALETTE SelectPalette(HDC, HPALETTE palette, BOOL)
{
    return palette ? GetStockPalette() : nullptr;
}

UINT RealizePalette(HDC)
{
    return 0;
}
