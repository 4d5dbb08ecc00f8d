#ifndef KVX_PACKAGE_CLASS_H
#define KVX_PACKAGE_CLASS_H

#include "kvx/package/content/ContentElement.h"

#include "kvxcore/containers/Vector.h"

namespace KVXToolkit {

// Properties that other elements inherit; inherits in turn from its base
// classes. "classRefs" names the base classes.
class KVXClass : public KVXContentElement {
public:
    typedef KVXCore::KVXOrderedVector<KVXClass*> ClassList;

    explicit KVXClass(const KVXCore::KVXString& id = KVXCore::KVXString(), KVXContent* content = nullptr);
    ~KVXClass() override = default;

    // Appended as given; repeats are the caller's matter.
    void addBaseClass(KVXClass* base) { _baseClasses.append(base); }
    const ClassList& baseClasses() const { return _baseClasses; }

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    void _serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags) override;
    void _collectAncestors(ElementList& out) override;
    using KVXContentElement::parseAttributeList;
    // "classRefs" becomes an unresolved entry of kind 1.
    void parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved) override;

private:
    ClassList _baseClasses;
};

// Appends the elements of the list that are there, in order.
template <typename Element>
void KVXAppendAncestors(const KVXCore::KVXOrderedVector<Element*>& list, KVXContentElement::ElementList& out)
{
    for (Element* element : list.elements())
        if (element)
            out.push_back(element);
}

} // namespace KVXToolkit

#endif
