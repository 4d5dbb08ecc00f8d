/* The whole-process baseline of "kvxhost info": opens a package, lists its
   entries with their sizes and parses its manifest and every descriptor.
   Usage: bench_package_peer_info PACKAGE */
#include "bench/package/PeerOpen.h"

#include <stdio.h>

int main(int argc, char** argv)
{
    long elements;
    if (argc != 2) {
        fprintf(stderr, "usage: %s PACKAGE\n", argv[0]);
        return 2;
    }
    elements = kvx_peer_open(argv[1], stdout);
    if (elements < 0) {
        fprintf(stderr, "%s: cannot read the package\n", argv[1]);
        return 1;
    }
    printf("elements %ld\n", elements);
    return 0;
}
