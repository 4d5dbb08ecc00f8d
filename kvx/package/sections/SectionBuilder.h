#ifndef KVX_PACKAGE_SECTIONBUILDER_H
#define KVX_PACKAGE_SECTIONBUILDER_H

#include "kvx/package/sections/Section.h"
#include "kvx/package/xml/XML.h"

#include <vector>

namespace KVXToolkit {

class KVXPackageReader;

// Makes the section of the right class for a manifest's "Section" element,
// by its "type", through the registered factories; a type nobody registered
// gives a plain section of that type.
class KVXSectionBuilder : public virtual KVXCore::KVXCoreMemory {
public:
    KVXSectionBuilder();
    // Deletes every registered factory.
    ~KVXSectionBuilder() override;

    // Takes the factory and registers it under its type. Returns the factory
    // registered for that type before (now the caller's), or null.
    KVXSection::Factory* addFactory(KVXSection::Factory* factory);
    // A new section, the caller's, from the first "name", "type" and "title"
    // (a leading "kvx:" removed from the names).
    KVXSection* build(KVXXMLAttributes attributes, KVXPackageReader* reader);

    // The factory registered for the type, or null.
    KVXSection::Factory* findFactory(const KVXCore::KVXString& type);
    uint32_t factoryCount() const { return uint32_t(_factories.size()); }

    // Builds the plain sections of unregistered types.
    static KVXSection::Factory& DefaultFactory();

private:
    KVXSectionBuilder(const KVXSectionBuilder&) = delete;
    KVXSectionBuilder& operator=(const KVXSectionBuilder&) = delete;

    // The first factory whose type is not below the type.
    std::vector<KVXSection::Factory*>::iterator _lowerBound(const KVXCore::KVXString& type);

    // In the order of their types: a builder is made for every package
    // read and holds a handful, so a sorted array costs less to make than
    // a skip list and finds as fast.
    std::vector<KVXSection::Factory*> _factories;
    // The factory the last build found: a manifest's sections are mostly of
    // one or two types. Forgotten whenever the factories change.
    KVXSection::Factory* _lastFound = nullptr;
};

} // namespace KVXToolkit

#endif
