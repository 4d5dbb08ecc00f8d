/*
 * Stores a rectangle as four DWORD registry values and turns unit names into codes. Loading and
 * saving both reach the subkey through openToolKey, which creates it only for saving, and each
 * carries a status that stops its loop at the first error. The name lookup touches no registry; it
 * runs through two fixed tables.
 */
#include "QuillsetEditor/capture/SnapshotSettings.h"

#include "QuillsetEditor/RegistryKey.h"

namespace SnapshotSettings {

namespace {

constexpr REGSAM kAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
// loadFrame and saveFrame index this beside their value arrays, so the order must stay left, top,
// right, bottom in all three.
const char16_t* const kEdges[] = {u"Left", u"Top", u"Right", u"Bottom"};

const char16_t* const kPerInch[] = {
    u"Inches", u"Inch", u"In", u"DPI", u"DotsPerInch", u"Dots Per Inch", u"Dots / Inch", u"Dots/Inch",
    u"Dots / In", u"Dots/In", u"PPI", u"PixelsPerInch", u"Pixels Per Inch", u"Pixels / Inch", u"Pixels/Inch",
    u"Pixels / in", u"Pixels/in"};
const char16_t* const kPerCentimetre[] = {
    u"Centimeters", u"Centimeter", u"Cm", u"DPC", u"DotsPerCentimeter", u"Dots Per Centimeter",
    u"Dots / Centimeter", u"Dots/Centimeter", u"Dots / Cm", u"Dots/Cm", u"PPC", u"PixelsPerCentimeter",
    u"Pixels Per Centimeter", u"Pixels / Centimeter", u"Pixels/Centimeter", u"Pixels / Cm", u"Pixels/Cm"};

char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool equalNoCase(const std::u16string& a, const char16_t* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    // Both must end together: "Inch" against "Inches" leaves the loop at i = 4 with b[4] still
    // 'e', so it is no match.
    return i == a.size() && !b[i];
}

LONG openToolKey(RegistryKey& tool, bool create)
{
    RegistryKey preferences;
    LONG status = openPreferencesKey(preferences, u"Folivant");
    if (status != ERROR_SUCCESS)
        return status;
    if (create)
        return tool.Create(preferences, u"SnapshotTool", nullptr, REG_OPTION_NON_VOLATILE, kAccess);
    return tool.Open(preferences, u"SnapshotTool", kAccess);
}

} // namespace

LONG loadFrame(RECT& frame)
{
    RegistryKey tool;
    LONG status = openToolKey(tool, false);
    DWORD values[4] = {};
    for (int i = 0; status == ERROR_SUCCESS && i < 4; ++i)
        status = tool.QueryDWORDValue(kEdges[i], values[i]);
    // The frame is assigned only after all four reads succeed; the cast restores negative edges,
    // so 0xFFFFFFF8 becomes -8.
    if (status == ERROR_SUCCESS)
        frame = {LONG(values[0]), LONG(values[1]), LONG(values[2]), LONG(values[3])};
    return status;
}

LONG saveFrame(const RECT& frame)
{
    RegistryKey tool;
    LONG status = openToolKey(tool, true);
    const LONG values[4] = {frame.left, frame.top, frame.right, frame.bottom};
    for (int i = 0; status == ERROR_SUCCESS && i < 4; ++i)
        status = tool.SetDWORDValue(kEdges[i], DWORD(values[i]));
    return status;
}

int densityUnitFromName(const std::u16string& name)
{
    for (const char16_t* known : kPerInch)
        if (equalNoCase(name, known))
            return 2;
    // For "dots/cm" the first table has no match and this one gives 1. Spaces are not trimmed, so
    // " cm" ends at -1.
    for (const char16_t* known : kPerCentimetre)
        if (equalNoCase(name, known))
            return 1;
    return -1;
}

} // namespace SnapshotSettings
