#include "QuillsetEditor/KvxConverter.h"

#include "platform/win/CodePage.h"

#include <fcntl.h>
#include <unistd.h>

namespace KvxConverter {

HRESULT CKvxConverter::Convert(LPCWSTR sourcePath, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR)
{
    if (!sourcePath || !*sourcePath)
        return kCannotOpenFile;
    int fd = open(Platform::toUtf8(sourcePath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kCannotOpenFile;
    close(fd);
    return E_NOTIMPL;
}

} // namespace KvxConverter
