#ifndef KVXHOST_VERIFIEDSTOREDSTREAM_H
#define KVXHOST_VERIFIEDSTOREDSTREAM_H

#include "kvxcore/streams/Stream.h"
#include "kvxcore/zip/Zip.h"

#include <functional>
#include <string>

namespace KVXHost {

// A new stream over an entry's stored bytes (the raw stream's, which it takes
// over), handed out as they are while they are inflated on the side: once the
// last byte has passed, the size and CRC must be the directory's, raising
// KVXIOException "Damaged archive entry" otherwise, so a save never copies a
// damaged entry. A large entry is inflated on a second thread while the
// caller writes what it got. `sound` runs once the entry has proven itself.
// One pass over the bytes, forward only.
KVXCore::KVXInputStream* NewVerifiedStoredStream(KVXCore::KVXInputStream* raw, const KVXCore::tZipStoredEntry& stored,
                                                 const char* password, std::string archive, std::string entry,
                                                 std::function<void()> sound);

} // namespace KVXHost

#endif
