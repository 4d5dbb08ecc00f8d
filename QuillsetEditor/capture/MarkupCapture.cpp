/*
 * Finds a host window by its exact title, with a callback that stores the match in the caller's
 * Search and returns FALSE to end the enumeration, and derives a package name from a document's
 * path.
 */
#include "QuillsetEditor/capture/MarkupCapture.h"

namespace MarkupCapture {

namespace {

struct Search {
    HWND found = nullptr;
};

BOOL matchGridControl(HWND window, LPARAM parameter)
{
    char16_t text[255] = {};
    int length = GetWindowTextW(window, text, 255);
    if (std::u16string(text, size_t(length > 0 ? length : 0)) != u"Grid Control")
        return TRUE;
    reinterpret_cast<Search*>(parameter)->found = window;
    return FALSE;
}

} // namespace

HWND findGridControl(HWND presenter)
{
    HWND parent = GetParent(presenter);
    HWND grandparent = parent ? GetParent(parent) : nullptr;
    if (!grandparent)
        return nullptr;
    // Every search starts afresh.
    Search search;
    EnumChildWindows(grandparent, matchGridControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::u16string packageStem(const std::u16string& sourcePath)
{
    size_t slash = sourcePath.find_last_of(u"/\\");
    std::u16string name = slash == std::u16string::npos ? sourcePath : sourcePath.substr(slash + 1);
    size_t dot = name.rfind(u'.');
    // A leading dot starts no extension: "plan.v2.kvx" gives "plan.v2_markup", ".kvx" gives
    // ".kvx_markup", and an empty path gives "_markup".
    if (dot != std::u16string::npos && dot > 0)
        name.erase(dot);
    return name + u"_markup";
}

} // namespace MarkupCapture
