// The command-line host end to end: a sample package is made, shown, saved
// under another name and shown again.
#include "TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// Runs the kvxhost program through a shell, as a user would, and judges it by its exit status and
// the text it prints. The tests make packages with the sample subcommand or a Python script, hand
// them to info, save or dump by way of run, and look for expected lines in the output. Python
// serves as a second reader, so the program is not the only judge of what it wrote. Status 1
// stands for a package, password or section that was refused, 2 for a command line that was not
// understood.
struct Result {
    // Stays -1 when the shell could not be started or did not exit by itself.
    int status;
    std::string out;
};

// With a time limit in seconds the command is ended when it takes longer.
Result run(const std::string& arguments, const std::string& input = std::string(), int limit = 0)
{
    // A shell splits this line, so callers must quote arguments that hold blanks or special
    // characters. Error messages are joined to the output, which lets a test look for both in one
    // string.
    std::string command = std::string(KVX_HOST_CLI) + " " + arguments + " 2>&1";
    // Put on before the input pipe, so that the limit applies to the host and not to printf. GNU
    // timeout exits with 124 when the time is up, which no test takes for a status of the host.
    if (limit > 0)
        command = "timeout " + std::to_string(limit) + " " + command;
    // The input arrives as one line with a line end, and must hold no single quote. The shell
    // reports the status of the last command in a pipe, which is still the host.
    if (!input.empty())
        command = "printf '%s\\n' '" + input + "' | " + command;
    Result result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    // Reads to the end of the output before pclose waits: a child facing a full pipe that nobody
    // reads could not finish.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Python lines that write a package's header to the file named first and
// open a deflating zip behind it as z, for the lines after them to fill.
const std::string kOpenPackage = "f=open(sys.argv[1],'wb')\nf.write(b'(KVX V06.20)')\n"
                                 "with zipfile.ZipFile(f,'w',zipfile.ZIP_DEFLATED) as z:\n";

// What info shows, less the names the writer gives sections and entries anew.
std::string comparable(const std::string& info)
{
    std::istringstream lines(info);
    std::string line, out;
    while (std::getline(lines, line)) {
        // Searching backwards from position 0 can match at the start of the line alone, so this is
        // a test for a prefix.
        if (line.rfind("package ", 0) == 0 || line.rfind("   name ", 0) == 0)
            continue;
        // Cuts the entry name out: "   resource a.png  role ..." becomes "  role ...". The line
        // must contain "  role", since substr throws when find gives npos.
        if (line.rfind("   resource ", 0) == 0)
            line = line.substr(line.find("  role"));
        out += line + "\n";
    }
    return out;
}

// True when Python can read each entry with this password. testzip decompresses the entries and
// checks their CRC; a wrong password normally raises an exception, which also ends Python with a
// status other than 0.
bool zipfileAccepts(const std::string& path, const std::string& password)
{
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\n"
                         "z.setpassword(sys.argv[2].encode())\nsys.exit(1 if z.testzip() else 0)\n";
    // The script stands in single quotes and so contains none itself. The quotes around the
    // password keep an empty one as an argument, without which sys.argv[2] would fail. The path is
    // not quoted and must hold no blanks.
    std::string command = "python3 -c '" + script + "' " + path + " '" + password + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace

TEST(CommandLineTest, InfoShowsTheSameBeforeAndAfterASave)
{
    KVXTestTempDir dir;
    const std::string first = dir.file("first.kvx"), second = dir.file("second.kvx");
    ASSERT_EQ(run("sample " + first).status, 0);
    Result before = run("info " + first);
    ASSERT_EQ(before.status, 0) << before.out;
    // The sample holds a content document, which only the newest version carries.
    EXPECT_NE(before.out.find("version 6.20"), std::string::npos) << before.out;
    // Both lines are matched as one string, so the counts must directly follow the content they
    // belong to.
    EXPECT_NE(before.out.find("content BracketParts  href BracketParts.content.xml  version 1.0\n"
                              "   shared property sets 1  classes 1  features 1  entities 2  objects 3  groups 1\n"),
              std::string::npos)
        << before.out;
    EXPECT_NE(before.out.find("sections 3"), std::string::npos);
    EXPECT_NE(before.out.find("1. Ground floor"), std::string::npos);
    EXPECT_NE(before.out.find("role \"2d streaming graphics\"  mime application/x-y2d  size "), std::string::npos);
    ASSERT_EQ(run("save " + first + " " + second).status, 0);
    Result after = run("info " + second);
    ASSERT_EQ(after.status, 0) << after.out;
    // Resources are listed by entry name, which a save gives anew: compare as sorted lines.
    auto sorted = [](std::string text) {
        // Sorting keeps duplicates, so a line that is lost or written twice still shows as a
        // difference.
        std::istringstream in(text);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (auto& l : lines)
            out += l + "\n";
        return out;
    };
    // The names are cut before sorting; left in, they would decide where the resource lines end up
    // and the two lists would not match.
    EXPECT_EQ(sorted(comparable(before.out)), sorted(comparable(after.out)));
    // The sample was made without a password, so an empty one must do.
    EXPECT_TRUE(zipfileAccepts(first, ""));
    EXPECT_TRUE(zipfileAccepts(second, ""));
}

TEST(CommandLineTest, DumpPrintsASheetsOpcodes)
{
    KVXTestTempDir dir;
    const std::string sample = dir.file("sample.kvx");
    ASSERT_EQ(run("sample " + sample + " --password s3cret").status, 0);
    // The number picks the section, counted from 1.
    Result dump = run("dump " + sample + " 1 --password s3cret");
    ASSERT_EQ(dump.status, 0) << dump.out;
    std::istringstream lines(dump.out);
    std::vector<std::string> opcodes;
    for (std::string line; std::getline(lines, line);)
        opcodes.push_back(line);
    // Stops here on a short dump, as the checks below read the first, the last and the last but
    // one line.
    ASSERT_GT(opcodes.size(), 4u);
    EXPECT_EQ(opcodes.front(), "(Y2D V");
    // The sheet's drawables stand in a zlib section.
    EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), "{17}"), opcodes.end());
    EXPECT_EQ(opcodes[opcodes.size() - 2], "(EndOfKVX");
    // The last line is the count and not an opcode: a dump of 50 lines must end with "49 opcodes".
    EXPECT_EQ(opcodes.back(), std::to_string(opcodes.size() - 1) + " opcodes");
    // Section 3 exists but has nothing to dump, which is an error of its own and not an empty
    // listing.
    Result model = run("dump " + sample + " 3 --password s3cret");
    EXPECT_EQ(model.status, 1);
    EXPECT_NE(model.out.find("section 3 has no 2D stream"), std::string::npos) << model.out;
    // One past the sample's three sections.
    EXPECT_EQ(run("dump " + sample + " 4 --password s3cret").status, 1);
}

TEST(CommandLineTest, PasswordsAndErrors)
{
    KVXTestTempDir dir;
    const std::string locked = dir.file("locked.kvx"), copy = dir.file("copy.kvx");
    ASSERT_EQ(run("sample " + locked + " --password s3cret").status, 0);
    Result noPassword = run("info " + locked);
    EXPECT_EQ(noPassword.status, 1);
    EXPECT_NE(noPassword.out.find("Password required"), std::string::npos) << noPassword.out;
    Result wrong = run("info " + locked + " --password nope");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.out.find("Wrong password"), std::string::npos) << wrong.out;
    // A dash makes the host take the password from its input. What arrives is "s3cret" and a line
    // end, and the line end must not become part of the password, as the check of the copy shows.
    Result fromInput = run("save " + locked + " " + copy + " --password -", "s3cret");
    EXPECT_EQ(fromInput.status, 0) << fromInput.out;
    EXPECT_TRUE(zipfileAccepts(copy, "s3cret"));
    // Shows that the copy is really encrypted: without encryption zipfile would accept any
    // password.
    EXPECT_FALSE(zipfileAccepts(copy, "nope"));

    Result missing = run("info " + dir.file("missing.kvx"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("missing.kvx: Failed to open file"), std::string::npos) << missing.out;
    Result unknown = run("frobnicate");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.out.find("unknown subcommand frobnicate"), std::string::npos) << unknown.out;
    Result incomplete = run("info");
    EXPECT_EQ(incomplete.status, 2);
    EXPECT_NE(incomplete.out.find("PACKAGE is required"), std::string::npos) << incomplete.out;
    // The target is missing. Status 2 also shows that the command line is checked before the
    // package is opened, since opening this one without its password would give 1.
    EXPECT_EQ(run("save " + locked).status, 2);
    // Here too the unknown option must be found before the missing password.
    EXPECT_EQ(run("info " + locked + " --colour").status, 2);
    Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: kvxhost"), std::string::npos);
    for (const char* command : {"info", "save", "sample", "dump"}) {
        Result own = run(std::string(command) + " --help");
        EXPECT_EQ(own.status, 0) << command;
        EXPECT_NE(own.out.find(std::string("usage: kvxhost ") + command), std::string::npos) << own.out;
        EXPECT_NE(own.out.find("--password"), std::string::npos) << own.out;
    }
    Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    // Compared whole, so nothing else may be printed, not even on the error stream.
    EXPECT_EQ(version.out, "kvxhost 7.2.0.297\n");

    // A save that cannot be written leaves nothing behind.
    const std::string nowhere = dir.file("no-such-folder/out.kvx");
    Result failed = run("save " + locked + " " + nowhere + " --password s3cret");
    EXPECT_EQ(failed.status, 1) << failed.out;
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // The two files are locked.kvx and copy.kvx. A temporary file left by the failed save would
    // make it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

TEST(CommandLineTest, NamesAndPasswordsAreTakenByteForByte)
{
    KVXTestTempDir dir;
    // Latin-1 bytes, which are no UTF-8: "d\xe9/a" once became another folder.
    const std::string folder = dir.file("d\xe9");
    std::filesystem::create_directory(folder);
    // These three bytes are U+FFFD in UTF-8, which decoders put in place of a byte they cannot
    // read. The folder exists so that a name converted that way would find a place to be written
    // to, and the check for an empty folder below would catch it.
    std::filesystem::create_directory(dir.file("d\xef\xbf\xbd"));
    // A hex escape takes in every hex digit after it; the "." and the "v" are none, so each escape
    // ends after one byte.
    const std::string first = folder + "/caf\xe9.kvx", second = folder + "/na\xefve.kvx";
    ASSERT_EQ(run("sample '" + first + "' --password 'caf\xe9'").status, 0);
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("d\xef\xbf\xbd")));

    // The password is those bytes, for another reader too.
    const std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\n"
                               "z.setpassword(b'caf\\xe9')\nsys.exit(1 if z.testzip() else 0)\n";
    // zipfileAccepts would not do here: it encodes the password as UTF-8, which cannot yield the
    // single byte e9. The script names the bytes itself.
    EXPECT_EQ(kvxRunPython(dir, script, first), 0);

    Result info = run("info '" + first + "' --password 'caf\xe9'");
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("package " + first + "\n"), std::string::npos) << "the name as it was given";
    Result saved = run("save '" + first + "' '" + second + "' --password 'caf\xe9'");
    EXPECT_EQ(saved.status, 0) << saved.out;
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(kvxRunPython(dir, script, second), 0);
}

TEST(CommandLineTest, InfoRefusesWhatIsNoRegularFile)
{
    KVXTestTempDir dir;
    const std::string fifo = dir.file("pipe.kvx");
    // The owner may read and write the pipe, so a refusal comes from the kind of file and not from
    // its permissions.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Never waits for a writer: the time limit only guards the test.
    Result guarded = run("info " + fifo, std::string(), 20);
    // A host that waited on the pipe would be ended by the limit and give 124 instead of 1.
    EXPECT_EQ(guarded.status, 1) << guarded.out;
    EXPECT_NE(guarded.out.find("pipe.kvx: Not a regular file"), std::string::npos) << guarded.out;
    // This device has no end, so a host that tried to read it whole would run into the limit.
    Result device = run("info /dev/zero", std::string(), 20);
    EXPECT_NE(device.out.find("Not a regular file"), std::string::npos) << device.out;
}

TEST(CommandLineTest, APasswordNoPackageCouldBeSavedUnderIsRefused)
{
    KVXTestTempDir dir;
    const std::string locked = dir.file("locked.kvx");
    ASSERT_EQ(run("sample " + locked + " --password s3cret").status, 0);
    // One byte more than the longest password allowed.
    const std::string tooLong(1024, 'p');
    // Once for opening a package and once for making one. For info the message must be about the
    // length, although the password is also the wrong one.
    for (const std::string& command : {"info " + locked, "sample " + dir.file("new.kvx")}) {
        Result refused = run(command + " --password " + tooLong);
        EXPECT_EQ(refused.status, 1) << refused.out;
        EXPECT_NE(refused.out.find("Password too long: at most 1023 bytes"), std::string::npos) << refused.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.kvx")));
    // Exactly 1023 bytes must still work, which pins the limit from both sides.
    EXPECT_EQ(run("sample " + dir.file("longest.kvx") + " --password " + std::string(1023, 'p')).status, 0);
}

TEST(CommandLineTest, TheSampleThumbnailIsAPngImage)
{
    KVXTestTempDir dir;
    const std::string sample = dir.file("s.kvx");
    ASSERT_EQ(run("sample " + sample).status, 0);
    // Another reader decodes it whole: a PNG of the type the package names.
    const std::string script =
        "import io,sys,zipfile\nfrom PIL import Image\nz=zipfile.ZipFile(sys.argv[1])\n"
        "names=[n for n in z.namelist() if n.endswith('.png')]\nassert len(names)==1,z.namelist()\n"
        "image=Image.open(io.BytesIO(z.read(names[0])))\nimage.load()\n"
        "sys.exit(0 if image.format=='PNG' and image.size==(64,48) else 1)\n";
    // Opening an image with Pillow reads little more than its header; load decodes the pixels and
    // fails on damaged data. A failed assert in the script also ends Python with a status other
    // than 0.
    EXPECT_EQ(kvxRunPython(dir, script, sample), 0);
    Result info = run("info " + sample);
    EXPECT_NE(info.out.find("role \"thumbnail\"  mime image/png"), std::string::npos) << info.out;
}

TEST(CommandLineTest, InfoShowsTextsBeyondASCIIAsUTF8)
{
    KVXTestTempDir dir;
    const std::string package = dir.file("u.kvx");
    // Two- and three-byte characters and a surrogate pair, by Python's zipfile.
    const std::string script =
        "import sys,zipfile\n"
        "m=('<kvx:Manifest xmlns:kvx=\"KVX-Manifest:6.0\" version=\"6.0\" objectId=\"m\"><kvx:Sections>'\n"
        "   '<kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"N\\u00e9\" title=\"T\\u00eate \\u4e2d \\U0001F600\">'\n"
        "   '<kvx:Toc><kvx:Resource role=\"n\\u00f6te\" mime=\"text/plain\" href=\"N\\u00e9\\\\\\u00f1.txt\"/>'\n"
        "   '</kvx:Toc></kvx:Section></kvx:Sections></kvx:Manifest>')\n"
        + kOpenPackage +
        "    z.writestr('manifest.xml',m)\n    z.writestr('N\\u00e9\\\\\\u00f1.txt','bytes')\n";
    // The doubled backslashes leave the escapes for Python to resolve, so the entry becomes N, e
    // acute, one backslash, n tilde and ".txt".
    ASSERT_EQ(kvxRunPython(dir, script, package), 0);
    Result info = run("info " + package);
    EXPECT_EQ(info.status, 0) << info.out;
    // U+1F600 takes two units in UTF-16 but must come out as the four bytes f0 9f 98 80. The size
    // 5 is the length of "bytes", and the sheet, which lists no descriptor, shows plot order -1.
    EXPECT_NE(info.out.find("1. T\xc3\xaate \xe4\xb8\xad \xf0\x9f\x98\x80\n   type com.quorvex.kvx.rIrez\n"
                            "   name N\xc3\xa9\n   plot order -1\n"
                            "   resource N\xc3\xa9\\\xc3\xb1.txt  role \"n\xc3\xb6te\"  mime text/plain  size 5\n"),
              std::string::npos)
        << info.out;
}

TEST(CommandLineTest, InfoWritesEveryPlotOrderAsPercentGDoes)
{
    KVXTestTempDir dir;
    const std::string package = dir.file("p.kvx");
    // One sheet a plot order; Python's zipfile writes the package and its own
    // "%g" the lines expected, beside it.
    const std::string script =
        "import sys,zipfile\n"
        "orders=['1','-1','0','-0','2.5','999999','1000000','-999999','-1000000','1234567','0.0001','1e-5',\n"
        "        '123456.5','300','2147483648','-2147483649','0.5','-7','65536','0.000123']\n"
        "s=''.join('<kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"S%d\" title=\"T%d\"><kvx:Toc>'\n"
        "   '<kvx:Resource role=\"descriptor\" mime=\"text/xml\" href=\"S%d\\\\d.xml\"/></kvx:Toc></kvx:Section>'\n"
        "   % (i,i,i) for i in range(len(orders)))\n"
        "m='<kvx:Manifest xmlns:kvx=\"KVX-Manifest:6.0\" version=\"6.0\" objectId=\"m\"><kvx:Sections>'+s+\\\n"
        "  '</kvx:Sections></kvx:Manifest>'\n"
        + kOpenPackage +
        "    z.writestr('manifest.xml',m)\n"
        "    for i,o in enumerate(orders):\n"
        "        z.writestr('S%d\\\\d.xml'%i,'<rIrez:Page xmlns:rIrez=\"KVX-rIrez:1.2\" version=\"1.2\"'\n"
        "                   ' name=\"T%d\" plotOrder=\"%s\"/>'%(i,o))\n"
        "f.close()\n"
        "open(sys.argv[1]+'.txt','w').write(''.join('   plot order %g\\n'%float(o) for o in sorted(orders)))\n";
    // The orders lie around the points where "%g" changes its form: 999999 stays as it is, 1000000
    // becomes 1e+06, 0.0001 stays, 1e-5 becomes 1e-05 and 1234567 is rounded to 1.23457e+06.
    ASSERT_EQ(kvxRunPython(dir, script, package), 0);
    Result info = run("info " + package);
    ASSERT_EQ(info.status, 0) << info.out;
    std::vector<std::string> shown, expected;
    std::istringstream lines(info.out), wanted(kvxReadFile(package + ".txt"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("   plot order ", 0) == 0)
            shown.push_back(line);
    for (std::string line; std::getline(wanted, line);)
        expected.push_back(line);
    // The script sorts its orders as text and info lists sheets in its own order, so both lists
    // are sorted before they are compared.
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    // The script has 20 orders. Without this check two empty lists would pass as equal.
    EXPECT_EQ(shown.size(), 20u);
}
