/*
 * Wraps the registry calls so that one holder owns one open key, and uses such holders to walk
 * down the chain of settings subkeys. Each opener gets the key one level up into a temporary
 * holder, creates or opens its own subkey in the caller's holder, and lets finishStep close the
 * temporary one. An error that no fallback mends ends the walk and travels back as a system code.
 */
#include "QuillsetEditor/RegistryKey.h"

#include <string>
#include <vector>

namespace {

// What every create of the chain asks for; a fallback open asks KEY_READ.
const REGSAM kFullAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

LONG createFull(RegistryKey& key, HKEY parent, LPCOLESTR name)
{
    return key.Create(parent, name, nullptr, REG_OPTION_NON_VOLATILE, kFullAccess, nullptr, nullptr);
}

// Asks for full access first and settles for reading when that fails, so existing settings stay
// readable for a user who may not write. The error returned is then that of the open, not of the
// create.
LONG createOrOpenForReading(RegistryKey& key, HKEY parent, LPCOLESTR name)
{
    LONG error = createFull(key, parent, name);
    if (error != ERROR_SUCCESS)
        error = key.Open(parent, name, KEY_READ);
    return error;
}

std::u16string productName(LPCOLESTR product)
{
    if (!product)
        return u"KVX Common";
    std::u16string name(product);
    const std::u16string prefix = u"Quorvex ";
    if (name.compare(0, prefix.size(), prefix) == 0)
        name.erase(0, prefix.size());
    return name;
}

// The end of each step of the chain: the step's error once the key of the
// step before is closed; ERROR_BADKEY when no key came; else the result of
// closing the key of the step before.
LONG finishStep(LONG error, RegistryKey& previous, const RegistryKey& out)
{
    if (error != ERROR_SUCCESS) {
        previous.Close();
        return error;
    }
    if (!out.key()) {
        previous.Close();
        return ERROR_BADKEY;
    }
    return previous.Close();
}

// The shape of an opener that createBelow can call for the level above. openPreferencesKey and
// openUserInterfaceKey have this shape themselves, which is how the levels nest.
typedef LONG (*Step)(RegistryKey& out, LPCOLESTR product);

// A step that creates its subkey below the key of the step before, without
// a fallback.
LONG createBelow(Step before, LPCOLESTR product, LPCOLESTR name, RegistryKey& out)
{
    RegistryKey previous;
    LONG error = before(previous, product);
    if (error != ERROR_SUCCESS)
        return error;
    if (!previous.key())
        return ERROR_BADKEY;
    // The new key is made before finishStep runs, because it needs the key above as its parent;
    // once open, it no longer depends on that key.
    return finishStep(createFull(out, previous, name), previous, out);
}

LONG productBelowCurrentUser(RegistryKey& out, LPCOLESTR product)
{
    return openProductKey(product, out, HKEY_CURRENT_USER);
}

} // namespace

// Takes over the new key even when closing the old one fails, so an error from here does not mean
// that the holder is empty.
LONG RegistryKey::_replace(HKEY key) noexcept
{
    LONG closed = Close();
    _key = key;
    return closed;
}

LONG RegistryKey::Open(HKEY parent, LPCOLESTR subKey, REGSAM access)
{
    HKEY opened = nullptr;
    // The held key may itself be the parent, because it is closed only after the new handle has
    // come back.
    LONG error = RegOpenKeyExW(parent, subKey, 0, access, &opened);
    if (error != ERROR_SUCCESS)
        return error;
    return _replace(opened);
}

LONG RegistryKey::Create(HKEY parent, LPCOLESTR subKey, LPOLESTR className, DWORD options, REGSAM access,
                         const SECURITY_ATTRIBUTES* security, DWORD* disposition)
{
    HKEY created = nullptr;
    DWORD how = 0;
    LONG error = RegCreateKeyExW(parent, subKey, 0, className, options, access, security, &created, &how);
    if (error != ERROR_SUCCESS)
        return error;
    if (disposition)
        *disposition = how;
    return _replace(created);
}

LONG RegistryKey::Close() noexcept
{
    if (!_key)
        return ERROR_SUCCESS;
    LONG error = RegCloseKey(_key);
    // Forgotten even when the close fails, so that the destructor does not close the same handle
    // twice.
    _key = nullptr;
    return error;
}

LONG RegistryKey::SetDWORDValue(LPCOLESTR name, DWORD value)
{
    return RegSetValueExW(_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LONG RegistryKey::QueryDWORDValue(LPCOLESTR name, DWORD& value)
{
    DWORD type = REG_NONE, data = 0, bytes = sizeof data;
    LONG error = RegQueryValueExW(_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &bytes);
    if (error != ERROR_SUCCESS)
        return error;
    // A shorter value would leave part of the number unread.
    if (type != REG_DWORD || bytes != sizeof data)
        return ERROR_INVALID_DATA;
    value = data;
    return ERROR_SUCCESS;
}

LONG RegistryKey::QueryStringValue(LPCOLESTR name, LPOLESTR buffer, ULONG* length)
{
    if (!length)
        return -1;
    DWORD type = REG_NONE, bytes = 0;
    LONG error = RegQueryValueExW(_key, name, nullptr, &type, nullptr, &bytes);
    if (error != ERROR_SUCCESS)
        return error;
    std::vector<BYTE> data(bytes);
    if ((error = RegQueryValueExW(_key, name, nullptr, &type, data.data(), &bytes)) != ERROR_SUCCESS)
        return error;
    // The stored text need not end with a zero; the caller's copy always does.
    size_t units = bytes / sizeof(OLECHAR);
    bool terminated = units > 0 && data[2 * units - 2] == 0 && data[2 * units - 1] == 0;
    // A stored text of two units without a zero takes 4 bytes and needs 3 units; with its zero it
    // takes 6 bytes and needs 3 as well. An empty value needs 1.
    size_t needed = units + (terminated ? 0 : 1);
    // Capacity is tested before the type, so an overlong value of another type answers
    // ERROR_MORE_DATA.
    if (buffer && needed > *length) {
        *length = static_cast<ULONG>(needed);
        return ERROR_MORE_DATA;
    }
    if (type != REG_SZ)
        return ERROR_INVALID_DATA;
    if (buffer) {
        for (size_t i = 0; i < units; ++i)
            buffer[i] = static_cast<OLECHAR>(data[2 * i] | data[2 * i + 1] << 8);
        buffer[needed - 1] = 0;
    }
    *length = static_cast<ULONG>(needed);
    return ERROR_SUCCESS;
}

LONG openMakerKey(HKEY root, RegistryKey& out)
{
    RegistryKey software;
    LONG error = createOrOpenForReading(software, root, u"Software");
    if (error != ERROR_SUCCESS)
        return error;
    if (!software.key())
        return ERROR_BADKEY;
    return finishStep(createOrOpenForReading(out, software, u"Quorvex"), software, out);
}

LONG openProductKey(LPCOLESTR product, RegistryKey& out, HKEY root)
{
    std::u16string name = productName(product);
    RegistryKey maker;
    LONG error = openMakerKey(root, maker);
    if (error != ERROR_SUCCESS)
        return error;
    if (!maker.key())
        return ERROR_BADKEY;
    return finishStep(createOrOpenForReading(out, maker, name.c_str()), maker, out);
}

LONG openPreferencesKey(RegistryKey& out, LPCOLESTR product)
{
    return createBelow(productBelowCurrentUser, product, u"Preferences", out);
}

LONG openUserInterfaceKey(RegistryKey& out, LPCOLESTR product)
{
    return createBelow(openPreferencesKey, product, u"User Interface", out);
}

LONG openSuppressWarningsKey(RegistryKey& out, LPCOLESTR product)
{
    // The name is shortened here and passes through productName again in openProductKey. A null
    // product has become the default name by then, which the second pass leaves alone.
    std::u16string name = productName(product);
    return createBelow(openUserInterfaceKey, name.c_str(), u"Suppress Warnings", out);
}
