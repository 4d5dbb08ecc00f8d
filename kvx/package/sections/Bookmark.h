#ifndef KVX_PACKAGE_BOOKMARK_H
#define KVX_PACKAGE_BOOKMARK_H

#include "kvx/package/xml/XML.h"

#include <vector>

namespace KVXToolkit {

// A tree of named links. A global section holds one root whose own name and
// href are never written; its children are the document's bookmarks.
class KVXBookmark : public KVXXMLBuildable, public KVXXMLSerializable {
public:
    KVXBookmark() = default;
    KVXBookmark(const KVXCore::KVXString& name, const KVXCore::KVXString& href) : _name(name), _href(href) {}
    // Deletes the children.
    ~KVXBookmark() override;

    using KVXXMLBuildable::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    // Writes the root's children, nothing when it has none.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    // Takes ownership. Ignored, as ownership could not be taken soundly: a null
    // bookmark, one already held as a child, and this one or any of its parents.
    void addChildBookmark(KVXBookmark* child);
    const std::vector<KVXBookmark*>& children() const { return _children; }

    const KVXCore::KVXString& name() const { return _name; }
    const KVXCore::KVXString& href() const { return _href; }
    void setName(const KVXCore::KVXString& name) { _name = name; }
    void setHref(const KVXCore::KVXString& href) { _href = href; }

private:
    KVXBookmark(const KVXBookmark&) = delete;
    KVXBookmark& operator=(const KVXBookmark&) = delete;

    KVXCore::KVXString _name;
    KVXCore::KVXString _href;
    std::vector<KVXBookmark*> _children;
    // The bookmark holding this one as a child, none for a root.
    KVXBookmark* _parent = nullptr;
};

} // namespace KVXToolkit

#endif
