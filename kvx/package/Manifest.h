#ifndef KVX_PACKAGE_MANIFEST_H
#define KVX_PACKAGE_MANIFEST_H

#include "kvx/package/XML.h"
#include "kvx/package/reader/ManifestReader.h"
#include "kvx/package/utility/PropertyContainer.h"

#include "kvxcore/String.h"

#include <map>
#include <vector>

namespace KVXToolkit {

class KVXContentManager;

// The model of a package's "manifest.xml": its document interfaces, its
// properties, its content documents and its sections. Filled by a parse or
// by the package writer; written in the manifest form.
class KVXManifest : public KVXManifestReader, public KVXXMLSerializable, public KVXPropertyContainer {
public:
    typedef std::vector<KVXSection*> SectionList;

    // Version 6.0 and a new owned content manager. Sections, resources and
    // contents read through a manifest given the package reader take their
    // bytes from it.
    explicit KVXManifest(const KVXCore::KVXString& objectId, KVXPackageReader* reader = nullptr);
    // Deletes the interfaces and the sections and content manager it owns.
    ~KVXManifest() override;

    double provideVersion(double version) override;
    const char* provideObjectId(const char* objectId) override;
    KVXDependency* provideDependency(KVXDependency* dependency) override;
    KVXInterface* provideInterface(KVXInterface* interface) override;
    KVXProperty* provideProperty(KVXProperty* property) override;
    KVXSection* provideSection(KVXSection* section) override;
    KVXContent* provideContent(KVXContent* content) override;

    void ownershipReleased(KVXCore::KVXOwnable* ownable) override;
    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

    // The latest section provided under that name, or null.
    KVXSection* findSection(const KVXCore::KVXString& name) const;
    void setContentManager(KVXContentManager* manager, bool own, bool deletePrevious);
    // Raises KVXDoesNotExistException "There must be at least one document
    // interface" after the start of "Manifest" when it holds none.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    double version() const { return _version; }
    const KVXCore::KVXString& objectId() const { return _objectId; }
    const SectionList& sections() const { return _sections; }
    const SectionList& globalSections() const { return _globalSections; }
    // Interfaces in object-id order.
    std::vector<KVXInterface*> interfaces() const;
    // The sections of a type in the order provided.
    SectionList sectionsOfType(const KVXCore::KVXString& type) const;
    KVXContentManager* contentManager() const { return _contentManager; }
    // For the package writer: the manager written from now on, without any
    // change of ownership; returns the one held before.
    KVXContentManager* exchangeContentManager(KVXContentManager* manager);
    // The text "version" carries: "%#2.2g" made locale-free.
    static KVXCore::KVXString VersionText(double version);

private:
    void _forgetSection(KVXSection* section);

    double _version;
    KVXCore::KVXString _objectId;
    SectionList _sections;
    SectionList _globalSections;
    std::map<KVXCore::KVXString, KVXSection*> _sectionsByName;
    std::multimap<KVXCore::KVXString, KVXSection*> _sectionsByType;
    std::map<KVXCore::KVXString, KVXInterface*> _interfaces;
    KVXContentManager* _contentManager;
};

} // namespace KVXToolkit

#endif
