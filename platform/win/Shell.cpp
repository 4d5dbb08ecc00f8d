/*
 * Provides a few Windows shell, dialog and cursor calls on top of POSIX and the program's own user
 * interface. Folder and directory calls convert between UTF-16 and UTF-8 at the boundary, and the
 * save dialog is turned into a request for Platform::userInterface(). Two process-wide atomics
 * carry state between calls: the last dialog error, set by GetSaveFileNameW and read by
 * CommDlgExtendedError, and the cursor last set.
 */
#include "platform/win/Shell.h"

#include "platform/win/CodePage.h"
#include "platform/win/UserInterface.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isFolder(const std::string& path)
{
    // stat follows symbolic links, so a link to a folder counts as one.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Every missing folder of the path, outermost first.
bool makeFolders(const std::string& path)
{
    // The search starts at 1 to pass over the leading slash: "/home/u/x" yields "/home", "/home/u"
    // and, once no slash is left, the whole path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        // EEXIST is expected for the upper folders. It also comes back when a plain file has the
        // name, which the final isFolder check catches.
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return isFolder(path);
}

std::atomic<DWORD>& dialogError()
{
    static std::atomic<DWORD> error{0};
    return error;
}

// Holds the numeric id by which LoadCursorW finds a cursor and which PlatformCursorId gives back.
struct PlatformCursorToken {
    uintptr_t id;
};

} // namespace

struct PlatformCursor : PlatformCursorToken {};

// The buffer must hold MAX_PATH units. It is emptied before the folder is looked up, so a later
// failure leaves an empty string.
HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path)
{
    if (!path)
        return E_INVALIDARG;
    path[0] = 0;
    if ((folder & ~CSIDL_FLAG_CREATE) != CSIDL_LOCAL_APPDATA)
        return E_INVALIDARG;
    std::string found;
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Only an absolute path is taken; a relative or empty XDG_DATA_HOME falls through to HOME.
    if (data && *data == '/')
        found = data;
    else if (home && *home == '/')
        found = std::string(home) + "/.local/share";
    else
        return E_FAIL;
    // "/data//" becomes "/data", while a lone "/" is kept.
    while (found.size() > 1 && found.back() == '/')
        found.pop_back();
    // Without the create flag a missing folder is a failure; with it the folder is made.
    if ((folder & CSIDL_FLAG_CREATE) ? !makeFolders(found) : !isFolder(found))
        return E_FAIL;
    std::u16string wide = Platform::toUtf16(found);
    // A length equal to MAX_PATH is refused too, because the terminator needs a unit.
    if (wide.size() >= MAX_PATH)
        return E_FAIL;
    std::copy(wide.begin(), wide.end(), path);
    path[wide.size()] = 0;
    return S_OK;
}

int _wchdir(LPCWSTR path)
{
    if (!path || !*path)
        return -1;
    // The working directory belongs to the process, so this changes how relative paths resolve in
    // all its threads.
    return ::chdir(Platform::toUtf8(path).c_str()) == 0 ? 0 : -1;
}

BOOL GetSaveFileNameW(OPENFILENAMEW* dialog)
{
    // Reset first, so that after a cancelled dialog CommDlgExtendedError gives 0 and not an older
    // error.
    dialogError() = 0;
    if (!dialog || !dialog->lpstrFile || dialog->nMaxFile == 0)
        return FALSE;
    Platform::FileDialogRequest request;
    request.owner = dialog->hwndOwner;
    request.title = dialog->lpstrTitle ? dialog->lpstrTitle : u"";
    request.initialFolder = dialog->lpstrInitialDir ? dialog->lpstrInitialDir : u"";
    request.fileName.assign(dialog->lpstrFile,
                            std::char_traits<char16_t>::length(dialog->lpstrFile) < dialog->nMaxFile
                                ? std::char_traits<char16_t>::length(dialog->lpstrFile)
                                : dialog->nMaxFile - 1);
    // The filter list is pairs of null-terminated strings, description then pattern, ended by an
    // empty description.
    for (LPCWSTR filter = dialog->lpstrFilter; filter && *filter;) {
        std::u16string description(filter);
        filter += description.size() + 1;
        std::u16string pattern(filter ? filter : u"");
        filter += pattern.size() + 1;
        request.filters.emplace_back(description, pattern);
    }
    request.filterIndex = dialog->nFilterIndex;
    request.flags = dialog->Flags;
    std::u16string chosen;
    if (!Platform::userInterface().saveFileDialog(request, chosen))
        return FALSE;
    if (chosen.size() + 1 > dialog->nMaxFile) {
        dialogError() = FNERR_BUFFERTOOSMALL;
        if (dialog->nMaxFile >= 2) {
            // Reports the needed size, terminator included, split over two units: 70000 is stored
            // as 0x1170 and 1.
            dialog->lpstrFile[0] = char16_t((chosen.size() + 1) & 0xFFFF);
            dialog->lpstrFile[1] = char16_t(((chosen.size() + 1) >> 16) & 0xFFFF);
        }
        return FALSE;
    }
    std::copy(chosen.begin(), chosen.end(), dialog->lpstrFile);
    dialog->lpstrFile[chosen.size()] = 0;
    size_t slash = chosen.find_last_of(u"/\\");
    size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    size_t dot = chosen.rfind(u'.');
    dialog->nFileOffset = WORD(nameStart);
    // A dot in a folder name does not count. "/tmp/a.txt" gives name offset 5 and extension offset
    // 7; "/a.b/file" gives 9, the terminator's place.
    dialog->nFileExtension = WORD(dot == std::u16string::npos || dot < nameStart ? chosen.size() : dot + 1);
    return TRUE;
}

DWORD CommDlgExtendedError()
{
    return dialogError().load();
}

namespace {

PlatformCursor* systemCursor(uintptr_t id)
{
    // Static storage keeps the handles valid for the whole run, and the same id gives the same
    // pointer each time.
    static PlatformCursor cursors[] = {{{32512}}, {{32514}}, {{32642}}, {{32643}},
                                       {{32644}}, {{32645}}, {{32646}}};
    for (PlatformCursor& cursor : cursors)
        if (cursor.id == id)
            return &cursor;
    return nullptr;
}

std::atomic<HCURSOR>& shownCursor()
{
    static std::atomic<HCURSOR> cursor{nullptr};
    return cursor;
}

} // namespace

HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR id)
{
    if (module)
        return nullptr;
    // The id is a number carried in the pointer and is not read as text; one outside the table
    // gives null.
    return systemCursor(reinterpret_cast<uintptr_t>(id));
}

HCURSOR SetCursor(HCURSOR cursor)
{
    // Swaps in one atomic step, so with several threads each caller gets the cursor it really
    // replaced.
    return shownCursor().exchange(cursor);
}

HCURSOR GetCursor()
{
    return shownCursor().load();
}

UINT PlatformCursorId(HCURSOR cursor)
{
    return cursor ? UINT(cursor->id) : 0;
}
