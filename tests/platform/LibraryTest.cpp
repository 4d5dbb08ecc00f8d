/*
 * Checks loading of shared libraries and what can be asked of a loaded one: its symbols, its file
 * name and its string and dialog resources. Loads of one path share a handle and a reference
 * count, and the handle is refused once the last reference is freed. Tests therefore pair their
 * loads with FreeLibrary, and some go on to use the stale handle on purpose.
 */
#include "PlatformTestSupport.h"

#include "component/TestComponent.h"

#include "platform/win/Library.h"
#include "platform/win/WinError.h"

#include <vector>

namespace {

const std::string kComponentPath = PLATFORM_TEST_COMPONENT;

class LibraryTest : public RegistrySandbox {};

} // namespace

TEST_F(LibraryTest, LoadingCountsReferencesOnOneHandle)
{
    std::u16string path = wideOf(kComponentPath);
    HMODULE first = LoadLibraryW(path.c_str());
    ASSERT_NE(first, nullptr);
    // The narrow call finds the library already loaded by the wide one, so the count is now 2 and
    // two FreeLibrary calls are needed.
    HMODULE second = LoadLibraryA(kComponentPath.c_str());
    EXPECT_EQ(second, first);
    std::string fileName = kComponentPath.substr(kComponentPath.rfind('/') + 1);
    EXPECT_EQ(GetModuleHandleW(wideOf(fileName).c_str()), first) << "found by file name";
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleW(path.c_str()), first) << "one reference is left";
    EXPECT_NE(GetProcAddress(first, "DllGetClassObject"), nullptr);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(first)) << "a freed handle is refused";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetProcAddress(first, "DllGetClassObject"), nullptr);
}

TEST_F(LibraryTest, MissingLibrariesAndSymbols)
{
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"/no/such/library.so"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    writeFile(dir().file("fake.so"), "not a library");
    EXPECT_EQ(LoadLibraryA(dir().file("fake.so").c_str()), nullptr);

    HMODULE library = LoadLibraryA(kComponentPath.c_str());
    ASSERT_NE(library, nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(library, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // Win32 callers may pass a small integer in place of the name to mean an ordinal. It has to be
    // recognised before it is read as a string, since 1 is no readable address.
    EXPECT_EQ(GetProcAddress(library, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr)
        << "ordinals are not exported";
    FreeLibrary(library);
}

TEST_F(LibraryTest, FileNamesAreWholeOrCutWithTheirZero)
{
    HMODULE library = LoadLibraryA(kComponentPath.c_str());
    ASSERT_NE(library, nullptr);
    std::u16string expected = wideOf(kComponentPath);
    // The filler and the 8 spare units make a missing zero visible: the text read back would run
    // on into '#'.
    std::vector<WCHAR> buffer(expected.size() + 8, u'#');
    DWORD n = GetModuleFileNameW(library, buffer.data(), static_cast<DWORD>(buffer.size()));
    EXPECT_EQ(n, expected.size());
    EXPECT_EQ(std::u16string(buffer.data()), expected);

    SetLastError(0);
    // Five units hold four characters and the zero. The result equals the buffer size, and with
    // the last error it tells the caller that the name was cut.
    n = GetModuleFileNameW(library, buffer.data(), 5);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::u16string(buffer.data()), expected.substr(0, 4));
    EXPECT_EQ(GetModuleFileNameW(library, buffer.data(), 0), 0u);

    char narrow[4096];
    EXPECT_EQ(GetModuleFileNameA(library, narrow, sizeof narrow), kComponentPath.size());
    EXPECT_EQ(std::string(narrow), kComponentPath);
    FreeLibrary(library);
    EXPECT_EQ(GetModuleFileNameW(library, buffer.data(), 5), 0u);

    ASSERT_GT(GetModuleFileNameA(nullptr, narrow, sizeof narrow), 0u);
    EXPECT_NE(std::string(narrow).find("platform_tests"), std::string::npos) << "null names the program";
    EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(nullptr));
    // Freeing the program's own handle reports success but unloads nothing.
    EXPECT_TRUE(FreeLibrary(GetModuleHandleW(nullptr))) << "the program stays";
}

TEST_F(LibraryTest, RelativePathsAreMadeAbsoluteKeepingLinks)
{
    std::filesystem::create_directories(dir().path() / "real");
    std::filesystem::copy_file(kComponentPath, dir().path() / "real" / "component.so");
    std::filesystem::create_directory_symlink(dir().path() / "real", dir().path() / "DEU");
    std::error_code ignored;
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir().path());
    HMODULE library = LoadLibraryA("DEU/component.so");
    // The current folder belongs to the whole process, so it is put back before an assertion can
    // leave the test.
    std::filesystem::current_path(cwd);
    ASSERT_NE(library, nullptr);
    char name[4096];
    GetModuleFileNameA(library, name, sizeof name);
    // The name is made absolute from the folder current at load time, but DEU is kept and not
    // resolved to real.
    EXPECT_EQ(std::string(name), (dir().path() / "DEU" / "component.so").string());
    FreeLibrary(library);
}

TEST_F(LibraryTest, StringResources)
{
    HMODULE library = LoadLibraryA(kComponentPath.c_str());
    ASSERT_NE(library, nullptr);
    WCHAR buffer[64];
    EXPECT_EQ(LoadStringW(library, 2, buffer, 64), 24);
    EXPECT_EQ(std::u16string(buffer), u"A longer string resource");
    // Nine units leave room for 8 characters and the zero; the result counts only the characters.
    EXPECT_EQ(LoadStringW(library, 2, buffer, 9), 8) << "cut to fit with its zero";
    EXPECT_EQ(std::u16string(buffer), u"A longer");
    const WCHAR* direct = nullptr;
    // With a size of 0 the call stores a pointer to the resource itself in place of a copy. The
    // text is read by its length of 7, and the pointer is good only while the library stays
    // loaded.
    EXPECT_EQ(LoadStringW(library, 1, reinterpret_cast<LPWSTR>(&direct), 0), 7);
    EXPECT_EQ(std::u16string(direct, 7), u"Hello, ");
    SetLastError(0);
    EXPECT_EQ(LoadStringW(library, 3, buffer, 64), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(LoadStringW(nullptr, 1, buffer, 64), 0) << "the program has no resources";
    const Platform::ResourceDialog* dialog = Platform::findDialogResource(library, kTestDialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(std::u16string(dialog->caption), u"Test Dialog");
    EXPECT_EQ(Platform::findDialogResource(library, 999), nullptr);
    FreeLibrary(library);
}
