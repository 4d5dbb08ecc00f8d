#ifndef KVX_PACKAGE_READER_MANIFESTREADER_H
#define KVX_PACKAGE_READER_MANIFESTREADER_H

#include "kvx/package/xml/PackageElementBuilder.h"
#include "kvx/package/xml/XML.h"

#include <cstdint>
#include <memory>

namespace KVXToolkit {

class KVXContent;
class KVXInterface;
class KVXPackageReader;
class KVXProperty;
class KVXSection;
class KVXSectionBuilder;

// Turns the parse events of a "manifest.xml" document into model objects and
// hands each finished one to a provide operation. This class keeps nothing:
// each provide operation returns its argument, and a subclass decides what
// to keep and deletes what it does not.
class KVXManifestReader : public KVXXMLCallback {
public:
    // The parts of the document that are read.
    enum tProvider : uint8_t {
        kProvideVersion = 0x01,
        kProvideObjectId = 0x02,
        kProvideDependencies = 0x04,
        kProvideInterfaces = 0x08,
        kProvideProperties = 0x10,
        kProvideSections = 0x20,
        kProvideContents = 0x40,
        kProvideAll = 0xFF,
    };

    // Sections are built by the package reader's section builder, or by one
    // of the reader's own when there is no package reader.
    KVXManifestReader(KVXPackageReader* reader, uint8_t providerMask);
    // An item whose end was never reached (a parse that failed) is deleted.
    ~KVXManifestReader() override;

    void onStartElement(const char* name, KVXXMLAttributes attributes) override;
    void onEndElement(const char* name) override;
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}

    virtual double provideVersion(double version);
    virtual const char* provideObjectId(const char* objectId);
    virtual KVXDependency* provideDependency(KVXDependency* dependency);
    virtual KVXInterface* provideInterface(KVXInterface* interface);
    virtual KVXProperty* provideProperty(KVXProperty* property);
    virtual KVXSection* provideSection(KVXSection* section);
    virtual KVXContent* provideContent(KVXContent* content);

    // A reader whose provide operations see each value first; not owned.
    void setFilter(KVXManifestReader* filter) { _filter = filter; }
    // Another builder in place of the embedded one (null: the embedded one); not owned.
    void setElementBuilder(KVXPackageElementBuilder* builder) { _builder = builder ? builder : &_embeddedBuilder; }
    uint8_t providerMask() const { return _providerMask; }
    KVXPackageReader* packageReader() const { return _packageReader; }

protected:
    // The "Content" item: a content on the package reader, filled from the attributes.
    virtual KVXContent* _buildContent(KVXXMLAttributes attributes);

    double _provideVersion(double version);
    const char* _provideObjectId(const char* objectId);
    KVXDependency* _provideDependency(KVXDependency* dependency);
    KVXInterface* _provideInterface(KVXInterface* interface);
    KVXProperty* _provideProperty(KVXProperty* property);
    KVXSection* _provideSection(KVXSection* section);
    KVXContent* _provideContent(KVXContent* content);

private:
    void _start(const char* name, KVXXMLAttributes attributes);
    void _startItem(const char* name, KVXXMLAttributes attributes);
    void _endItem();
    KVXSectionBuilder* _sectionBuilder();

    KVXPackageReader* _packageReader;
    KVXPackageElementBuilder _embeddedBuilder;
    KVXPackageElementBuilder* _builder;
    uint8_t _providerMask;
    uint8_t _currentList;
    KVXXMLBuildable* _currentElement;
    // The current element when it is a section, which its Source and Toc fill.
    KVXSection* _currentSection;
    KVXManifestReader* _filter;
    std::unique_ptr<KVXSectionBuilder> _ownSectionBuilder;
};

} // namespace KVXToolkit

#endif
