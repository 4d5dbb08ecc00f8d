/*
 * Serves two small COM classes, a counter and a greeter, from a loadable component that also
 * carries string and dialog resources. DllMain stores the module handle, which loading strings and
 * registering the classes later depend on, and keeps attach and detach counts in the registry.
 * DllGetClassObject creates a class factory on first request and caches it until detach. The
 * module object is passed to the factories and answers whether the component may be unloaded.
 */
#include "tests/platform/component/TestComponent.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/ComObject.h"
#include "platform/win/Library.h"
#include "platform/win/Registry.h"
#include "platform/win/Window.h"

#include <mutex>

namespace {

Platform::ComModule module;
HINSTANCE instance = nullptr;

class Counter : public ICounter {
public:
    void* interfaceFor(REFIID iid) { return Platform::findInterface<ICounter>(this, iid); }
    HRESULT Increment(LONG* value) override
    {
        // Checked before counting, so a refused call leaves the count unchanged. The first
        // successful call yields 1.
        if (!value)
            return E_POINTER;
        *value = ++_count;
        return S_OK;
    }

private:
    LONG _count = 0;
};

class Greeter : public IGreeter {
public:
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IGreeter>(this, iid); }
    // On success the caller owns the returned string and has to free it.
    HRESULT Greet(BSTR name, BSTR* greeting) override
    {
        if (!greeting)
            return E_POINTER;
        OLECHAR text[64];
        // LoadStringW returns the length without the terminator, 7 for "Hello, ", and exactly that
        // many characters start the result.
        int n = LoadStringW(instance, 1, text, 64);
        Platform::ComBSTR result(text, static_cast<UINT>(n));
        // The length comes from the BSTR itself, so a name with embedded nulls is not cut short.
        result.append(name, SysStringLen(name));
        *greeting = result.detach();
        return S_OK;
    }
};

// Guards the factories array, both when a slot is filled on request and when the slots are emptied
// at detach.
std::mutex factoriesLock;
// Slot 0 is for the counter and slot 1 for the greeter, as DllGetClassObject numbers them. A
// filled slot holds one reference.
IClassFactory* factories[2] = {nullptr, nullptr};

const Platform::ClassRegistration registrations[] = {
    {CLSID_TestCounter, TEST_COUNTER_PROGID, TEST_COUNTER_VI_PROGID, u"Counter Object", nullptr, nullptr, nullptr},
    {CLSID_TestGreeter, TEST_GREETER_PROGID, nullptr, u"Greeter Object", nullptr, nullptr, nullptr},
};

// A missing value reads as 0, and so does one too large for a DWORD, since the query then fails.
DWORD readCount(HKEY key, LPCOLESTR name)
{
    DWORD value = 0, bytes = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes) != ERROR_SUCCESS)
        return 0;
    return value;
}

// Opens the key or creates it, so the first count starts from a missing value: 0 becomes 1. If the
// key can't be opened, the count is skipped silently.
void count(LPCOLESTR name)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, TEST_COMPONENT_KEY, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    DWORD value = readCount(key, name) + 1;
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// Opens the key without creating it, so merely asking leaves no trace. No key means no refusal.
bool attachRefused()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, TEST_COMPONENT_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    bool refused = readCount(key, u"FailAttach") != 0;
    RegCloseKey(key);
    return refused;
}

const Platform::ResourceString strings[] = {{1, u"Hello, "}, {2, u"A longer string resource"}};

const DWORD input = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// The hidden button spells out its styles because the shared input styles include WS_VISIBLE. The
// number of entries is repeated by hand in the dialog below and must change with this list.
const Platform::ResourceControl controls[] = {
    {0xFFFF, Platform::kControlStatic, WS_CHILD | WS_VISIBLE, 8, 8, 200, 20, u"Label"},
    {10, Platform::kControlEdit, input, 8, 32, 200, 20, u"initial"},
    {11, Platform::kControlCheckBox, input, 8, 56, 200, 20, u"Remember"},
    {12, Platform::kControlButton, WS_CHILD | WS_TABSTOP, 8, 80, 60, 24, u"Hidden"},
    {13, Platform::kControlButton, input | WS_DISABLED, 72, 80, 60, 24, u"Disabled"},
    {1, Platform::kControlDefaultButton, input, 136, 80, 60, 24, u"OK"},
    {2, Platform::kControlButton, input, 200, 80, 60, 24, u"Cancel"},
};
const Platform::ResourceDialog dialogs[] = {{kTestDialog, 0, 100, 50, 270, 120, u"Test Dialog", controls, 7}};
const Platform::ResourceTable resources = {Platform::kResourceTableMagic, Platform::kResourceTableVersion, strings,
                                           2, dialogs, 1};

} // namespace

extern "C" {

const Platform::ResourceTable* PlatformResourceTable()
{
    return &resources;
}

BOOL DllMain(HINSTANCE self, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // Asked first, so a refused attach neither stores the handle nor raises "Attached".
        if (attachRefused())
            return FALSE;
        instance = self;
        count(u"Attached");
    } else if (reason == DLL_PROCESS_DETACH) {
        std::lock_guard<std::mutex> lock(factoriesLock);
        // Taken by reference so that the slot itself is cleared after its factory is released.
        for (IClassFactory*& f : factories) {
            if (f)
                f->Release();
            f = nullptr;
        }
        count(u"Detached");
    }
    return TRUE;
}

// Clears the result before looking up the class, so a caller sees null when the class is unknown
// or the factory can't be created.
HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    int index = clsid == CLSID_TestCounter ? 0 : clsid == CLSID_TestGreeter ? 1 : -1;
    if (index < 0)
        return CLASS_E_CLASSNOTAVAILABLE;
    std::lock_guard<std::mutex> lock(factoriesLock);
    if (!factories[index]) {
        factories[index] = index == 0 ? Platform::createClassFactory<Counter>(&module)
                                      : Platform::createClassFactory<Greeter>(&module);
        if (!factories[index])
            return E_OUTOFMEMORY;
    }
    // The array keeps its own reference to the factory. The caller gets a separate one from
    // QueryInterface and releases only that.
    return factories[index]->QueryInterface(iid, object);
}

HRESULT DllCanUnloadNow()
{
    return module.canUnloadNow();
}

HRESULT DllRegisterServer()
{
    OLECHAR path[4096];
    if (!GetModuleFileNameW(instance, path, 4096))
        return E_FAIL;
    // Stops at the first failure, and classes registered before it stay registered.
    for (const auto& r : registrations) {
        HRESULT hr = Platform::registerInprocServerClass(r, path);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT DllUnregisterServer()
{
    HRESULT result = S_OK;
    // Goes on after a failure so that the remaining classes are still removed. The last failure is
    // the one returned.
    for (const auto& r : registrations) {
        HRESULT hr = Platform::unregisterInprocServerClass(r);
        if (FAILED(hr))
            result = hr;
    }
    return result;
}

} // extern "C"
