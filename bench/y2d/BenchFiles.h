#ifndef KVX_BENCH_Y2D_BENCHFILES_H
#define KVX_BENCH_Y2D_BENCHFILES_H

// Files of the Y2D benchmarks: a new temporary file, and fread of a whole
// file, the baseline the stream's reading is held against.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline std::string y2dBenchTemporaryPath()
{
    char pattern[] = "/tmp/y2dbench.XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0)
        std::abort();
    close(fd);
    return pattern;
}

// Reads the file through a 64 KiB block; answers the bytes read.
inline size_t y2dBenchFreadAll(const std::string& path)
{
    static char buffer[65536];
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        std::abort();
    size_t total = 0;
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        total += got;
    std::fclose(in);
    return total;
}

#endif
