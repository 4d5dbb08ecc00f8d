#ifndef KVX_PACKAGE_PROPERTYSET_H
#define KVX_PACKAGE_PROPERTYSET_H

#include "kvx/package/content/Property.h"
#include "kvx/package/xml/XML.h"
#include "kvx/package/utility/PropertyContainer.h"

#include "kvxcore/containers/Iterator.h"
#include "kvxcore/containers/SkipList.h"
#include "kvxcore/strings/String.h"

#include <memory>
#include <vector>

namespace KVXToolkit {

class KVXContent;

// A property container whose sub-containers are property sets, owned
// (written nested in its element) or referenced (named in "refs"). Lookups
// go through the sub-sets in a fixed order; a closed set keeps what lies
// below it out of them unless the caller asks for closed sets too.
class KVXPropertySet : public KVXPropertyContainer, public KVXXMLBuildable {
public:
    // What getPropertySet compares with its key.
    enum KeyKind : int { kKeyId = 0, kKeySchemaId = 1, kKeySetId = 2 };

    typedef std::vector<KVXProperty*> PropertyList;
    typedef std::vector<KVXPropertySet*> PropertySetList;
    typedef KVXCore::KVXVectorIterator<KVXProperty*> PropertyListIterator;
    typedef KVXCore::KVXVectorIterator<KVXPropertySet*> PropertySetIterator;
    // The (category, name) pairs a collection has taken, so the first
    // property met for a pair hides later ones.
    typedef KVXCore::KVXStringKeyChainedSkipList<KVXProperty*> SeenIndex;

    explicit KVXPropertySet(const KVXCore::KVXString& label = KVXCore::KVXString());
    // Deletes the owned tree without recursion.
    ~KVXPropertySet() override;

    // Both refuse anything that is not a property set.
    void addPropertyContainer(KVXPropertyContainer* container) override;
    void referencePropertyContainer(KVXPropertyContainer* container) override;
    // The "Properties" element (left open to the caller with
    // kKVXXMLElementStarted): attributes, properties, owned sets.
    virtual void serializeXML(KVXXMLSerializer& serializer, uint32_t flags);
    // Containers write a set through its serializeXML.
    void _serialize(KVXXMLSerializer& serializer, uint32_t flags) override;

    // findProperty (name, category, false) of the sub-set getPropertySet finds.
    virtual KVXProperty* findPropertyInSet(const KVXCore::KVXString& key, const KVXCore::KVXString& name,
                                           const KVXCore::KVXString& category, int keyKind);
    using KVXPropertyContainer::findProperty;
    // Own properties, then the owned sets breadth-first, then the referenced
    // sets breadth-first; the first hit.
    virtual KVXProperty* findProperty(const KVXCore::KVXString& name, const KVXCore::KVXString& category,
                                      bool searchClosed);
    using KVXPropertyContainer::getProperties;
    // New iterators over what the collections gather, or null when they
    // gather nothing; the caller deletes them.
    virtual PropertyListIterator* getProperties(const KVXCore::KVXString& category, bool searchClosed);
    virtual PropertyListIterator* getAllProperties(bool searchClosed);
    // The first sub-set (never this set) whose key of the kind equals the key.
    virtual KVXPropertySet* getPropertySet(const KVXCore::KVXString& key, int keyKind);
    virtual PropertySetIterator* getAllPropertySets(bool searchClosed);
    // Owned: the set takes this set's content.
    virtual void addPropertySet(KVXPropertySet* set);
    virtual KVXPropertySet* addPropertySet(const KVXCore::KVXString& label);
    virtual void referencePropertySet(KVXPropertySet* set);
    // "id" (a new one first when empty), "label", "schemaId", "setId",
    // "closed", "refs".
    virtual void _serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags);
    virtual void _collectProperties(PropertyList& out, SeenIndex& seen, const KVXCore::KVXString& category,
                                    bool searchClosed);
    virtual void _collectAllProperties(PropertyList& out, SeenIndex& seen, bool searchClosed);
    // Every sub-set once for each path that reaches it.
    virtual void _collectPropertySets(PropertySetList& out, bool searchClosed);

    using KVXXMLBuildable::parseAttributeList;
    // "refs" becomes an unresolved entry of kind 0.
    void parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved) override;
    void parseAttributeList(KVXXMLAttributes attributes) override;

    // Stores the set id and closes the set for good.
    void setClosed(const KVXCore::KVXString& setId);
    // The set id, the schema id and the closed flag of the other set.
    void takeSetIdentity(const KVXPropertySet& other);
    // The set and its owned tree follow the content; a null one is ignored.
    void setContent(KVXContent* content);

    // setId (id) stays the container's: it sets the set's id, not its set id.
    const KVXCore::KVXString& getLabel() const { return _identity ? _identity->label : KVXSparseText::Empty(); }
    void setLabel(const KVXCore::KVXString& label) { _setIdentity(&_Identity::label, label); }
    const KVXCore::KVXString& getSchemaId() const { return _identity ? _identity->schemaId : KVXSparseText::Empty(); }
    void setSchemaId(const KVXCore::KVXString& schemaId) { _setIdentity(&_Identity::schemaId, schemaId); }
    const KVXCore::KVXString& getSetId() const { return _identity ? _identity->setId : KVXSparseText::Empty(); }
    void setSetId(const KVXCore::KVXString& setId) { _setIdentity(&_Identity::setId, setId); }
    bool isClosed() const { return _closed; }
    KVXContent* content() const { return _content; }

    // The key of the kind, or null for a kind that names none.
    const KVXCore::KVXString* key(int keyKind) const;

    // The sub-containers that are property sets.
    static void OwnedSets(const KVXPropertyContainer& container, PropertySetList& out);
    static void ReferencedSets(const KVXPropertyContainer& container, PropertySetList& out);

protected:
    // One walk over the attributes: the set's own, and the names given, each
    // taken at its first occurrence. "refs" becomes an entry of kind 0 where
    // it stands; the given names' entries follow, in the attributes' order.
    void _parseAttributes(KVXXMLAttributes attributes, tUnresolvedList& unresolved, const char* const* names,
                          const int32_t* kinds, size_t count);
    // The set's own properties not yet in seen, appended to out: all of them
    // in the order added, or those of one category.
    void _takeProperties(PropertyList& out, SeenIndex& seen, const KVXCore::KVXString* category);
    // The sets below a set that a collection walks into.
    static void _below(KVXPropertySet* set, PropertySetList& out);
    // The sets the property walk visits from this one: owned sub-sets, then
    // referenced ones; those of a closed set only when searchClosed.
    void _collectWalk(PropertyList& out, SeenIndex& seen, const KVXCore::KVXString* category, bool searchClosed);

private:
    // The label, the schema id and the set id, which few sets and hardly
    // any elements carry: held apart, and only once one of them is set.
    struct _Identity {
        KVXCore::KVXString label;
        KVXCore::KVXString schemaId;
        KVXCore::KVXString setId;
    };
    // The block, made when first needed.
    _Identity& _heldIdentity();
    void _setIdentity(KVXCore::KVXString _Identity::*field, const KVXCore::KVXString& value);

    std::unique_ptr<_Identity> _identity;
    bool _closed;
    KVXContent* _content;
    // Sets and elements of a document all have ids, so what they hold lives
    // inside them.
    StateRoom _room;
};

// A new iterator over a copy of the list, or null for an empty one.
template <typename T>
KVXCore::KVXVectorIterator<T>* KVXIteratorOrNull(const std::vector<T>& list)
{
    if (list.empty())
        return nullptr;
    return new (std::nothrow) KVXCore::KVXVectorIterator<T>(list);
}

} // namespace KVXToolkit

#endif
