#ifndef QUILLSETEDITOR_LOCALERESOURCES_H
#define QUILLSETEDITOR_LOCALERESOURCES_H

#include "platform/com/Bstr.h"
#include "platform/win/WinTypes.h"

#include <string>

// Finding and loading the localized resource library: one copy per
// language, each in a folder beside the component named by a three-letter
// language abbreviation ("ENU"). Folders are separated by "/"; narrow text
// is UTF-8. Texts that cannot be allocated raise
// Platform::HResultError(E_OUTOFMEMORY).

// The module's full file name (null: the program); empty when unknown.
Platform::ComBSTR moduleFileName(HMODULE module);
std::string moduleFileNameNarrow(HMODULE module);

// Everything up to and including the last "/" of the module's file name;
// empty when the name has none.
Platform::ComBSTR getModuleFolder(HMODULE module);
std::string getModuleFolderNarrow(HMODULE module);

// With a module: the name of the folder that holds it. With null: the
// user's language abbreviation, "ENU" when the locale is unknown.
Platform::ComBSTR getLanguageFolder(HMODULE module);
std::string getLanguageFolderNarrow(HMODULE module);

// The module's folder, the language (the user's when null), "/" and the
// library name.
Platform::ComBSTR buildLocaleResourcePath(HMODULE module, LPCOLESTR language, LPCOLESTR libraryName);
// The same; an empty language is replaced by the user's.
std::string buildLocaleResourcePathNarrow(HMODULE module, const std::string& language,
                                          const std::string& libraryName);

// Loads the library from the language folder beside the module, else from
// "ENU"; when neither loads, warns the user in a message box naming the
// library and returns null. The caller frees the library.
HMODULE loadLocaleResourceModule(LPCOLESTR language, HMODULE module, LPCOLESTR libraryName);

#endif
