#ifndef TESTS_CODECS_CODECTOOLSUPPORT_H
#define TESTS_CODECS_CODECTOOLSUPPORT_H

// What the tests of the library-backed codecs share: the outside tools
// that make fixtures and read what the codecs write, and a stream in memory.
#include "CodecTestSupport.h"

#include "pixlore/codecs/DataStreamInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace CodecTest {

// Debian's Python, which has PIL.
inline const char* python()
{
    return "/usr/bin/python3";
}

// Whether a program is on the path.
inline bool haveTool(const std::string& tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_TOOL(tool)                                                                                            \
    do {                                                                                                              \
        if (!CodecTest::haveTool(tool))                                                                               \
            GTEST_SKIP() << tool << " is not installed";                                                              \
    } while (0)

// Runs a shell command; its standard output, and its exit status in status.
inline std::string run(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    int result = pclose(pipe);
    if (status)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

inline std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A stream over bytes in memory: reads deliver at most `chunk` bytes a call,
// writes fail once `writeLimit` bytes are held, and closes are counted.
class MemoryStream : public Pixlore::DataStreamInterface {
public:
    explicit MemoryStream(std::string bytes = std::string()) : bytes(std::move(bytes)) {}

    void read(int32_t count, void* buffer, int32_t& delivered) override
    {
        size_t left = bytes.size() - std::min(position, bytes.size());
        size_t take = std::min({left, static_cast<size_t>(std::max(count, 0)), chunk});
        std::memcpy(buffer, bytes.data() + position, take);
        position += take;
        delivered = static_cast<int32_t>(take);
    }
    bool write(int32_t count, const void* data) override
    {
        if (bytes.size() + static_cast<size_t>(count) > writeLimit)
            return false;
        bytes.append(static_cast<const char*>(data), static_cast<size_t>(count));
        return true;
    }
    bool open(int32_t) override { return true; }
    bool rewind() override
    {
        ++rewinds;
        position = 0;
        return true;
    }
    void close() override { ++closes; }

    std::string bytes;
    size_t position = 0;
    size_t chunk = size_t(-1);
    size_t writeLimit = size_t(-1);
    int closes = 0;
    int rewinds = 0;
};

} // namespace CodecTest

#endif
