// A save of a large package is interrupted part way, by a signal the command
// line catches or by one it cannot: no file of the save is left behind, and a
// file it was to replace stays as it was.
#include "TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A Python script that writes the 12-byte header and then a zip archive through the same file
// handle. The resource is 32 MiB of random bytes, stored as they are and not compressible, so a
// save has enough to write to be caught in the middle. Backslashes are escaped for C and again for
// Python: four here are one in the package.
const char kBigPackage[] =
    "import os,sys,zipfile\n"
    "f=open(sys.argv[1],'wb'); f.write(b'(KVX V06.20)')\n"
    "z=zipfile.ZipFile(f,'w',zipfile.ZIP_STORED)\n"
    "z.writestr('manifest.xml','<kvx:Manifest version=\"6.0\" objectId=\"M\"><kvx:Interfaces/><kvx:Sections>"
    "<kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"S\" title=\"T\"><kvx:Source/><kvx:Toc>"
    "<kvx:Resource role=\"2d streaming graphics\" mime=\"application/x-y2d\" href=\"S\\\\r.bin\"/></kvx:Toc>"
    "</kvx:Section></kvx:Sections></kvx:Manifest>')\n"
    "z.writestr('S\\\\r.bin', os.urandom(32 << 20))\n"
    "z.close(); f.close()\n";

// Runs the command line's save in a child process and returns its id, or -1 if the fork failed. If
// the exec fails, the child leaves at once by _exit, so it never runs on into the tests or flushes
// the parent's buffers.
pid_t startSave(const std::string& from, const std::string& to)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execl(KVX_HOST_CLI, KVX_HOST_CLI, "save", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

// Whether the process has a file open in the folder with more than the given
// bytes written to it: the save is under way.
bool writingInto(pid_t pid, const std::string& folder, long long bytes)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // With an error code, a process that has already gone gives an empty range instead of an
    // exception, and the answer is false.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        std::error_code ignored;
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        // True when the path does not start with the folder; the added slash keeps a folder whose
        // name merely begins the same from matching.
        if (target.rfind(folder + "/", 0) != 0)
            continue;
        // The kernel lists the descriptor's file offset here after "pos:", which tells how far the
        // writing has come.
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
        std::string key;
        long long position = 0;
        while (info >> key)
            if (key == "pos:" && info >> position && position > bytes)
                return true;
    }
    return false;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    // The order is whatever the file system gives, which is enough for comparing with at most one
    // name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

TEST(InterruptedSaveTest, NoFileOfTheSaveIsLeftBehind)
{
    KVXTestTempDir dir;
    const std::string source = dir.file("big.kvx");
    kvxWriteFile(dir.file("make.py"), kBigPackage);
    ASSERT_EQ(std::system(("python3 " + dir.file("make.py") + " " + source).c_str()), 0);

    for (int signal : {SIGINT, SIGTERM, SIGKILL}) {
        for (bool replacing : {false, true}) {
            SCOPED_TRACE("signal " + std::to_string(signal) + (replacing ? ", replacing a file" : ", a new file"));
            // A folder for each combination, so its listing shows the files of that one save.
            const std::string folder = dir.file("out" + std::to_string(signal) + (replacing ? "r" : "n"));
            std::filesystem::create_directory(folder);
            const std::string target = folder + "/copy.kvx";
            if (replacing)
                kvxWriteFile(target, "the file the save replaces");
            const pid_t save = startSave(source, target);
            ASSERT_GT(save, 0);
            bool underWay = false;
            // Polls about every millisecond, for at least 20 seconds if the save never starts
            // writing.
            for (int wait = 0; wait < 20000 && !underWay; ++wait) {
                // Past 1 MiB of the 32, the save has begun but is far from done.
                underWay = writingInto(save, folder, 1 << 20);
                if (!underWay)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ::kill(save, signal);
            int status = 0;
            // The child is collected before the assertions that may end the test, so none is left
            // behind.
            ASSERT_EQ(::waitpid(save, &status, 0), save);
            ASSERT_TRUE(underWay) << "the save never got under way";
            // A process that caught SIGINT or SIGTERM and then exited with an ordinary code would
            // fail here.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "it ended by the signal";
            // After SIGKILL the process has no chance to clean up, so the folder must already be
            // right at the moment it dies.
            EXPECT_EQ(namesIn(folder), replacing ? std::vector<std::string>{"copy.kvx"} : std::vector<std::string>{});
            if (replacing) {
                EXPECT_EQ(kvxReadFile(target), "the file the save replaces");
            }
        }
    }
}
