/*
 * Finds and loads the library of localized resources that lies in a language folder beside a
 * module. The module's full file name is cut to its folder, a language name and the library name
 * are added, and the result is loaded, with ENU as the second choice. The wide and narrow
 * functions follow the same steps, but the loader uses only the wide ones.
 */
#include "QuillsetEditor/LocaleResources.h"

#include "platform/win/Library.h"
#include "platform/win/Locale.h"
#include "platform/win/UserInterface.h"

#include <vector>

namespace {

const OLECHAR kSeparator = u'/';
// Long enough for any path the system hands out.
const DWORD kLongestFileName = 32768;

std::u16string userLanguage()
{
    LCID locale = GetUserDefaultLCID();
    if (IsValidLocale(locale, LCID_SUPPORTED)) {
        // Simplified Chinese is asked for as it is; every other locale by its
        // primary language alone.
        LCID asked = locale == 2052 ? locale : (locale & 0x3FF);
        // Room for a three-letter name and its terminator.
        WCHAR name[4];
        if (GetLocaleInfoW(asked, LOCALE_SABBREVLANGNAME, name, 4))
            return name;
    }
    return u"ENU";
}

std::u16string lastFolderName(const std::u16string& folder)
{
    std::u16string path = folder;
    // One trailing separator is removed first, or the last name would be empty: "/app/DEU/" gives
    // "DEU".
    if (!path.empty() && path.back() == kSeparator)
        path.pop_back();
    size_t cut = path.rfind(kSeparator);
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

std::u16string folderOf(const std::u16string& fileName)
{
    size_t cut = fileName.rfind(kSeparator);
    // The separator stays at the end, so callers can append a name directly.
    return cut == std::u16string::npos ? std::u16string() : fileName.substr(0, cut + 1);
}

} // namespace

Platform::ComBSTR moduleFileName(HMODULE module)
{
    // The whole name is read, however long, so the folder is never cut.
    for (DWORD capacity = MAX_PATH;; capacity *= 2) {
        std::vector<WCHAR> buffer(capacity);
        DWORD n = GetModuleFileNameW(module, buffer.data(), capacity);
        if (n == 0)
            return Platform::ComBSTR(u"");
        // A count equal to the capacity means the name was cut, so the buffer doubles from 260
        // until it fits or reaches 33280, the first size past the limit.
        if (n < capacity || capacity >= kLongestFileName)
            return Platform::ComBSTR(buffer.data(), n < capacity ? n : capacity - 1);
    }
}

std::string moduleFileNameNarrow(HMODULE module)
{
    for (DWORD capacity = MAX_PATH;; capacity *= 2) {
        std::vector<char> buffer(capacity);
        DWORD n = GetModuleFileNameA(module, buffer.data(), capacity);
        if (n == 0)
            return std::string();
        if (n < capacity || capacity >= kLongestFileName)
            return std::string(buffer.data(), n < capacity ? n : capacity - 1);
    }
}

Platform::ComBSTR getModuleFolder(HMODULE module)
{
    return Platform::ComBSTR(folderOf(moduleFileName(module).str()));
}

std::string getModuleFolderNarrow(HMODULE module)
{
    std::string name = moduleFileNameNarrow(module);
    size_t cut = name.rfind('/');
    return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

Platform::ComBSTR getLanguageFolder(HMODULE module)
{
    // Without a module the answer is the user's language; with one, it is the name of the folder
    // the module lies in.
    if (!module)
        return Platform::ComBSTR(userLanguage());
    return Platform::ComBSTR(lastFolderName(getModuleFolder(module).str()));
}

std::string getLanguageFolderNarrow(HMODULE module)
{
    if (!module) {
        std::u16string language = userLanguage();
        return std::string(language.begin(), language.end());
    }
    std::string folder = getModuleFolderNarrow(module);
    if (!folder.empty())
        folder.pop_back();
    size_t cut = folder.rfind('/');
    return cut == std::string::npos ? folder : folder.substr(cut + 1);
}

Platform::ComBSTR buildLocaleResourcePath(HMODULE module, LPCOLESTR language, LPCOLESTR libraryName)
{
    // For a module in "/app/", "DEU" and "res.dll" give "/app/DEU/res.dll". A null language means
    // the user's own.
    Platform::ComBSTR path = getModuleFolder(module);
    if (language)
        path.append(language);
    else
        path.append(getLanguageFolder(nullptr));
    path.append(u"/");
    path.append(libraryName);
    return path;
}

std::string buildLocaleResourcePathNarrow(HMODULE module, const std::string& language,
                                          const std::string& libraryName)
{
    // Here an empty language, not a null one, selects the user's own.
    return getModuleFolderNarrow(module) + (language.empty() ? getLanguageFolderNarrow(nullptr) : language) + "/" +
           libraryName;
}

HMODULE loadLocaleResourceModule(LPCOLESTR language, HMODULE module, LPCOLESTR libraryName)
{
    HMODULE loaded = LoadLibraryW(buildLocaleResourcePath(module, language, libraryName));
    if (!loaded)
        loaded = LoadLibraryW(buildLocaleResourcePath(module, u"ENU", libraryName));
    // The message appears only after both attempts fail, and the caller still gets null and must
    // test for it.
    if (!loaded) {
        Platform::ComBSTR text(u"Unable to load the following locale resource:\n");
        text.append(libraryName);
        MessageBoxW(nullptr, text, u"Locale Resource Error", MB_ICONWARNING);
    }
    return loaded;
}
