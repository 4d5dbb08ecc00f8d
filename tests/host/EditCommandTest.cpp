// Editing from the command line: the host loads the editing component and
// drives it step by step, the way the README's session does.
#include "TestSupport.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The result of one run of the program. The status stays -1 when the pipe could not be opened or
// the shell did not exit normally, so a run that never happened cannot pass for a success.
struct Outcome {
    int status;
    std::string out;
};

class EditCommandTest : public ::testing::Test {
protected:
    EditCommandTest() : _registry(dir.file("registry")) {}

    // The component registers itself in a registry file of the test's own;
    // the prefix goes before the program (env, setpriv).
    Outcome kvxhost(const std::string& arguments, const std::string& prefix = "")
    {
        // The assignment comes first so that the shell puts it into the environment of the prefix
        // command, which hands it on to the program. Arguments are pasted in as they are: callers
        // put single quotes around paths and titles with spaces. Since popen reads standard output
        // only, 2>&1 is what brings the error messages into the checked text.
        std::string command = "KVX_REGISTRY_FILE='" + _registry + "' " + prefix + " " + std::string(KVX_HOST_CLI) +
                              " " + arguments + " 2>&1";
        Outcome outcome{-1, {}};
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return outcome;
        char buffer[4096];
        // Reads to the end before pclose; closing the pipe sooner could end a program that is
        // still writing with SIGPIPE.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            outcome.out.append(buffer, n);
        int status = pclose(pipe);
        // pclose gives a wait status rather than an exit code, so it has to be unpacked before
        // tests compare it with 0.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }
    static bool accepted(const std::string& path)
    {
        // Two independent readers have to agree. testzip returns the name of the first bad entry
        // or None, which becomes exit code 1 or 0; an archive that ZipFile cannot open raises,
        // which also ends Python with a non-zero code. A tool that is not installed counts as a
        // refusal.
        std::string zipfile = "python3 -c 'import zipfile,sys; sys.exit(1 if zipfile.ZipFile(sys.argv[1]).testzip() "
                              "else 0)' '" + path + "' >/dev/null 2>&1";
        std::string unzip = "unzip -tq '" + path + "' >/dev/null 2>&1";
        return std::system(zipfile.c_str()) == 0 && std::system(unzip.c_str()) == 0;
    }

    // The titles of the package's sections in the order it lists them.
    std::vector<std::string> titles(const std::string& path)
    {
        Outcome info = kvxhost("info '" + path + "'");
        // EXPECT rather than ASSERT, because a fatal assertion returns nothing and cannot stand in
        // a function that returns a value.
        EXPECT_EQ(info.status, 0) << info.out;
        std::vector<std::string> found;
        std::istringstream lines(info.out);
        for (std::string line; std::getline(lines, line);) {
            // The first ". " ends the number: in "1. Ground floor" it is at 1, so the title starts
            // at 3. A title with a ". " of its own stays whole, and lines that do not begin with a
            // digit are passed over.
            size_t dot = line.find(". ");
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && dot != std::string::npos)
                found.push_back(line.substr(dot + 2));
        }
        return found;
    }
    // The sheets shown after the last step, as the last line tells them.
    static std::string lastShown(const std::string& out)
    {
        size_t now = out.rfind("now [");
        // Skips the four characters of "now " and keeps the bracket, so a last line of now ["A"]
        // gives ["A"]. Without a newline after it the length is huge and substr stops at the end
        // of the text.
        return now == std::string::npos ? std::string() : out.substr(now + 4, out.find('\n', now) - now - 4);
    }

    // Has to stay declared ahead of _registry: members are initialised in the order of their
    // declaration, and the constructor builds the registry path from this directory.
    KVXTestTempDir dir;

private:
    std::string _registry;
};

TEST_F(EditCommandTest, RenameDeleteMoveUndoRedoAndSaveReopenAsExpected)
{
    std::string sample = dir.file("sample.kvx"), out = dir.file("edited.kvx");
    ASSERT_EQ(kvxhost("sample '" + sample + "'").status, 0);
    Outcome before = kvxhost("info '" + sample + "'");
    ASSERT_EQ(before.status, 0) << before.out;

    // The sheets go from Ground floor, First floor, Bracket to Ground plan, First floor, Bracket;
    // the delete takes First floor out, undo brings it back, redo takes it out again and the
    // second undo brings it back. The move then puts Ground plan second. With -o, save writes to
    // that file and not to the one opened.
    Outcome edit = kvxhost("edit '" + sample + "' -o '" + out +
                           "' rename 1 'Ground plan' delete 2 undo redo undo move 1 2 save");
    ASSERT_EQ(edit.status, 0) << edit.out;
    EXPECT_NE(edit.out.find("renamed "), std::string::npos) << edit.out;
    EXPECT_NE(edit.out.find("deleted "), std::string::npos) << edit.out;
    EXPECT_NE(edit.out.find("undone"), std::string::npos) << edit.out;
    EXPECT_NE(edit.out.find("redone"), std::string::npos) << edit.out;
    EXPECT_NE(edit.out.find("saved " + out), std::string::npos) << edit.out;
    ASSERT_TRUE(accepted(out));
    Outcome after = kvxhost("info '" + out + "'");
    ASSERT_EQ(after.status, 0) << after.out;
    EXPECT_NE(after.out.find("Ground plan"), std::string::npos) << after.out;
    // The original is untouched by a save to another file.
    EXPECT_EQ(kvxhost("info '" + sample + "'").out, before.out);
}

TEST_F(EditCommandTest, ADroppedPackageAddsItsSheetsUndoablyAndIsSaved)
{
    std::string sample = dir.file("sample.kvx"), extra = dir.file("extra.kvx"), out = dir.file("dropped.kvx");
    ASSERT_EQ(kvxhost("sample '" + sample + "'").status, 0);
    ASSERT_EQ(kvxhost("sample '" + extra + "'").status, 0);
    // Undo takes back the last step alone, the rename, so the three dropped sheets stay: 3 + 3
    // gives the six sections looked for below, with no "Ground plan" among them.
    Outcome edit = kvxhost("edit '" + sample + "' drop '" + extra + "' --after 1 rename 1 'Ground plan' undo "
                           "save-as '" + out + "'");
    ASSERT_EQ(edit.status, 0) << edit.out;
    EXPECT_NE(edit.out.find("3 sections added"), std::string::npos) << edit.out;
    ASSERT_TRUE(accepted(out));
    Outcome after = kvxhost("info '" + out + "'");
    ASSERT_EQ(after.status, 0) << after.out;
    EXPECT_NE(after.out.find("sections 6"), std::string::npos) << after.out;
    EXPECT_EQ(after.out.find("Ground plan"), std::string::npos) << "the rename was undone";
}

TEST_F(EditCommandTest, ASaveWritesTheSheetsInTheOrderShown)
{
    std::string sample = dir.file("sample.kvx"), extra = dir.file("extra.kvx"), out = dir.file("ordered.kvx");
    ASSERT_EQ(kvxhost("sample '" + sample + "'").status, 0);
    ASSERT_EQ(kvxhost("sample '" + extra + "'").status, 0);
    // The drop after 2 gives Ground, First, Ground, First, Bracket, Bracket. The third becomes
    // Dropped, is deleted and comes back in its old place with its new title. Moving 1 to 6 then
    // puts the first Ground floor last.
    Outcome edit = kvxhost("edit '" + sample + "' -o '" + out + "' drop '" + extra +
                           "' --after 2 rename 3 Dropped delete 3 undo move 1 6 save");
    ASSERT_EQ(edit.status, 0) << edit.out;
    const char shown[] = "[\"First floor\", \"Dropped\", \"First floor\", \"Bracket\", \"Bracket\", \"Ground floor\"]";
    EXPECT_NE(edit.out.find(std::string("now ") + shown), std::string::npos) << edit.out;

    Outcome info = kvxhost("info '" + out + "'");
    ASSERT_EQ(info.status, 0) << info.out;
    // Each section's number and title, then its plot order.
    std::string listed;
    std::istringstream lines(info.out);
    for (std::string line; std::getline(lines, line);) {
        // Plot order lines are recognised by their three leading spaces, which substr(3) takes
        // off. Both samples bring plot orders of their own, so the run from 1 to 6 expected below
        // shows that the save numbers the sheets afresh in the order shown.
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            listed += line + "\n";
        else if (line.rfind("   plot order ", 0) == 0)
            listed += line.substr(3) + "\n";
    }
    EXPECT_EQ(listed, "1. First floor\nplot order 1\n2. Dropped\nplot order 2\n3. First floor\nplot order 3\n"
                      "4. Bracket\nplot order 4\n5. Bracket\nplot order 5\n6. Ground floor\nplot order 6\n");
}

TEST_F(EditCommandTest, BadStepsAndSectionsFailWithTheirNames)
{
    std::string sample = dir.file("sample.kvx");
    ASSERT_EQ(kvxhost("sample '" + sample + "'").status, 0);
    // Each row fails for a different reason, and the text tells them apart where a non-zero status
    // could not. Sections and positions count from 1, which is why moving to 0 is refused. None of
    // the rows saves, so all can start from the same sample.
    struct Case {
        std::string steps;
        std::string said;
    } cases[] = {
        {"rename 99 X", "no section 99"},
        {"frobnicate", "unknown step frobnicate"},
        {"undo", "nothing to undo"},
        {"rename", "missing"},
        {"move 1 0", "no position"},
        {"", "no steps"},
        {"drop '" + dir.file("absent.kvx") + "'", "drop"},
    };
    for (const Case& c : cases) {
        Outcome outcome = kvxhost("edit '" + sample + "' " + c.steps);
        EXPECT_NE(outcome.status, 0) << c.steps;
        EXPECT_NE(outcome.out.find(c.said), std::string::npos) << c.steps << ": " << outcome.out;
    }
    Outcome missing = kvxhost("edit '" + dir.file("none.kvx") + "' save");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.out.find("none.kvx"), std::string::npos) << missing.out;
    Outcome help = kvxhost("edit --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("save-as OUT"), std::string::npos) << help.out;
}

TEST_F(EditCommandTest, UndoAndRedoAcrossASaveChangeWhatTheySay)
{
    std::string sample = dir.file("sample.kvx");
    ASSERT_EQ(kvxhost("sample '" + sample + "'").status, 0);
    const std::string all = "[\"Ground floor\", \"First floor\", \"Bracket\"]";
    // The first three rows save between a change and its undo, the last three between an undo and
    // its redo. In "delete 2 undo save redo" the first save writes three sheets, and the save
    // added by the loop has to write the file again with Ground floor and Bracket only.
    struct Case {
        std::string steps;
        std::string shown;
        std::vector<std::string> saved;
    } const cases[] = {
        {"rename 1 R save undo", all, {"Ground floor", "First floor", "Bracket"}},
        {"move 3 1 save undo", all, {"Ground floor", "First floor", "Bracket"}},
        {"delete 2 save undo", all, {"Ground floor", "First floor", "Bracket"}},
        {"rename 1 R undo save redo", "[\"R\", \"First floor\", \"Bracket\"]", {"R", "First floor", "Bracket"}},
        {"delete 2 undo save redo", "[\"Ground floor\", \"Bracket\"]", {"Ground floor", "Bracket"}},
        {"move 3 1 undo save redo", "[\"Bracket\", \"Ground floor\", \"First floor\"]",
         {"Bracket", "Ground floor", "First floor"}},
    };
    int made = 0;
    for (const Case& c : cases) {
        std::string out = dir.file("undone" + std::to_string(made++) + ".kvx");
        // The second save writes OUT again, now the document.
        Outcome edit = kvxhost("edit '" + sample + "' -o '" + out + "' " + c.steps + " save");
        ASSERT_EQ(edit.status, 0) << c.steps << ": " << edit.out;
        // What the session shows and what the file holds are checked apart: the list could be
        // right while the file still held the first save.
        EXPECT_EQ(lastShown(edit.out), c.shown) << c.steps << ": " << edit.out;
        EXPECT_EQ(titles(out), c.saved) << c.steps;
    }
}

TEST_F(EditCommandTest, ASaveThatWritesNothingFailsAndSaysWhy)
{
    std::string sample = dir.file("sample.kvx");
    ASSERT_EQ(kvxhost("sample '" + sample + "'").status, 0);
    const std::string original = kvxReadFile(sample);
    // The prefix alters the environment of that one run. It unsets just the two named variables,
    // so the registry file set before it still reaches the program.
    struct Case {
        std::string prefix;
        std::string steps;
        std::string said;
    } const cases[] = {
        {"", "rename 1 X save-as ''", "nothing was saved: the save dialog was cancelled"},
        // The symbol-catalog refusal, then the save dialog it falls back on.
        {"env -u HOME -u XDG_DATA_HOME", "rename 1 X save",
         "save: nothing was saved: " + sample + ": without the local application-data folder"},
    };
    for (const Case& c : cases) {
        Outcome edit = kvxhost("edit '" + sample + "' " + c.steps, c.prefix);
        EXPECT_NE(edit.status, 0) << c.steps << ": " << edit.out;
        // The refusal reads "nothing was saved: " with a colon, so it does not match this search,
        // which wants the path right after "saved ".
        EXPECT_EQ(edit.out.find("saved " + sample), std::string::npos) << edit.out;
        EXPECT_NE(edit.out.find(c.said), std::string::npos) << c.steps << ": " << edit.out;
        EXPECT_EQ(kvxReadFile(sample), original) << c.steps;
    }
}

TEST_F(EditCommandTest, ASaveIntoAFolderThatRefusesWritesFailsAndSaysWhy)
{
    // Root writes into any folder: it runs the program without the
    // capabilities that let it, when it can.
    std::string prefix;
    if (geteuid() == 0) {
        // Root gets its capabilities again at exec, limited by the bounding set, so the two must
        // leave that set to be gone in the program setpriv starts.
        prefix = "setpriv --bounding-set=-dac_override,-dac_read_search";
        // A trial run of true shows whether setpriv is there and may do this; if not, the test is
        // skipped, since root would be allowed to write.
        if (std::system((prefix + " true >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << "running as root without a way to drop the capability to write anywhere";
    }
    // A folder of its own, because the registry file lies in the test's directory and that one has
    // to stay writable.
    std::string folder = dir.file("kept"), package = folder + "/plan.kvx";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(kvxhost("sample '" + package + "'").status, 0);
    const std::string original = kvxReadFile(package);
    // Mode 0555 still lets the package be opened and read but lets no file be created or replaced
    // beside it, so this has to come after the sample is written. Write permission returns
    // straight after the run, ahead of the checks, so that the folder can be emptied whatever they
    // find.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    Outcome edit = kvxhost("edit '" + package + "' rename 1 X save", prefix);
    ::chmod(folder.c_str(), 0755);
    EXPECT_NE(edit.status, 0) << edit.out;
    EXPECT_EQ(edit.out.find("saved " + package), std::string::npos) << edit.out;
    EXPECT_NE(edit.out.find("save: nothing was saved: " + package + ": Permission denied"), std::string::npos)
        << edit.out;
    EXPECT_EQ(kvxReadFile(package), original);
}

TEST_F(EditCommandTest, FailedSavesAndDropsNameTheirCause)
{
    std::string sample = dir.file("sample.kvx"), damaged = dir.file("damaged.kvx");
    ASSERT_EQ(kvxhost("sample '" + sample + "'").status, 0);
    // The deflated bytes of the model's 3D stream spoiled, found by zipfile:
    // the package opens, its stream cannot be read.
    std::string spoil = "python3 -c 'import sys,zipfile,struct\n"
                        "data=bytearray(open(sys.argv[1],\"rb\").read())\n"
                        "e=[i for i in zipfile.ZipFile(sys.argv[1]).infolist() if i.filename.endswith(\".y3d\")][0]\n"
                        "at=data.find(b\"PK\\x03\\x04\",e.header_offset)\n"
                        "n,m=struct.unpack(\"<HH\",data[at+26:at+30])\n"
                        "start=at+30+n+m\n"
                        "for k in range(start+16,start+e.compress_size-16): data[k]^=0x5a\n"
                        "open(sys.argv[2],\"wb\").write(data)' '" +
                        sample + "' '" + damaged + "'";
    // A zip local header has 30 fixed bytes, with the lengths of name and extra field at 26 and
    // 28, so the data starts at 30 + n + m. Sixteen bytes at either end are left alone: of 1000
    // compressed bytes, those from 16 to 983 change. Headers and directory keep their values,
    // which is why the package still opens.
    ASSERT_EQ(std::system(spoil.c_str()), 0);
    std::string noise = dir.file("noise.bin"), notes = dir.file("notes.txt"), empty = dir.file("empty.kvx"),
                cut = dir.file("cut.kvx"), missing = dir.file("missing.kvx"), out = dir.file("out.kvx");
    // The length is given because the literal holds a zero byte, where a string made without one
    // would end.
    kvxWriteFile(noise, std::string("\x13\x9a\xfe\x01\x77\xc0\x42\x00\x8d\x5e\xe1\x07", 12) + std::string(500, '\xa5'));
    kvxWriteFile(notes, "a text file\n");
    kvxWriteFile(empty, "");
    // A zip's directory lies at its end, so the first 3000 bytes begin like a package but have
    // lost it. The sample has to be longer than that for the row to mean anything.
    kvxWriteFile(cut, kvxReadFile(sample).substr(0, 3000));
    // Deleting section 1 three times empties the document, as the rest move up each time. Dropping
    // the damaged package is followed by a save-as because its stream is reported as unreadable by
    // the save.
    struct Case {
        std::string arguments;
        std::string said;
    } const cases[] = {
        {"edit '" + sample + "' save-as '" + dir.file("absent/x.kvx") + "'",
         "save-as " + dir.file("absent/x.kvx") + " failed (0x80004005): " + dir.file("absent/x.kvx") +
             ": No such file or directory"},
        {"edit '" + sample + "' delete 1 delete 1 delete 1 save-as '" + out + "'",
         out + ": The document is empty (no sections)"},
        {"edit '" + sample + "' drop '" + damaged + "' save-as '" + out + "'",
         ": " + damaged + ": Damaged archive entry \"com.quorvex.kvx.zArezi_"},
        {"save '" + damaged + "' '" + out + "'", damaged + ": Damaged archive entry \"com.quorvex.kvx.zArezi_"},
        {"edit '" + sample + "' drop '" + missing + "'", "drop " + missing + ": No such file or directory"},
        {"edit '" + sample + "' drop '" + noise + "'", "drop " + noise + ": not a package or image"},
        {"edit '" + sample + "' drop '" + notes + "'", "drop " + notes + ": not a package or image"},
        {"edit '" + sample + "' drop '" + empty + "'", "drop " + empty + ": not a package or image"},
        {"edit '" + sample + "' drop '" + cut + "'", "drop " + cut + ": Bad zip file"},
        {"edit '" + missing + "' save", missing + ": No such file or directory"},
        {"info '" + missing + "'", missing + ": Failed to open file (No such file or directory)"},
    };
    for (const Case& c : cases) {
        Outcome outcome = kvxhost(c.arguments);
        EXPECT_NE(outcome.status, 0) << c.arguments;
        EXPECT_NE(outcome.out.find(c.said), std::string::npos) << c.arguments << ": " << outcome.out;
        // Damage has to be laid on the file that was read, not on the one being written.
        EXPECT_EQ(outcome.out.find(out + ": Damaged"), std::string::npos) << outcome.out;
        // The rows share this output path, so a file left by one would make the following rows
        // fail too.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.arguments;
    }
}

TEST_F(EditCommandTest, ADroppedRasterImageBecomesASheetThroughTheComponent)
{
    std::string sample = dir.file("sample.kvx"), image = dir.file("plan.png"), out = dir.file("edited.kvx");
    ASSERT_EQ(kvxhost("sample '" + sample + "'").status, 0);
    // Needs ImageMagick's convert on the path. The size of 60 by 40 comes back in the sheet's
    // title.
    ASSERT_EQ(std::system(("convert -size 60x40 xc:orange '" + image + "'").c_str()), 0);
    Outcome edit = kvxhost("edit '" + sample + "' -o '" + out + "' drop '" + image + "' save");
    ASSERT_EQ(edit.status, 0) << edit.out;
    std::vector<std::string> saved = titles(out);
    // Without --after the new sheet goes behind the others, so it is the last title.
    ASSERT_EQ(saved.size(), titles(sample).size() + 1);
    EXPECT_EQ(saved.back(), "plan.png 60x40x8");
}

} // namespace
