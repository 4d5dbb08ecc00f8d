/*
 * Finds COM class objects, first among those registered in this process and then through libraries
 * named in HKEY_CLASSES_ROOT, and writes or removes the registry keys the second route reads. Both
 * routes share one process-wide table of class entries and loaded libraries, guarded by one mutex.
 * The mutex is released before QueryInterface, Release or a library's own functions run, because
 * these can call back into the registry and the mutex is not recursive.
 */
#include "platform/com/ClassRegistry.h"

#include "platform/win/Library.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Holds one reference on factory, taken in registerClass and given back by revokeClass. The
// progIds are stored folded, so a lookup must fold its name too.
struct Entry {
    DWORD cookie;
    CLSID clsid;
    IUnknown* factory;
    std::vector<std::u16string> progIds;
};

// Owns one LoadLibraryW reference, which keeps both function pointers callable. canUnloadNow is
// null when the library lacks that export.
struct Server {
    std::u16string path;
    HMODULE module;
    DllGetClassObjectFunction getClassObject;
    DllCanUnloadNowFunction canUnloadNow;
};

// The lookups do not lock. Their results point into the vectors, so they hold only while the
// caller keeps the mutex; a push_back or erase can move the elements.
class Classes {
public:
    std::mutex mutex;
    std::vector<Entry> entries;
    std::vector<Server> servers;
    // Starting at 1 leaves 0 naming no registration until the 32-bit counter wraps.
    DWORD nextCookie = 1;

    // The newest registration wins.
    const Entry* byClass(REFCLSID clsid) const
    {
        // New entries are appended, so walking backwards meets the newest first. Once that one is
        // revoked, an older registration of the same class answers again.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->clsid == clsid)
                return &*it;
        return nullptr;
    }

    const Entry* byProgId(const std::u16string& folded) const
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            for (const std::u16string& p : it->progIds)
                if (p == folded)
                    return &*it;
        return nullptr;
    }

    Server* server(const std::u16string& path)
    {
        for (Server& s : servers)
            if (s.path == path)
                return &s;
        return nullptr;
    }
};

Classes& classes()
{
    // Allocated once and never deleted, so calls made while static objects are destroyed at exit
    // still find a live table and mutex.
    static Classes* instance = new Classes;
    return *instance;
}

// ProgIDs compare as the key names they are.
std::u16string fold(const std::u16string& text)
{
    return Platform::foldRegistryName(text);
}

std::u16string braced(REFGUID guid)
{
    // 32 hex digits, 4 hyphens and 2 braces make 38 units; the terminating zero is the 39th.
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

// The default value of a key below the classes root, as text.
bool readDefault(const std::u16string& path, std::u16string* text)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, bytes = 0;
    // The first query gets only type and size, the second the data. A value that grows in between
    // makes the second query fail, which counts as not found.
    bool ok = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
              (type == REG_SZ || type == REG_EXPAND_SZ);
    std::vector<BYTE> data(bytes);
    ok = ok && RegQueryValueExW(key, nullptr, nullptr, &type, data.data(), &bytes) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!ok)
        return false;
    text->clear();
    // Joins little-endian byte pairs, so 0x7B 0x00 becomes u'{'. Text stored without a terminator
    // ends at the byte count, and a lone last byte is ignored.
    for (DWORD i = 0; i + 1 < bytes; i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0)
            break;
        *text += c;
    }
    return true;
}

// A null text creates the key without setting a value; a null valueName means the key's default
// value.
HRESULT writeText(const std::u16string& path, LPCOLESTR valueName, LPCOLESTR text)
{
    HKEY key;
    LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                 nullptr, &key, nullptr);
    if (error == ERROR_SUCCESS && text) {
        // The terminator is counted: u"ab" gives 3 units, written as 6 bytes.
        size_t units = std::u16string(text).size() + 1;
        error = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                               static_cast<DWORD>(units * sizeof(OLECHAR)));
    }
    if (error == ERROR_SUCCESS)
        RegCloseKey(key);
    return HRESULT_FROM_WIN32(static_cast<uint32_t>(error));
}

HRESULT callEntry(LPCOLESTR path, const char* name)
{
    HMODULE module = LoadLibraryW(path);
    if (!module)
        return HRESULT_FROM_WIN32(GetLastError());
    auto entry = reinterpret_cast<DllRegisterServerFunction>(GetProcAddress(module, name));
    // The export must finish before FreeLibrary, which may unmap its code.
    HRESULT hr = entry ? entry() : CO_E_ERRORINDLL;
    FreeLibrary(module);
    return hr;
}

} // namespace

// Keeps no state, so repeated calls all give S_OK and CoUninitialize has nothing to undo.
HRESULT CoInitialize(void*)
{
    return S_OK;
}

HRESULT CoInitializeEx(void*, DWORD)
{
    return S_OK;
}

void CoUninitialize() {}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    std::u16string name(progId);
    // A backslash would make the name a path to a deeper key instead of a ProgID.
    if (name.empty() || name.find(u'\\') != std::u16string::npos)
        return CO_E_CLASSSTRING;
    {
        Classes& c = classes();
        std::lock_guard<std::mutex> lock(c.mutex);
        if (const Entry* e = c.byProgId(fold(name))) {
            *clsid = e->clsid;
            return S_OK;
        }
    }
    std::u16string text;
    // Index 0 of an empty string reads its zero terminator, so empty text fails the brace test.
    if (readDefault(name + u"\\CLSID", &text) && text[0] == u'{' && SUCCEEDED(IIDFromString(text.c_str(), clsid)))
        return S_OK;
    return CO_E_CLASSSTRING;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    // CLSCTX_INPROC is 0x3: CLSCTX_ALL (0x17) passes, but CLSCTX_LOCAL_SERVER alone (0x4) shares
    // no bit with it and is refused even for a class registered in this process.
    if (!(context & CLSCTX_INPROC))
        return REGDB_E_CLASSNOTREG;
    Classes& c = classes();
    IUnknown* factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (const Entry* e = c.byClass(clsid)) {
            factory = e->factory;
            // Taken under the lock, so a concurrent revokeClass cannot drop the last reference
            // before QueryInterface runs.
            factory->AddRef();
        }
    }
    if (factory) {
        HRESULT hr = factory->QueryInterface(iid, object);
        factory->Release();
        return hr;
    }
    std::u16string path;
    if (!readDefault(u"CLSID\\" + braced(clsid) + u"\\InprocServer32", &path) || path.empty())
        return REGDB_E_CLASSNOTREG;
    DllGetClassObjectFunction getClassObject = nullptr;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (Server* s = c.server(path))
            getClassObject = s->getClassObject;
    }
    if (!getClassObject) {
        // Loaded without the lock: the library's attach may create objects.
        HMODULE module = LoadLibraryW(path.c_str());
        if (!module)
            return HRESULT_FROM_WIN32(GetLastError());
        auto get = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
        auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(module, "DllCanUnloadNow"));
        if (!get) {
            FreeLibrary(module);
            return CO_E_ERRORINDLL;
        }
        bool loadedTwice = false;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            // Another thread may have added the same path while the lock was free, so the list is
            // searched again before adding.
            if (c.server(path))
                loadedTwice = true;
            else
                c.servers.push_back(Server{path, module, get, canUnload});
        }
        // The listed entry has its own load reference, so giving back this extra one keeps the
        // module mapped and get usable.
        if (loadedTwice)
            FreeLibrary(module);
        getClassObject = get;
    }
    return getClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    // Covers a server that reports success but leaves the pointer null.
    if (!factory)
        return E_NOINTERFACE;
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return hr;
}

// The context and flags have no effect. Cookies come from the same counter as registerClass, so
// either revoke function accepts them.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD, DWORD* cookie)
{
    return Platform::registerClass(clsid, factory, {}, cookie);
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    return Platform::revokeClass(cookie);
}

void CoFreeUnusedLibraries()
{
    Classes& c = classes();
    // Works on a copy, because canUnloadNow runs unlocked and the shared list may change
    // meanwhile.
    std::vector<Server> servers;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        servers = c.servers;
    }
    for (const Server& s : servers) {
        if (!s.canUnloadNow || s.canUnloadNow() != S_OK)
            continue;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            for (auto it = c.servers.begin(); it != c.servers.end(); ++it)
                if (it->module == s.module) {
                    // Dropped before FreeLibrary, so a later lookup loads the library again
                    // instead of finding pointers into an unmapped module.
                    c.servers.erase(it);
                    break;
                }
        }
        FreeLibrary(s.module);
    }
}

void* CoTaskMemAlloc(size_t bytes)
{
    // Asking for at least one byte makes null mean failure, even for a zero size.
    return std::malloc(bytes ? bytes : 1);
}

void* CoTaskMemRealloc(void* block, size_t bytes)
{
    // A zero size keeps a one-byte block that still has to be freed. On failure the result is null
    // and the old block stays valid.
    return std::realloc(block, bytes ? bytes : 1);
}

void CoTaskMemFree(void* block)
{
    std::free(block);
}

namespace Platform {

HRESULT registerClass(REFCLSID clsid, IUnknown* factory, const std::vector<std::u16string>& progIds, DWORD* cookie)
{
    if (!factory || !cookie)
        return E_INVALIDARG;
    Entry entry{0, clsid, factory, {}};
    for (const std::u16string& p : progIds) {
        // Names are checked before AddRef, so a refused one leaves neither a reference nor an
        // entry behind.
        if (p.empty() || p.find(u'\\') != std::u16string::npos)
            return E_INVALIDARG;
        entry.progIds.push_back(fold(p));
    }
    factory->AddRef();
    Classes& c = classes();
    std::lock_guard<std::mutex> lock(c.mutex);
    entry.cookie = c.nextCookie++;
    c.entries.push_back(entry);
    *cookie = entry.cookie;
    return S_OK;
}

HRESULT revokeClass(DWORD cookie)
{
    IUnknown* factory = nullptr;
    {
        Classes& c = classes();
        std::lock_guard<std::mutex> lock(c.mutex);
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
            if (it->cookie == cookie) {
                factory = it->factory;
                c.entries.erase(it);
                break;
            }
    }
    if (!factory)
        return CO_E_OBJNOTREG;
    // Released after unlocking, since this may destroy the factory and its cleanup may call the
    // registry.
    factory->Release();
    return S_OK;
}

HRESULT registerServer(LPCOLESTR path)
{
    return callEntry(path, "DllRegisterServer");
}

HRESULT unregisterServer(LPCOLESTR path)
{
    return callEntry(path, "DllUnregisterServer");
}

HRESULT registerInprocServerClass(const ClassRegistration& r, LPCOLESTR libraryPath)
{
    if (!libraryPath || !r.friendlyName)
        return E_INVALIDARG;
    std::u16string clsid = braced(r.clsid);
    std::u16string classKey = u"CLSID\\" + clsid;
    HRESULT hr = S_OK;
    // After the first failure the remaining writes are skipped and hr keeps that error; keys
    // already written stay.
    auto write = [&hr](const std::u16string& path, LPCOLESTR name, LPCOLESTR text) {
        if (SUCCEEDED(hr))
            hr = writeText(path, name, text);
    };
    if (r.progId) {
        write(r.progId, nullptr, r.friendlyName);
        write(std::u16string(r.progId) + u"\\CLSID", nullptr, clsid.c_str());
    }
    if (r.versionIndependentProgId) {
        std::u16string key = r.versionIndependentProgId;
        write(key, nullptr, r.friendlyName);
        write(key + u"\\CLSID", nullptr, clsid.c_str());
        // With progId u"App.Doc.2" and the independent name u"App.Doc", the key App.Doc\CurVer
        // holds App.Doc.2.
        if (r.progId)
            write(key + u"\\CurVer", nullptr, r.progId);
    }
    write(classKey, nullptr, r.friendlyName);
    if (r.progId)
        write(classKey + u"\\ProgID", nullptr, r.progId);
    if (r.versionIndependentProgId)
        write(classKey + u"\\VersionIndependentProgID", nullptr, r.versionIndependentProgId);
    write(classKey + u"\\Programmable", nullptr, nullptr);
    // CoGetClassObject reads this default value back as the library to load.
    write(classKey + u"\\InprocServer32", nullptr, libraryPath);
    write(classKey + u"\\InprocServer32", u"ThreadingModel", r.threadingModel ? r.threadingModel : u"apartment");
    if (r.typeLibrary)
        write(classKey + u"\\TypeLib", nullptr, braced(*r.typeLibrary).c_str());
    if (r.appId)
        write(classKey, u"AppID", braced(*r.appId).c_str());
    return hr;
}

HRESULT unregisterInprocServerClass(const ClassRegistration& r)
{
    HRESULT hr = S_OK;
    // Unlike the writes in registration, removal goes on after a failure, and the first error is
    // the one returned.
    auto remove = [&hr](const std::u16string& path) {
        // Deletes the subkeys as well, so "CLSID" and "CurVer" go with their ProgID key.
        LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && SUCCEEDED(hr))
            hr = HRESULT_FROM_WIN32(static_cast<uint32_t>(error));
    };
    if (r.progId)
        remove(r.progId);
    if (r.versionIndependentProgId)
        remove(r.versionIndependentProgId);
    remove(u"CLSID\\" + braced(r.clsid));
    return hr;
}

} // namespace Platform
