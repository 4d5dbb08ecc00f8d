/*
 * Runs the registry calls against a sandbox file and checks their results, their error codes and
 * what ends up on disk. The fixture's helpers create and open keys and set values, and one of them
 * makes the registry read its file again, so a test can tell what was saved from what was only in
 * memory. The tests cover paths and handles, values, persistence, the choice of file, access
 * rights, deletion and failed writes. Handles belong to the test that opened them, and those that
 * call reload() close theirs first.
 */
#include "PlatformTestSupport.h"

#include "platform/win/Registry.h"

#include <sys/stat.h>

#include <vector>

namespace {

class RegistryTest : public RegistrySandbox {
protected:
    // Opens or creates a key with all rights; the test closes it.
    HKEY create(HKEY parent, const char16_t* path, DWORD* disposition = nullptr)
    {
        // Starts as null so that a failed create does not hand the test an uninitialized handle.
        // The check is an EXPECT because a fatal assertion can only be used in a function that
        // returns void.
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition),
                  ERROR_SUCCESS)
            << narrowOf(path);
        return key;
    }

    // Returns the error instead of checking it, since many callers expect a refusal. The handle is
    // cleared first, so a failed open cannot leave an older one in the caller's variable.
    LONG open(HKEY parent, const char16_t* path, REGSAM access, HKEY* key)
    {
        *key = nullptr;
        return RegOpenKeyExW(parent, path, 0, access, key);
    }

    // A failed ASSERT here ends only this helper; the calling test is marked as failed but carries
    // on.
    void setDword(HKEY key, const char16_t* name, DWORD value)
    {
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_SUCCESS);
    }

    void setText(HKEY key, const char16_t* name, const std::u16string& text)
    {
        // The size is in bytes and includes the terminating zero: "hello" takes (5 + 1) * 2 = 12.
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * 2)),
                  ERROR_SUCCESS);
    }

    // Starts over from the file, as a new process would.
    void reload()
    {
        // Using the registry once under another path makes it leave the current file. The variable
        // is restored on return, so the next call has to come back to the sandbox file and load it
        // again.
        ScopedEnv elsewhere("KVX_REGISTRY_FILE", dir().file("other").c_str());
        HKEY key;
        open(HKEY_CURRENT_USER, nullptr, KEY_READ, &key);
        RegCloseKey(key);
    }
};

} // namespace

TEST_F(RegistryTest, KeysAreCreatedOpenedAndFoundWithoutCase)
{
    DWORD disposition = 0;
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Maker\\Product", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // Differs from the first path in case and by a separator at the end, yet must reach the same
    // key. Otherwise the disposition would report a new one.
    key = create(HKEY_CURRENT_USER, u"software\\MAKER\\product\\", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY) << "names ignore case; one trailing separator is allowed";
    RegCloseKey(key);

    HKEY opened;
    EXPECT_EQ(open(HKEY_CURRENT_USER, u"Software\\Maker", KEY_READ, &opened), ERROR_SUCCESS);
    OLECHAR name[16];
    // On input this is the room in the buffer, in units and with the terminating zero. On return
    // it is the length without the zero, 7 for "Product".
    DWORD units = 16;
    ASSERT_EQ(RegEnumKeyExW(opened, 0, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Product") << "a key keeps the case it was made with";
    EXPECT_EQ(units, 7u);
    units = 16;
    EXPECT_EQ(RegEnumKeyExW(opened, 1, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(opened);

    EXPECT_EQ(open(HKEY_CURRENT_USER, u"Software\\Nobody", KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(open(HKEY_CLASSES_ROOT, u"Software", KEY_READ, &opened), ERROR_FILE_NOT_FOUND)
        << "the two roots are separate trees";
}

TEST_F(RegistryTest, MalformedPathsAndHandlesAreRefused)
{
    HKEY key;
    // A separator at the start, an empty name in the middle, a separator alone, and two at the
    // end. Only a single separator after a name is accepted.
    const char16_t* badPaths[] = {u"\\Software", u"Software\\\\Maker", u"\\", u"Software\\\\"};
    for (const char16_t* path : badPaths) {
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_BAD_PATHNAME)
            << narrowOf(path);
    }
    // A name of the wrong length gives a different error from a path with misplaced separators.
    std::u16string longName(256, u'k');
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, longName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_INVALID_PARAMETER);
    // The 1 is in the options argument, where the other calls pass 0. It is refused rather than
    // ignored.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Volatile", 0, nullptr, 1, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);

    // A closed handle must be recognized as such, both by a second close and by a query, instead
    // of being followed to a key that is no longer held.
    HKEY stale = create(HKEY_CURRENT_USER, u"Software");
    EXPECT_EQ(RegCloseKey(stale), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(stale), ERROR_INVALID_HANDLE);
    DWORD value = 0, bytes = 4;
    EXPECT_EQ(RegQueryValueExW(stale, u"x", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(nullptr, u"x", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes),
              ERROR_INVALID_HANDLE);
    // Closing a root handle succeeds, although no test opened it.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ValuesKeepTypeAndBytesAndReportSizes)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Values");
    setDword(key, u"Number", 0x01020304);
    setText(key, u"Text", u"hello");
    const BYTE blob[] = {0, 1, 2, 3, 4, 5};
    // A null name sets the key's default value. The queries below reach it through both an empty
    // name and null.
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);

    DWORD type = 0, bytes = 0;
    // Without a buffer the call only reports type and size. The name is looked up without regard
    // to case.
    ASSERT_EQ(RegQueryValueExW(key, u"text", nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(bytes, 12u);

    BYTE small[4];
    bytes = sizeof small;
    // Six bytes do not fit into four. The call fails, but still fills in type and size so that the
    // caller can retry with enough room.
    EXPECT_EQ(RegQueryValueExW(key, u"", nullptr, &type, small, &bytes), ERROR_MORE_DATA);
    EXPECT_EQ(bytes, 6u) << "the needed size comes back";
    EXPECT_EQ(type, REG_BINARY);
    BYTE big[8] = {};
    bytes = sizeof big;
    ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, big, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(big, big + bytes), std::vector<BYTE>(blob, blob + 6));

    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, big, &bytes), ERROR_FILE_NOT_FOUND);
    // A buffer without a size is refused, because the call could not know how much it may write.
    EXPECT_EQ(RegQueryValueExW(key, u"Number", nullptr, &type, big, nullptr), ERROR_INVALID_PARAMETER);
    std::u16string longName(16384, u'v');
    EXPECT_EQ(RegSetValueExW(key, longName.c_str(), 0, REG_BINARY, blob, 1), ERROR_INVALID_PARAMETER);
    // One byte more than 1 MiB, which is over the limit for a single value.
    std::vector<BYTE> huge((1u << 20) + 1);
    EXPECT_EQ(RegSetValueExW(key, u"Huge", 0, REG_BINARY, huge.data(), static_cast<DWORD>(huge.size())),
              ERROR_INVALID_PARAMETER);

    // Replacing a value keeps its place and its first name.
    setDword(key, u"NUMBER", 9);
    OLECHAR name[16];
    DWORD units = 16;
    ASSERT_EQ(RegEnumValueW(key, 0, name, &units, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Number");
    // Room for two units is too little for "Text" and its zero. Index 1 is still Text, because
    // replacing Number added no new entry.
    units = 2;
    EXPECT_EQ(RegEnumValueW(key, 1, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(RegDeleteValueW(key, u"Text"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"Text"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ChangesPersistInTheFile)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Kept");
    setDword(key, u"Left", 17);
    RegCloseKey(key);
    key = create(HKEY_CLASSES_ROOT, u"Some.ProgId\\CLSID");
    setText(key, nullptr, u"{00000000-0000-0000-0000-000000000001}");
    RegCloseKey(key);

    struct stat info;
    ASSERT_EQ(stat(registryFile().c_str(), &info), 0);
    // Only the permission bits are compared; st_mode also holds the file type.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file is the user's alone";
    std::string before = readFile(registryFile());
    reload();

    HKEY kept;
    // From here on the values can only come from the file, since reload() made the registry drop
    // what it had loaded.
    ASSERT_EQ(open(HKEY_CURRENT_USER, u"Software\\Kept", KEY_READ, &kept), ERROR_SUCCESS);
    DWORD value = 0, bytes = sizeof value;
    ASSERT_EQ(RegQueryValueExW(kept, u"Left", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 17u);
    RegCloseKey(kept);
    ASSERT_EQ(open(HKEY_CLASSES_ROOT, u"Some.ProgId\\CLSID", KEY_READ, &kept), ERROR_SUCCESS);
    RegCloseKey(kept);
    EXPECT_EQ(readFile(registryFile()), before) << "reading changes nothing";
}

TEST_F(RegistryTest, SettingTheSameValueAgainWritesNothing)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Kept");
    // A write puts a new file in place of the old one, so a changed inode number means that a
    // write took place. Only neighbouring states are compared, because the number of a replaced
    // file may be used again later.
    auto fileIdentity = [&] {
        struct stat info;
        EXPECT_EQ(stat(registryFile().c_str(), &info), 0);
        return info.st_ino;
    };
    setText(key, u"Name", u"first");
    const ino_t written = fileIdentity();
    setText(key, u"Name", u"first");
    EXPECT_EQ(fileIdentity(), written) << "an unchanged value is not written again";
    // Same bytes, other type: a change.
    std::u16string text = u"first";
    ASSERT_EQ(RegSetValueExW(key, u"Name", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
    const ino_t retyped = fileIdentity();
    EXPECT_NE(retyped, written);
    // Changes the text and also turns the type back to REG_SZ. Both are checked after the reload.
    setText(key, u"Name", u"second");
    EXPECT_NE(fileIdentity(), retyped);
    RegCloseKey(key);
    reload();
    HKEY kept;
    ASSERT_EQ(open(HKEY_CURRENT_USER, u"Software\\Kept", KEY_READ, &kept), ERROR_SUCCESS);
    char16_t value[16] = {};
    DWORD type = 0, bytes = sizeof value;
    ASSERT_EQ(RegQueryValueExW(kept, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(value), u"second");
    EXPECT_EQ(type, DWORD(REG_SZ));
    RegCloseKey(kept);
}

TEST_F(RegistryTest, TheEnvironmentChoosesTheFile)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\First");
    {
        ScopedEnv second("KVX_REGISTRY_FILE", dir().file("second").c_str());
        HKEY other;
        // The second file does not exist yet. That reads as an empty registry, so the key is not
        // found and no other error comes back.
        EXPECT_EQ(open(HKEY_CURRENT_USER, u"Software\\First", KEY_READ, &other), ERROR_FILE_NOT_FOUND);
        // A key opened before keeps its own file.
        setDword(key, u"Still", 1);
        EXPECT_EQ(Platform::registryFilePath(), dir().file("second"));
    }
    HKEY first;
    // Back on the first file. Finding Still here shows that the write went to the file the key was
    // opened from, not to the one the variable named at the time.
    ASSERT_EQ(open(HKEY_CURRENT_USER, u"Software\\First", KEY_QUERY_VALUE, &first), ERROR_SUCCESS);
    DWORD value = 0, bytes = sizeof value;
    EXPECT_EQ(RegQueryValueExW(first, u"Still", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes),
              ERROR_SUCCESS);
    RegCloseKey(first);
    RegCloseKey(key);

    // Without this variable the path comes from XDG_CONFIG_HOME, and without that one from .config
    // below HOME. The scopes end in reverse order, so the sandbox path is back before the fixture
    // is torn down.
    ScopedEnv unset("KVX_REGISTRY_FILE", nullptr);
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/config/home");
        EXPECT_EQ(Platform::registryFilePath(), "/config/home/kvx/registry");
    }
    ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(Platform::registryFilePath(), "/home/someone/.config/kvx/registry");
}

TEST_F(RegistryTest, AccessRightsOfHandlesAndReadOnlyKeys)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Locked");
    setDword(key, u"Value", 1);
    ASSERT_EQ(Platform::setRegistryKeyReadOnly(key, true), ERROR_SUCCESS);
    DWORD value = 2;
    // The handle was opened with all rights before the key was marked, so the mark must be checked
    // at the write and not only when a key is opened.
    EXPECT_EQ(RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_ACCESS_DENIED);
    RegCloseKey(key);

    HKEY opened;
    EXPECT_EQ(open(HKEY_CURRENT_USER, u"Software\\Locked", KEY_ALL_ACCESS, &opened), ERROR_ACCESS_DENIED);
    // Creating a key that exists is the same as opening it, so asking for a write right is refused
    // here too.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Locked", 0, nullptr, 0, KEY_READ | KEY_SET_VALUE, nullptr,
                              &opened, nullptr),
              ERROR_ACCESS_DENIED);
    // Asks only for read access, so the refusal comes from the parent's mark and not from the
    // requested rights.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Locked\\Child", 0, nullptr, 0, KEY_READ, nullptr,
                              &opened, nullptr),
              ERROR_ACCESS_DENIED)
        << "nothing is made below a read-only key";
    ASSERT_EQ(open(HKEY_CURRENT_USER, u"Software\\Locked", KEY_READ, &opened), ERROR_SUCCESS);
    DWORD bytes = sizeof value;
    // The variable still holds the 2 of the refused write, so reading 1 shows that the stored
    // value was left alone.
    EXPECT_EQ(RegQueryValueExW(opened, u"Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    RegCloseKey(opened);

    // A handle opened for reading cannot write or make subkeys, even below a
    // writable key; an existing subkey still opens through it.
    HKEY reading, child;
    RegCloseKey(create(HKEY_CURRENT_USER, u"Software\\Open\\Existing"));
    ASSERT_EQ(open(HKEY_CURRENT_USER, u"Software\\Open", KEY_READ, &reading), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(reading, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(reading, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);
    // Opening an existing subkey depends on that subkey, not on the rights of the handle it is
    // reached through. The new handle can therefore write although its parent handle cannot.
    ASSERT_EQ(RegCreateKeyExW(reading, u"Existing", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    setDword(child, u"V", 3);
    RegCloseKey(child);
    HKEY writeOnly;
    ASSERT_EQ(open(HKEY_CURRENT_USER, u"Software\\Open", KEY_SET_VALUE, &writeOnly), ERROR_SUCCESS);
    // Even asking for the size alone needs the right to query values.
    EXPECT_EQ(RegQueryValueExW(writeOnly, u"V", nullptr, nullptr, nullptr, &bytes), ERROR_ACCESS_DENIED);
    RegCloseKey(writeOnly);
    RegCloseKey(reading);

    reload();
    EXPECT_EQ(open(HKEY_CURRENT_USER, u"Software\\Locked", KEY_ALL_ACCESS, &opened), ERROR_ACCESS_DENIED)
        << "the mark is kept in the file";
}

TEST_F(RegistryTest, DeletingKeysAndTrees)
{
    HKEY tree = create(HKEY_CURRENT_USER, u"Software\\Tree\\Branch\\Leaf");
    HKEY software = create(HKEY_CURRENT_USER, u"Software");
    EXPECT_EQ(RegDeleteKeyW(software, u"Tree"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
    EXPECT_EQ(RegDeleteKeyW(software, u"Tree\\Branch\\Leaf"), ERROR_SUCCESS);
    // The handle outlives its key. Using it reports the deletion, and it still has to be closed.
    EXPECT_EQ(RegSetValueExW(tree, u"V", 0, REG_NONE, nullptr, 0), ERROR_KEY_DELETED);
    RegCloseKey(tree);
    create(HKEY_CURRENT_USER, u"Software\\Tree\\Branch\\Leaf");
    EXPECT_EQ(RegDeleteTreeW(software, u"Tree"), ERROR_SUCCESS);
    HKEY gone;
    EXPECT_EQ(open(software, u"Tree", KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(software, u"Tree"), ERROR_FILE_NOT_FOUND);

    HKEY locked = create(software, u"Kept\\Locked");
    Platform::setRegistryKeyReadOnly(locked, true);
    RegCloseKey(locked);
    // The refusal covers the whole tree: nothing is removed up to the locked key, as the open that
    // follows shows.
    EXPECT_EQ(RegDeleteTreeW(software, u"Kept"), ERROR_ACCESS_DENIED) << "a read-only key inside keeps the tree";
    ASSERT_EQ(open(software, u"Kept\\Locked", KEY_READ, &locked), ERROR_SUCCESS);
    RegCloseKey(locked);

    HKEY emptied = create(software, u"Emptied\\A");
    setDword(emptied, u"V", 1);
    RegCloseKey(emptied);
    emptied = create(software, u"Emptied");
    setDword(emptied, u"W", 1);
    // With a null name the key itself stays and only its values and subkeys go. The handle remains
    // valid, so the query below reports a missing value and not a deleted key.
    EXPECT_EQ(RegDeleteTreeW(emptied, nullptr), ERROR_SUCCESS);
    DWORD bytes = 0;
    EXPECT_EQ(RegQueryValueExW(emptied, u"W", nullptr, nullptr, nullptr, &bytes), ERROR_FILE_NOT_FOUND);
    OLECHAR name[8];
    DWORD units = 8;
    EXPECT_EQ(RegEnumKeyExW(emptied, 0, name, &units, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(emptied);
    RegCloseKey(software);
}

TEST_F(RegistryTest, AFailedWriteChangesNothing)
{
    // The registry lives in a folder that is then replaced by a plain file,
    // so no new file can be written there, whatever the user's rights.
    std::filesystem::path folder = dir().path() / "profile";
    std::filesystem::create_directory(folder);
    std::string path = (folder / "registry").string();
    ScopedEnv file("KVX_REGISTRY_FILE", path.c_str());
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Before");
    std::string before = readFile(path);
    // Moved away rather than deleted, so that the same file can be put back and compared at the
    // end.
    std::filesystem::rename(folder, dir().path() / "moved");
    writeFile(folder.string(), "in the way");

    HKEY made;
    // Creating, setting, deleting and marking must each report the failure and leave the tree in
    // memory as it was.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\After", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made,
                              nullptr),
              ERROR_CANTWRITE);
    DWORD value = 1;
    EXPECT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_CANTWRITE);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Before"), ERROR_CANTWRITE);
    EXPECT_EQ(Platform::setRegistryKeyReadOnly(key, true), ERROR_CANTWRITE);

    // The plain file has to go first, since a folder cannot be renamed onto it.
    std::filesystem::remove(folder);
    std::filesystem::rename(dir().path() / "moved", folder);
    HKEY opened;
    EXPECT_EQ(open(HKEY_CURRENT_USER, u"Software\\After", KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
    DWORD bytes = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"V", nullptr, nullptr, nullptr, &bytes), ERROR_FILE_NOT_FOUND);
    // Opening with all rights succeeds only if neither the deletion nor the read-only mark took
    // effect.
    ASSERT_EQ(open(HKEY_CURRENT_USER, u"Software\\Before", KEY_ALL_ACCESS, &opened), ERROR_SUCCESS);
    RegCloseKey(opened);
    RegCloseKey(key);
    EXPECT_EQ(readFile(path), before);
}
