#ifndef KVXAPP_GLOBALSECTION_H
#define KVXAPP_GLOBALSECTION_H

#include "kvxcore/String.h"

namespace KVXToolkit {
class KVXGlobalSection;
}

namespace KVXApplicationFramework {

// The host's application object for a global section: the component asks it
// only for its toolkit section and for its section type.
class KVXAppGlobalSection {
public:
    virtual ~KVXAppGlobalSection() = default;
    virtual KVXToolkit::KVXGlobalSection* toolkitSection() const = 0;
    virtual const KVXCore::KVXString& sectionType() const = 0;
};

} // namespace KVXApplicationFramework

#endif
