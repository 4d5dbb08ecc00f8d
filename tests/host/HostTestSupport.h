#ifndef KVX_TESTS_HOST_HOSTTESTSUPPORT_H
#define KVX_TESTS_HOST_HOSTTESTSUPPORT_H

#include "kvxcore/Pointer.h"
#include "kvxcore/Stream.h"

#include <string>

// Everything the stream still has, read as its count says; the stream is deleted.
inline std::string kvxDrain(KVXCore::KVXInputStream* stream)
{
    KVXCore::KVXPointer<KVXCore::KVXInputStream> guard(stream);
    std::string out;
    char buffer[4096];
    while (stream && stream->available() > 0) {
        size_t n = stream->read(buffer, sizeof buffer);
        if (n == 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

#endif
