/*
 * Checks how a resource library is located from a component's folder and a language, and how it is
 * loaded with ENU as the second choice. Each test that needs a module builds an installation under
 * a temporary folder and compares the paths or the file names of loaded modules. The user's
 * language is set through environment variables before the calls that depend on it. A scripted
 * user interface stands in for the real one, so that warnings can be counted and read.
 */
#include "tests/platform/PlatformTestSupport.h"

#include "QuillsetEditor/LocaleResources.h"

#include "platform/com/Variant.h"
#include "platform/win/Library.h"
#include "platform/win/UserInterface.h"

namespace {

const char* const kLibrary = "QuillsetViewerRes.dll";

// An installation: a component library in its folder, with resource
// libraries in the language folders asked for. Any loadable library serves
// as the component; a copy of the resource library is used.
class Installation {
public:
    // The component is really loaded, because its folder is worked out from the file name of a
    // loaded module. copy_file throws when the target exists, so two installations under one root
    // need different folders, such as "Programs/ENU" and "Elsewhere/ENU".
    explicit Installation(const TempDir& root, const std::string& folder = "app") : _folder(root.path() / folder)
    {
        std::filesystem::create_directories(_folder);
        std::filesystem::copy_file(QUILLSET_RESOURCE_LIBRARY, _folder / "component.so");
        _module = LoadLibraryA((_folder / "component.so").c_str());
    }
    ~Installation() { FreeLibrary(_module); }
    // The destructor frees the module, so a copy would free it a second time.
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Stores the library under the file name that the loader is asked for. A language that was not
    // added makes its lookup fail, which is how the tests bring about the fallback.
    void addLanguage(const std::string& language)
    {
        std::filesystem::create_directories(_folder / language);
        std::filesystem::copy_file(QUILLSET_RESOURCE_LIBRARY, _folder / language / kLibrary);
    }

    HMODULE module() const { return _module; }
    // Ends with a slash, as the result of getModuleFolder does, so a file name can be appended
    // directly.
    std::string folder() const { return _folder.string() + "/"; }

private:
    std::filesystem::path _folder;
    HMODULE _module;
};

class LocaleEnv {
public:
    // LC_ALL and LC_MESSAGES take precedence over LANG. They are passed as null so that LANG alone
    // decides, whatever the environment of the test run holds.
    explicit LocaleEnv(const char* lang) : _all("LC_ALL", nullptr), _messages("LC_MESSAGES", nullptr), _lang("LANG", lang)
    {
    }

private:
    ScopedEnv _all, _messages, _lang;
};

std::string fileOf(HMODULE module)
{
    return moduleFileNameNarrow(module);
}

class LocaleResourcesTest : public RegistrySandbox {
protected:
    // Declared before "installed", which is built from it and is destroyed first.
    Platform::ScriptedUserInterface script;
    Platform::ScopedUserInterface installed{script};
};

} // namespace

TEST_F(LocaleResourcesTest, ModuleFolderAndLanguageFolder)
{
    Installation app(dir(), "Programs/ENU");
    ASSERT_NE(app.module(), nullptr);
    EXPECT_EQ(moduleFileName(app.module()).str(), wideOf(app.folder() + "component.so"));
    EXPECT_EQ(getModuleFolder(app.module()).str(), wideOf(app.folder()));
    EXPECT_EQ(getModuleFolderNarrow(app.module()), app.folder());
    // Given a module, the language is the last folder name alone: "Programs/ENU/component.so"
    // gives "ENU".
    EXPECT_EQ(getLanguageFolder(app.module()).str(), u"ENU") << "the folder that holds the module";
    EXPECT_EQ(getLanguageFolderNarrow(app.module()), "ENU");

    // Folders are compared by their names only.
    Installation other(dir(), "Elsewhere/ENU");
    EXPECT_EQ(VarBstrCmp(getLanguageFolder(app.module()), getLanguageFolder(other.module()), 0x400, 0), VARCMP_EQ);

    EXPECT_EQ(moduleFileName(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(8))).str(), u"");
    EXPECT_EQ(getModuleFolder(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(8))).str(), u"");
}

TEST_F(LocaleResourcesTest, LongModuleFileNamesAreReadWhole)
{
    std::string deep = "app";
    // Sixteen rounds of 26 characters take the name from 3 to 419, past the 260 of MAX_PATH, while
    // each single folder name stays short enough for the file system.
    while (deep.size() < 400)
        deep += "/a-folder-with-a-long-name";
    Installation app(dir(), deep);
    ASSERT_NE(app.module(), nullptr);
    std::string expected = app.folder() + "component.so";
    ASSERT_GT(expected.size(), 260u);
    EXPECT_EQ(narrowOf(moduleFileName(app.module()).str()), expected);
    EXPECT_EQ(moduleFileNameNarrow(app.module()), expected);
    // The folder name is returned as it stands; it is not checked against the known language
    // codes.
    EXPECT_EQ(getLanguageFolderNarrow(app.module()), "a-folder-with-a-long-name");
}

TEST_F(LocaleResourcesTest, TheUserLanguageFromTheLocale)
{
    // zh_TW and zh_SG are both reduced to plain Chinese and give CHT. The last two rows show the
    // default: neither "C" nor "xx" names a known language, and both give ENU.
    struct Case {
        const char* lang;
        const char16_t* language;
    };
    // Every locale but Simplified Chinese (2052) is asked for by its
    // primary language alone.
    const Case cases[] = {
        {"de_DE.UTF-8", u"DEU"}, {"de_AT", u"DEU"}, {"en_GB", u"ENU"}, {"en_US", u"ENU"}, {"fr_CA", u"FRA"},
        {"zh_CN", u"CHS"},       {"zh_TW", u"CHT"}, {"zh_SG", u"CHT"}, {"ja_JP", u"JPN"}, {"C", u"ENU"},
        {"xx_YY", u"ENU"},
    };
    for (const Case& c : cases) {
        LocaleEnv env(c.lang);
        // Without a module there is no folder to take the language from, so the locale decides.
        EXPECT_EQ(getLanguageFolder(nullptr).str(), c.language) << c.lang;
        EXPECT_EQ(getLanguageFolderNarrow(nullptr), narrowOf(c.language)) << c.lang;
    }
}

TEST_F(LocaleResourcesTest, ResourcePaths)
{
    LocaleEnv german("de_DE");
    Installation app(dir());
    // No language folder was added here, so the paths are put together without looking for the
    // files. A null language stands for the user's own, DEU for de_DE.
    EXPECT_EQ(buildLocaleResourcePath(app.module(), nullptr, u"QuillsetViewerRes.dll").str(),
              wideOf(app.folder() + "DEU/QuillsetViewerRes.dll"));
    EXPECT_EQ(buildLocaleResourcePath(app.module(), u"FRA", u"QuillsetViewerRes.dll").str(),
              wideOf(app.folder() + "FRA/QuillsetViewerRes.dll"));
    EXPECT_EQ(buildLocaleResourcePathNarrow(app.module(), "", kLibrary), app.folder() + "DEU/" + kLibrary);
    EXPECT_EQ(buildLocaleResourcePathNarrow(app.module(), "ITA", kLibrary), app.folder() + "ITA/" + kLibrary);
}

TEST_F(LocaleResourcesTest, TheUserLanguageFolderComesFirst)
{
    LocaleEnv german("de_DE");
    Installation app(dir());
    app.addLanguage("DEU");
    app.addLanguage("ENU");
    // Both languages are installed, so a search in the wrong order would return the ENU copy.
    HMODULE loaded = loadLocaleResourceModule(nullptr, app.module(), u"QuillsetViewerRes.dll");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(fileOf(loaded), app.folder() + "DEU/" + kLibrary);
    EXPECT_EQ(GetModuleHandleW(wideOf(app.folder() + "ENU/" + kLibrary).c_str()), nullptr) << "ENU is not loaded";
    EXPECT_TRUE(script.messageBoxes().empty());
    WCHAR name[32];
    // The handle has to serve for reading resources too, not just carry the right path, so a
    // string is loaded from it.
    EXPECT_GT(LoadStringW(loaded, 261, name, 32), 0);
    EXPECT_EQ(std::u16string(name), u"Folivant");
    FreeLibrary(loaded);
}

TEST_F(LocaleResourcesTest, EnuIsTheFallback)
{
    LocaleEnv french("fr_FR");
    Installation app(dir());
    app.addLanguage("ENU");
    HMODULE loaded = loadLocaleResourceModule(nullptr, app.module(), u"QuillsetViewerRes.dll");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(fileOf(loaded), app.folder() + "ENU/" + kLibrary);
    HMODULE asked = loadLocaleResourceModule(u"JPN", app.module(), u"QuillsetViewerRes.dll");
    EXPECT_EQ(asked, loaded) << "a named language that is missing falls back too";
    EXPECT_TRUE(script.messageBoxes().empty());
    // Both loads gave the same handle, but each holds a reference of its own, so it is freed
    // twice.
    FreeLibrary(asked);
    FreeLibrary(loaded);
}

TEST_F(LocaleResourcesTest, NeitherFolderWarnsOnceAndGivesNull)
{
    LocaleEnv german("de_DE");
    Installation app(dir());
    // With no language added, the attempts for DEU and for ENU both fail, yet they lead to a
    // single box.
    EXPECT_EQ(loadLocaleResourceModule(nullptr, app.module(), u"QuillsetViewerRes.dll"), nullptr);
    // This has to stop the test on failure, because the next line reads the first record.
    ASSERT_EQ(script.messageBoxes().size(), 1u);
    const Platform::MessageBoxRecord& box = script.messageBoxes()[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, u"Unable to load the following locale resource:\nQuillsetViewerRes.dll");
    EXPECT_EQ(box.caption, u"Locale Resource Error");
    EXPECT_EQ(box.style, MB_ICONWARNING);
}
