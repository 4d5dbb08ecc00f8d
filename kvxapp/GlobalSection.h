#ifndef KVXAPP_GLOBALSECTION_H
#define KVXAPP_GLOBALSECTION_H

#include "kvx/package/sections/GlobalSection.h"
#include "kvxapp/Section.h"

namespace KVXApplicationFramework {

// A global section of a document: an application section whose toolkit
// section is a global one. A document keeps its global sections by type,
// apart from the sections it shows in order, and gives each section the
// global section of its type.
class KVXAppGlobalSection : public KVXAppSection {
public:
    explicit KVXAppGlobalSection(const KVXCore::KVXString& sectionType) : KVXAppSection(sectionType) {}

    // Null without a toolkit section, or with one that is not global.
    KVXToolkit::KVXGlobalSection* toolkitSection() const override
    {
        return dynamic_cast<KVXToolkit::KVXGlobalSection*>(KVXAppSection::toolkitSection());
    }
};

} // namespace KVXApplicationFramework

#endif
