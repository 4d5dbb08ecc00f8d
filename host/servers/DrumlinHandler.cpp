/*
 * Stands in for a collaboration service: calls are noted in the recorder and answered from one
 * Settings object that all handlers in the process share. Settings therefore outlast a handler and
 * stay until changed. Temporary files made by makeTempName belong to the handler, whose destructor
 * unlinks them.
 */
#include "host/servers/DrumlinHandler.h"

#include "host/Values.h"
#include "host/servers/TempFileManager.h"
#include "platform/win/CodePage.h"

#include <cstdlib>
#include <unistd.h>

namespace KVXHost {

namespace {

bool plainPart(const std::u16string& text)
{
    return text.find(u'/') == std::u16string::npos && text.find(u'\\') == std::u16string::npos &&
           text.find(u'\0') == std::u16string::npos;
}

} // namespace

DrumlinHandler::Settings& DrumlinHandler::settings()
{
    static Settings current;
    return current;
}

DrumlinHandler::~DrumlinHandler()
{
    for (const std::string& path : _temporaries)
        unlink(path.c_str());
}

HRESULT DrumlinHandler::setOwnerWindow(HWND owner)
{
    note(owner ? "setOwnerWindow" : "setOwnerWindow(null)");
    return S_OK;
}

HRESULT DrumlinHandler::open()
{
    note("open");
    return settings().openResult;
}

HRESULT DrumlinHandler::openedFile(BSTR* path)
{
    note("openedFile");
    if (!path)
        return E_POINTER;
    *path = nullptr;
    // S_FALSE passes SUCCEEDED, so a caller tells this case by the code itself or by the null
    // path.
    if (settings().openedFile.empty())
        return S_FALSE;
    return newBstr(settings().openedFile, path);
}

HRESULT DrumlinHandler::makeTempName(BSTR prefix, BSTR extension, BSTR* path)
{
    note("makeTempName(" + quoted(prefix) + ", " + quoted(extension) + ")");
    if (!path)
        return E_POINTER;
    *path = nullptr;
    std::u16string head = wideOf(prefix), tail = wideOf(extension);
    if (!plainPart(head) || !plainPart(tail))
        return E_INVALIDARG;
    // mkstemps needs the suffix length in bytes to find the X's: extension "xml" gives ".xml",
    // length 4, and a pattern ending in XXXXXX.xml.
    std::string suffix = tail.empty() ? std::string() : "." + Platform::toUtf8(tail);
    std::string pattern = temporaryFolder() + Platform::toUtf8(head) + "XXXXXX" + suffix;
    // Made at once and exclusively, so no other process can take the name.
    int fd = mkstemps(&pattern[0], int(suffix.size()));
    if (fd < 0)
        return E_FAIL;
    close(fd);
    // Recorded before the string is made, so the file is removed even if newBstr fails.
    _temporaries.push_back(pattern);
    return newBstr(Platform::toUtf16(pattern), path);
}

HRESULT DrumlinHandler::save(BSTR documentName, BSTR path)
{
    note("save(" + quoted(documentName) + ", " + quoted(path) + ")");
    // The callback runs even when saveResult is set to a failure.
    if (settings().onSave)
        settings().onSave(documentName, path);
    return settings().saveResult;
}

} // namespace KVXHost
