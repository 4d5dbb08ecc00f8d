// Several processes change one registry file at once: every change of every
// one of them survives, and writers killed part way leave no files behind.
#include "PlatformTestSupport.h"

#include "platform/win/Registry.h"

#include <chrono>
#include <csignal>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Child processes inherit the environment, so writers forked in a test work on the same sandbox
// file as the test.
class RegistryWritersTest : public RegistrySandbox {};

// Sets the process's own values below a shared key and a key of its own.
void writeValues(int writer, int count)
{
    // Runs in a child process, where a failed test assertion would not reach the parent. Errors
    // are therefore reported by exit status: 2 if a key could not be made, 3 if a value could not
    // be set.
    HKEY shared = nullptr, own = nullptr;
    const std::u16string mine = u"Software\\Writer" + wideOf(std::to_string(writer));
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &shared,
                        nullptr) != ERROR_SUCCESS ||
        RegCreateKeyExW(HKEY_CURRENT_USER, mine.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &own, nullptr) !=
            ERROR_SUCCESS)
        ::_exit(2);
    // A negative count means to write until the process is killed.
    for (int i = 0; count < 0 || i < count; ++i) {
        // Distinct for each writer as long as the count stays at or below 1000: writer 3 at step 7
        // stores 3007 under v3-7.
        const DWORD value = DWORD(writer * 1000 + i);
        const std::u16string name = u"v" + wideOf(std::to_string(writer) + "-" + std::to_string(i));
        if (RegSetValueExW(shared, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) !=
            ERROR_SUCCESS)
            ::_exit(3);
    }
    RegCloseKey(own);
    RegCloseKey(shared);
}

std::vector<pid_t> startWriters(int writers, int count)
{
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t child = ::fork();
        // The child leaves through _exit so that it never returns into the test. A normal return
        // would run the fixture's cleanup there and delete the folder the other processes still
        // use.
        if (child == 0) {
            writeValues(w, count);
            ::_exit(0);
        }
        children.push_back(child);
    }
    return children;
}

std::set<std::string> namesIn(const TempDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// The error comes back separately because 0 is also a real value: writer 0 stores it at step 0.
DWORD valueOf(HKEY key, const std::string& name, LONG* error)
{
    DWORD value = 0, bytes = sizeof value;
    *error = RegQueryValueExW(key, wideOf(name).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes);
    return value;
}

} // namespace

TEST_F(RegistryWritersTest, NoChangeOfAnyWriterIsLost)
{
    const int writers = 8, count = 50;
    HKEY before = nullptr;
    // This process has the registry open before the others change it.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &before, nullptr),
              ERROR_SUCCESS);
    // The writers have all been started before the first wait, so they compete for the file.
    for (pid_t child : startWriters(writers, count)) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed: " << status;
    }
    size_t found = 0;
    for (int w = 0; w < writers; ++w) {
        HKEY own = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (u"Software\\Writer" + wideOf(std::to_string(w))).c_str(), 0,
                                KEY_READ, &own),
                  ERROR_SUCCESS)
            << w;
        RegCloseKey(own);
        for (int i = 0; i < count; ++i) {
            LONG error;
            // Reads through the handle opened before the writers ran, so this process must notice
            // their changes without opening the key again.
            const DWORD value = valueOf(before, "v" + std::to_string(w) + "-" + std::to_string(i), &error);
            // Adds 1 only if the value exists and is the right one, so the total must reach 8 * 50
            // = 400.
            found += error == ERROR_SUCCESS && value == DWORD(w * 1000 + i);
        }
    }
    EXPECT_EQ(found, size_t(writers * count));
    RegCloseKey(before);
    // Nothing but the registry may remain in the folder, neither staging nor helper files.
    EXPECT_EQ(namesIn(dir()), std::set<std::string>{"registry"});
}

TEST_F(RegistryWritersTest, KilledWritersLeaveNoFilesBehind)
{
    HKEY kept = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Before", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &kept,
                              nullptr),
              ERROR_SUCCESS);
    for (int round = 0; round < 3; ++round) {
        std::vector<pid_t> children = startWriters(4, -1);
        for (size_t k = 0; k < children.size(); ++k) {
            // The pause grows from 15 to 36 ms within a round, so the writers are struck at
            // varying points of their work.
            std::this_thread::sleep_for(std::chrono::milliseconds(15 + 7 * int(k)));
            ::kill(children[k], SIGKILL);
        }
        for (pid_t child : children)
            ::waitpid(child, nullptr, 0);
        // At most the staging name of a writer killed between naming its
        // file and renaming it, which the next change replaces.
        const std::set<std::string> left = namesIn(dir());
        // The children have been waited for, so the folder can no longer change while it is
        // checked.
        EXPECT_TRUE(left == std::set<std::string>{"registry"} ||
                    left == (std::set<std::string>{"registry", "registry.new"}))
            << left.size();
        const DWORD value = DWORD(round);
        // Must succeed although writers died at arbitrary points: they may leave neither a lock
        // that blocks this process nor a file that cannot be read.
        ASSERT_EQ(RegSetValueExW(kept, u"round", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
                  ERROR_SUCCESS);
        EXPECT_EQ(namesIn(dir()), std::set<std::string>{"registry"});
        EXPECT_EQ(Platform::registryFileError(), "");
    }
    RegCloseKey(kept);
}

TEST_F(RegistryWritersTest, KeysOpenHereFollowWhatAnotherProcessDoes)
{
    HKEY gone = nullptr, stays = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Gone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &gone,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Stays", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &stays,
                              nullptr),
              ERROR_SUCCESS);
    const pid_t child = ::fork();
    if (child == 0) {
        const DWORD value = 7;
        HKEY key = nullptr;
        // The steps run in order and stop at the first failure, so the exit status is 0 only if
        // the deletion and the write both succeeded.
        const bool done = RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Gone") == ERROR_SUCCESS &&
                          RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Stays", 0, KEY_ALL_ACCESS, &key) == 0 &&
                          RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) == 0;
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    LONG error;
    EXPECT_EQ(valueOf(stays, "v", &error), 7u);
    EXPECT_EQ(error, ERROR_SUCCESS);
    // The error must tell a deleted key from a missing value, which would give
    // ERROR_FILE_NOT_FOUND.
    valueOf(gone, "v", &error);
    EXPECT_EQ(error, ERROR_KEY_DELETED);
    RegCloseKey(gone);
    RegCloseKey(stays);
}
