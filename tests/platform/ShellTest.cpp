// Known folders, the current folder, the common save dialog through the
// user-interface service, and the cursor.
#include "PlatformTestSupport.h"

#include "platform/win/CodePage.h"
#include "platform/win/Shell.h"
#include "platform/win/UserInterface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

TEST(ShellTest, LocalApplicationDataIsMadeOnRequest)
{
    TempDir dir;
    // Neither data nor deep exists yet, so the create flag has to make both levels. The returned
    // path drops the trailing slash given here.
    ScopedEnv data("XDG_DATA_HOME", dir.file("data/deep/").c_str());
    OLECHAR path[MAX_PATH];
    // Without the create flag a missing folder is an error and nothing is made.
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), E_FAIL);
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path),
              S_OK);
    EXPECT_EQ(Platform::toUtf8(path), dir.file("data/deep"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("data/deep")));
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0005, nullptr, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);

    ScopedEnv noData("XDG_DATA_HOME", "");
    // The second request is answered from HOME, and the missing .local/share below it is created.
    ScopedEnv home("HOME", dir.path().c_str());
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path),
              S_OK);
    EXPECT_EQ(Platform::toUtf8(path), dir.file(".local/share"));
}

TEST(ShellTest, CurrentFolderChangesOnlyToAFolder)
{
    TempDir dir;
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::path before = std::filesystem::current_path();
    EXPECT_EQ(_wchdir(Platform::toUtf16(dir.file("missing")).c_str()), -1);
    EXPECT_EQ(_wchdir(u""), -1);
    ASSERT_EQ(_wchdir(Platform::toUtf16(dir.path().string()).c_str()), 0);
    // The system reports the current folder with symbolic links resolved, so the expected path has
    // to be resolved too.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.path()));
    std::filesystem::current_path(before);
}

TEST(ShellTest, SaveDialogAsksTheServiceAndChecksTheBuffer)
{
    Platform::ScriptedUserInterface user;
    Platform::ScopedUserInterface installed(user);
    // Answers are used in order. The first path has 18 characters and fits the buffer of 32; the
    // second has 34 and does not.
    user.answerSaveDialog(u"/tmp/plans/new.kvx");
    user.answerSaveDialog(u"/a/path/longer/than/the/buffer.kvx");

    OLECHAR buffer[32] = u"proposal.kvx";
    // Labels and patterns alternate, each ended by a zero. The literal's own terminator supplies
    // the extra zero that closes the list.
    const OLECHAR filter[] = u"Packages\0*.kvx\0All\0*.*\0";
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = 32;
    dialog.lpstrInitialDir = u"/tmp";
    dialog.lpstrTitle = u"Save As";
    ASSERT_TRUE(GetSaveFileNameW(&dialog));
    EXPECT_EQ(std::u16string(buffer), u"/tmp/plans/new.kvx");
    // The offset is where the file name starts: "/tmp/plans/" takes up 11 characters.
    EXPECT_EQ(dialog.nFileOffset, 11);
    ASSERT_EQ(user.saveDialogs().size(), 1u);
    const Platform::FileDialogRequest& shown = user.saveDialogs()[0].request;
    // The record holds the name suggested before the call, although the same buffer has since been
    // overwritten with the answer.
    EXPECT_EQ(shown.fileName, u"proposal.kvx");
    EXPECT_EQ(shown.initialFolder, u"/tmp");
    EXPECT_EQ(shown.title, u"Save As");
    ASSERT_EQ(shown.filters.size(), 2u);
    EXPECT_EQ(shown.filters[1].second, u"*.*");

    EXPECT_FALSE(GetSaveFileNameW(&dialog));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // Nobody there: cancelled.
    EXPECT_FALSE(GetSaveFileNameW(&dialog));
    // Both failures return FALSE, so the error code tells them apart: zero means the user
    // cancelled.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST(ShellTest, WaitCursorComesAndGoes)
{
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(uintptr_t(1))), nullptr);
    // A known cursor is set first, so the end of the inner scope has something definite to
    // restore.
    SetCursor(arrow);
    {
        Platform::ScopedWaitCursor wait;
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    }
    EXPECT_EQ(GetCursor(), arrow);
}
