#include "kvx/package/sections/Bookmark.h"

#include "kvx/package/writer/XMLSerializer.h"

#include <utility>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXBookmark::~KVXBookmark()
{
    // Without recursion, so that no depth of tree can exhaust the stack.
    std::vector<KVXBookmark*> pending;
    pending.swap(_children);
    while (!pending.empty()) {
        KVXBookmark* b = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), b->_children.begin(), b->_children.end());
        b->_children.clear();
        delete b;
    }
}

void KVXBookmark::addChildBookmark(KVXBookmark* child)
{
    if (!child || child->_parent)
        return;
    // Itself or a parent as a child would make a loop that deletion never
    // leaves. Only a bookmark with children can be a parent, so a new leaf,
    // as the reader adds them, costs no walk.
    if (child == this)
        return;
    if (!child->_children.empty())
        for (const KVXBookmark* up = _parent; up; up = up->_parent)
            if (up == child)
                return;
    _children.push_back(child);
    child->_parent = this;
}

void KVXBookmark::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXBookmark::parseAttributeList");
    static const char* const kNames[] = {"name", "href"};
    KVXXMLReadAttributes(attributes, kKVXPrefixesAll, kNames, 2, [this](size_t which, const char* value) {
        (which == 0 ? _name : _href) = value;
    });
}

void KVXBookmark::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (_children.empty())
        return;
    const KVXString prefix = namespacePrefix(flags);
    const KVXString element(u"Bookmark");
    serializer.startElement(element, prefix);
    // Depth first in insertion order, with an explicit stack of positions.
    std::vector<std::pair<const KVXBookmark*, size_t>> open{{this, 0}};
    while (!open.empty()) {
        auto& top = open.back();
        if (top.second == top.first->_children.size()) {
            serializer.endElement();
            open.pop_back();
            continue;
        }
        const KVXBookmark* child = top.first->_children[top.second++];
        serializer.startElement(element, prefix);
        serializer.addAttribute(u"name", child->_name);
        serializer.addAttribute(u"href", child->_href);
        open.emplace_back(child, 0);
    }
}

} // namespace KVXToolkit
