#ifndef KVX_PACKAGE_FEATURE_H
#define KVX_PACKAGE_FEATURE_H

#include "kvx/package/content/Class.h"
#include "kvx/package/content/ContentElement.h"

#include "kvxcore/containers/Vector.h"

namespace KVXToolkit {

// A drawable element that belongs to classes and inherits from them.
// "classRefs" names the classes.
class KVXFeature : public KVXRenderable {
public:
    explicit KVXFeature(const KVXCore::KVXString& id = KVXCore::KVXString(), KVXContent* content = nullptr);
    ~KVXFeature() override = default;

    // Appended as given; repeats are the caller's matter.
    void addClass(KVXClass* element) { _classes.append(element); }
    const KVXClass::ClassList& classes() const { return _classes; }

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    void _serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags) override;
    void _collectAncestors(ElementList& out) override;
    using KVXRenderable::parseAttributeList;
    // "classRefs" becomes an unresolved entry of kind 1.
    void parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved) override;

private:
    KVXClass::ClassList _classes;
};

} // namespace KVXToolkit

#endif
