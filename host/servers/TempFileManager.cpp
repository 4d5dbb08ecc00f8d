/*
 * Collects names of files in the temporary folder and unlinks them in the manager's destructor.
 * Names are turned into full paths when added, so a later change of the folder does not affect
 * them.
 */
#include "host/servers/TempFileManager.h"

#include "platform/win/CodePage.h"
#include "platform/win/FileSystem.h"

#include <unistd.h>

namespace KVXHost {

std::string temporaryFolder()
{
    OLECHAR buffer[4096];
    DWORD units = GetTempPathW(4096, buffer);
    // GetTempPathW answers 0 on failure and the needed size when the buffer is too small; both
    // cases fall back.
    return units > 0 && units < 4096 ? Platform::toUtf8(buffer) : std::string("/tmp/");
}

QvTempFileManager::~QvTempFileManager()
{
    for (const std::string& path : _toRemove)
        unlink(path.c_str());
}

HRESULT QvTempFileManager::AddTempFile(BSTR name, VARIANT_BOOL deleteAtEnd)
{
    note("AddTempFile(" + quoted(name) + ", " + std::to_string(deleteAtEnd) + ")");
    std::u16string text = name ? std::u16string(name, SysStringLen(name)) : std::u16string();
    // An embedded null would cut the path short at c_str() and unlink a different file.
    if (text.empty() || text == u"." || text == u".." || text.find(u'/') != std::u16string::npos ||
        text.find(u'\\') != std::u16string::npos || text.find(u'\0') != std::u16string::npos)
        return E_INVALIDARG;
    if (deleteAtEnd != VARIANT_FALSE)
        _toRemove.push_back(temporaryFolder() + Platform::toUtf8(text));
    return S_OK;
}

} // namespace KVXHost
