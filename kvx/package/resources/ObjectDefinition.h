#ifndef KVX_PACKAGE_OBJECTDEFINITION_H
#define KVX_PACKAGE_OBJECTDEFINITION_H

#include "kvx/package/reader/ObjectDefinitionReader.h"

#include "kvxcore/containers/SkipList.h"

#include <vector>

namespace KVXToolkit {

// The object definitions of a section: a reader that keeps everything it is
// given and owns it. Several documents may be read into one model.
class KVXObjectDefinition : public KVXObjectDefinitionReader {
public:
    // A shared property set. A set that is only referenced so far has no
    // property list; sets refer to each other by record, so a reference to a
    // set that comes later is the record filled when it arrives.
    struct _tPropertySet {
        Properties* properties = nullptr;
        std::vector<_tPropertySet*> references;
    };
    typedef KVXCore::KVXStringKeySkipList<_tPropertySet*> PropertySets;
    typedef KVXCore::KVXWCharKeySkipList<KVXDefinedObject*> Objects;
    typedef KVXCore::KVXWCharKeySkipList<KVXDefinedObjectInstance*> Instances;

    explicit KVXObjectDefinition(KVXPackageReader* reader);
    ~KVXObjectDefinition() override;

    double provideVersion(double version) override;
    // A set without properties is dropped; a later set of the same id takes
    // the place of the earlier one's properties (which are freed) and adds
    // its references after the earlier ones.
    void provideProperties(const KVXCore::KVXString& id, References* references, Properties* properties) override;
    // Kept under its id; one kept earlier under the same id is deleted. An
    // object without an id cannot be found and is deleted (null returned).
    KVXDefinedObject* provideObject(KVXDefinedObject* object) override;
    KVXDefinedObjectInstance* provideInstance(KVXDefinedObjectInstance* instance) override;

    // 0 until a document provides one.
    double version() const { return _version; }
    const PropertySets& propertySets() const { return _propertySets; }
    const Objects& objects() const { return _objects; }
    const Instances& instances() const { return _instances; }
    const _tPropertySet* findPropertySet(const KVXCore::KVXString& id) const;
    KVXDefinedObject* findObject(const KVXCore::KVXString& id) const;
    KVXDefinedObjectInstance* findInstance(const KVXCore::KVXString& id) const;

private:
    KVXObjectDefinition(const KVXObjectDefinition&) = delete;
    KVXObjectDefinition& operator=(const KVXObjectDefinition&) = delete;

    template <typename Kept>
    Kept* _keep(KVXCore::KVXWCharKeySkipList<Kept*>& list, Kept* object);

    double _version;
    PropertySets _propertySets;
    Objects _objects;
    Instances _instances;
};

} // namespace KVXToolkit

#endif
