#ifndef PLATFORM_WIN_REGISTRY_H
#define PLATFORM_WIN_REGISTRY_H

#include "platform/win/WinError.h"

#include <string>

// The per-user registry: two key trees, HKEY_CLASSES_ROOT and
// HKEY_CURRENT_USER, kept in one file. The file is the one named by the
// environment variable KVX_REGISTRY_FILE, else "kvx/registry" in the user's
// configuration folder ($XDG_CONFIG_HOME, else $HOME/.config). The variable
// is read on every call through a root key, so a change takes effect at
// once; keys already open stay with the file they were opened in.
//
// Every change is written at once: under an advisory lock on the file, which
// every writing process takes, the file is read again, the change applied to
// what it holds and the whole file replaced through a new file renamed into
// place, so concurrent writers lose no change. Every call first takes in what
// other processes wrote since; a key they deleted answers ERROR_KEY_DELETED.
// A file that cannot be read as a registry is never overwritten: every call
// then answers ERROR_BADDB.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM WRITE_DAC = 0x00040000;
inline constexpr REGSAM WRITE_OWNER = 0x00080000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Key paths are names joined by "\"; one trailing "\" is allowed, an empty
// name elsewhere gives ERROR_BAD_PATHNAME. Names compare without regard to
// ASCII case and keep the case they were created with. Limits: 255 units a
// key name, 512 levels, 16383 units a value name, 1 MiB a value, 16 MiB the
// file (ERROR_NOT_ENOUGH_QUOTA beyond).
//
// Access: an open asks for a mask; a key marked read-only refuses masks with
// write rights (ERROR_ACCESS_DENIED). Values are read with KEY_QUERY_VALUE,
// written with KEY_SET_VALUE, new subkeys need KEY_CREATE_SUB_KEY on the
// parent handle (an existing one is opened), enumeration needs
// KEY_ENUMERATE_SUB_KEYS.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options, REGSAM access,
                     const SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
// A null or empty name is the key's default value.
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD bytes);
// Without a data buffer the size is reported. ERROR_MORE_DATA and the
// needed size when the buffer is too small; ERROR_FILE_NOT_FOUND when the
// value is missing. Stored bytes come back as stored.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* bytes);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes a subkey with everything below it; a null subkey empties the key.
LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey);
// Subkeys in name order, values in the order they were first set.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameUnits, DWORD* reserved, LPWSTR className,
                   DWORD* classUnits, void* lastWriteTime);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameUnits, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* bytes);

namespace Platform {

// The registry file in use for the current environment.
std::string registryFilePath();
// Why the file in use could not be read; empty while it is sound.
std::string registryFileError();
// Marks the open key read-only (or writable again), as a profile whose
// rights forbid changes to it; kept in the file.
LONG setRegistryKeyReadOnly(HKEY key, bool readOnly);

} // namespace Platform

#endif
