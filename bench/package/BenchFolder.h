#ifndef KVX_BENCH_PACKAGE_BENCHFOLDER_H
#define KVX_BENCH_PACKAGE_BENCHFOLDER_H

// A folder of the benchmark's own in the temporary folder, removed with
// everything in it when the run ends.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& kvxBenchFolder()
{
    static struct Folder {
        std::string path;
        Folder()
        {
            const char* base = std::getenv("TMPDIR");
            path = std::string(base && *base ? base : "/tmp") + "/kvxbench.XXXXXX";
            if (!mkdtemp(&path[0]))
                std::abort();
        }
        ~Folder() { std::filesystem::remove_all(path); }
    } made;
    return made.path;
}

#endif
