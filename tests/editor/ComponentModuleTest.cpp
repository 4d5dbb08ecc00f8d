/*
 * Loads the built component as a real library and checks it from outside: the registry keys it
 * writes and removes, the objects it makes, and the resource library it picks while attaching. The
 * first group works on the built file, registering it before classes are made by name and asking
 * DllCanUnloadNow whether live objects still hold it. The second group loads a private copy beside
 * language folders that each test fills beforehand, because the choice is made during
 * LoadLibraryW. Dialogs shown during that load are caught by a scripted user interface.
 */
#include "StandInTestSupport.h"

#include "QuillsetEditor/FormatPropertyProxies.h"
#include "QuillsetEditor/module/QuillsetEditorModule.h"
#include "platform/com/ClassRegistry.h"
#include "platform/win/Library.h"
#include "host/servers/ServiceHandlers.h"
#include "platform/win/Registry.h"
#include "platform/win/UserInterface.h"

#include <filesystem>

namespace {

const std::u16string kComponent = Platform::toUtf16(QUILLSET_COMPONENT_LIBRARY);

// Any failure to open the key counts as missing, not just its absence.
bool keyExists(const std::u16string& path)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A null name reads the key's default value. A missing key and a missing value both give
// "<missing>", which keeps them apart from an empty text.
std::u16string textOf(const std::u16string& path, LPCOLESTR name = nullptr)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return u"<missing>";
    OLECHAR buffer[512] = {};
    // One character of the zeroed buffer is held back, so the text is terminated even if it was
    // stored without a terminator. Up to 511 characters fit; a longer value makes the query fail
    // and reads as "<missing>".
    DWORD bytes = sizeof buffer - sizeof(OLECHAR), type = 0;
    LONG error = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(key);
    return error == ERROR_SUCCESS ? std::u16string(buffer) : u"<missing>";
}

std::u16string braced(REFGUID guid)
{
    // 32 hex digits, 4 dashes and 2 braces make 38 characters, plus the terminator.
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

using ComponentModuleTest = StandInTest;

TEST_F(ComponentModuleTest, RegistrationWritesEveryKeyAndUnregistrationRemovesThem)
{
    ASSERT_EQ(Platform::registerServer(kComponent.c_str()), S_OK);
    std::u16string clsid = braced(CLSID_CFormatPropertyProxy);
    EXPECT_EQ(textOf(u"QuillsetEditor.FormatPropertyProxy.1"), u"CFormatPropertyProxy Object");
    EXPECT_EQ(textOf(u"QuillsetEditor.FormatPropertyProxy.1\\CLSID"), clsid);
    EXPECT_EQ(textOf(u"QuillsetEditor.FormatPropertyProxy\\CurVer"), u"QuillsetEditor.FormatPropertyProxy.1");
    EXPECT_EQ(textOf(u"QuillsetEditor.FormatPropertyProxy\\CLSID"), clsid);
    std::u16string key = u"CLSID\\" + clsid;
    EXPECT_EQ(textOf(key), u"CFormatPropertyProxy Object");
    EXPECT_EQ(textOf(key + u"\\ProgID"), u"QuillsetEditor.FormatPropertyProxy.1");
    EXPECT_EQ(textOf(key + u"\\VersionIndependentProgID"), u"QuillsetEditor.FormatPropertyProxy");
    EXPECT_TRUE(keyExists(key + u"\\Programmable"));
    EXPECT_EQ(textOf(key + u"\\InprocServer32", u"ThreadingModel"), u"apartment");
    // Only the file name is looked for, since the folder in front of it depends on where the
    // component was built.
    EXPECT_NE(textOf(key + u"\\InprocServer32").find(u"QuillsetEditor.dll"), std::u16string::npos);
    EXPECT_EQ(textOf(key + u"\\TypeLib"), braced(LIBID_QuillsetEditorModule));
    EXPECT_EQ(textOf(key, u"AppID"), braced(APPID_QuillsetEditorModule));
    EXPECT_EQ(textOf(u"TypeLib\\" + braced(LIBID_QuillsetEditorModule) + u"\\1.0"),
              u"QuillsetEditorModule 1.0 Type Library");
    for (const char16_t* progId : {u"QuillsetEditor.DeleteSectionCmd.1", u"QuillsetEditor.RenameSectionCmd.1",
                                   u"QuillsetEditor.ReorderSectionCmd.1", u"QuillsetEditor.ChangeSectionCmd.1",
                                   u"QuillsetEditor.ObjFormatPropsProxy.1", u"QuillsetEditor.QuillEditorCmdCntxt.1",
                                   u"QuillsetEditor.QuillEditorCntxtVend.1", u"QuillsetEditor.DirtyLittleReceiver.1"})
        EXPECT_TRUE(keyExists(std::u16string(progId) + u"\\CLSID")) << Platform::toUtf8(progId);

    ASSERT_EQ(Platform::unregisterServer(kComponent.c_str()), S_OK);
    EXPECT_FALSE(keyExists(u"QuillsetEditor.FormatPropertyProxy.1"));
    EXPECT_FALSE(keyExists(u"QuillsetEditor.FormatPropertyProxy"));
    EXPECT_FALSE(keyExists(key));
    // The whole key of the type library must go, not just the "1.0" below it that was checked
    // above.
    EXPECT_FALSE(keyExists(u"TypeLib\\" + braced(LIBID_QuillsetEditorModule)));
    EXPECT_FALSE(keyExists(u"QuillsetEditor.DirtyLittleReceiver.1"));
}

TEST_F(ComponentModuleTest, ClassesAreMadeByProgIdAndHoldTheLibraryWhileTheyLive)
{
    // CLSIDFromProgID and CoCreateInstance find the class through the registry, so registration
    // has to come first.
    ASSERT_EQ(Platform::registerServer(kComponent.c_str()), S_OK);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(u"QuillsetEditor.FormatPropertyProxy.1", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_CFormatPropertyProxy);
    Platform::ComPtr<IPersistable2> proxy;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, Platform::uuidof<IPersistable2>(),
                               reinterpret_cast<void**>(proxy.put())),
              S_OK);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->SetAttribute(Platform::ComBSTR(u"Type"), Platform::ComBSTR(u"50001")), E_FAIL)
        << "nothing wrapped yet";

    // CoCreateInstance has loaded the library; this finds it without adding a reference. The
    // function pointers below stay usable only while it remains loaded.
    HMODULE library = GetModuleHandleW(kComponent.c_str());
    ASSERT_NE(library, nullptr);
    auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(library, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    // DllCanUnloadNow answers S_FALSE while an object lives and S_OK once the last one is gone.
    // The editor and the pool below are each made and destroyed alone, so each has to account for
    // its own hold.
    EXPECT_EQ(canUnload(), S_FALSE);
    proxy.reset();
    EXPECT_EQ(canUnload(), S_OK);

    // The editor made by the exported factory holds it too.
    auto create = reinterpret_cast<QuillsetEditorCreateFunction>(GetProcAddress(library, QUILLSET_EDITOR_CREATE));
    auto destroy = reinterpret_cast<QuillsetEditorDestroyFunction>(GetProcAddress(library, QUILLSET_EDITOR_DESTROY));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    QuillsetEditor* editor = create(nullptr);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    destroy(editor);
    EXPECT_EQ(canUnload(), S_OK);

    // So does the thumbnail pool the host makes through its factory.
    auto createPool =
        reinterpret_cast<ThumbsThreadPoolCreateFunction>(GetProcAddress(library, THUMBS_THREAD_POOL_CREATE));
    auto destroyPool =
        reinterpret_cast<ThumbsThreadPoolDestroyFunction>(GetProcAddress(library, THUMBS_THREAD_POOL_DESTROY));
    ASSERT_NE(createPool, nullptr);
    ASSERT_NE(destroyPool, nullptr);
    ThumbsThreadPool* pool = createPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    destroyPool(pool);
    EXPECT_EQ(canUnload(), S_OK);

    auto getClassObject =
        reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(library, "DllGetClassObject"));
    // Starts as a non-null pointer so that the failing call can be seen to clear it. IID_IUnknown
    // stands for a class id that the component does not serve.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(IID_IUnknown, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    Platform::unregisterServer(kComponent.c_str());
}

} // namespace

namespace {

// A copy of the component with resource folders of its own, so its attach
// can be watched choosing among them.
class ComponentLanguageTest : public StandInTest {
protected:
    // The user's language is French, and no test creates a folder for it. The environment is set
    // before a test loads the component, because the attach reads it then.
    ComponentLanguageTest() : _language("LC_ALL", "fr_FR.UTF-8"), _user(scripted)
    {
        std::filesystem::create_directories(scratch().path() / "component");
        component = scratch().file("component/QuillsetEditor.dll");
        std::filesystem::copy_file(QUILLSET_COMPONENT_LIBRARY, component);
    }
    // The same resource library is copied into each folder, so languages are told apart by path
    // alone. A file already there is kept, and the full path is returned.
    std::string resources(const std::string& folder)
    {
        std::filesystem::create_directories(scratch().path() / folder);
        std::string path = scratch().file(folder + "/QuillsetViewerRes.dll");
        if (!std::filesystem::exists(path))
            std::filesystem::copy_file(QUILLSET_RESOURCE_LIBRARY, path);
        return path;
    }
    // Asks by full path and takes no reference, so checking does not keep a library loaded.
    static bool loaded(const std::string& path) { return GetModuleHandleW(Platform::toUtf16(path).c_str()); }

    // Declared before _user, which installs it, so it is built earlier and destroyed later than
    // that installation.
    Platform::ScriptedUserInterface scripted;
    std::string component;

private:
    ScopedEnv _language;
    Platform::ScopedUserInterface _user;
};

TEST_F(ComponentLanguageTest, TheUsersMissingLanguageFallsBackToEnglishAndTheHostsLanguageWins)
{
    std::string english = resources("component/ENU"), german = resources("component/DEU");
    HMODULE host = LoadLibraryW(Platform::toUtf16(resources("host/DEU")).c_str());
    ASSERT_NE(host, nullptr);
    // The finder key and the answer must be in place before LoadLibraryW, since the component asks
    // the host while it attaches.
    ASSERT_EQ(KVXHost::registerServiceHandlerFinderKey(), ERROR_SUCCESS);
    VARIANT answer;
    VariantInit(&answer);
    answer.vt = VT_BYREF;
    answer.byref = host;
    KVXHost::applicationServiceHandler().answers.setAnswer(kServiceResourceModule, answer);

    HMODULE library = LoadLibraryW(Platform::toUtf16(component).c_str());
    ASSERT_NE(library, nullptr);
    // The host's module comes from host/DEU, yet component/DEU is loaded: the answer selects the
    // language, and the component uses its own copy of it.
    EXPECT_TRUE(loaded(german));
    EXPECT_FALSE(loaded(english)) << "the first library is let go";
    EXPECT_TRUE(scripted.messageBoxes().empty());
    FreeLibrary(library);
    EXPECT_FALSE(loaded(german));
    // This releases the test's own reference from LoadLibraryW above; the component's resources
    // went with the component.
    FreeLibrary(host);
    KVXHost::unregisterServiceHandlerFinderKey();
}

TEST_F(ComponentLanguageTest, WithoutAnyResourcesTheAttachFailsAfterTheLocaleWarning)
{
    // A failed attach makes LoadLibraryW return null, so there is no handle to free.
    EXPECT_EQ(LoadLibraryW(Platform::toUtf16(component).c_str()), nullptr);
    ASSERT_EQ(scripted.messageBoxes().size(), 1u);
    EXPECT_EQ(scripted.messageBoxes()[0].text, u"Unable to load the following locale resource:\nQuillsetViewerRes.dll");
    EXPECT_EQ(scripted.messageBoxes()[0].caption, u"Locale Resource Error");
}

TEST_F(ComponentLanguageTest, EnglishAloneIsUsedWhenTheUsersLanguageIsMissing)
{
    // No finder key is registered here, so no host language comes into play and English is the
    // last choice.
    std::string english = resources("component/ENU");
    HMODULE library = LoadLibraryW(Platform::toUtf16(component).c_str());
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(loaded(english));
    FreeLibrary(library);
    EXPECT_FALSE(loaded(english));
}

} // namespace
