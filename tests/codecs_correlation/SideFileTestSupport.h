#ifndef TESTS_CODECS_CORRELATION_SIDEFILETESTSUPPORT_H
#define TESTS_CODECS_CORRELATION_SIDEFILETESTSUPPORT_H

#include "PixloreTestSupport.h"

#include "pixlore/codecs/SideFileResolver.h"
#include "pixlore/codecs/correlation/SideFilePath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace SideFileTest {

// The full path of a program on PATH, or empty.
inline std::string findTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

#define SIDEFILE_REQUIRE_TOOL(name)                                                                      \
    do {                                                                                                 \
        if (SideFileTest::findTool(name).empty())                                                        \
            GTEST_SKIP() << name << " is not installed";                                                 \
    } while (0)

struct ToolRun {
    int status = -1;
    std::string output; // standard output and error together
};

// Runs a program with its arguments as they are (no shell) and collects what it prints.
inline ToolRun runTool(const std::vector<std::string>& arguments)
{
    ToolRun run;
    std::string program = findTool(arguments.at(0));
    int pipeEnds[2];
    if (program.empty() || pipe(pipeEnds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child;
    int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, size_t(got));
    close(pipeEnds[0]);
    int status = 0;
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

// The numbers of a JSON array that follows the key, as gdalinfo -json prints it.
inline std::vector<double> jsonNumbers(const std::string& json, const std::string& key)
{
    std::vector<double> numbers;
    size_t at = json.find("\"" + key + "\"");
    if (at == std::string::npos || (at = json.find('[', at)) == std::string::npos)
        return numbers;
    size_t end = json.find(']', at);
    std::string inside = json.substr(at + 1, end - at - 1);
    const char* cursor = inside.c_str();
    char* next = nullptr;
    for (;;) {
        double value = std::strtod(cursor, &next);
        if (next == cursor)
            break;
        numbers.push_back(value);
        cursor = next;
        while (*cursor == ',' || *cursor == ' ' || *cursor == '\n')
            ++cursor;
    }
    return numbers;
}

// The six terms of the geotransform gdalinfo reads for an image; empty when it reads none.
inline std::vector<double> gdalGeoTransform(const std::string& image)
{
    ToolRun run = runTool({"gdalinfo", "-json", image});
    EXPECT_EQ(run.status, 0) << run.output;
    return jsonNumbers(run.output, "geoTransform");
}

inline Pixlore::FileSpecifier imageSpecifier(const std::string& path)
{
    return PixloreTest::pathSpecifier(path);
}

inline std::string utf8Of(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += static_cast<char>(c < 0x80 ? c : '?');
    return out;
}

// A resolver that answers from a table of extensions and counts its questions.
class TableResolver : public Pixlore::SideFileResolver {
public:
    bool resolve(Pixlore::ImageFormatCodec*, const Pixlore::FileSpecifier&, const Pixlore::StringBuffer& extension,
                 Pixlore::FileSpecifier& sideFile) override
    {
        std::string asked = utf8Of(Pixlore::wideTextOf(extension));
        questions.push_back(asked);
        auto found = answers.find(asked);
        if (found == answers.end())
            return false;
        sideFile = imageSpecifier(found->second);
        return true;
    }
    bool resolveReference(Pixlore::ImageFormatCodec*, const Pixlore::FileSpecifier&, const Pixlore::FileSpecifier&,
                          Pixlore::FileSpecifier&) override
    {
        return false;
    }

    std::map<std::string, std::string> answers;
    std::vector<std::string> questions;
};

// A grey 100 x 50 image in the format its extension names (jpg, png or
// tif), made by GDAL from a PGM, for the tools to read beside side files.
inline bool makeImage(const std::string& path)
{
    std::string extension = path.substr(path.rfind('.') + 1);
    std::string format = extension == "jpg" ? "JPEG" : extension == "png" ? "PNG" : "GTiff";
    std::string pgm = path + ".pgm";
    PixloreTest::writeFile(pgm, "P5\n100 50\n255\n" + std::string(100 * 50, '\x40'));
    ToolRun run = runTool({"gdal_translate", "-q", "-of", format, pgm, path});
    std::remove(pgm.c_str());
    std::remove((path + ".aux.xml").c_str());
    return run.status == 0;
}

} // namespace SideFileTest

#endif
