#ifndef KVX_PRESENTATION_PROPERTYREFERENCE_H
#define KVX_PRESENTATION_PROPERTYREFERENCE_H

#include "kvx/package/xml/XML.h"

#include "kvxcore/base/Owner.h"
#include "kvxcore/strings/String.h"

namespace KVXToolkit {

class KVXPropertyReferenceContainer;

// One property of the package content that a view shows: its name and
// category, a display label, and at most one qualifier, a property set id
// or a property schema id. It is an ownable so that reference nodes that
// attach a URI to it hear of its deletion.
class KVXPropertyReference : public KVXXMLBuildable, public KVXXMLSerializable, public KVXCore::KVXOwnable {
public:
    explicit KVXPropertyReference(const KVXCore::KVXString& id = KVXCore::KVXString());
    // Leaves the container that holds it.
    ~KVXPropertyReference() override;

    using KVXXMLBuildable::parseAttributeList;
    // "id" at once; then one of the three setReference forms from "setId",
    // "schemaId", "name", "category" and "label".
    void parseAttributeList(KVXXMLAttributes attributes) override;
    // Any id, the empty one included.
    virtual void setID(const KVXCore::KVXString& id);
    virtual const KVXCore::KVXString& id() const;
    // Each empties the qualifiers it does not set.
    virtual void setReference(const KVXCore::KVXString& name, const KVXCore::KVXString& category,
                              const KVXCore::KVXString& label);
    virtual void setReferenceWithSetID(const KVXCore::KVXString& setId, const KVXCore::KVXString& name,
                                       const KVXCore::KVXString& category, const KVXCore::KVXString& label);
    virtual void setReferenceWithSchemaID(const KVXCore::KVXString& schemaId, const KVXCore::KVXString& name,
                                          const KVXCore::KVXString& category, const KVXCore::KVXString& label);
    virtual const KVXCore::KVXString& name() const;
    virtual const KVXCore::KVXString& category() const;
    virtual const KVXCore::KVXString& propertySetID() const;
    virtual const KVXCore::KVXString& propertySchemaID() const;
    virtual const KVXCore::KVXString& label() const;

    // "PropertyReference" in the presentation document (its attributes only
    // with kKVXXMLElementStarted); nothing in any other form. An empty id
    // becomes a new one first.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    // For the container that holds the reference.
    KVXPropertyReferenceContainer* _containerLink() const { return _container; }
    void _setContainerLink(KVXPropertyReferenceContainer* container) { _container = container; }

private:
    KVXPropertyReference(const KVXPropertyReference&) = delete;
    KVXPropertyReference& operator=(const KVXPropertyReference&) = delete;

    void _setFields(const KVXCore::KVXString& setId, const KVXCore::KVXString& schemaId,
                    const KVXCore::KVXString& name, const KVXCore::KVXString& category,
                    const KVXCore::KVXString& label);

    KVXCore::KVXString _id;
    KVXCore::KVXString _name;
    KVXCore::KVXString _category;
    KVXCore::KVXString _setId;
    KVXCore::KVXString _schemaId;
    KVXCore::KVXString _label;
    KVXPropertyReferenceContainer* _container;
};

} // namespace KVXToolkit

#endif
