#ifndef KVX_PACKAGE_GROUP_H
#define KVX_PACKAGE_GROUP_H

#include "kvx/package/content/ContentElement.h"

#include "kvxcore/containers/Vector.h"

namespace KVXToolkit {

// Content elements of any kind gathered under one element with properties
// of its own; the members neither give it properties nor take its.
// "contentElementRefs" names the members, which are written elsewhere.
class KVXGroup : public KVXContentElement {
public:
    typedef KVXCore::KVXOrderedVector<KVXContentElement*> MemberList;

    explicit KVXGroup(const KVXCore::KVXString& id = KVXCore::KVXString(), KVXContent* content = nullptr);
    ~KVXGroup() override = default;

    // Appended as given; repeats are the caller's matter.
    void addMember(KVXContentElement* member) { _members.append(member); }
    const MemberList& members() const { return _members; }

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    void _serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags) override;
    using KVXContentElement::parseAttributeList;
    // "contentElementRefs" becomes an unresolved entry of kind 1.
    void parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved) override;

private:
    MemberList _members;
};

} // namespace KVXToolkit

#endif
