/*
 * Reports header version 6.0 and overrides no hook, so the base class defaults apply: sections are
 * kept, the check before writing passes and no entry is added.
 */
#ifndef KVX_PACKAGE_WRITER_EXTENSIONS_600_PACKAGEVERSIONEXTENSION_H
#define KVX_PACKAGE_WRITER_EXTENSIONS_600_PACKAGEVERSIONEXTENSION_H

#include "kvx/package/writer/extensions/PackageVersionExtension.h"

namespace KVXToolkit {

// Version 6.00: no typeinfo entry.
class KVXPackageVersion60Extension : public KVXPackageVersionExtension {
public:
    KVXPackageVersion60Extension() = default;
    uint16_t majorVersion() const override { return 6; }
    uint16_t minorVersion() const override { return 0; }
};

} // namespace KVXToolkit

#endif
