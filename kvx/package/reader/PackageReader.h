#ifndef KVX_PACKAGE_READER_PACKAGEREADER_H
#define KVX_PACKAGE_READER_PACKAGEREADER_H

#include "kvxcore/Stream.h"
#include "kvxcore/String.h"

namespace KVXToolkit {

// The host's package reader, as far as resources rely on it.
class KVXPackageReader : public virtual KVXCore::KVXCoreMemory {
public:
    ~KVXPackageReader() override = default;
    // A new input stream over the bytes of the entry named by the href, or
    // null when there is none; the caller deletes it.
    virtual KVXCore::KVXInputStream* extract(const KVXCore::KVXString& href, bool flag) = 0;
};

} // namespace KVXToolkit

#endif
