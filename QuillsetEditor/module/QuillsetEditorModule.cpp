/*
 * Runs the library's life inside a host process. Loading picks a resource module, switches it to
 * the host's language where that differs, and loads the imaging library; unloading releases the
 * class factories and then those modules. One module instance, reached by all the exports, holds
 * the cached factories and library handles. The same class table drives factory lookup,
 * registration and unregistration. Objects made by the exported create functions hold a lock on
 * the module until their matching destroy function runs.
 */
#include "QuillsetEditor/module/QuillsetEditorModule.h"

#include "QuillsetEditor/LocaleResources.h"
#include "QuillsetEditor/editor/DocumentEditor.h"
#include "QuillsetEditor/editor/EditorClasses.h"
#include "QuillsetEditor/editor/EditorResources.h"
#include "QuillsetEditor/editor/QuillsetEditor.h"
#include "QuillsetEditor/thumbnails/ImagingServices.h"
#include "QuillsetEditor/thumbnails/ThumbsThreadPool.h"
#include "host/interfaces/ServerInterfaces.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComPtr.h"
#include "platform/com/HResultError.h"
#include "platform/win/CodePage.h"
#include "platform/win/Library.h"
#include "platform/win/Locale.h"
#include "platform/win/Registry.h"

#include <string>

namespace {

const OLECHAR kResourceLibrary[] = u"QuillsetViewerRes.dll";
const OLECHAR kTypeLibraryName[] = u"QuillsetEditorModule 1.0 Type Library";

std::u16string braced(REFGUID guid)
{
    // A braced GUID takes 38 characters, and the terminator makes 39.
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

std::u16string libraryPath(HINSTANCE self)
{
    OLECHAR path[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(self, path, MAX_PATH + 1);
    // A path that does not fit comes back cut, with the buffer size, 261, as its length; that is
    // above MAX_PATH (260), so it gives an empty string like a failed call.
    if (length == 0 || length > MAX_PATH)
        return std::u16string();
    return std::u16string(path, length);
}

// The result points into the two strings passed by reference, so the caller must keep them alive
// as long as it uses the registration. The version-independent id is the ProgID up to its last
// dot: "A.B.1" gives "A.B".
Platform::ClassRegistration registrationOf(const EditorClass& entry, std::u16string& independent,
                                           std::u16string& friendly)
{
    std::u16string versioned(entry.progId);
    independent = versioned.substr(0, versioned.rfind(u'.'));
    friendly = Platform::toUtf16(entry.friendlyName);
    return Platform::ClassRegistration{*entry.clsid,          entry.progId,
                                       independent.c_str(),   friendly.c_str(),
                                       u"apartment",          &LIBID_QuillsetEditorModule,
                                       &APPID_QuillsetEditorModule};
}

LONG writeText(const std::u16string& path, LPCOLESTR name, const std::u16string& text)
{
    HKEY key;
    LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                 nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    // The byte count includes the terminator, as REG_SZ data should: "0" is stored as (1 + 1) * 2
    // = 4 bytes. A null name writes the key's default value.
    error = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(OLECHAR)));
    RegCloseKey(key);
    return error;
}

} // namespace

CQuillsetEditorModule& CQuillsetEditorModule::instance()
{
    static CQuillsetEditorModule module;
    return module;
}

// Replaces the resource module chosen by attach with one for the host's language. Each failure
// returns early and keeps the current module, so attach must have set one before calling this.
void CQuillsetEditorModule::_loadHostLanguage()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kServiceHandlerFinderKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    // The key was opened only to learn whether the finder is registered; without it no COM object
    // is created.
    RegCloseKey(key);
    Platform::ComPtr<IQvServiceHandlerFinder> finder;
    Platform::ComPtr<IQvServiceHandler> handler;
    if (FAILED(finder.createInstance(kServiceHandlerFinderProgId)) || !finder ||
        FAILED(finder->GetHandler(handler.put())) || !handler)
        return;
    VARIANT answer;
    VariantInit(&answer);
    HRESULT hr = handler->RequestService(kServiceResourceModule, &answer);
    HMODULE hostResources = SUCCEEDED(hr) && answer.vt == VT_BYREF ? static_cast<HMODULE>(answer.byref) : nullptr;
    // Clearing a VT_BYREF variant frees nothing it points to, so the handle taken above stays
    // usable.
    VariantClear(&answer);
    if (!hostResources)
        return;
    Platform::ComBSTR hostFolder = getLanguageFolder(hostResources);
    Platform::ComBSTR ownFolder = getLanguageFolder(editorResourceModule());
    // With equal folders the resources already loaded fit the host, and no second copy is loaded.
    if (VarBstrCmp(hostFolder, ownFolder, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ)
        return;
    HMODULE loaded = loadLocaleResourceModule(hostFolder, _self, kResourceLibrary);
    if (!loaded)
        return;
    HINSTANCE previous = setEditorResourceModule(loaded);
    // The new module is in place before the old one is freed. The library's own handle can also be
    // the previous one, and it was not obtained by a load here, so it is not freed.
    if (previous && previous != _self)
        FreeLibrary(previous);
}

// Fails the load only when no resource module is found. An HResultError thrown on the way still
// returns TRUE, leaving whichever resource module was set last.
BOOL CQuillsetEditorModule::attach(HINSTANCE self)
{
    _self = self;
    // Makes the library itself the fallback should the loader below throw.
    setEditorResourceModule(self);
    try {
        HMODULE resources = loadLocaleResourceModule(nullptr, self, kResourceLibrary);
        if (!resources)
            return FALSE;
        setEditorResourceModule(resources);
        _loadHostLanguage();
        // The thumbnail jobs call the library this one loads beside itself.
        _imaging = loadImagingServicesModule(self);
        setImagingServicesModule(_imaging);
    } catch (const Platform::HResultError&) {
        // The attach ends here; what was loaded stays.
    }
    return TRUE;
}

CQuillsetEditorModule::~CQuillsetEditorModule()
{
    _releaseFactories();
}

// Drops the one reference the cache holds on each factory. Clearing the list lets both detach and
// the destructor call this without a double release.
void CQuillsetEditorModule::_releaseFactories()
{
    std::lock_guard<std::mutex> lock(_lock);
    for (IClassFactory* factory : _factories)
        if (factory)
            factory->Release();
    _factories.clear();
}

void CQuillsetEditorModule::detach()
{
    _releaseFactories();
    // Takes the module out of use and gets it back in one call, so it is no longer the current one
    // when it is freed.
    HINSTANCE resources = setEditorResourceModule(nullptr);
    if (resources && resources != _self)
        FreeLibrary(resources);
    // Withdraws the shared handle before the library behind it is freed.
    setImagingServicesModule(nullptr);
    if (_imaging)
        FreeLibrary(_imaging);
    _imaging = nullptr;
}

// Creates a factory on the first request for its class and caches it for later ones. The cache
// keeps its own reference, and QueryInterface adds the caller's. The lock covers both lookup and
// creation, so two threads cannot create the same factory twice.
HRESULT CQuillsetEditorModule::getClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    const std::vector<EditorClass>& classes = editorClasses();
    std::lock_guard<std::mutex> lock(_lock);
    // Slot i belongs to entry i of the class table; unused slots stay null until asked for.
    _factories.resize(classes.size(), nullptr);
    for (size_t i = 0; i < classes.size(); ++i) {
        if (*classes[i].clsid != clsid)
            continue;
        if (!_factories[i])
            _factories[i] = classes[i].createFactory(this);
        if (!_factories[i])
            return E_OUTOFMEMORY;
        return _factories[i]->QueryInterface(iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Stops at the first failure and leaves the entries already written in place.
HRESULT CQuillsetEditorModule::registerServer()
{
    std::u16string path = libraryPath(_self);
    if (path.empty())
        return E_FAIL;
    for (const EditorClass& entry : editorClasses()) {
        std::u16string independent, friendly;
        HRESULT hr = Platform::registerInprocServerClass(registrationOf(entry, independent, friendly), path.c_str());
        if (FAILED(hr))
            return hr;
    }
    std::u16string typeLibrary = u"TypeLib\\" + braced(LIBID_QuillsetEditorModule) + u"\\1.0";
    LONG error = writeText(typeLibrary, nullptr, kTypeLibraryName);
    if (error == ERROR_SUCCESS)
        error = writeText(typeLibrary + u"\\0\\win32", nullptr, path);
    if (error == ERROR_SUCCESS)
        error = writeText(typeLibrary + u"\\FLAGS", nullptr, u"0");
    // ERROR_SUCCESS becomes S_OK here, so one return serves both outcomes.
    return HRESULT_FROM_WIN32(static_cast<uint32_t>(error));
}

// Unlike registration, carries on past failures to remove as much as it can, and returns the first
// error met.
HRESULT CQuillsetEditorModule::unregisterServer()
{
    HRESULT result = S_OK;
    for (const EditorClass& entry : editorClasses()) {
        std::u16string independent, friendly;
        HRESULT hr = Platform::unregisterInprocServerClass(registrationOf(entry, independent, friendly));
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"TypeLib\\" + braced(LIBID_QuillsetEditorModule)).c_str());
    // A type library key that is already gone counts as removed, so unregistering twice does not
    // fail on this step.
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && SUCCEEDED(result))
        result = HRESULT_FROM_WIN32(static_cast<uint32_t>(error));
    return result;
}

#define QUILLSET_EXPORT extern "C" __attribute__((visibility("default")))

QUILLSET_EXPORT BOOL DllMain(HINSTANCE self, DWORD reason, void*)
{
    // A FALSE from attach makes the loader reject the library.
    if (reason == DLL_PROCESS_ATTACH)
        return CQuillsetEditorModule::instance().attach(self);
    if (reason == DLL_PROCESS_DETACH)
        CQuillsetEditorModule::instance().detach();
    return TRUE;
}

QUILLSET_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return CQuillsetEditorModule::instance().getClassObject(clsid, iid, object);
}

QUILLSET_EXPORT HRESULT DllRegisterServer()
{
    return CQuillsetEditorModule::instance().registerServer();
}

QUILLSET_EXPORT HRESULT DllUnregisterServer()
{
    return CQuillsetEditorModule::instance().unregisterServer();
}

QUILLSET_EXPORT HRESULT DllCanUnloadNow()
{
    return CQuillsetEditorModule::instance().canUnloadNow();
}

namespace {

// What the exported factories make locks the module while it lives: its
// code is the library's.
template <class Made>
Made* lockedWhileAlive(Made* made)
{
    // A failed creation takes no lock, since there will be no object whose destruction could
    // release it.
    if (made)
        CQuillsetEditorModule::instance().lock();
    return made;
}

template <class Made>
void destroyLocked(Made* made)
{
    if (!made)
        return;
    delete made;
    // Unlocks only after the delete, because the destructor's code also lives in this library.
    CQuillsetEditorModule::instance().unlock();
}

} // namespace

// The result must go back through QuillsetEditor_destroy; deleting it any other way would leave
// the module locked.
QUILLSET_EXPORT QuillsetEditor* QuillsetEditor_create(IDispatch* viewer)
{
    return lockedWhileAlive(QuillsetEditor::create(viewer));
}

QUILLSET_EXPORT void QuillsetEditor_destroy(QuillsetEditor* editor)
{
    destroyLocked(editor);
}

QUILLSET_EXPORT DocumentEditor* DocumentEditor_create(QvDocument* document)
{
    return lockedWhileAlive(DocumentEditor::create(document));
}

QUILLSET_EXPORT void DocumentEditor_destroy(DocumentEditor* editor)
{
    destroyLocked(editor);
}

// The host stops the pool before it destroys it.
QUILLSET_EXPORT ThumbsThreadPool* ThumbsThreadPool_Create()
{
    return lockedWhileAlive(ThumbsThreadPool::Create());
}

QUILLSET_EXPORT void ThumbsThreadPool_destroy(ThumbsThreadPool* pool)
{
    destroyLocked(pool);
}
