/*
 * Emulates Win32 module handles on top of dlopen. Each loaded library has one record in a table
 * behind a recursive mutex, and the handle is that record's number, not an address. Loading
 * creates the record and runs DllMain, further loads just count, and the last FreeLibrary runs
 * DllMain again and unloads. Names, symbols and resources are found through the same table, where
 * a null handle mostly stands for the running program. Resources come from a table the module
 * exports, which is checked once and then remembered.
 */
#include "platform/win/Library.h"

#include "platform/win/CodePage.h"
#include "platform/win/WinError.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Tables larger than this are taken as damaged.
const uint32_t kMaxResourceEntries = 1u << 16;

// references counts the loads by callers, while the record holds a single dlopen reference however
// high that goes. resources points into the library's own memory, so it is valid only while the
// library stays loaded.
struct Module {
    uintptr_t id = 0;
    void* library = nullptr;
    std::string path;
    unsigned references = 0;
    bool program = false;
    DllMainFunction entry = nullptr;
    // Tells "not looked yet" from "looked and found none", as resources is null in both cases.
    bool resourcesLooked = false;
    const Platform::ResourceTable* resources = nullptr;
};

class ModuleTable {
public:
    // Recursive because DllMain runs with it held and may itself load libraries or ask for modules
    // on the same thread. The methods below expect the caller to hold it.
    std::recursive_mutex mutex;
    std::map<uintptr_t, std::shared_ptr<Module>> modules;

    // Numbers start at 0x10000 and are not reused, so a handle is never null and a freed one is
    // not found again.
    uintptr_t nextId()
    {
        uintptr_t id = _next;
        _next += 0x10000;
        return id;
    }

    std::shared_ptr<Module> find(HMODULE handle)
    {
        if (!handle)
            return program();
        auto it = modules.find(reinterpret_cast<uintptr_t>(handle));
        return it == modules.end() ? nullptr : it->second;
    }

    std::shared_ptr<Module> findLibrary(void* library)
    {
        // dlopen returns the same pointer for a library that is already loaded, whatever path was
        // used, so comparing pointers finds its record.
        for (auto& entry : modules)
            if (entry.second->library == library)
                return entry.second;
        return nullptr;
    }

    std::shared_ptr<Module> program()
    {
        // Made on first use and then kept. FreeLibrary leaves this record alone, so its reference
        // count stays at 1.
        if (!_program) {
            auto module = std::make_shared<Module>();
            module->id = nextId();
            // A null name gives a handle that searches the program together with the libraries
            // loaded with it.
            module->library = dlopen(nullptr, RTLD_NOW);
            module->program = true;
            module->references = 1;
            std::vector<char> buffer(4096);
            // readlink writes no terminating zero, so the path is built from the count. On failure
            // it stays empty, which modulePath reports as not found.
            ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
            if (n > 0)
                module->path.assign(buffer.data(), static_cast<size_t>(n));
            modules[module->id] = module;
            _program = module;
        }
        return _program;
    }

private:
    uintptr_t _next = 0x10000;
    std::shared_ptr<Module> _program;
};

ModuleTable& table()
{
    // Never destroyed: libraries may still be unloaded during exit.
    static ModuleTable* modules = new ModuleTable;
    return *modules;
}

HMODULE handleOf(const Module& module)
{
    return reinterpret_cast<HMODULE>(module.id);
}

// The path the library was loaded from, made absolute but with links kept,
// so the folder names seen are those the caller used.
std::string loadedPath(void* library, const std::string& requested)
{
    std::string path = requested;
    struct link_map* map = nullptr;
    // The loader's name is preferred because dlopen may have found a bare name in one of its
    // search folders.
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && map->l_name[0])
        path = map->l_name;
    // A relative path is joined to the current folder at load time; later the program may have
    // moved to another one.
    if (!path.empty() && path[0] != '/') {
        std::vector<char> cwd(4096);
        if (getcwd(cwd.data(), cwd.size()))
            path = std::string(cwd.data()) + "/" + path;
    }
    return path;
}

HMODULE load(const std::string& path, DWORD flags)
{
    // Refused here because dlopen takes an empty name for the main program.
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ModuleTable& modules = table();
    std::lock_guard<std::recursive_mutex> lock(modules.mutex);
    // RTLD_NOW makes a library with unresolved symbols fail here rather than at some later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A second load gives the same handle without running DllMain again, and its flags have no
    // effect. After two loads references is 2, and two FreeLibrary calls are needed.
    if (auto known = modules.findLibrary(library)) {
        // The record already holds one reference of the loader's own.
        dlclose(library);
        ++known->references;
        return handleOf(*known);
    }
    auto module = std::make_shared<Module>();
    module->id = modules.nextId();
    module->library = library;
    module->path = loadedPath(library, path);
    module->references = 1;
    // With either flag entry stays null, so DllMain is skipped now and also when the library is
    // unloaded.
    if (!(flags & (DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE)))
        module->entry = reinterpret_cast<DllMainFunction>(dlsym(library, "DllMain"));
    // Registered before DllMain runs, so that DllMain can already use its own handle, for instance
    // to read resources.
    modules.modules[module->id] = module;
    HMODULE handle = handleOf(*module);
    // When DllMain refuses, it is told to detach while its code is still mapped; then the record
    // goes and the library is closed.
    if (module->entry && !module->entry(handle, DLL_PROCESS_ATTACH, nullptr)) {
        module->entry(handle, DLL_PROCESS_DETACH, nullptr);
        modules.modules.erase(module->id);
        dlclose(library);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return handle;
}

} // namespace

HMODULE LoadLibraryW(LPCWSTR path)
{
    return LoadLibraryExW(path, nullptr, 0);
}

HMODULE LoadLibraryA(LPCSTR path)
{
    // A null path becomes the empty one, which load refuses with ERROR_MOD_NOT_FOUND.
    return load(path ? path : "", 0);
}

HMODULE LoadLibraryExW(LPCWSTR path, HANDLE, DWORD flags)
{
    return load(Platform::toUtf8(path), flags);
}

BOOL FreeLibrary(HMODULE handle)
{
    ModuleTable& modules = table();
    std::lock_guard<std::recursive_mutex> lock(modules.mutex);
    // Null is sorted out first, because find would take it for the program.
    std::shared_ptr<Module> module = handle ? modules.find(handle) : nullptr;
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (module->program)
        return TRUE;
    // On the last release DllMain must run before dlclose, which may unmap its code. The local
    // pointer keeps the record alive after the erase, so library can still be read.
    if (--module->references == 0) {
        if (module->entry)
            module->entry(handle, DLL_PROCESS_DETACH, nullptr);
        modules.modules.erase(module->id);
        dlclose(module->library);
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR name)
{
    ModuleTable& modules = table();
    std::lock_guard<std::recursive_mutex> lock(modules.mutex);
    std::shared_ptr<Module> module = modules.find(handle);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Exports are looked up by name only; small values would be ordinals.
    void* symbol = reinterpret_cast<uintptr_t>(name) > 0xFFFF ? dlsym(module->library, name) : nullptr;
    // A null name also ends up here, since its value is below the ordinal limit.
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

namespace {

// A result equal to capacity means the name was cut. A name of 10 units with capacity 11 is copied
// whole and returns 10; with capacity 10 it is cut to 9 units and a zero, and returns 10 with
// ERROR_INSUFFICIENT_BUFFER.
template <class Unit>
DWORD copyName(const std::basic_string<Unit>& name, Unit* buffer, DWORD capacity)
{
    if (!buffer || capacity == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() < capacity) {
        std::memcpy(buffer, name.data(), name.size() * sizeof(Unit));
        buffer[name.size()] = 0;
        return static_cast<DWORD>(name.size());
    }
    std::memcpy(buffer, name.data(), (capacity - 1) * sizeof(Unit));
    buffer[capacity - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return capacity;
}

// The path is copied out under the lock, so callers can convert it after another thread has freed
// the module.
bool modulePath(HMODULE handle, std::string* path)
{
    ModuleTable& modules = table();
    std::lock_guard<std::recursive_mutex> lock(modules.mutex);
    std::shared_ptr<Module> module = modules.find(handle);
    if (!module || module->path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    *path = module->path;
    return true;
}

} // namespace

DWORD GetModuleFileNameW(HMODULE handle, LPWSTR buffer, DWORD capacity)
{
    std::string path;
    if (!modulePath(handle, &path))
        return 0;
    return copyName(Platform::toUtf16(path), buffer, capacity);
}

DWORD GetModuleFileNameA(HMODULE handle, LPSTR buffer, DWORD capacity)
{
    std::string path;
    if (!modulePath(handle, &path))
        return 0;
    return copyName(path, buffer, capacity);
}

// Adds no reference, so the handle lasts only as long as the loads that others made.
HMODULE GetModuleHandleW(LPCWSTR name)
{
    ModuleTable& modules = table();
    std::lock_guard<std::recursive_mutex> lock(modules.mutex);
    if (!name)
        return handleOf(*modules.program());
    std::string wanted = Platform::toUtf8(name);
    bool byPath = wanted.find('/') != std::string::npos;
    for (auto& entry : modules.modules) {
        const std::string& path = entry.second->path;
        // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the file
        // name.
        std::string fileName = path.substr(path.rfind('/') + 1);
        // A name with a slash must equal the full stored path; a bare one must equal the file
        // name, extension and case included.
        if ((byPath ? path : fileName) == wanted)
            return handleOf(*entry.second);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

namespace Platform {

const ResourceTable* moduleResources(HMODULE handle)
{
    ModuleTable& modules = table();
    std::lock_guard<std::recursive_mutex> lock(modules.mutex);
    std::shared_ptr<Module> module = modules.find(handle);
    if (!module)
        return nullptr;
    if (!module->resourcesLooked) {
        module->resourcesLooked = true;
        auto function = reinterpret_cast<ResourceTableFunction>(dlsym(module->library, PLATFORM_RESOURCE_TABLE_SYMBOL));
        const ResourceTable* resources = function ? function() : nullptr;
        // The magic and version come first, because the other fields mean something only if they
        // match. The counts and pointers are checked so that the searches below can index the
        // arrays without testing again.
        bool sound = resources && resources->magic == kResourceTableMagic &&
                     resources->version == kResourceTableVersion && resources->stringCount <= kMaxResourceEntries &&
                     resources->dialogCount <= kMaxResourceEntries &&
                     (resources->strings || resources->stringCount == 0) &&
                     (resources->dialogs || resources->dialogCount == 0);
        module->resources = sound ? resources : nullptr;
    }
    return module->resources;
}

// The result points into the module's memory and is valid until the module is unloaded.
const ResourceDialog* findDialogResource(HMODULE handle, UINT id)
{
    const ResourceTable* resources = moduleResources(handle);
    if (resources)
        for (uint32_t i = 0; i < resources->dialogCount; ++i)
            if (resources->dialogs[i].id == id)
                return &resources->dialogs[i];
    return nullptr;
}

const char16_t* findStringResource(HMODULE handle, UINT id, size_t* length)
{
    const ResourceTable* resources = moduleResources(handle);
    if (resources)
        for (uint32_t i = 0; i < resources->stringCount; ++i)
            if (resources->strings[i].id == id && resources->strings[i].text) {
                const char16_t* text = resources->strings[i].text;
                size_t n = 0;
                while (text[n])
                    ++n;
                // An empty string ends the search and is reported like a missing one.
                if (n == 0)
                    break;
                *length = n;
                return text;
            }
    *length = 0;
    return nullptr;
}

} // namespace Platform

int LoadStringW(HINSTANCE handle, UINT id, LPWSTR buffer, int capacity)
{
    if (!buffer || capacity < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length;
    const char16_t* text = Platform::findStringResource(handle, id, &length);
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Keeps the length within what the int result can hold.
    if (length > INT32_MAX)
        length = INT32_MAX;
    // With capacity 0 nothing is copied: buffer is treated as room for a pointer and receives the
    // address of the text inside the module. That text must not be changed.
    if (capacity == 0) {
        *reinterpret_cast<const char16_t**>(buffer) = text;
        return static_cast<int>(length);
    }
    // One unit is kept for the zero: a text of 10 units with capacity 4 is cut to 3, and 3 is
    // returned.
    size_t n = length < static_cast<size_t>(capacity) ? length : static_cast<size_t>(capacity) - 1;
    std::memcpy(buffer, text, n * sizeof(char16_t));
    buffer[n] = 0;
    return static_cast<int>(n);
}
