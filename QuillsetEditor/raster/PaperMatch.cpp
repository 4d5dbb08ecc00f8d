/*
 * Finds a paper size for an image: ComputePaperSize turns pixels and density into millimetres,
 * short side first, and MatchPaper walks a paper table with a matcher until that matcher wants no
 * more rows. Table and matcher come from preferences read once per process, unless the caller
 * passes its own. The matcher carries the state of the search, so Init has to run before the first
 * Consider, and WantsMore is asked after each row. When no row fits, the image's own size becomes
 * the paper size.
 */
#include "QuillsetEditor/raster/Raster2KVX.h"

#include "QuillsetEditor/RegistryKey.h"
#include "platform/win/Locale.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace {

using PaperRow = CRaster2KVXImp::PaperRow;

// ISO 216 and JIS sizes in millimetres, North American sizes in inches,
// ordered by match width.
const PaperRow kFullRowsTable[] = {
    {148, 210, 148, 210, 1},        {176, 250, 176, 250, 1},       {182, 257, 182, 257, 1},
    {210, 297, 210, 297, 1},        {215.9, 279.4, 8.5, 11, 0},    {215.9, 355.6, 8.5, 14, 0},
    {228.6, 304.8, 9, 12, 0},       {250, 353, 250, 353, 1},       {257, 364, 257, 364, 1},
    {279.4, 431.8, 11, 17, 0},      {297, 420, 297, 420, 1},       {304.8, 457.2, 12, 18, 0},
    {353, 500, 353, 500, 1},        {364, 515, 364, 515, 1},       {420, 594, 420, 594, 1},
    {431.8, 558.8, 17, 22, 0},      {457.2, 609.6, 18, 24, 0},     {500, 707, 500, 707, 1},
    {515, 728, 515, 728, 1},        {558.8, 863.6, 22, 34, 0},     {594, 841, 594, 841, 1},
    {609.6, 914.4, 24, 36, 0},      {660.4, 965.2, 26, 38, 0},     {685.8, 990.6, 27, 39, 0},
    {707, 1000, 707, 1000, 1},      {711.2, 1016, 28, 40, 0},      {728, 1030, 728, 1030, 1},
    {762, 1066.8, 30, 42, 0},       {841, 1189, 841, 1189, 1},     {863.6, 1117.6, 34, 44, 0},
    {914.4, 1219.2, 36, 48, 0},     {1000, 1414, 1000, 1414, 1},   {1030, 1456, 1030, 1456, 1},
    {1189, 1682, 1189, 1682, 1},    {1682, 2378, 1682, 2378, 1},   {0, 0, 0, 0, 0},
};
// Leaves out the end row, whose match width of 0 stops the walk in MatchPaper.
constexpr size_t kFullRows = sizeof(kFullRowsTable) / sizeof(kFullRowsTable[0]) - 1;

// The rows of one unit, in the full table's order, and the end row.
struct UnitTable {
    PaperRow rows[kFullRows + 1];
    // Zeroes the rows before copying, so the one after the last copy has match width 0 and ends
    // the walk; the extra element leaves room for it.
    explicit UnitTable(int32_t millimetres) : rows()
    {
        size_t n = 0;
        for (size_t i = 0; i < kFullRows; ++i)
            if (kFullRowsTable[i].millimetres == millimetres)
                rows[n++] = kFullRowsTable[i];
    }
};

// The matcher pointer refers into the object itself, so a copy would still use the matcher of the
// original.
struct Settings {
    CRaster2KVXImp::CSmallestMatch smallest;
    CRaster2KVXImp::CClosestMatch closest;
    CRaster2KVXImp::_FindIFace* matcher = &smallest;
    const PaperRow* table = kFullRowsTable;

    Settings()
    {
        RegistryKey preferences;
        RegistryKey key;
        // Without readable preferences the smallest match runs with 5 mm tolerance over the
        // locale's table; a key that merely lacks MatchSet selects the full table instead.
        if (openPreferencesKey(preferences, u"Folivant") != ERROR_SUCCESS ||
            key.Open(preferences, u"RasterConversion", KEY_READ) != ERROR_SUCCESS) {
            smallest.tolerance = 5.0;
            table = CRaster2KVXImp::Table(CRaster2KVXImp::LocalePaperSet());
            return;
        }
        DWORD value = 0;
        if (key.QueryDWORDValue(u"MatchType", value) == ERROR_SUCCESS && value == 0)
            matcher = &closest;
        // Counted in tenths of a millimetre, so the default of 50 gives 5.0. Only the chosen
        // matcher receives it, which is why MatchType is read first.
        DWORD tenths = 50;
        if (key.QueryDWORDValue(u"Tolerance", value) == ERROR_SUCCESS)
            tenths = value;
        matcher->tolerance = tenths * 0.1;
        int32_t set = CRaster2KVXImp::kFullTable;
        if (key.QueryDWORDValue(u"MatchSet", value) == ERROR_SUCCESS)
            set = value <= 2 ? int32_t(value) : CRaster2KVXImp::LocalePaperSet();
        table = CRaster2KVXImp::Table(set);
    }
};

Settings& settings()
{
    // Built on first use and kept, so a change to the preferences has no effect until the process
    // starts again.
    static Settings once;
    return once;
}

// "0" metric, anything else U.S.; -1 when the locale cannot be read.
int32_t localeMeasure()
{
    char16_t text[4] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, reinterpret_cast<LPWSTR>(text), 4) <= 0)
        return -1;
    return text[0] == u'0' ? 0 : 1;
}

} // namespace

// The tables are static because callers and a matcher's best keep pointers into them. A set that
// is neither metric nor inch gives the full table.
const CRaster2KVXImp::PaperRow* CRaster2KVXImp::Table(int32_t set)
{
    static const UnitTable metric(1);
    static const UnitTable inch(0);
    if (set == kMetricTable)
        return metric.rows;
    if (set == kInchTable)
        return inch.rows;
    return kFullRowsTable;
}

// An unreadable locale counts as U.S. here, whereas LocalePaperSet answers it with the full table.
int32_t CRaster2KVXImp::LocalePaperMode()
{
    return localeMeasure() == 0 ? 3 : 2;
}

int32_t CRaster2KVXImp::LocalePaperSet()
{
    int32_t measure = localeMeasure();
    if (measure < 0)
        return kFullTable;
    return measure == 0 ? kMetricTable : kInchTable;
}

CRaster2KVXImp::_FindIFace* CRaster2KVXImp::GetMatcher()
{
    return settings().matcher;
}

const CRaster2KVXImp::PaperRow* CRaster2KVXImp::GetPaperTable()
{
    return settings().table;
}

void CRaster2KVXImp::_FindIFace::Init(double s_, double l_)
{
    s = s_;
    l = l_;
    best = nullptr;
}

bool CRaster2KVXImp::_FindIFace::fits(const PaperRow& row) const
{
    // The image may exceed the row by the tolerance. At 5 mm, 215.9 x 279.4 misses the 210 x 297
    // row, since 210.9 is more than 210, but fits 215.9 x 279.4. There is no upper limit, so far
    // larger rows fit as well.
    return s - tolerance <= row.matchWidth && l - tolerance <= row.matchHeight;
}

void CRaster2KVXImp::CSmallestMatch::Consider(const PaperRow& row)
{
    // Overwrites an earlier match, so the first fit survives only because MatchPaper stops once
    // WantsMore is false. The table's order by match width makes that first fit the narrowest.
    if (fits(row))
        best = &row;
}

bool CRaster2KVXImp::CSmallestMatch::WantsMore() const
{
    return best == nullptr;
}

void CRaster2KVXImp::CClosestMatch::Init(double s_, double l_)
{
    _FindIFace::Init(s_, l_);
    // The largest double lets the first fitting row win, whatever its distance.
    _bestWidth = DBL_MAX;
    _bestHeight = DBL_MAX;
    _stop = false;
}

void CRaster2KVXImp::CClosestMatch::Consider(const PaperRow& row)
{
    if (!fits(row))
        return;
    double dw = std::fabs(s - row.matchWidth);
    double dh = std::fabs(l - row.matchHeight);
    if (dw <= _bestWidth || dh <= _bestHeight) {
        best = &row;
        _bestWidth = dw;
        _bestHeight = dh;
    } else {
        // A fitting row that is farther off in both directions ends the search. For 210 x 297 at
        // tolerance 5 the exact row sets both distances to 0, 215.9 x 279.4 does not fit, and
        // 215.9 x 355.6, off by 5.9 and 58.6, stops it.
        _stop = true;
    }
}

bool CRaster2KVXImp::CClosestMatch::WantsMore() const
{
    return !(best != nullptr && _stop);
}

void CRaster2KVXImp::MatchPaper(const CRaster2KVXImp& converter, double s, double l, double& width, double& height,
                                int32_t& millimetres, const PaperRow* table, _FindIFace* matcher)
{
    if (table == nullptr)
        table = GetPaperTable();
    if (matcher == nullptr)
        matcher = GetMatcher();
    matcher->Init(s, l);
    for (const PaperRow* row = table; row->matchWidth > 0; ++row) {
        matcher->Consider(*row);
        if (!matcher->WantsMore())
            break;
    }
    // A matched row brings its own unit; the converter's inches flag counts only when nothing
    // fits.
    if (matcher->best != nullptr) {
        width = matcher->best->paperWidth;
        height = matcher->best->paperHeight;
        millimetres = matcher->best->millimetres;
    } else if (converter.inches) {
        // The sides arrive in millimetres and the factor is 1/25.4, so 254 becomes 10 inches.
        width = s * 0.03937007874015748;
        height = l * 0.03937007874015748;
        millimetres = 0;
    } else {
        width = s;
        height = l;
        millimetres = 1;
    }
}

CRaster2KVXImp::PaperSize CRaster2KVXImp::ComputePaperSize(CRaster2KVXImp& converter, const PaperRow* table,
                                                           _FindIFace* matcher)
{
    // The negated test catches NaN as well as zero and negative values. The default is stored in
    // the converter, so it remains there after the call.
    if (!(converter.xDensity > 0))
        converter.xDensity = 150;
    if (!(converter.yDensity > 0))
        converter.yDensity = 150;
    double x = converter.width / double(converter.xDensity);
    double y = converter.height / double(converter.yDensity);
    bool landscape = converter.width > converter.height;
    // The table rows have their short side first, so a landscape image is turned for the search
    // and turned back at the end. A square one counts as portrait.
    if (landscape)
        std::swap(x, y);
    // Unit 3 means pixels per centimetre, and other values are taken as per inch: 2550 pixels at
    // 300 give 8.5 inches, or 215.9 mm.
    double toMillimetres = converter.densityUnit == 3 ? 10.0 : 25.4;
    double s = x * toMillimetres;
    double l = y * toMillimetres;
    PaperSize size;
    MatchPaper(converter, s, l, size.paperWidth, size.paperHeight, size.millimetres, table, matcher);
    if (size.millimetres == 1) {
        size.imageWidth = s;
        size.imageHeight = l;
    } else {
        // The image size has to be in the paper's unit, here inches; x and y are already inches
        // unless the density was per centimetre.
        double factor = converter.densityUnit == 3 ? 0.39370078740157477 : 1.0;
        size.imageWidth = x * factor;
        size.imageHeight = y * factor;
    }
    if (landscape) {
        std::swap(size.imageWidth, size.imageHeight);
        std::swap(size.paperWidth, size.paperHeight);
    }
    return size;
}
