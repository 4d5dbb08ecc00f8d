/*
 * Finds the component's library relative to the running program and loads it, either directly or
 * by registering it and asking for its class factory. The two ways differ in what keeps the
 * library loaded, and the destructor lets go of whichever was taken.
 */
#include "kvxhost/LoadedComponent.h"

#include "kvxhost/Command.h"
#include "platform/com/ClassRegistry.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinError.h"

namespace KVXHost {

namespace {

const char16_t kComponentLibrary[] = u"QuillsetEditor.dll";

std::u16string componentPath()
{
    OLECHAR program[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
    // A path cut to fit returns the full buffer size, MAX_PATH + 1, and is refused like a failure.
    if (length == 0 || length > MAX_PATH)
        throw CliFailure("the program's own path cannot be had");
    std::u16string path(program, length);
    // The slash is kept: /opt/bin/kvxhost gives /opt/bin/../component/QuillsetEditor.dll.
    return path.substr(0, path.rfind(u'/') + 1) + u"../component/" + kComponentLibrary;
}

} // namespace

LoadedComponent::LoadedComponent(Loading loading)
{
    std::u16string path = componentPath();
    _path = Platform::toUtf8(path);
    if (loading == kAsLibrary) {
        _library = LoadLibraryW(path.c_str());
        if (!_library)
            throw CliFailure(_path + ": the editing component cannot be loaded (" +
                             CliHex(HRESULT_FROM_WIN32(GetLastError())) + ")");
        _ownsLoad = true;
        return;
    }
    HRESULT hr = Platform::registerServer(path.c_str());
    if (FAILED(hr))
        throw CliFailure(_path + ": the editing component cannot be registered (" + CliHex(hr) + ")");
    CLSID clsid;
    hr = CLSIDFromProgID(u"QuillsetEditor.DirtyLittleReceiver.1", &clsid);
    if (SUCCEEDED(hr))
        hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                              reinterpret_cast<void**>(_factory.put()));
    if (FAILED(hr))
        throw CliFailure(_path + ": the editing component cannot be loaded (" + CliHex(hr) + ")");
    // The registry's path names the library now loaded.
    _library = GetModuleHandleW(kComponentLibrary);
}

LoadedComponent::~LoadedComponent()
{
    // After a load through the registry the factory is the hold; GetModuleHandleW took no
    // reference, so _ownsLoad stays false and nothing is freed.
    _factory.reset();
    if (_ownsLoad)
        FreeLibrary(_library);
}

} // namespace KVXHost
