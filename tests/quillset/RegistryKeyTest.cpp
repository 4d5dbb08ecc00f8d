/*
 * Exercises the registry key holder and the functions that open the maker, product, Preferences
 * and Suppress Warnings keys, checking both results and registry state. The fixture's helpers go
 * round the functions under test: they look keys up with the plain API, mark keys read-only and
 * plant values as raw bytes. Tests of read-only trees first build the keys they need and then lock
 * them from the top down, because nothing can be created below a locked key. The value tests plant
 * well-formed and malformed data and compare result, length and output with a table. The last test
 * follows raw handles to see when the holder closes them.
 */
#include "tests/platform/PlatformTestSupport.h"

#include "QuillsetEditor/RegistryKey.h"

#include <vector>

namespace {

class RegistryKeyTest : public RegistrySandbox {
protected:
    // Opens without creating, so asking about a missing key leaves it missing. Paths are taken
    // below HKEY_CURRENT_USER only.
    bool exists(const char16_t* path)
    {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // Create opens the key when it exists and makes it otherwise, so this also serves on an empty
    // profile. A failed ASSERT here leaves only this helper, not the calling test.
    void makeReadOnly(const char16_t* path)
    {
        RegistryKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
        ASSERT_EQ(Platform::setRegistryKeyReadOnly(key, true), ERROR_SUCCESS);
    }

    // Type and bytes are written as given, with no check that they agree; that is how the tests
    // get a two-byte REG_DWORD or a string without its zero.
    void store(const char16_t* name, DWORD type, const std::vector<BYTE>& bytes)
    {
        RegistryKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Software\\Values"), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
    }

    // Low byte first, as the registry keeps UTF-16: "h" (0x0068) becomes 68 00. Unless terminated
    // is set, the value ends right after its last character.
    static std::vector<BYTE> textBytes(const std::u16string& text, bool terminated)
    {
        std::vector<BYTE> bytes;
        for (char16_t c : text) {
            bytes.push_back(static_cast<BYTE>(c));
            bytes.push_back(static_cast<BYTE>(c >> 8));
        }
        if (terminated)
            bytes.insert(bytes.end(), {0, 0});
        return bytes;
    }
};

} // namespace

TEST_F(RegistryKeyTest, PreferencesOnAFreshProfileCreateTheWholeChain)
{
    RegistryKey preferences;
    ASSERT_EQ(openPreferencesKey(preferences, u"Folivant"), ERROR_SUCCESS);
    ASSERT_NE(preferences.key(), nullptr);
    for (const char16_t* path : {u"Software", u"Software\\Quorvex", u"Software\\Quorvex\\Folivant",
                                 u"Software\\Quorvex\\Folivant\\Preferences"})
        EXPECT_TRUE(exists(path)) << narrowOf(path);
    // Writing proves that the key was opened with more than read access.
    EXPECT_EQ(preferences.SetDWORDValue(u"Left", 12), ERROR_SUCCESS);

    RegistryKey suppress;
    ASSERT_EQ(openSuppressWarningsKey(suppress, u"Folivant"), ERROR_SUCCESS);
    EXPECT_TRUE(exists(u"Software\\Quorvex\\Folivant\\Preferences\\User Interface\\Suppress Warnings"));
    EXPECT_EQ(suppress.SetDWORDValue(u"Suppress KVX Upgrade Warning", 1), ERROR_SUCCESS);

    // A second holder on the same path must find the 12 written through the first, so opening an
    // existing Preferences key keeps its values.
    RegistryKey again;
    ASSERT_EQ(openPreferencesKey(again, u"Folivant"), ERROR_SUCCESS);
    DWORD left = 0;
    EXPECT_EQ(again.QueryDWORDValue(u"Left", left), ERROR_SUCCESS);
    EXPECT_EQ(left, 12u);

    RegistryKey classes;
    ASSERT_EQ(openProductKey(u"Folivant", classes, HKEY_CLASSES_ROOT), ERROR_SUCCESS);
    // exists() looks below HKEY_CURRENT_USER, so the key under the classes root is opened by hand.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Software\\Quorvex\\Folivant", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryKeyTest, ProductNameRules)
{
    struct Case {
        const char16_t* product;
        const char16_t* key;
    };
    // One leading "Quorvex " is dropped from the product name, and only with its space and only at
    // the start: "QuorvexFolivant" and "My Quorvex Folivant" stay whole, and "Quorvex Quorvex
    // Sheets" loses just the first word. A null product falls back to "KVX Common".
    const Case cases[] = {
        {u"Folivant", u"Software\\Quorvex\\Folivant\\Preferences"},
        {u"Quorvex Folivant", u"Software\\Quorvex\\Folivant\\Preferences"},
        {u"My Quorvex Folivant", u"Software\\Quorvex\\My Quorvex Folivant\\Preferences"},
        {u"QuorvexFolivant", u"Software\\Quorvex\\QuorvexFolivant\\Preferences"},
        {nullptr, u"Software\\Quorvex\\KVX Common\\Preferences"},
        {u"Quorvex Quorvex Sheets", u"Software\\Quorvex\\Quorvex Sheets\\Preferences"},
    };
    for (const Case& c : cases) {
        RegistryKey key;
        ASSERT_EQ(openPreferencesKey(key, c.product), ERROR_SUCCESS);
        EXPECT_TRUE(exists(c.key)) << narrowOf(c.key);
    }
    // The suppress-warnings step applies the rule once more on its way down.
    RegistryKey twice;
    // The name is shortened twice: "Quorvex Quorvex Sheets" becomes "Quorvex Sheets" for the
    // product step, then "Sheets". The key therefore lies under another product than the one
    // openPreferencesKey picks for the same name.
    ASSERT_EQ(openSuppressWarningsKey(twice, u"Quorvex Quorvex Sheets"), ERROR_SUCCESS);
    EXPECT_TRUE(exists(u"Software\\Quorvex\\Sheets\\Preferences\\User Interface\\Suppress Warnings"));
    RegistryKey common;
    // "KVX Common" has no leading "Quorvex ", so the second pass leaves it alone.
    ASSERT_EQ(openSuppressWarningsKey(common, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(exists(u"Software\\Quorvex\\KVX Common\\Preferences\\User Interface\\Suppress Warnings"));
}

TEST_F(RegistryKeyTest, ReadOnlyKeysAreReachedForReadingOnly)
{
    {
        // Both keys have to exist before Software is locked. The inner scope closes this handle
        // before that happens.
        RegistryKey quorvex;
        ASSERT_EQ(quorvex.Create(HKEY_CURRENT_USER, u"Software\\Quorvex\\Folivant"), ERROR_SUCCESS);
    }
    makeReadOnly(u"Software");

    // Below a read-only Software key an existing Quorvex key is still had.
    RegistryKey maker;
    ASSERT_EQ(openMakerKey(HKEY_CURRENT_USER, maker), ERROR_SUCCESS);
    // The read-only mark holds for one key and is not inherited by the keys below it.
    EXPECT_EQ(maker.SetDWORDValue(u"V", 1), ERROR_SUCCESS) << "Quorvex itself is writable";

    // Both keys exist already, so the Create inside makeReadOnly merely opens them; Folivant could
    // not be made once Quorvex is locked.
    makeReadOnly(u"Software\\Quorvex");
    makeReadOnly(u"Software\\Quorvex\\Folivant");
    RegistryKey product;
    // Opening succeeds although the key is locked, because read access is accepted instead. The
    // refusal shows up only at the first write.
    ASSERT_EQ(openProductKey(u"Folivant", product, HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(product.SetDWORDValue(u"V", 1), ERROR_ACCESS_DENIED) << "opened for reading";

    RegistryKey preferences;
    EXPECT_EQ(openPreferencesKey(preferences, u"Folivant"), ERROR_ACCESS_DENIED)
        << "a missing Preferences key fails with the create error";
    EXPECT_EQ(preferences.key(), nullptr);
    EXPECT_FALSE(exists(u"Software\\Quorvex\\Folivant\\Preferences"));

    RegistryKey other;
    // Unlike the missing Preferences key above, which reports ERROR_ACCESS_DENIED, a missing
    // product key reports that it was not found. Changing either step's fallback would swap these
    // codes.
    EXPECT_EQ(openProductKey(u"Other", other, HKEY_CURRENT_USER), ERROR_FILE_NOT_FOUND)
        << "a missing product below a read-only maker key cannot be made";
}

TEST_F(RegistryKeyTest, AnExistingPreferencesKeyBelowReadOnlyKeysStillOpens)
{
    {
        // Preferences itself stays writable; only its three ancestors are locked below. The write
        // at the end therefore has to succeed.
        RegistryKey preferences;
        ASSERT_EQ(preferences.Create(HKEY_CURRENT_USER, u"Software\\Quorvex\\Folivant\\Preferences"), ERROR_SUCCESS);
    }
    makeReadOnly(u"Software");
    makeReadOnly(u"Software\\Quorvex");
    makeReadOnly(u"Software\\Quorvex\\Folivant");
    RegistryKey preferences;
    ASSERT_EQ(openPreferencesKey(preferences, u"Folivant"), ERROR_SUCCESS);
    EXPECT_EQ(preferences.SetDWORDValue(u"Left", 3), ERROR_SUCCESS);
}

TEST_F(RegistryKeyTest, MakerKeyBelowAReadOnlySoftwareKeyThatLacksIt)
{
    // On the empty profile this creates Software and then locks it, so there is no Quorvex key to
    // open and none can be made.
    makeReadOnly(u"Software");
    RegistryKey maker;
    EXPECT_EQ(openMakerKey(HKEY_CURRENT_USER, maker), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(maker.key(), nullptr);
}

TEST_F(RegistryKeyTest, DwordValues)
{
    // Low byte first: 04 03 02 01 reads back as 0x01020304.
    store(u"Number", REG_DWORD, {4, 3, 2, 1});
    store(u"FourBytes", REG_BINARY, {1, 0, 0, 0});
    store(u"EightBytes", REG_BINARY, {1, 0, 0, 0, 0, 0, 0, 0});
    store(u"Short", REG_DWORD, {1, 0});
    store(u"Text", REG_SZ, textBytes(u"text", true));
    struct Case {
        const char16_t* name;
        LONG result;
        DWORD value;
    };
    // Size outranks type: anything over four bytes gives ERROR_MORE_DATA, as with the eight bytes
    // or the ten of "text" and its zero. What fits must be a REG_DWORD of exactly four bytes, or
    // the result is ERROR_INVALID_DATA. The 77 is the value set before the call, which a failure
    // must leave untouched.
    const Case cases[] = {
        {u"Number", ERROR_SUCCESS, 0x01020304},    {u"FourBytes", ERROR_INVALID_DATA, 77},
        {u"EightBytes", ERROR_MORE_DATA, 77},      {u"Short", ERROR_INVALID_DATA, 77},
        {u"Text", ERROR_MORE_DATA, 77},            {u"Missing", ERROR_FILE_NOT_FOUND, 77},
    };
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, u"Software\\Values", KEY_READ), ERROR_SUCCESS);
    for (const Case& c : cases) {
        DWORD value = 77;
        EXPECT_EQ(key.QueryDWORDValue(c.name, value), c.result) << narrowOf(c.name);
        EXPECT_EQ(value, c.value) << narrowOf(c.name);
    }
    // A holder without a key reports an invalid handle for reads and writes alike.
    RegistryKey none;
    DWORD value = 0;
    EXPECT_EQ(none.QueryDWORDValue(u"Number", value), ERROR_INVALID_HANDLE);
    EXPECT_EQ(none.SetDWORDValue(u"Number", 1), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryKeyTest, StringValues)
{
    store(u"Text", REG_SZ, textBytes(u"hello", true));
    store(u"Unended", REG_SZ, textBytes(u"abc", false));
    store(u"Empty", REG_SZ, {});
    store(u"Number", REG_DWORD, {1, 0, 0, 0});
    struct Case {
        const char16_t* name;
        ULONG capacity; // 0: no buffer
        LONG result;
        ULONG length;
        const char16_t* text;
    };
    // Lengths count characters including the closing zero, so "hello" needs 6: a capacity of 5
    // fails but still reports 6, and a call without a buffer succeeds as a size query. "abc"
    // stored without its zero needs 4, leaving room for the one that is added. An empty value
    // needs 1. A wrong type or a missing name leaves the length as passed in.
    const Case cases[] = {
        {u"Text", 16, ERROR_SUCCESS, 6, u"hello"},   {u"Text", 6, ERROR_SUCCESS, 6, u"hello"},
        {u"Text", 5, ERROR_MORE_DATA, 6, nullptr},   {u"Text", 0, ERROR_SUCCESS, 6, nullptr},
        {u"Unended", 3, ERROR_MORE_DATA, 4, nullptr}, {u"Unended", 4, ERROR_SUCCESS, 4, u"abc"},
        {u"Empty", 1, ERROR_SUCCESS, 1, u""},         {u"Number", 8, ERROR_INVALID_DATA, 8, nullptr},
        {u"Number", 0, ERROR_INVALID_DATA, 0, nullptr}, {u"Missing", 8, ERROR_FILE_NOT_FOUND, 8, nullptr},
    };
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, u"Software\\Values", KEY_READ), ERROR_SUCCESS);
    for (const Case& c : cases) {
        // Filling with '#' means that a closing zero found later was written by the call. The
        // extra element keeps the vector from being empty at capacity 0.
        std::vector<OLECHAR> buffer(c.capacity + 1, u'#');
        ULONG length = c.capacity;
        EXPECT_EQ(key.QueryStringValue(c.name, c.capacity ? buffer.data() : nullptr, &length), c.result)
            << narrowOf(c.name) << " " << c.capacity;
        EXPECT_EQ(length, c.length) << narrowOf(c.name) << " " << c.capacity;
        if (c.text) {
            EXPECT_EQ(std::u16string(buffer.data()), c.text) << narrowOf(c.name);
        }
    }
    // Without a length pointer the call returns -1, which is not one of the Windows error codes
    // used elsewhere.
    EXPECT_EQ(key.QueryStringValue(u"Text", nullptr, nullptr), -1);
}

TEST_F(RegistryKeyTest, TheHolderOwnsItsKey)
{
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Software\\First"), ERROR_SUCCESS);
    // The raw handle is kept so that the test can later ask whether the holder closed it.
    HKEY first = key.key();
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, u"Software\\Missing", KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.key(), first) << "a failed open keeps the key held";
    EXPECT_EQ(key.SetDWORDValue(u"Still", 1), ERROR_SUCCESS);

    DWORD disposition = 0;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Software\\Second", nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // The values must differ, since otherwise the RegCloseKey below would close the key the holder
    // is still using.
    EXPECT_NE(key.key(), first);
    EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE) << "the replaced key was closed";
    // The same call on a key that now exists reports it as opened, not created.
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Software\\Second", nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    HKEY held = key.key();
    // Close also clears the handle, which is why a second Close has nothing to do and still
    // succeeds.
    EXPECT_EQ(key.Close(), ERROR_SUCCESS);
    EXPECT_EQ(key.key(), nullptr);
    EXPECT_EQ(key.Close(), ERROR_SUCCESS) << "closing nothing does nothing";
    EXPECT_EQ(RegCloseKey(held), ERROR_INVALID_HANDLE);

    HKEY inner;
    {
        RegistryKey scoped;
        ASSERT_EQ(scoped.Open(HKEY_CURRENT_USER, u"Software\\First", KEY_READ), ERROR_SUCCESS);
        inner = scoped.key();
    }
    EXPECT_EQ(RegCloseKey(inner), ERROR_INVALID_HANDLE) << "destruction closes the key";
}
