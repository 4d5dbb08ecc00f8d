#ifndef KVXHOST_SAMPLEPACKAGE_H
#define KVXHOST_SAMPLEPACKAGE_H

#include "kvxcore/strings/String.h"

namespace KVXHost {

// Writes a small package of two sheets and a model, each with a few
// resources, so that the command line can be tried without outside files.
void writeSamplePackage(const KVXCore::KVXString& path, const KVXCore::KVXString& password);

} // namespace KVXHost

#endif
