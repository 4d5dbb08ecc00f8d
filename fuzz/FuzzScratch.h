#ifndef KVX_FUZZ_FUZZSCRATCH_H
#define KVX_FUZZ_FUZZSCRATCH_H

// One scratch file per fuzzing process, rewritten for every input, for the
// targets whose readers open files by name.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

inline const std::string& kvxFuzzScratchPath()
{
    static std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvxfuzz.XXXXXX";
        int fd = ::mkstemp(&pattern[0]);
        if (fd >= 0)
            ::close(fd);
        std::atexit([] { ::unlink(kvxFuzzScratchPath().c_str()); });
        return pattern;
    }();
    return path;
}

inline bool kvxFuzzWriteScratch(const uint8_t* data, size_t size)
{
    int fd = ::open(kvxFuzzScratchPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    return done == size;
}

#endif
