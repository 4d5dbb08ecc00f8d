/*
 * Checks that a replacement file takes its path's place only on commit, that links are followed or
 * replaced, and that an interrupt removes files listed as unfinished. Each test works in a
 * temporary directory of its own, and some count its entries to notice stray files. The tests on
 * signals and limits run in a forked child, because the signal ends the process and a lowered
 * limit would stay; the parent judges by the exit status and the files left behind.
 */
#include "TestSupport.h"

#include "kvxcore/files/FileName.h"
#include "kvxcore/files/ReplacementFile.h"
#include "kvxcore/files/UnfinishedFiles.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KVXCore;

namespace {

size_t entriesIn(const KVXTestTempDir& dir)
{
    return size_t(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()));
}

void put(int fd, const std::string& bytes)
{
    // ASSERT here leaves only put, not the calling test, and a short write counts as a failure.
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

// Runs the body in a child process and gives back how it ended.
int inChild(const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // _exit skips the destructors and exit handlers the child inherited from the test process;
        // a body that returns gives status 0.
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

} // namespace

TEST(ReplacementFileTest, TakesThePlaceOfThePathOnlyWhenCommitted)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    kvxWriteFile(path, "old");
    {
        KVXReplacementFile file(KVXFileNameFromBytes(path), "test");
        put(file.descriptor(), "new");
        EXPECT_EQ(kvxReadFile(path), "old");
        // The unfinished file has no entry in this directory: p.kvx is still the only one.
        EXPECT_EQ(entriesIn(dir), 1u);
        // Readable again under its name while it is written.
        EXPECT_EQ(kvxReadFile(KVXFileNameToUTF8(file.name())), "new");
    }
    EXPECT_EQ(kvxReadFile(path), "old") << "never committed: nothing changes";
    EXPECT_EQ(entriesIn(dir), 1u);

    KVXReplacementFile file(KVXFileNameFromBytes(path), "test");
    put(file.descriptor(), "new");
    file.commit();
    EXPECT_EQ(kvxReadFile(path), "new");
    EXPECT_EQ(entriesIn(dir), 1u);

    const std::string fresh = dir.file("fresh.kvx");
    KVXReplacementFile made(KVXFileNameFromBytes(fresh), "test");
    put(made.descriptor(), "made");
    made.commit();
    EXPECT_EQ(kvxReadFile(fresh), "made");
    EXPECT_EQ(entriesIn(dir), 2u);
}

TEST(ReplacementFileTest, ALinkIsFollowedAndADanglingOneReplaced)
{
    KVXTestTempDir dir;
    const std::string real = dir.file("real.kvx"), link = dir.file("link.kvx"), dangling = dir.file("dangling.kvx");
    kvxWriteFile(real, "old");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    // The directory it names does not exist, so there is nothing to follow; the commit must put a
    // plain file where the link stood.
    ASSERT_EQ(::symlink(dir.file("nowhere/x").c_str(), dangling.c_str()), 0);
    for (const std::string& target : {link, dangling}) {
        KVXReplacementFile file(KVXFileNameFromBytes(target), "test");
        put(file.descriptor(), "new");
        file.commit();
    }
    EXPECT_EQ(kvxReadFile(real), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::is_symlink(dangling));
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
    EXPECT_EQ(kvxReadFile(dangling), "new");
}

TEST(UnfinishedFilesTest, AnInterruptRemovesTheListedFilesAndEndsTheProcess)
{
    KVXTestTempDir dir;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string listed = dir.file("listed"), unlisted = dir.file("unlisted");
        const int status = inChild([&] {
            KVXUnfinishedFiles::RemoveOnInterrupt();
            kvxWriteFile(listed, "partial");
            kvxWriteFile(unlisted, "done");
            int kept = 0;
            {
                KVXUnfinishedFiles::Guard guard;
                KVXUnfinishedFiles::List(listed);
                kept = KVXUnfinishedFiles::List(unlisted);
            }
            {
                KVXUnfinishedFiles::Guard guard;
                // Taken off the list by the number List gave, so the interrupt leaves this file in
                // place.
                KVXUnfinishedFiles::Unlist(kept);
                // Held back while the guard lives.
                ::raise(signal);
                // Reached only because the guard delays the signal. The extra file is how the
                // child tells the parent that listed was still there; the signal then ends the
                // child when the guard goes, before _exit(3).
                if (std::filesystem::exists(listed))
                    kvxWriteFile(listed + ".held", "");
            }
            ::_exit(3);
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        EXPECT_FALSE(std::filesystem::exists(listed)) << signal;
        EXPECT_TRUE(std::filesystem::exists(listed + ".held")) << signal;
        EXPECT_TRUE(std::filesystem::exists(unlisted)) << signal;
        // Left in place, the file would satisfy the same check for the next signal.
        std::filesystem::remove(listed + ".held");
        std::filesystem::remove(unlisted);
    }
}

TEST(UnfinishedFilesTest, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProcess)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("big");
    const int status = inChild([&] {
        KVXUnfinishedFiles::RemoveOnInterrupt();
        // The 8192 byte write is cut at the limit and returns 4096; the next byte must fail with
        // EFBIG. Going over the limit raises SIGXFSZ, whose default action ends the process.
        struct rlimit limit = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(8192, 'x');
        const bool failed = ::write(fd, block.data(), block.size()) == 4096 && ::write(fd, "x", 1) < 0 && errno == EFBIG;
        ::_exit(failed ? 0 : 1);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
