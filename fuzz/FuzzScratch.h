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
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvxfuzz.XXXXXX";
        int fd = ::mkstemp(&pattern[0]);
        if (fd >= 0)
            ::close(fd);
        return pattern;
    }();
    // Registered once the path is whole, so the file goes before the path does.
    static const bool removedAtExit = std::atexit([] { ::unlink(path.c_str()); }) == 0;
    (void)removedAtExit;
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
