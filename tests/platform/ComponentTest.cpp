/*
 * Follows a component library from registration to living objects and back to unloading.
 * Registration writes the class keys, creation resolves a ProgID or class id through them and
 * loads the library, and CoFreeUnusedLibraries drops it once no object or lock is left. The
 * Attached and Detached counters in the registry show loads and unloads that are already over when
 * a test looks. Tests run in a RegistrySandbox and have to end with the library gone, which
 * TearDown checks.
 */
#include "PlatformTestSupport.h"

#include "component/TestComponent.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/ComPtr.h"
#include "platform/win/Library.h"
#include "platform/win/Registry.h"

using Platform::ComPtr;

namespace {

const std::u16string kComponent = wideOf(PLATFORM_TEST_COMPONENT);
constexpr CLSID kUnknownClass = Platform::MakeGuid("5d1c9a40-7e21-4c35-9a0e-1f4b2d6c8eff");

class ComponentTest : public RegistrySandbox {
protected:
    // Runs after the test body's smart pointers are destroyed. A library loaded by object creation
    // stays until COM is asked to free it, so that call has to come before the check.
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        EXPECT_EQ(GetModuleHandleW(kComponent.c_str()), nullptr) << "the component stays loaded";
    }

    // A missing key leaves the initial 0 in place, so a component that has not yet run reads as 0.
    DWORD counter(const char16_t* name)
    {
        HKEY key;
        DWORD value = 0, bytes = sizeof value;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, TEST_COMPONENT_KEY, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes);
            RegCloseKey(key);
        }
        return value;
    }

    // Tells three states apart: the key's default text, a key that exists without a default value,
    // and no key at all.
    std::u16string defaultValue(const std::u16string& path)
    {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return u"<missing>";
        OLECHAR text[512];
        DWORD bytes = sizeof text;
        LONG error = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &bytes);
        RegCloseKey(key);
        return error == ERROR_SUCCESS ? std::u16string(text) : u"<no value>";
    }
};

std::u16string braced(REFGUID guid)
{
    // 32 digits, 4 hyphens and 2 braces make 38 characters, plus the closing zero.
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

} // namespace

TEST_F(ComponentTest, RegistrationWritesTheClassKeys)
{
    ASSERT_EQ(Platform::registerServer(kComponent.c_str()), S_OK);
    std::u16string counterKey = u"CLSID\\" + braced(CLSID_TestCounter);
    EXPECT_EQ(defaultValue(TEST_COUNTER_PROGID), u"Counter Object");
    EXPECT_EQ(defaultValue(TEST_COUNTER_PROGID u"\\CLSID"), braced(CLSID_TestCounter));
    // The version-independent name leads to the current versioned ProgID, and the class key
    // further down names both, so lookups work in either direction.
    EXPECT_EQ(defaultValue(TEST_COUNTER_VI_PROGID u"\\CurVer"), TEST_COUNTER_PROGID);
    EXPECT_EQ(defaultValue(counterKey), u"Counter Object");
    EXPECT_EQ(defaultValue(counterKey + u"\\ProgID"), TEST_COUNTER_PROGID);
    EXPECT_EQ(defaultValue(counterKey + u"\\VersionIndependentProgID"), TEST_COUNTER_VI_PROGID);
    EXPECT_EQ(defaultValue(counterKey + u"\\Programmable"), u"<no value>");
    EXPECT_EQ(defaultValue(counterKey + u"\\InprocServer32"), kComponent);

    // ThreadingModel is a named value, which defaultValue cannot read, so the key is opened by
    // hand.
    HKEY server;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (counterKey + u"\\InprocServer32").c_str(), 0, KEY_READ, &server),
              ERROR_SUCCESS);
    OLECHAR model[32];
    DWORD bytes = sizeof model;
    ASSERT_EQ(RegQueryValueExW(server, u"ThreadingModel", nullptr, nullptr, reinterpret_cast<BYTE*>(model), &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(model), u"apartment");
    RegCloseKey(server);
    EXPECT_EQ(counter(u"Attached"), 1u);
    EXPECT_EQ(counter(u"Detached"), 1u) << "registration loads and frees the library";

    ASSERT_EQ(Platform::unregisterServer(kComponent.c_str()), S_OK);
    EXPECT_EQ(defaultValue(TEST_COUNTER_PROGID), u"<missing>");
    EXPECT_EQ(defaultValue(counterKey), u"<missing>");
}

TEST_F(ComponentTest, ObjectsComeFromTheLoadedLibraryAndItUnloadsWhenUnused)
{
    ASSERT_EQ(Platform::registerServer(kComponent.c_str()), S_OK);
    ComPtr<ICounter> counterObject;
    ASSERT_EQ(counterObject.createInstance(TEST_COUNTER_VI_PROGID), S_OK);
    // The handle adds no reference, so holding it does not keep the library from unloading below.
    HMODULE loaded = GetModuleHandleW(kComponent.c_str());
    ASSERT_NE(loaded, nullptr);
    LONG value = 0;
    counterObject->Increment(&value);
    counterObject->Increment(&value);
    EXPECT_EQ(value, 2);

    ComPtr<IGreeter> greeter;
    ASSERT_EQ(greeter.createInstance(CLSID_TestGreeter), S_OK);
    Platform::ComBSTR name(u"world"), greeting;
    ASSERT_EQ(greeter->Greet(name, greeting.put()), S_OK);
    EXPECT_EQ(greeting.str(), u"Hello, world") << "the component reads its own resources";

    auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(loaded, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleW(kComponent.c_str()), loaded) << "living objects keep the library";

    // An object of either class is enough to hold the library, so both have to go before canUnload
    // agrees.
    counterObject.reset();
    greeter.reset();
    EXPECT_EQ(canUnload(), S_OK);
    // canUnload points into the library and must not be called after this line.
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleW(kComponent.c_str()), nullptr);
    // One load for registration and one for creating the objects make 2; both have been matched by
    // an unload.
    EXPECT_EQ(counter(u"Attached"), 2u);
    EXPECT_EQ(counter(u"Detached"), 2u);
}

TEST_F(ComponentTest, ClassObjectsHoldTheLibraryOnlyWhileLocked)
{
    // This test loads the library itself instead of going through COM, so it owns a reference and
    // has to free it at the end.
    HMODULE library = LoadLibraryW(kComponent.c_str());
    ASSERT_NE(library, nullptr);
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(library, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(library, "DllCanUnloadNow"));
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnload, nullptr);

    ComPtr<IClassFactory> factory, again;
    ASSERT_EQ(getClassObject(CLSID_TestCounter, IID_IClassFactory, factory.putVoid()), S_OK);
    ASSERT_EQ(getClassObject(CLSID_TestCounter, IID_IClassFactory, again.putVoid()), S_OK);
    EXPECT_EQ(factory, again) << "one class object per class";
    EXPECT_EQ(canUnload(), S_OK) << "a class object alone does not lock the library";
    factory->LockServer(TRUE);
    EXPECT_EQ(canUnload(), S_FALSE);
    factory->LockServer(FALSE);

    ComPtr<ICounter> made;
    ASSERT_EQ(factory->CreateInstance(nullptr, Platform::uuidof<ICounter>(), made.putVoid()), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
    ComPtr<IGreeter> wrong;
    EXPECT_EQ(factory->CreateInstance(nullptr, Platform::uuidof<IGreeter>(), wrong.putVoid()), E_NOINTERFACE);
    EXPECT_EQ(factory->CreateInstance(made.get(), IID_IUnknown, wrong.putVoid()), CLASS_E_NOAGGREGATION);
    // Only made is released here, so the S_OK that follows also shows that the two refused
    // CreateInstance calls left no object or lock behind.
    made.reset();
    EXPECT_EQ(canUnload(), S_OK);

    ComPtr<IClassFactory> unknown;
    EXPECT_EQ(getClassObject(kUnknownClass, IID_IClassFactory, unknown.putVoid()), CLASS_E_CLASSNOTAVAILABLE);
    // The class object's code lives in the library. Both pointers have to be released before
    // FreeLibrary, or their destructors would call into unloaded code.
    factory.reset();
    again.reset();
    EXPECT_TRUE(FreeLibrary(library));
}

TEST_F(ComponentTest, AFailedAttachLeavesNothingLoaded)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, TEST_COMPONENT_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    DWORD refuse = 1;
    // The component looks for this value while it attaches, so it has to be written before the
    // load.
    RegSetValueExW(key, u"FailAttach", 0, REG_DWORD, reinterpret_cast<BYTE*>(&refuse), sizeof refuse);
    RegCloseKey(key);
    // Cleared so that an error left by an earlier call cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(kComponent.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(GetModuleHandleW(kComponent.c_str()), nullptr);
    EXPECT_EQ(Platform::registerServer(kComponent.c_str()), HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED));
}
