#ifndef KVX_PACKAGE_DEFINEDOBJECT_H
#define KVX_PACKAGE_DEFINEDOBJECT_H

#include "kvx/package/xml/XML.h"
#include "kvx/package/utility/PropertyContainer.h"

#include "kvxcore/containers/Iterator.h"
#include "kvxcore/strings/String.h"

#include <map>
#include <vector>

namespace KVXToolkit {

// A thing of a sheet or model that carries properties. Its id is also the id
// of its property container.
class KVXDefinedObject : public KVXXMLBuildable, public KVXXMLSerializable, public KVXPropertyContainer {
public:
    // Children by order key; equal keys keep their insertion order. Not owned.
    typedef std::multimap<unsigned, KVXDefinedObject*> ChildObjects;

    explicit KVXDefinedObject(const KVXCore::KVXString& id);
    ~KVXDefinedObject() override;

    using KVXXMLBuildable::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    // The reference stays valid while the object lives; indexes key on it.
    const KVXCore::KVXString& id() const override { return _id; }
    void setId(const KVXCore::KVXString& id) override { _id = id; }

    // Null text is ignored.
    void addPropertyRef(const char* ref);
    void addPropertyRef(const KVXCore::KVXString& ref) { _propertyRefs.push_back(ref); }
    // A new iterator over the property-set ids that the caller deletes; it
    // walks the object's own list, which must not shrink meanwhile.
    KVXCore::KVXStringVectorIterator<>* getPropertyRefs();
    const std::vector<KVXCore::KVXString>& propertyRefs() const { return _propertyRefs; }

    // The child is not owned and must outlive its use here.
    void addChildObject(KVXDefinedObject* child, unsigned orderKey);
    const ChildObjects& childObjects() const { return _children; }

protected:
    // The "children" attribute: each child's id and a blank; a child without
    // an id is given one first.
    void _serializeChildren(KVXXMLSerializer& serializer);

private:
    KVXDefinedObject(const KVXDefinedObject&) = delete;
    KVXDefinedObject& operator=(const KVXDefinedObject&) = delete;

    KVXCore::KVXString _id;
    std::vector<KVXCore::KVXString> _propertyRefs;
    ChildObjects _children;
};

// One instance of a defined object.
class KVXDefinedObjectInstance : public KVXDefinedObject {
public:
    explicit KVXDefinedObjectInstance(int sequenceNumber);
    ~KVXDefinedObjectInstance() override;

    using KVXDefinedObject::parseAttributeList;
    // An instance read without an id takes a new 22-character one.
    void parseAttributeList(KVXXMLAttributes attributes) override;
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    int sequenceNumber() const { return _sequenceNumber; }
    const KVXCore::KVXString& nodes() const { return _nodes; }
    void setNodes(const KVXCore::KVXString& nodes) { _nodes = nodes; }
    // The id of the defined object this instantiates.
    const KVXCore::KVXString& objectId() const { return _objectId; }
    void setObjectId(const KVXCore::KVXString& objectId) { _objectId = objectId; }
    // The ids a document listed in "children", kept as text only.
    const std::vector<KVXCore::KVXString>& childIds() const { return _childIds; }
    KVXDefinedObject* object() const { return _object; }
    // Not owned.
    void setObject(KVXDefinedObject* object) { _object = object; }

private:
    int _sequenceNumber;
    KVXCore::KVXString _nodes;
    KVXCore::KVXString _objectId;
    std::vector<KVXCore::KVXString> _childIds;
    KVXDefinedObject* _object;
};

} // namespace KVXToolkit

#endif
