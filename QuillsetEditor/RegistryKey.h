#ifndef QUILLSETEDITOR_REGISTRYKEY_H
#define QUILLSETEDITOR_REGISTRYKEY_H

#include "platform/win/Registry.h"

// Holds one open registry key and closes it when replaced or destroyed.
// Every operation answers a system error code, 0 on success.
class RegistryKey {
public:
    RegistryKey() noexcept : _key(nullptr) {}
    ~RegistryKey() { Close(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // On failure the held key stays; on success it is closed and replaced,
    // and the result of that close is returned.
    LONG Open(HKEY parent, LPCOLESTR subKey, REGSAM access = KEY_READ | KEY_WRITE);
    LONG Create(HKEY parent, LPCOLESTR subKey, LPOLESTR className = nullptr,
                DWORD options = REG_OPTION_NON_VOLATILE, REGSAM access = KEY_READ | KEY_WRITE,
                const SECURITY_ATTRIBUTES* security = nullptr, DWORD* disposition = nullptr);
    LONG Close() noexcept;

    LONG SetDWORDValue(LPCOLESTR name, DWORD value);
    // ERROR_INVALID_DATA for a value that is not a four-byte REG_DWORD;
    // ERROR_MORE_DATA for one longer than four bytes.
    LONG QueryDWORDValue(LPCOLESTR name, DWORD& value);
    // Reads a REG_SZ into the buffer, always ending it with a zero; the
    // length is the buffer's capacity in units on entry and the units of the
    // text with its zero afterwards. Without a buffer only the length is
    // asked. ERROR_MORE_DATA when the buffer is too small, ERROR_INVALID_DATA
    // for another type, -1 without a length.
    LONG QueryStringValue(LPCOLESTR name, LPOLESTR buffer, ULONG* length);

    HKEY key() const noexcept { return _key; }
    operator HKEY() const noexcept { return _key; }

private:
    LONG _replace(HKEY key) noexcept;

    HKEY _key;
};

// The chain of the maker's settings: root\Software\Quorvex, its product
// subkey, and below HKEY_CURRENT_USER the product's "Preferences", "User
// Interface" and "Suppress Warnings". No product means "KVX Common"; a name
// beginning with "Quorvex " loses that prefix. ERROR_BADKEY when a step
// yields no key.
LONG openMakerKey(HKEY root, RegistryKey& out);
LONG openProductKey(LPCOLESTR product, RegistryKey& out, HKEY root);
LONG openPreferencesKey(RegistryKey& out, LPCOLESTR product);
LONG openUserInterfaceKey(RegistryKey& out, LPCOLESTR product);
LONG openSuppressWarningsKey(RegistryKey& out, LPCOLESTR product);

#endif
