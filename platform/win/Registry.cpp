/*
 * Serves the registry calls from a tree of keys held in memory and backed by a file. A handle is a
 * number that maps to a store, a key and the rights it was opened with. A call that touches the
 * tree takes the process-wide mutex, lets FileSync bring the store up to date, and then resolves
 * the handle, in that order. Changes are made in memory first, then saved, and undone when the
 * save fails, so that memory and file agree. Keys removed from the tree are marked deleted, and
 * handles still open on them report that.
 */
#include "platform/win/Registry.h"

#include "platform/win/RegistryFile.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using Platform::RegistryKeyNode;
using Platform::RegistryStore;
using Platform::RegistryValue;

namespace {

// Root keys are fixed handle values that are never entered in the handle table, so resolve and
// storeOf test for them first.
const uintptr_t kClassesRoot = 0x80000000u;
const uintptr_t kCurrentUser = 0x80000001u;

// The shared pointers keep the store and the key alive while the handle is open, even after the
// key is deleted or the file path changes. The access is what was asked for at opening and is
// checked by usable.
struct Handle {
    std::shared_ptr<RegistryStore> store;
    std::shared_ptr<RegistryKeyNode> key;
    REGSAM access;
};

// The process-wide state. The mutex guards everything else in it as well as the trees reached
// through it; it is not recursive, so code that holds it must not call the public functions that
// lock.
class Registry {
public:
    std::mutex mutex;
    std::map<uintptr_t, Handle> handles;

    // Numbers count up by 4 and closed ones are not reused, so a stale handle is reported as
    // invalid instead of reaching another key. After 0x7FFFFFFC the next value would be
    // 0x80000000, the first root, so counting goes on at 0x80010000.
    uintptr_t nextHandle()
    {
        uintptr_t h = _next;
        _next += 4;
        // Stay clear of the values of the root keys.
        if (_next >= kClassesRoot && _next < kClassesRoot + 0x10000)
            _next = kClassesRoot + 0x10000;
        return h;
    }

    // The path is worked out on each call, so a changed environment switches to another store.
    // Stores left behind are held weakly: while a handle keeps one alive, coming back to its path
    // finds the same tree instead of loading a second copy that would drift apart from it. The
    // current store is held strongly and survives with no handle open.
    std::shared_ptr<RegistryStore> currentStore()
    {
        std::string path = Platform::registryFilePath();
        if (_current && _current->path == path)
            return _current;
        auto known = _stores.find(path);
        std::shared_ptr<RegistryStore> store = known == _stores.end() ? nullptr : known->second.lock();
        if (!store) {
            // Entries whose store is gone are swept out before a new one is added, so the map does
            // not grow with paths no longer in use.
            for (auto it = _stores.begin(); it != _stores.end();)
                it = it->second.expired() ? _stores.erase(it) : std::next(it);
            store = Platform::loadRegistryStore(path);
            _stores[path] = store;
        }
        _current = store;
        return store;
    }

private:
    uintptr_t _next = 0x1000;
    std::shared_ptr<RegistryStore> _current;
    std::map<std::string, std::weak_ptr<RegistryStore>> _stores;
};

// Never freed, so handles can still be closed while static objects are being destroyed.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

// True when at least one of the rights can change something. It decides both whether FileSync
// locks the file and whether a read-only key refuses.
bool wantsWrite(REGSAM access)
{
    return access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER);
}

// The store a key belongs to, or none for an unknown handle.
std::shared_ptr<RegistryStore> storeOf(HKEY key)
{
    Registry& r = registry();
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    if (value == kClassesRoot || value == kCurrentUser)
        return r.currentStore();
    auto it = r.handles.find(value);
    return it == r.handles.end() ? nullptr : it->second.store;
}

// Under the registry lock: brings the store behind a key up to date with
// its file, as other processes may have changed it; for a change it also
// holds the file's lock until the change is written.
class FileSync {
public:
    // An unknown handle has no store; nothing is synced, the error stays ERROR_SUCCESS, and the
    // later resolve reports ERROR_INVALID_HANDLE.
    FileSync(HKEY key, bool change) : _store(storeOf(key))
    {
        if (!_store)
            return;
        _error = change ? Platform::lockRegistryStore(*_store) : Platform::refreshRegistryStore(*_store);
        _locked = change && _error == ERROR_SUCCESS;
    }
    // Unlocks only what was locked. Callers declare the mutex guard before the FileSync, so the
    // file is released while the mutex is still held.
    ~FileSync()
    {
        if (_locked)
            Platform::unlockRegistryStore(*_store);
    }
    // A copy would unlock the file a second time.
    FileSync(const FileSync&) = delete;
    FileSync& operator=(const FileSync&) = delete;
    LONG error() const { return _error; }

private:
    std::shared_ptr<RegistryStore> _store;
    LONG _error = ERROR_SUCCESS;
    bool _locked = false;
};

// Resolves a handle under the registry lock.
LONG resolve(HKEY key, Handle* out)
{
    Registry& r = registry();
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    if (value == kClassesRoot || value == kCurrentUser) {
        std::shared_ptr<RegistryStore> store = r.currentStore();
        if (!store->error.empty())
            return ERROR_BADDB;
        *out = Handle{store, store->roots[value == kClassesRoot ? 0 : 1], KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    auto it = r.handles.find(value);
    if (it == r.handles.end())
        return ERROR_INVALID_HANDLE;
    if (it->second.key->deleted)
        return ERROR_KEY_DELETED;
    *out = it->second;
    return ERROR_SUCCESS;
}

// Splits a key path into names; one trailing separator is allowed.
LONG splitPath(LPCWSTR path, std::vector<std::u16string>* names)
{
    names->clear();
    if (!path || !path[0])
        return ERROR_SUCCESS;
    std::u16string rest(path);
    // Drops the last unit, then looks in the original at what was dropped: if it was not a
    // separator, the whole path is restored.
    rest.pop_back();
    if (path[rest.size()] != u'\\')
        rest = path;
    if (rest.empty())
        return ERROR_BAD_PATHNAME;
    size_t start = 0;
    for (;;) {
        size_t end = rest.find(u'\\', start);
        std::u16string name = rest.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (name.empty())
            return ERROR_BAD_PATHNAME;
        if (name.size() > Platform::kMaxRegistryKeyName)
            return ERROR_INVALID_PARAMETER;
        names->push_back(name);
        if (end == std::u16string::npos)
            return ERROR_SUCCESS;
        start = end + 1;
    }
}

// Children are stored under their folded names, so the lookup does not depend on how the caller
// spells the name.
std::shared_ptr<RegistryKeyNode> child(const RegistryKeyNode& key, const std::u16string& name)
{
    auto it = key.children.find(Platform::foldRegistryName(name));
    return it == key.children.end() ? nullptr : it->second;
}

// Resolves a handle that must carry the rights asked for; writing also
// needs a key that is not read-only.
LONG usable(HKEY key, REGSAM needed, Handle* out)
{
    LONG error = resolve(key, out);
    if (error)
        return error;
    // All the rights asked for must be present. The read-only flag is tested at each use, not just
    // at opening, because it can be set while handles are open.
    if ((out->access & needed) != needed || (wantsWrite(needed) && out->key->readOnly))
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Runs the action on a handle with the rights asked for, under the lock.
template <class Action>
LONG withKey(HKEY key, REGSAM needed, Action action)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    FileSync sync(key, wantsWrite(needed));
    if (sync.error())
        return sync.error();
    Handle handle;
    LONG error = usable(key, needed, &handle);
    return error ? error : action(handle);
}

// The existing key at the path below the handle's key.
LONG walk(const Handle& base, LPCWSTR path, std::vector<std::u16string>* names,
          std::shared_ptr<RegistryKeyNode>* node)
{
    LONG error = splitPath(path, names);
    if (error)
        return error;
    *node = base.key;
    for (const std::u16string& name : *names)
        if (!(*node = child(**node, name)))
            return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}

// The caller holds the mutex. Opening the same key twice gives two independent handles, and each
// needs its own RegCloseKey.
LONG issue(const Handle& handle, PHKEY result)
{
    Registry& r = registry();
    uintptr_t value = r.nextHandle();
    r.handles[value] = handle;
    *result = reinterpret_cast<HKEY>(value);
    return ERROR_SUCCESS;
}

// Null and the empty string both name the key's default value.
std::u16string nameOf(LPCWSTR name)
{
    return name ? std::u16string(name) : std::u16string();
}

// Names are compared folded. The pointer goes into the key's vector, so adding or removing a value
// makes it invalid.
RegistryValue* findValue(RegistryKeyNode& key, const std::u16string& name)
{
    std::u16string folded = Platform::foldRegistryName(name);
    for (RegistryValue& v : key.values)
        if (Platform::foldRegistryName(v.name) == folded)
            return &v;
    return nullptr;
}

// Looks at the key and everything below it, so a tree delete can refuse before it has changed
// anything.
bool anyReadOnly(const RegistryKeyNode& key)
{
    if (key.readOnly)
        return true;
    for (auto& entry : key.children)
        if (anyReadOnly(*entry.second))
            return true;
    return false;
}

// Copies a name into a caller's buffer whose size counts the zero.
LONG copyName(const std::u16string& name, LPWSTR buffer, DWORD* units)
{
    if (!buffer || !units)
        return ERROR_INVALID_PARAMETER;
    // A name of 5 units needs a size of 6. The count handed back is 5 whether it fits or not, so a
    // caller that retries must add one for the zero.
    if (name.size() >= *units) {
        *units = static_cast<DWORD>(name.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
    buffer[name.size()] = 0;
    *units = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// With a null data pointer it reports just the size and type. Too small a buffer receives no data,
// but the type and the needed size are set.
LONG copyData(const RegistryValue& value, DWORD* type, BYTE* data, DWORD* bytes)
{
    if (type)
        *type = value.type;
    if (!bytes)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD size = static_cast<DWORD>(value.data.size());
    if (data) {
        if (*bytes < size) {
            *bytes = size;
            return ERROR_MORE_DATA;
        }
        // An empty vector may give a null pointer, which memcpy must not receive even for 0 bytes.
        if (size)
            std::memcpy(data, value.data.data(), size);
    }
    *bytes = size;
    return ERROR_SUCCESS;
}

} // namespace

// A null subkey opens the same key again under a new handle. The new handle's rights are those
// asked for here, not those of the handle it starts from. The result is written only on success.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(registry().mutex);
    FileSync sync(key, false);
    if (sync.error())
        return sync.error();
    Handle base;
    std::vector<std::u16string> names;
    std::shared_ptr<RegistryKeyNode> node;
    LONG error = resolve(key, &base);
    if (error || (error = walk(base, subKey, &names, &node)))
        return error;
    if (node->readOnly && wantsWrite(access))
        return ERROR_ACCESS_DENIED;
    return issue(Handle{base.store, node, access}, result);
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD options, REGSAM access,
                     const SECURITY_ATTRIBUTES*, PHKEY result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    if (options != REG_OPTION_NON_VOLATILE)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(registry().mutex);
    // It may create keys: the change is made on the file as it is now.
    FileSync sync(key, true);
    if (sync.error())
        return sync.error();
    Handle base;
    LONG error = resolve(key, &base);
    if (error)
        return error;
    std::vector<std::u16string> names;
    if ((error = splitPath(subKey, &names)))
        return error;
    // Follows the path as far as it exists. For "A\B\C" with just A present, i stops at 1, node is
    // A, and B and C remain to be created.
    std::shared_ptr<RegistryKeyNode> node = base.key;
    size_t i = 0;
    for (; i < names.size(); ++i) {
        std::shared_ptr<RegistryKeyNode> next = child(*node, names[i]);
        if (!next)
            break;
        node = next;
    }
    bool created = i < names.size();
    if (created) {
        // The starting handle's right to create subkeys counts when the first missing key hangs
        // directly below it.
        if (node->readOnly || (node == base.key && !(base.access & KEY_CREATE_SUB_KEY)))
            return ERROR_ACCESS_DENIED;
        // In the example above two names are missing, so the depth of A plus 2 must stay within
        // the limit.
        if (node->depth + (names.size() - i) > Platform::kMaxRegistryDepth)
            return ERROR_INVALID_PARAMETER;
        // Build the missing chain apart, then hang it in with one change.
        std::shared_ptr<RegistryKeyNode> top, last;
        // Each new key is owned by its parent's children map and points back with a link that does
        // not own it. Until the chain is hung in, top is what keeps it alive.
        for (size_t k = i; k < names.size(); ++k) {
            auto fresh = std::make_shared<RegistryKeyNode>();
            fresh->name = names[k];
            fresh->depth = node->depth + (k - i) + 1;
            if (last) {
                fresh->parent = last;
                last->children[Platform::foldRegistryName(fresh->name)] = fresh;
            } else {
                top = fresh;
            }
            last = fresh;
        }
        top->parent = node;
        std::u16string folded = Platform::foldRegistryName(top->name);
        // Just one entry links the chain to the tree, so erasing it after a failed save removes
        // all the new keys at once.
        node->children[folded] = top;
        if ((error = Platform::saveRegistryStore(*base.store))) {
            node->children.erase(folded);
            return error;
        }
        // The handle goes to the deepest key of the path, not to the first one created.
        node = last;
    } else if (node->readOnly && wantsWrite(access)) {
        return ERROR_ACCESS_DENIED;
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return issue(Handle{base.store, node, access}, result);
}

// Roots can be closed any number of times without effect. Other handles are simply dropped from
// the table, which also works for a deleted key; closing one twice gives ERROR_INVALID_HANDLE. The
// tree is not touched, so no file sync is needed.
LONG RegCloseKey(HKEY key)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    if (value == kClassesRoot || value == kCurrentUser)
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().handles.erase(value) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD bytes)
{
    // Null data is accepted with a size of 0 and stores an empty value.
    std::u16string name = nameOf(valueName);
    if (name.size() > Platform::kMaxRegistryValueName || bytes > Platform::kMaxRegistryValueBytes ||
        (!data && bytes))
        return ERROR_INVALID_PARAMETER;
    return withKey(key, KEY_SET_VALUE, [&](Handle& handle) -> LONG {
        LONG error = ERROR_SUCCESS;
        RegistryKeyNode& node = *handle.key;
        RegistryValue fresh{name, type, std::vector<BYTE>(data, data + bytes)};
        RegistryValue* existing = findValue(node, name);
        if (existing) {
            // Setting what is already there writes nothing: registering a
            // library again costs no synced write per value.
            if (existing->type == type && existing->data == fresh.data)
                return ERROR_SUCCESS;
            // The old value is kept whole for the undo. The stored name does not change: a value
            // first set as "Path" and then as "PATH" is still listed as "Path".
            RegistryValue old = *existing;
            // A value keeps the name it was first set with.
            fresh.name = old.name;
            *existing = fresh;
            if ((error = Platform::saveRegistryStore(*handle.store)))
                *findValue(node, name) = old;
        } else {
            // New values go at the end, which makes removing the last one the exact undo and
            // leaves the indexes of the others unchanged.
            node.values.push_back(fresh);
            if ((error = Platform::saveRegistryStore(*handle.store)))
                node.values.pop_back();
        }
        return error;
    });
}

// Passing no data pointer asks for the size alone, so a caller can measure first and fetch with a
// second call.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* bytes)
{
    if (reserved || (data && !bytes))
        return ERROR_INVALID_PARAMETER;
    return withKey(key, KEY_QUERY_VALUE, [&](Handle& handle) -> LONG {
        RegistryValue* value = findValue(*handle.key, nameOf(valueName));
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        return copyData(*value, type, data, bytes);
    });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    return withKey(key, KEY_SET_VALUE, [&](Handle& handle) -> LONG {
        LONG error = ERROR_SUCCESS;
        RegistryKeyNode& node = *handle.key;
        std::u16string folded = Platform::foldRegistryName(nameOf(valueName));
        for (size_t i = 0; i < node.values.size(); ++i) {
            if (Platform::foldRegistryName(node.values[i].name) != folded)
                continue;
            RegistryValue old = node.values[i];
            node.values.erase(node.values.begin() + static_cast<ptrdiff_t>(i));
            // The undo puts the value back at its old index, so enumeration order is the same as
            // before the failed call.
            if ((error = Platform::saveRegistryStore(*handle.store)))
                node.values.insert(node.values.begin() + static_cast<ptrdiff_t>(i), old);
            return error;
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

namespace {

// Serves both delete calls. Without tree the key must have no subkeys; with tree everything below
// it goes too. A path that names nothing is treated differently by the two: the tree form empties
// the handle's key and keeps it, the plain form deletes the key itself.
LONG deleteKey(HKEY key, LPCWSTR subKey, bool tree)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    FileSync sync(key, true);
    if (sync.error())
        return sync.error();
    Handle handle;
    std::vector<std::u16string> names;
    std::shared_ptr<RegistryKeyNode> node;
    LONG error = resolve(key, &handle);
    if (error || (error = walk(handle, subKey, &names, &node)))
        return error;
    if (tree && names.empty()) {
        // Empties the key itself: every subkey and value goes.
        for (auto& entry : node->children)
            if (anyReadOnly(*entry.second))
                return ERROR_ACCESS_DENIED;
        // Read-only keys are looked for before anything is removed, so a refusal leaves the tree
        // whole.
        if (node->readOnly)
            return ERROR_ACCESS_DENIED;
        // The copies serve the undo and also keep the removed keys alive until they are marked
        // below.
        auto children = node->children;
        auto values = node->values;
        node->children.clear();
        node->values.clear();
        if ((error = Platform::saveRegistryStore(*handle.store))) {
            node->children = children;
            node->values = values;
            return error;
        }
        // Marking waits for the save: had it failed, the keys would be back in the tree and their
        // handles must go on working.
        for (auto& entry : children)
            Platform::markRegistryKeyDeleted(*entry.second);
        return ERROR_SUCCESS;
    }
    // A root has no parent and so cannot be deleted. Removing a key changes its parent, which is
    // why a read-only parent refuses as well.
    std::shared_ptr<RegistryKeyNode> parent = node->parent.lock();
    if (!parent || parent->readOnly || (tree ? anyReadOnly(*node) : node->readOnly) ||
        (!tree && !node->children.empty()))
        return ERROR_ACCESS_DENIED;
    std::u16string folded = Platform::foldRegistryName(node->name);
    // The local node still owns the detached key and its subtree, so a failed save can hang it
    // back in.
    parent->children.erase(folded);
    if ((error = Platform::saveRegistryStore(*handle.store))) {
        parent->children[folded] = node;
        return error;
    }
    Platform::markRegistryKeyDeleted(*node);
    return ERROR_SUCCESS;
}

} // namespace

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    return deleteKey(key, subKey, false);
}

LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey)
{
    return deleteKey(key, subKey, true);
}

// The index is a position among the present subkeys, and one past the last gives
// ERROR_NO_MORE_ITEMS, which ends a loop. Creating or deleting subkeys in between can shift the
// positions. The class and time arguments are not filled in.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameUnits, DWORD* reserved, LPWSTR, DWORD*, void*)
{
    if (reserved)
        return ERROR_INVALID_PARAMETER;
    return withKey(key, KEY_ENUMERATE_SUB_KEYS, [&](Handle& handle) -> LONG {
        if (index >= handle.key->children.size())
            return ERROR_NO_MORE_ITEMS;
        auto it = handle.key->children.begin();
        std::advance(it, index);
        return copyName(it->second->name, name, nameUnits);
    });
}

// Values come in the order they were added; deleting one moves those after it down by one.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameUnits, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* bytes)
{
    if (reserved || (data && !bytes))
        return ERROR_INVALID_PARAMETER;
    return withKey(key, KEY_QUERY_VALUE, [&](Handle& handle) -> LONG {
        if (index >= handle.key->values.size())
            return ERROR_NO_MORE_ITEMS;
        const RegistryValue& value = handle.key->values[index];
        // The name is copied before the data. When the data does not fit, the name count has
        // already been replaced by the length, so a retry must set it to the buffer size again.
        LONG error = copyName(value.name, name, nameUnits);
        return error ? error : copyData(value, type, data, bytes);
    });
}

namespace Platform {

// The first usable variable wins. KVX_REGISTRY_FILE is taken as it stands, while the two
// directories count only as absolute paths: a relative XDG_CONFIG_HOME is passed over and HOME is
// tried. With none of them the path is empty.
std::string registryFilePath()
{
    const char* file = std::getenv("KVX_REGISTRY_FILE");
    if (file && *file)
        return file;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/kvx/registry";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config/kvx/registry";
    return std::string();
}

// Refreshes first, so the text tells the state of the file now and not at the last call. The
// refresh result is not needed, as the text is read from the store.
std::string registryFileError()
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    std::shared_ptr<RegistryStore> store = registry().currentStore();
    refreshRegistryStore(*store);
    return store->error;
}

// Goes through resolve and not usable, because usable refuses writes to a read-only key and the
// flag could then never be cleared. Only this key's flag changes, not those of its subkeys, and it
// is put back when the save fails.
LONG setRegistryKeyReadOnly(HKEY key, bool readOnly)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    FileSync sync(key, true);
    if (sync.error())
        return sync.error();
    Handle handle;
    LONG error = resolve(key, &handle);
    if (error)
        return error;
    bool old = handle.key->readOnly;
    handle.key->readOnly = readOnly;
    if ((error = saveRegistryStore(*handle.store)))
        handle.key->readOnly = old;
    return error;
}

} // namespace Platform
