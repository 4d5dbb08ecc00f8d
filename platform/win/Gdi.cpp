/*
 * Keeps regions and drawing objects as plain records in two maps behind one mutex, each keyed by
 * the record's own address, which doubles as the handle. Functions that receive a handle look it
 * up there before reading through it, so an unknown or null handle is refused rather than
 * followed. Combined regions form a tree that is evaluated for each point asked about, without
 * computing any outline. The painting calls check their arguments and draw nothing.
 */
#include "platform/win/Gdi.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

// A region is a rectangle, a rounded rectangle, or a combination of two
// regions copied when it was made, so that freeing a source later leaves it.
struct PlatformRegion {
    // The kind decides which fields count: rect for kRect and kRound, the ellipse sizes for
    // kRound, and mode with the two sources for kCombined.
    enum Kind { kEmpty, kRect, kRound, kCombined } kind = kEmpty;
    RECT rect{};
    int ellipseWidth = 0;
    int ellipseHeight = 0;
    int mode = RGN_COPY;
    // The sources are private copies that no handle refers to and nothing changes afterwards, so
    // several regions may share them.
    std::shared_ptr<const PlatformRegion> first;
    std::shared_ptr<const PlatformRegion> second;
};

struct PlatformGdiObject {
    enum Kind { kBrush, kPen, kFont, kIcon } kind;
    COLORREF colour = 0;
    LOGFONTW font{};
};

namespace {

// The lock guards both maps and the contents of registered regions, since CombineRgn rewrites a
// region in place.
struct GdiState {
    std::mutex lock;
    std::map<PlatformRegion*, std::shared_ptr<PlatformRegion>> regions;
    std::map<PlatformGdiObject*, std::unique_ptr<PlatformGdiObject>> objects;
};

GdiState& gdi()
{
    // Not destroyed, so handles can still be freed during exit.
    static GdiState* instance = new GdiState;
    return *instance;
}

// The caller holds s.lock. The pointer serves purely as a key and is not followed here.
std::shared_ptr<PlatformRegion> findRegion(GdiState& s, HRGN region)
{
    auto found = s.regions.find(region);
    return found == s.regions.end() ? nullptr : found->second;
}

HRGN keep(std::shared_ptr<PlatformRegion> region)
{
    GdiState& s = gdi();
    std::lock_guard<std::mutex> hold(s.lock);
    // Taken before the move below, which empties region.
    PlatformRegion* raw = region.get();
    s.regions.emplace(raw, std::move(region));
    return raw;
}

bool insideRound(const PlatformRegion& r, int x, int y)
{
    if (x < r.rect.left || y < r.rect.top || x >= r.rect.right || y >= r.rect.bottom)
        return false;
    // Outside the corner ellipses' quarter where a corner is cut.
    double rx = r.ellipseWidth / 2.0, ry = r.ellipseHeight / 2.0;
    // A zero radius means square corners, and returning here also avoids dividing by zero.
    if (rx <= 0 || ry <= 0)
        return true;
    // Picks the centre of the nearest corner ellipse, or the pixel's own centre between the
    // corners, where the distance becomes 0. With a 100 by 100 rectangle at the origin and 20 by
    // 20 ellipses, pixel (0,0) gives dx and dy of -0.95, a sum of 1.805, and is outside; pixel
    // (3,3) gives 0.845 and is inside.
    double cx = x < r.rect.left + rx ? r.rect.left + rx : x >= r.rect.right - rx ? r.rect.right - rx : x + 0.5;
    double cy = y < r.rect.top + ry ? r.rect.top + ry : y >= r.rect.bottom - ry ? r.rect.bottom - ry : y + 0.5;
    double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// Walks down the tree of sources. It takes no lock itself, because its callers already hold the
// non-recursive mutex.
bool contains(const PlatformRegion& r, int x, int y)
{
    switch (r.kind) {
    case PlatformRegion::kRect:
        return x >= r.rect.left && y >= r.rect.top && x < r.rect.right && y < r.rect.bottom;
    case PlatformRegion::kRound:
        return insideRound(r, x, y);
    case PlatformRegion::kCombined: {
        bool a = r.first && contains(*r.first, x, y);
        bool b = r.second && contains(*r.second, x, y);
        switch (r.mode) {
        case RGN_AND:
            return a && b;
        case RGN_OR:
            return a || b;
        case RGN_DIFF:
            return a && !b;
        // RGN_COPY ends here and takes the first source alone.
        default:
            return a;
        }
    }
    default:
        return false;
    }
}

RECT boxOf(const PlatformRegion& r)
{
    if (r.kind != PlatformRegion::kCombined)
        return r.rect;
    RECT a = r.first ? boxOf(*r.first) : RECT{}, b = r.second ? boxOf(*r.second) : RECT{};
    // A union needs both boxes. What RGN_AND and RGN_DIFF leave lies within the first source, so
    // the first box encloses it.
    if (r.mode == RGN_OR)
        return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
    return a;
}

// The map owns the object; the pointer returned is valid until PlatformDeleteGdiObject erases it.
PlatformGdiObject* makeObject(PlatformGdiObject::Kind kind, COLORREF colour)
{
    GdiState& s = gdi();
    std::lock_guard<std::mutex> hold(s.lock);
    auto object = std::make_unique<PlatformGdiObject>();
    object->kind = kind;
    object->colour = colour;
    PlatformGdiObject* raw = object.get();
    s.objects.emplace(raw, std::move(object));
    return raw;
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    auto region = std::make_shared<PlatformRegion>();
    region->kind = PlatformRegion::kRect;
    // Edges given in the wrong order are swapped: left 10 and right 0 become 0 and 10. The tests
    // in contains rely on this order.
    region->rect = {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    return keep(std::move(region));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    HRGN made = CreateRectRgn(left, top, right, bottom);
    // CreateRectRgn has already sorted the edges and registered the region; the kind and corner
    // sizes are filled in before the caller gets the handle.
    PlatformRegion* region = made;
    region->kind = PlatformRegion::kRound;
    // A negative size becomes 0, which insideRound treats as a square corner.
    region->ellipseWidth = std::max(ellipseWidth, 0);
    region->ellipseHeight = std::max(ellipseHeight, 0);
    return made;
}

int CombineRgn(HRGN target, HRGN first, HRGN second, int mode)
{
    GdiState& s = gdi();
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<PlatformRegion> out = findRegion(s, target), a = findRegion(s, first), b = findRegion(s, second);
    // The target must already exist as a region. Only RGN_COPY may go without a second source.
    if (!out || !a || (mode != RGN_COPY && !b) || mode < RGN_AND || mode > RGN_COPY)
        return ERROR_REGION;
    // The target may also be one of the sources, so both are copied before it is reset. Without
    // the copies it would become its own source and contains would recurse without end.
    auto copyA = std::make_shared<PlatformRegion>(*a);
    std::shared_ptr<PlatformRegion> copyB = b ? std::make_shared<PlatformRegion>(*b) : nullptr;
    *out = PlatformRegion{};
    out->kind = PlatformRegion::kCombined;
    out->mode = mode;
    out->first = copyA;
    out->second = copyB;
    return mode == RGN_COPY && copyA->kind == PlatformRegion::kRect ? SIMPLEREGION : COMPLEXREGION;
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    GdiState& s = gdi();
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<PlatformRegion> r = findRegion(s, region);
    return r && contains(*r, x, y);
}

int GetRgnBox(HRGN region, RECT* box)
{
    GdiState& s = gdi();
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<PlatformRegion> r = findRegion(s, region);
    if (!r || !box)
        return ERROR_REGION;
    *box = boxOf(*r);
    return r->kind == PlatformRegion::kRect ? SIMPLEREGION : COMPLEXREGION;
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
    return makeObject(PlatformGdiObject::kBrush, colour);
}

HPEN CreatePen(int, int, COLORREF colour)
{
    return makeObject(PlatformGdiObject::kPen, colour);
}

HFONT CreateFontIndirectW(const LOGFONTW* font)
{
    if (!font)
        return nullptr;
    // The colour 0 is a filler, which is why PlatformObjectColour refuses fonts.
    PlatformGdiObject* made = makeObject(PlatformGdiObject::kFont, 0);
    made->font = *font;
    return made;
}

bool PlatformObjectColour(HGDIOBJ object, COLORREF* colour)
{
    GdiState& s = gdi();
    std::lock_guard<std::mutex> hold(s.lock);
    auto found = s.objects.find(static_cast<PlatformGdiObject*>(object));
    if (found == s.objects.end() || found->second->kind == PlatformGdiObject::kFont)
        return false;
    if (colour)
        *colour = found->second->colour;
    return true;
}

BOOL DestroyIcon(HICON icon)
{
    return PlatformDeleteGdiObject(icon);
}

BOOL FillRgn(HDC context, HRGN region, HBRUSH brush)
{
    GdiState& s = gdi();
    std::lock_guard<std::mutex> hold(s.lock);
    // Succeeds when there is a context and both handles are registered.
    return context && findRegion(s, region) && s.objects.count(brush);
}

COLORREF SetPixel(HDC context, int, int, COLORREF colour)
{
    // The failure value 0xFFFFFFFF cannot be mistaken for a colour made by RGB, which stays within
    // 0xFFFFFF.
    return context ? colour : COLORREF(-1);
}

bool PlatformDeleteGdiObject(HGDIOBJ object)
{
    GdiState& s = gdi();
    std::lock_guard<std::mutex> hold(s.lock);
    // The handle does not tell its type, so both maps are tried by address. Regions combined from
    // this one keep their own copies.
    if (s.regions.erase(static_cast<PlatformRegion*>(object)))
        return true;
    return s.objects.erase(static_cast<PlatformGdiObject*>(object)) > 0;
}
