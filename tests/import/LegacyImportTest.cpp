// kvxhost import of a legacy drawing written with the 2D toolkit at an old
// version: it becomes its own one-sheet package that the host reads back.
#include "y2d/drawables/Polyline.h"
#include "y2d/stream/Stream.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The converter's temporary files go to a folder of the test's own, where
// no other test looks for what is left behind.
std::string kvxhost(const fs::path& temporary, const std::string& arguments, int& status)
{
    std::string out;
    std::string command = "TMPDIR=" + temporary.string() + " " + KVX_HOST_CLI + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(LegacyImportTest, ALegacyDrawingBecomesAOneSheetPackage)
{
    char pattern[] = "/tmp/kvxlegacyXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path dir = pattern;
    fs::path temporary = dir / "tmp";
    fs::create_directory(temporary);
    std::string drawing = (dir / "old.kvx").string();
    {
        WT_Stream stream;
        stream.set_filename(drawing.c_str());
        stream.set_file_mode(WT_Stream::Write);
        stream.options().set_target_version(550, &stream);
        ASSERT_EQ(stream.open(), WT_Result::Success);
        WT_Point line[2] = {{0, 0}, {1000, 500}};
        ASSERT_EQ(WT_Polyline(2, line, true).serialize(stream), WT_Result::Success);
        ASSERT_EQ(stream.close(), WT_Result::Success);
    }
    std::string out = (dir / "new.kvx").string();
    int status = -1;
    std::string text = kvxhost(temporary, "import " + drawing + " -o " + out, status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("old.kvx: 1 sheet"), std::string::npos) << text;
    text = kvxhost(temporary, "info " + out, status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("sections 1"), std::string::npos) << text;
    text = kvxhost(temporary, "dump " + out + " 1", status);
    EXPECT_EQ(status, 0) << text;

    // With other files it is refused, and nothing is written.
    std::string mixed = (dir / "mixed.kvx").string();
    text = kvxhost(temporary, "import " + drawing + " " + drawing + " -o " + mixed, status);
    EXPECT_EQ(status, 1) << text;
    EXPECT_FALSE(fs::exists(mixed));
    EXPECT_TRUE(fs::is_empty(temporary)) << "temporary files left behind";
    fs::remove_all(dir);
}

} // namespace
