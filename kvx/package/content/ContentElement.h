#ifndef KVX_PACKAGE_CONTENTELEMENT_H
#define KVX_PACKAGE_CONTENTELEMENT_H

#include "kvx/package/content/PropertySet.h"

#include "kvxcore/strings/String.h"

#include <vector>

namespace KVXToolkit {

// An element of a content document: a property set with an id (its
// container id) whose lookups go on from the element to its ancestors, the
// elements it takes properties from, level by level.
class KVXContentElement : public KVXPropertySet {
public:
    typedef std::vector<KVXContentElement*> ElementList;

    explicit KVXContentElement(const KVXCore::KVXString& id = KVXCore::KVXString(), KVXContent* content = nullptr);
    ~KVXContentElement() override = default;

    using KVXPropertySet::findProperty;
    KVXProperty* findProperty(const KVXCore::KVXString& name, const KVXCore::KVXString& category,
                              bool searchClosed) override;
    using KVXPropertySet::getProperties;
    PropertyListIterator* getProperties(const KVXCore::KVXString& category, bool searchClosed) override;
    PropertyListIterator* getAllProperties(bool searchClosed) override;
    // Every set once for each path to it, the ancestors' after the element's.
    PropertySetIterator* getAllPropertySets(bool searchClosed) override;
    // Written only into a content document (kKVXXMLContent).
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    void _serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags) override;

    // Looked up in the element's own sub-sets only.
    virtual KVXProperty* findPropertyBySchemaId(const KVXCore::KVXString& schemaId, const KVXCore::KVXString& name,
                                                const KVXCore::KVXString& category);
    virtual KVXProperty* findPropertyBySetId(const KVXCore::KVXString& setId, const KVXCore::KVXString& name,
                                             const KVXCore::KVXString& category);
    // The properties of the first set with that key below the element or
    // below its ancestors.
    virtual PropertyListIterator* getPropertiesBySchemaId(const KVXCore::KVXString& schemaId);
    virtual PropertyListIterator* getPropertiesBySetId(const KVXCore::KVXString& setId);
    virtual KVXPropertySet* findPropertySet(const KVXCore::KVXString& key, int keyKind);
    // The elements it takes properties from directly; none here.
    virtual void _collectAncestors(ElementList& out);

    using KVXPropertySet::parseAttributeList;

protected:
    // Each ancestor once, level by level, until visit answers true.
    template <typename Visit>
    bool _walkAncestors(Visit visit);
    // Starts the element under its own name (also when the caller has
    // started one), writes the attributes of the class and what every
    // element holds, and leaves the element open; false, writing nothing,
    // outside a content document.
    bool _startElement(KVXXMLSerializer& serializer, uint32_t flags, const KVXCore::KVXWChar* name);
    // The property-set attributes, then those the class adds.
    void _parseElementAttributes(KVXXMLAttributes attributes, tUnresolvedList& unresolved, const char* function,
                                 const char* const* names, const int32_t* kinds, size_t count);
};

// An element that an instance of a section can draw.
class KVXRenderable : public KVXContentElement {
public:
    using KVXContentElement::KVXContentElement;
    ~KVXRenderable() override = default;
};

} // namespace KVXToolkit

#endif
