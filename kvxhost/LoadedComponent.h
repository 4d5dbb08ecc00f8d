#ifndef KVXHOST_CLI_LOADEDCOMPONENT_H
#define KVXHOST_CLI_LOADEDCOMPONENT_H

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/win/Library.h"

#include <string>

namespace KVXHost {

// The editing component's library where its installation puts it beside the
// program (<program folder>/../component/QuillsetEditor.dll), loaded for as
// long as this object lives, with its exports found by name. It is loaded
// as a library, or registered in the user's registry and loaded through the
// class registry as the host loads an in-process server.
class LoadedComponent {
public:
    enum Loading { kAsLibrary, kAsRegisteredServer };

    // CliFailure, naming the library and why, when it cannot be loaded.
    explicit LoadedComponent(Loading loading);
    ~LoadedComponent();
    LoadedComponent(const LoadedComponent&) = delete;
    LoadedComponent& operator=(const LoadedComponent&) = delete;

    // The export of that name; null when the library has none.
    template <class Function>
    Function exported(const char* name) const
    {
        return reinterpret_cast<Function>(GetProcAddress(_library, name));
    }
    // The library's path, for messages.
    const std::string& path() const { return _path; }

private:
    std::string _path;
    HMODULE _library = nullptr;
    // The reference a library load took, dropped at the end.
    bool _ownsLoad = false;
    // What holds a library loaded through the class registry.
    Platform::ComPtr<IClassFactory> _factory;
};

} // namespace KVXHost

#endif
