// Writes one package of the scale benchmarks, for comparisons of whole
// processes. Usage: bench_package_make_scale sheets|resources|noise COUNT PATH
// (noise: one sheet holding one resource of COUNT megabytes of noise)
#include "bench/package/ScalePackages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const bool known = argc == 4 && (std::strcmp(argv[1], "sheets") == 0 || std::strcmp(argv[1], "resources") == 0 ||
                                     std::strcmp(argv[1], "noise") == 0);
    if (!known) {
        std::fprintf(stderr, "usage: %s sheets|resources|noise COUNT PATH\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[2]);
    if (std::strcmp(argv[1], "sheets") == 0)
        KVXBench::WriteSheetsPackage(argv[3], count);
    else if (std::strcmp(argv[1], "resources") == 0)
        KVXBench::WriteResourcesPackage(argv[3], count);
    else
        KVXBench::WriteNoisePackage(argv[3], 1, uint64_t(count) << 20);
    return 0;
}
