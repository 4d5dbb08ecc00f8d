#ifndef KVX_BENCH_PACKAGE_PEEROPEN_H
#define KVX_BENCH_PACKAGE_PEEROPEN_H

/* The baseline of the package-open benchmarks: what any reader of a package
   must do at least, in plain C over libzip and expat. */
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the archive, stats every entry, parses "manifest.xml" and every
   entry it lists with the role "descriptor". With a listing stream, writes
   each entry's name and size there. Returns the number of elements parsed,
   or -1 when the archive or a document cannot be read. */
long kvx_peer_open(const char* path, FILE* listing);

#ifdef __cplusplus
}
#endif

#endif
