#ifndef PLATFORM_COM_CLASSREGISTRY_H
#define PLATFORM_COM_CLASSREGISTRY_H

#include "platform/com/Unknown.h"

#include <string>
#include <vector>

// The in-process class registry. A class is found first among the class
// objects registered in this process (by class id, and by ProgID when
// registered with one), then in HKEY_CLASSES_ROOT: the ProgID's "CLSID"
// key, and the class's "CLSID\{...}\InprocServer32" library, which is
// loaded once and asked through its "DllGetClassObject" export. Only
// in-process servers exist; the apartment model is not enforced.
enum CLSCTX {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = 0x3,
    CLSCTX_ALL = 0x17
};

enum REGCLS { REGCLS_SINGLEUSE = 0, REGCLS_MULTIPLEUSE = 1, REGCLS_MULTI_SEPARATE = 2 };

enum COINIT { COINIT_MULTITHREADED = 0x0, COINIT_APARTMENTTHREADED = 0x2 };

typedef HRESULT (*DllGetClassObjectFunction)(REFCLSID clsid, REFIID iid, void** object);
typedef HRESULT (*DllCanUnloadNowFunction)();
typedef HRESULT (*DllRegisterServerFunction)();
typedef HRESULT (*DllUnregisterServerFunction)();

HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD model);
void CoUninitialize();

// REGDB_E_CLASSNOTREG for a class found nowhere or a context without an
// in-process server; a server library that cannot be loaded gives the
// HRESULT of the load error, one without "DllGetClassObject" CO_E_ERRORINDLL.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid, void** object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
// CO_E_CLASSSTRING for a ProgID that is not registered.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
// Unloads the server libraries whose "DllCanUnloadNow" answers S_OK.
void CoFreeUnusedLibraries();

void* CoTaskMemAlloc(size_t bytes);
void* CoTaskMemRealloc(void* block, size_t bytes);
void CoTaskMemFree(void* block);

namespace Platform {

// Registers a class object of this process under its class id and the
// given ProgIDs (compared without ASCII case), as a host registers its own
// servers. The class object is held with a reference until revoked.
HRESULT registerClass(REFCLSID clsid, IUnknown* factory, const std::vector<std::u16string>& progIds,
                      DWORD* cookie);
HRESULT revokeClass(DWORD cookie);

// Loads a server library and calls its "DllRegisterServer" or
// "DllUnregisterServer"; the library is freed again.
HRESULT registerServer(LPCOLESTR path);
HRESULT unregisterServer(LPCOLESTR path);

// What an in-process class writes below HKEY_CLASSES_ROOT: the ProgID key
// (friendly name, "CLSID"), the version-independent ProgID key (friendly
// name, "CLSID", "CurVer") and "CLSID\{...}" (friendly name, "ProgID",
// "VersionIndependentProgID", "Programmable", "InprocServer32" with the
// library path and "ThreadingModel", "TypeLib" and the "AppID" value when
// given).
struct ClassRegistration {
    CLSID clsid;
    LPCOLESTR progId;
    LPCOLESTR versionIndependentProgId;
    LPCOLESTR friendlyName;
    LPCOLESTR threadingModel;
    const GUID* typeLibrary;
    const GUID* appId;
};

HRESULT registerInprocServerClass(const ClassRegistration& registration, LPCOLESTR libraryPath);
// Removes those keys; keys already missing are no failure.
HRESULT unregisterInprocServerClass(const ClassRegistration& registration);

} // namespace Platform

#endif
