#ifndef KVX_TESTS_PACKAGE_RESOURCETESTSUPPORT_H
#define KVX_TESTS_PACKAGE_RESOURCETESTSUPPORT_H

#include "kvxcore/streams/Stream.h"

#include <string>

// Everything the stream still holds, read in small pieces.
inline std::string kvxReadStream(KVXCore::KVXInputStream* stream)
{
    std::string out;
    char piece[7];
    size_t n;
    while ((n = stream->read(piece, sizeof piece)) > 0)
        out.append(piece, n);
    return out;
}

#endif
