#ifndef KVXCORE_MIME_H
#define KVXCORE_MIME_H

#include "kvxcore/base/CoreMemory.h"

namespace KVXCore {

// The fixed process-wide table from MIME types to file extensions. Built on
// first use, safely from any thread; read-only afterwards.
class KVXMIME : public virtual KVXCoreMemory {
public:
    ~KVXMIME() override = default;

    // The extension of the MIME type (a static text, never freed), or null
    // when the table has no row for it. Exact and case-sensitive.
    static const KVXWChar* GetExtension(const KVXWChar* mimeType);

private:
    KVXMIME() = default;
    static void _Build();
};

} // namespace KVXCore

#endif
