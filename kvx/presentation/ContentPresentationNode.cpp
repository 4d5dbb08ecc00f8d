/*
 * Keeps the state of one tree node, fills it from XML attributes and writes it back as a "Node"
 * element. Icon setters and getters share one array with a slot per icon kind, and resources and
 * sections are set through the link watch, so that _linkDeleted can clear them later. A write in
 * the presentation form lends the node its serializer, from which missing ids and names are taken
 * and then kept. The container link leads up the tree for _findResource and the destructor.
 */
#include "kvx/presentation/ContentPresentationNode.h"

#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationView.h"

#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

#include <cstring>

namespace KVXToolkit {

using KVXCore::KVXString;

// The id may be empty here although setID refuses an empty one; the first write in the
// presentation form then supplies it.
KVXContentPresentationNode::KVXContentPresentationNode(const KVXString& label, const KVXString& id)
    : KVXXMLSerializable(KVXString()),
      _id(id),
      _label(label),
      _exclusivity(false),
      _hidden(false),
      _container(nullptr),
      _serializer(nullptr),
      _links(this)
{
}

KVXContentPresentationNode::~KVXContentPresentationNode()
{
    // Runs first, while the members and the container link are still intact.
    _notifyDelete();
    if (_container)
        _container->_release(this);
}

void KVXContentPresentationNode::setID(const KVXString& id)
{
    if (id.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A null id cannot be assigned to a content presentation node",
                  "KVXToolkit::KVXContentPresentationNode::setID");
    KVXPresentationReplaceId(this, _id, id);
}

const KVXString& KVXContentPresentationNode::id() const
{
    return _id;
}

void KVXContentPresentationNode::setLabel(const KVXString& label)
{
    _label = label;
}

const KVXString& KVXContentPresentationNode::label() const
{
    return _label;
}

void KVXContentPresentationNode::_setIconResource(IconKind kind, KVXResource* resource)
{
    // The slot goes to the watch together with the new pointer; a plain assignment would change
    // the link without the watch knowing.
    _links.relink(_icons[kind].resource, resource);
}

void KVXContentPresentationNode::_setIconSection(IconKind kind, KVXSection* section)
{
    _links.relink(_icons[kind].section, section);
}

// With resource A and section S set, passing only B here makes a newly made URI name S and B; the
// other overload with a null section drops S.
void KVXContentPresentationNode::setDefaultIconResource(KVXResource* resource)
{
    _setIconResource(kDefaultIcon, resource);
}

void KVXContentPresentationNode::setDefaultIconResource(KVXResource* resource, KVXSection* section)
{
    _setIconResource(kDefaultIcon, resource);
    _setIconSection(kDefaultIcon, section);
}

void KVXContentPresentationNode::setDefaultIconURI(const KVXString& uri)
{
    // A URI that is not empty wins over the resource in a write; an empty one lets the write make
    // it from the resource.
    _icons[kDefaultIcon].uri = uri;
}

const KVXString& KVXContentPresentationNode::defaultIconURI() const
{
    return _icons[kDefaultIcon].uri;
}

void KVXContentPresentationNode::setActiveIconResource(KVXResource* resource)
{
    _setIconResource(kActiveIcon, resource);
}

void KVXContentPresentationNode::setActiveIconResource(KVXResource* resource, KVXSection* section)
{
    _setIconResource(kActiveIcon, resource);
    _setIconSection(kActiveIcon, section);
}

void KVXContentPresentationNode::setActiveIconURI(const KVXString& uri)
{
    _icons[kActiveIcon].uri = uri;
}

const KVXString& KVXContentPresentationNode::activeIconURI() const
{
    return _icons[kActiveIcon].uri;
}

void KVXContentPresentationNode::setExpandedIconResource(KVXResource* resource)
{
    _setIconResource(kExpandedIcon, resource);
}

void KVXContentPresentationNode::setExpandedIconResource(KVXResource* resource, KVXSection* section)
{
    _setIconResource(kExpandedIcon, resource);
    _setIconSection(kExpandedIcon, section);
}

void KVXContentPresentationNode::setExpandedIconURI(const KVXString& uri)
{
    _icons[kExpandedIcon].uri = uri;
}

const KVXString& KVXContentPresentationNode::expandedIconURI() const
{
    return _icons[kExpandedIcon].uri;
}

void KVXContentPresentationNode::addChild(KVXContentPresentationNode* node)
{
    addNode(node);
}

KVXContentPresentationNode::ElementIterator* KVXContentPresentationNode::getChildren()
{
    return getNodes();
}

void KVXContentPresentationNode::removeChild(KVXContentPresentationNode* node, bool deleteNode)
{
    removeNode(node, deleteNode);
}

void KVXContentPresentationNode::setExclusivity(bool exclusive)
{
    _exclusivity = exclusive;
}

bool KVXContentPresentationNode::exclusivity() const
{
    return _exclusivity;
}

void KVXContentPresentationNode::setHidden(bool hidden)
{
    _hidden = hidden;
}

bool KVXContentPresentationNode::hidden() const
{
    return _hidden;
}

KVXContentPresentationNodeContainer* KVXContentPresentationNode::getContainer() const
{
    return _container;
}

void KVXContentPresentationNode::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXContentPresentationNode::parseAttributeList");
    enum { kId, kLabel, kHidden, kExclusivity, kDefault, kActive, kExpanded, kCount };
    static const char* const names[kCount] = {"id",          "label",          "hidden",         "exclusivity",
                                              "defaultIconURI", "activeIconURI", "expandedIconURI"};
    // k indexes names, so the enum and the array must keep the same order. Values go through the
    // virtual setters: an override sees them, and an empty "id" raises as in setID.
    KVXXMLReadAttributes(attributes, 0, names, kCount, [&](size_t k, const char* value) {
        switch (k) {
        case kId:
            setID(KVXString(value));
            break;
        case kLabel:
            setLabel(KVXString(value));
            break;
        case kHidden:
            // Only the exact text "true" sets the flag; "TRUE" or "1" clears it.
            setHidden(std::strcmp(value, "true") == 0);
            break;
        case kExclusivity:
            setExclusivity(std::strcmp(value, "true") == 0);
            break;
        case kDefault:
            setDefaultIconURI(KVXString(value));
            break;
        case kActive:
            setActiveIconURI(KVXString(value));
            break;
        // Stands for kExpanded; an attribute added to the enum without a case of its own would
        // land here.
        default:
            setExpandedIconURI(KVXString(value));
            break;
        }
    });
}

void KVXContentPresentationNode::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!(flags & kKVXXMLPresentation)) {
        containerSerializer().serializeXML(serializer, flags);
        return;
    }
    // Must precede the icon loop, where _makeResourceURI may need new ids. The previous pointer
    // comes back even when something below raises.
    _SerializerScope scope(*this, serializer);
    const bool open = !(flags & kKVXXMLElementStarted);
    if (open)
        serializer.startElement(u"Node");
    // The new id stays with the node, so a second write gives the same one.
    if (_id.isEmpty())
        setID(serializer.newObjectId(true));
    serializer.addAttribute(u"id", _id);
    serializer.addAttribute(u"label", _label);
    if (_exclusivity)
        serializer.addAttribute(u"exclusivity", KVXString(u"true"));
    if (_hidden)
        serializer.addAttribute(u"hidden", KVXString(u"true"));
    static const KVXCore::KVXWChar* const iconAttributes[kIconCount] = {u"defaultIconURI", u"activeIconURI",
                                                                       u"expandedIconURI"};
    for (int kind = 0; kind < kIconCount; ++kind) {
        Icon& icon = _icons[kind];
        if (icon.uri.isEmpty() && icon.resource)
            _makeResourceURI(icon.resource, icon.section, icon.uri);
        serializer.addAttribute(iconAttributes[kind], icon.uri);
    }
    // The flag speaks of this element only. Passed on, it would tell child nodes that their
    // elements are already started, and they would write no "Node" of their own.
    containerSerializer().serializeXML(serializer, flags & ~uint32_t(kKVXXMLElementStarted));
    if (open)
        serializer.endElement();
}

KVXResource* KVXContentPresentationNode::_findResource() const
{
    KVXContentPresentationNodeContainer* container = _container;
    // Climbs until the container is not a node. For a node in node P in view V, one pass moves
    // from P to V and the next cast ends the loop. A detached node ends with null, which the casts
    // below turn into a null result.
    while (KVXContentPresentationNode* parent = dynamic_cast<KVXContentPresentationNode*>(container))
        container = parent->getContainer();
    KVXContentPresentationView* view = dynamic_cast<KVXContentPresentationView*>(container);
    if (!view)
        return nullptr;
    KVXContentPresentation* presentation = dynamic_cast<KVXContentPresentation*>(view->getContainer());
    if (!presentation)
        return nullptr;
    return dynamic_cast<KVXResource*>(presentation->getContainer());
}

void KVXContentPresentationNode::_makeResourceURI(KVXResource* resource, KVXSection* section, KVXString& uri)
{
    if (!resource) {
        uri.clear();
        return;
    }
    // Called only for a missing name or object id, so outside a write this method still works when
    // both are present and raises when one is needed.
    auto newId = [this]() {
        if (!_serializer)
            KVX_THROW(KVXCore::KVXNullPointerException, u"No serializer to take a new id from",
                      "KVXToolkit::KVXContentPresentationNode::_makeResourceURI");
        return _serializer->newObjectId(true);
    };
    KVXString sectionName;
    if (section) {
        if (section->name().isEmpty())
            section->rename(newId());
        sectionName = section->name();
    }
    if (resource->objectId().isEmpty())
        resource->setObjectId(newId());
    KVXString made;
    if (!sectionName.isEmpty()) {
        made = u"section=";
        made.append(sectionName);
        made.append(u"&resource=");
    } else {
        made = u"resource=";
    }
    made.append(resource->objectId());
    // Assigned last, so a failure to get an id leaves the caller's string as it was.
    uri = made;
}

void KVXContentPresentationNode::_linkDeleted(KVXCore::KVXOwnable* gone)
{
    // One object may serve several icons, so the search goes through every slot. Both sides are
    // compared as KVXOwnable pointers, since a base part can have another address than the whole
    // object. URIs already made stay; if only the section goes, a URI made later takes the short
    // "resource=" form.
    for (Icon& icon : _icons) {
        if (icon.resource && static_cast<KVXCore::KVXOwnable*>(icon.resource) == gone)
            icon.resource = nullptr;
        if (icon.section && static_cast<KVXCore::KVXOwnable*>(icon.section) == gone)
            icon.section = nullptr;
    }
}

} // namespace KVXToolkit
