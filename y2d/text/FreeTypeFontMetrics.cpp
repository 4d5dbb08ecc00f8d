/*
 * Turns a font request into a scalable FreeType face and measures text with it. Both em_square and
 * text_extent go through face_for, which looks among earlier answers first, then takes a file name
 * from fontconfig, opens it with FreeType and keeps the open face until the provider is destroyed.
 * If that gives no usable face, a DejaVu file chosen by pitch, weight and slant is tried. Widths
 * are sums of unhinted advances, scaled by the requested height over the face's cell height rather
 * than over its em square.
 */
#include "y2d/text/FreeTypeFontMetrics.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <climits>
#include <cmath>

namespace {

const char kFallbackFolder[] = "/usr/share/fonts/truetype/dejavu/";
// Requests with distinct names are few in real drawings; a stream that
// names thousands asks fontconfig again rather than keeping them all.
const size_t kMaxPicked = 256;

// The code point at text[i], advancing i; an unpaired surrogate is U+FFFD.
uint32_t next_code_point(const char16_t* text, int32_t length, int32_t& i)
{
    // Callers must ensure i < length, since this first unit is read unchecked.
    uint32_t c = text[i++];
    // A pair moves i by two: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i++]) - 0xDC00);
    // A lone low surrogate ends here too; i has moved by one, so the next unit is still read on
    // its own.
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0xFFFD;
    return c;
}

std::string to_utf8(const std::u16string& text)
{
    std::string out;
    // No step in the loop head, because next_code_point moves i.
    for (int32_t i = 0; i < int32_t(text.size());) {
        FcChar8 bytes[FC_UTF8_MAX_LEN];
        int length = FcUcs4ToUtf8(next_code_point(text.data(), int32_t(text.size()), i), bytes);
        out.append(reinterpret_cast<const char*>(bytes), size_t(length));
    }
    return out;
}

bool fixed_pitch(const WT_Font_Request& request)
{
    // Either the pitch bits or the family bits are enough: 0x11 is fixed by its pitch, 0x32 by its
    // family.
    return (request.pitch_and_family & 3) == 1 || (request.pitch_and_family & 0xF0) == 0x30;
}

// The generic family that stands behind the name, as the family bits say.
const char* generic_family(const WT_Font_Request& request)
{
    if (fixed_pitch(request))
        return "monospace";
    // Family 0x30 was already answered as monospace. The font defaults, pitch 2 and family 0x10,
    // arrive as 0x12 and give serif.
    switch (request.pitch_and_family & 0xF0) {
    case 0x10:
        return "serif";
    case 0x40:
        return "cursive";
    case 0x50:
        return "fantasy";
    default:
        return "sans-serif";
    }
}

std::string fallback_file(const WT_Font_Request& request)
{
    static const char* const kSans[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                         "DejaVuSans-BoldOblique.ttf"};
    static const char* const kMono[4] = {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
                                         "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"};
    // Bold adds 1 and italic 2, matching the order of both tables, so bold italic is entry 3.
    int style = (request.bold ? 1 : 0) | (request.italic ? 2 : 0);
    return std::string(kFallbackFolder) + (fixed_pitch(request) ? kMono : kSans)[style];
}

// The height of the face's character cell in design units: the ascent and
// descent that the system's text layout uses, else the face's own.
int32_t cell_height(FT_Face face)
{
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks an absent OS/2 table with version 0xFFFF.
    if (os2 && os2->version != 0xFFFF) {
        int32_t cell = int32_t(os2->usWinAscent) + int32_t(os2->usWinDescent);
        if (cell > 0)
            return cell;
    }
    // The descender is normally negative, so 1900 and -500 give 2400. The em square as last resort
    // keeps the cell above zero, which text_extent needs for its division.
    int32_t cell = int32_t(face->ascender) - int32_t(face->descender);
    return cell > 0 ? cell : int32_t(face->units_per_EM);
}

} // namespace

struct WT_FreeType_Font_Metrics::Face {
    FT_Face face = nullptr;
    int32_t cell = 0;
    ~Face()
    {
        if (face)
            FT_Done_Face(face);
    }
};

WT_FreeType_Font_Metrics::WT_FreeType_Font_Metrics()
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0)
        _library = library;
}

WT_FreeType_Font_Metrics::~WT_FreeType_Font_Metrics()
{
    // The order matters: _picked borrows its pointers from _faces, and FT_Done_FreeType destroys
    // faces that are still open, so each must be closed before the library goes.
    _picked.clear();
    _faces.clear();
    if (_library)
        FT_Done_FreeType(static_cast<FT_Library>(_library));
    if (_config)
        FcConfigDestroy(static_cast<FcConfig*>(_config));
}

bool WT_FreeType_Font_Metrics::available()
{
    return _library != nullptr;
}

bool WT_FreeType_Font_Metrics::face_file(const WT_Font_Request& request, std::string& file, int32_t& index)
{
    file.clear();
    index = 0;
    // The flag is set even when loading fails, so a failure is not retried; _config then stays
    // null and requests get the fallback file.
    if (!_config_loaded) {
        _config = FcInitLoadConfigAndFonts();
        _config_loaded = true;
    }
    FcConfig* config = static_cast<FcConfig*>(_config);
    FcPattern* pattern = config ? FcPatternCreate() : nullptr;
    if (pattern) {
        std::string name = to_utf8(request.face_name.substr(0, WT_Font_Request::Max_Face_Name));
        // The requested name goes in ahead of the generic family, which makes it the stronger
        // wish; an empty name is left out.
        if (!name.empty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic_family(request)));
        FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcResult result = FcResultNoMatch;
        FcPattern* match = nullptr;
        // FcFontMatch expects a pattern that has been through both substitutions.
        if (FcConfigSubstitute(config, pattern, FcMatchPattern)) {
            FcDefaultSubstitute(pattern);
            match = FcFontMatch(config, pattern, &result);
        }
        FcChar8* path = nullptr;
        int face_index = 0;
        // The path belongs to match, so it is copied into file before match is destroyed.
        if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            file = reinterpret_cast<const char*>(path);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &face_index) == FcResultMatch)
                index = face_index;
        }
        if (match)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    if (file.empty())
        file = fallback_file(request);
    return !file.empty();
}

WT_FreeType_Font_Metrics::Face* WT_FreeType_Font_Metrics::face_for(const WT_Font_Request& request)
{
    if (!_library)
        return nullptr;
    // The key holds what the choice of a file depends on. Height, charset and underline are left
    // out, so all sizes of a font share one face.
    std::u16string key = request.face_name.substr(0, WT_Font_Request::Max_Face_Name);
    key += char16_t(0);
    key += char16_t((request.bold ? 1 : 0) | (request.italic ? 2 : 0));
    key += char16_t(request.pitch_and_family);
    auto picked = _picked.find(key);
    // This may be null: a request that found no face is remembered as well.
    if (picked != _picked.end())
        return picked->second;

    std::string file;
    int32_t index = 0;
    Face* chosen = nullptr;
    for (int attempt = 0; attempt < 2 && !chosen; ++attempt) {
        if (attempt == 0) {
            if (!face_file(request, file, index))
                continue;
        } else {
            file = fallback_file(request);
            index = 0;
        }
        auto known = _faces.find({file, index});
        if (known != _faces.end()) {
            chosen = known->second.get();
            break;
        }
        auto face = std::make_unique<Face>();
        if (FT_New_Face(static_cast<FT_Library>(_library), file.c_str(), index, &face->face) != 0) {
            face->face = nullptr;
            continue;
        }
        // Leaving the loop body destroys the unique_ptr, which closes the rejected face.
        if (!FT_IS_SCALABLE(face->face) || face->face->units_per_EM == 0)
            continue;
        face->cell = cell_height(face->face);
        // The pointer stays valid after the move, since the map takes over the same object and
        // drops entries only in the destructor.
        chosen = face.get();
        _faces.emplace(std::make_pair(file, index), std::move(face));
    }
    // Clearing loses only the shortcuts; the open faces remain in _faces.
    if (_picked.size() >= kMaxPicked)
        _picked.clear();
    _picked.emplace(std::move(key), chosen);
    return chosen;
}

bool WT_FreeType_Font_Metrics::em_square(const WT_Font_Request& request, int32_t& em)
{
    Face* face = face_for(request);
    if (!face)
        return false;
    em = int32_t(face->face->units_per_EM);
    return true;
}

bool WT_FreeType_Font_Metrics::text_extent(const WT_Font_Request& request, const char16_t* text, int32_t length,
                                          int32_t& width, int32_t& height)
{
    Face* face = face_for(request);
    if (!face || request.height <= 0)
        return false;
    // Each advance is rounded to whole pixels, as a device measures it;
    // kerning takes no part.
    double scale = double(request.height) / double(face->cell);
    int64_t total = 0;
    for (int32_t i = 0; i < length;) {
        FT_UInt glyph = FT_Get_Char_Index(face->face, next_code_point(text, length, i));
        FT_Fixed advance = 0;
        if (FT_Get_Advance(face->face, glyph, FT_LOAD_NO_SCALE, &advance) != 0)
            return false;
        // With height 12 and cell 2400, an advance of 1250 is 6.25 and counts as 6, so ten of them
        // measure 60, not 62.5. The cap after each glyph keeps the sum within the int32_t result.
        total += int64_t(std::llround(double(advance) * scale));
        if (total > INT32_MAX)
            total = INT32_MAX;
    }
    width = int32_t(total);
    height = request.height;
    return true;
}
