#ifndef KVX_PACKAGE_READER_OBJECTDEFINITIONREADER_H
#define KVX_PACKAGE_READER_OBJECTDEFINITIONREADER_H

#include "kvx/package/resources/DefinedObject.h"
#include "kvx/package/xml/XML.h"
#include "kvx/package/xml/PackageElementBuilder.h"
#include "kvx/package/content/Property.h"

#include "kvxcore/strings/String.h"

#include <cstdint>
#include <vector>

namespace KVXToolkit {

class KVXPackageReader;

// Reads an object-definition document: recognises its elements by depth,
// builds them through its element builder and hands every finished piece to
// a provide operation, first through the optional filter reader. The reader
// itself keeps nothing; a derived reader keeps what it is given.
class KVXObjectDefinitionReader : public KVXXMLCallback {
public:
    enum ProviderFlags : uint8_t {
        kProvideVersion = 0x1,
        kProvidePropertySets = 0x2,
        kProvideObjects = 0x4,
        kProvideInstances = 0x8,
        kProvideAll = 0xFF,
    };
    typedef std::vector<KVXCore::KVXString> References;
    typedef std::vector<KVXProperty*> Properties;

    KVXObjectDefinitionReader(KVXPackageReader* reader, uint8_t providerFlags);
    // Frees what a parse that ended early left half read.
    ~KVXObjectDefinitionReader() override;

    void onStartElement(const char* name, KVXXMLAttributes attributes) override;
    void onEndElement(const char* name) override;
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}

    // The version to keep; the reader returns its argument.
    virtual double provideVersion(double version);
    // Takes both lists and the properties in them (either list may be null),
    // whatever it then does; the reader frees them.
    virtual void provideProperties(const KVXCore::KVXString& id, References* references, Properties* properties);
    // Takes the object and returns the object to pass on (owned by whoever
    // receives it next); the reader passes its argument on.
    virtual KVXDefinedObject* provideObject(KVXDefinedObject* object);
    virtual KVXDefinedObjectInstance* provideInstance(KVXDefinedObjectInstance* instance);

    // Not owned; null for none. The filter sees every piece first; it is
    // given its own copy of each property set.
    void setFilter(KVXObjectDefinitionReader* filter) { _filter = filter; }
    KVXObjectDefinitionReader* filter() const { return _filter; }
    // Not owned; null goes back to the embedded builder.
    void setBuilder(KVXPackageElementBuilder* builder) { _builder = builder ? builder : &_defaultBuilder; }
    KVXPackageElementBuilder& builder() { return *_builder; }
    uint8_t providerFlags() const { return _providerFlags; }
    // Applies from the next document on.
    void setProviderFlags(uint8_t flags) { _providerFlags = flags; }
    // "Instance" elements met since the reader was constructed.
    int instanceCount() const { return _instanceCount; }
    KVXPackageReader* packageReader() const { return _packageReader; }

protected:
    double _provideVersion(double version);
    KVXDefinedObject* _provideObject(KVXDefinedObject* object);
    KVXDefinedObjectInstance* _provideInstance(KVXDefinedObjectInstance* instance);

    static void _FreeLists(References* references, Properties* properties);

private:
    enum State : uint8_t { kNone = 0, kInPropertySet = 2, kInObjects = 4, kInInstances = 8 };

    void _start(const char* name, KVXXMLAttributes attributes);
    void _providePropertySet();
    void _setCurrentObject(KVXDefinedObject* object);

    KVXPackageReader* _packageReader;
    KVXPackageElementBuilder _defaultBuilder;
    KVXPackageElementBuilder* _builder;
    uint8_t _providerFlags;
    // The flags of the document being read: a document with a foreign root
    // provides nothing, without silencing the documents read after it.
    uint8_t _documentFlags;
    uint8_t _state;
    int _instanceCount;
    KVXCore::KVXString _currentSetId;
    KVXDefinedObject* _currentObject;
    References* _currentReferences;
    Properties* _currentProperties;
    KVXObjectDefinitionReader* _filter;
};

} // namespace KVXToolkit

#endif
