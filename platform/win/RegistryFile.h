#ifndef PLATFORM_WIN_REGISTRYFILE_H
#define PLATFORM_WIN_REGISTRYFILE_H

#include "platform/win/WinTypes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The registry's key trees and the file that keeps them.
//
// File layout, numbers little-endian:
//   8 bytes   "KVXREG" 0x1A 0x0A
//   u32       format version, 1
//   u32       payload byte count (the rest of the file)
//   u32       CRC-32 of the payload
//   payload:  u32 root count (at most 2), then per root a u32 root index
//             (0 classes root, 1 current user) and its key body.
//   key body: u8 flags (bit 0: read-only), u32 value count, the values,
//             u32 subkey count, the subkeys.
//   value:    u16 name units, name (UTF-16LE), u32 type, u32 byte count,
//             bytes.
//   subkey:   u16 name units, name, key body.
namespace Platform {

inline constexpr size_t kMaxRegistryKeyName = 255;
inline constexpr size_t kMaxRegistryValueName = 16383;
inline constexpr size_t kMaxRegistryValueBytes = 1u << 20;
inline constexpr size_t kMaxRegistryDepth = 512;
inline constexpr size_t kMaxRegistryFileBytes = 16u << 20;
inline constexpr size_t kMaxRegistryEntries = 1u << 18;

struct RegistryValue {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;
};

struct RegistryKeyNode {
    std::u16string name;
    size_t depth = 0;
    bool readOnly = false;
    bool deleted = false;
    std::weak_ptr<RegistryKeyNode> parent;
    std::vector<RegistryValue> values;
    // By folded name, so the order is that of names without case.
    std::map<std::u16string, std::shared_ptr<RegistryKeyNode>> children;
};

// What tells one state of the file from another without reading it.
struct RegistryFileIdentity {
    bool present = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0, changed = 0; // nanoseconds
    bool operator==(const RegistryFileIdentity& other) const;
};

struct RegistryStore {
    std::string path;
    // Why the file could not be read; the store is then unusable.
    std::string error;
    std::shared_ptr<RegistryKeyNode> roots[2];
    // The file as last read or written, so that the trees follow what other
    // processes write.
    RegistryFileIdentity known;
    std::string knownBytes;
    // The open registry file while this process holds its lock, else -1.
    int lockFd = -1;
};

// Names compare with ASCII letters folded to lower case.
std::u16string foldRegistryName(const std::u16string& name);

// Reads the trees from file bytes; false with a reason for anything that is
// not a sound registry file. Nothing is allocated beyond what the bytes hold.
bool parseRegistryFile(const uint8_t* bytes, size_t size, std::shared_ptr<RegistryKeyNode> roots[2],
                       std::string* error);
// The file bytes of the trees; false when they exceed the file limits.
bool serializeRegistryFile(const RegistryStore& store, std::string* bytes);

// Makes the tree below the node what the fresh one holds, keeping the nodes
// that stay (so open keys stay open) and marking those that went deleted.
void syncRegistryKey(const std::shared_ptr<RegistryKeyNode>& node, const RegistryKeyNode& fresh);
void markRegistryKeyDeleted(RegistryKeyNode& key);

// A missing or empty file gives empty trees.
std::shared_ptr<RegistryStore> loadRegistryStore(const std::string& path);
// Follows the file when another process has replaced it since: the trees
// become what it holds. ERROR_BADDB while the file cannot be read as a
// registry; a file that cannot be looked at keeps the trees as they are.
LONG refreshRegistryStore(RegistryStore& store);
// For a change: takes the file's advisory lock, which every writer takes,
// and reads the file again under it, so the change applies to what is there
// and no other process's change is lost. ERROR_CANTWRITE when the file
// cannot be opened or locked, ERROR_BADDB when it is no sound registry.
LONG lockRegistryStore(RegistryStore& store);
void unlockRegistryStore(RegistryStore& store);
// Replaces the file (under the lock, taken here when not held) with a new
// one renamed into place; ERROR_NOT_ENOUGH_QUOTA past the limits,
// ERROR_CANTWRITE when it cannot be written (the old file then stays). A
// writer that is killed leaves nothing but, at worst, a staging file that
// the next change replaces.
LONG saveRegistryStore(RegistryStore& store);

} // namespace Platform

#endif
