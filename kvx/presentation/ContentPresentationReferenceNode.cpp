/*
 * Keeps a node's links to objects it does not own and writes them as XML. Setters and parsed
 * attributes fill the same fields, while _links observes the linked objects and reports a deletion
 * to _linkDeleted, which clears the field or drops the map entry. Setting a resource empties the
 * resource URI and the reverse, yet writing may fill the URI in from the resource.
 * Property-reference URIs live in two maps, by object and by id, and lookup tries the object
 * first.
 */
#include "kvx/presentation/ContentPresentationReferenceNode.h"

#include "kvx/presentation/PropertyReference.h"

#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentElement.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXContentPresentationReferenceNode::KVXContentPresentationReferenceNode(const KVXString& label, const KVXString& id)
    : KVXContentPresentationNode(label, id),
      _content(nullptr),
      _resource(nullptr),
      _section(nullptr),
      _nextReferenceOrder(0),
      _links(this)
{
}

KVXContentPresentationReferenceNode::~KVXContentPresentationReferenceNode() = default;

void KVXContentPresentationReferenceNode::setContentElement(KVXContentElement* element)
{
    if (!element)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A non-null content element must be provided",
                  "KVXToolkit::KVXContentPresentationReferenceNode::setContentElement");
    // The id is copied before anything changes, so if the copy throws, the old content link and
    // the old refs still belong together.
    KVXString refs(element->id());
    _links.relink(_content, element->content());
    _contentElementRefs = std::move(refs);
}

const KVXString& KVXContentPresentationReferenceNode::contentElementRefs() const
{
    return _contentElementRefs;
}

void KVXContentPresentationReferenceNode::setResourceURI(const KVXString& uri)
{
    _resourceURI = uri;
    // This matters even for an empty URI: with a resource still linked,
    // _serializeReferenceAttributes would make a URI from it again.
    _links.relink(_resource, static_cast<KVXResource*>(nullptr));
}

void KVXContentPresentationReferenceNode::setResource(KVXResource* resource)
{
    _links.relink(_resource, resource);
    _resourceURI.clear();
}

void KVXContentPresentationReferenceNode::setResource(KVXResource* resource, KVXSection* section)
{
    _links.relink(_resource, resource);
    _links.relink(_section, section);
    _resourceURI.clear();
}

const KVXString& KVXContentPresentationReferenceNode::resourceURI() const
{
    return _resourceURI;
}

namespace {

void requireURI(const KVXString& uri)
{
    // getPropertyReferenceURI answers with an empty string when a reference has no URI, so an
    // empty one stored here could not be told apart from none.
    if (uri.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"URI cannot be a null string",
                  "KVXToolkit::KVXContentPresentationReferenceNode::setPropertyReferenceURI");
}

} // namespace

void KVXContentPresentationReferenceNode::setPropertyReferenceURI(const KVXString& propertyReferenceId,
                                                                  const KVXString& uri)
{
    requireURI(uri);
    _urisById.insert(propertyReferenceId, uri, true);
}

void KVXContentPresentationReferenceNode::setPropertyReferenceURI(KVXPropertyReference* reference,
                                                                  const KVXString& uri)
{
    requireURI(uri);
    if (!reference)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A non-null property reference must be provided",
                  "KVXToolkit::KVXContentPresentationReferenceNode::setPropertyReferenceURI");
    if (ReferenceURI* held = _urisByReference.find(reference)) {
        // Only the text changes and the entry keeps its number: if A got 0 and B got 1, a new URI
        // for A still leaves A written before B.
        held->uri = uri;
        return;
    }
    ReferenceURI entry;
    entry.order = _nextReferenceOrder;
    entry.uri = uri;
    // Observed before it is kept, so a failure leaves no entry behind unobserved.
    KVXPropertyReference* slot = nullptr;
    // slot only gives relink a pointer to work on. The lasting record is the map key, which is why
    // _linkDeleted erases by key for property references instead of clearing a field.
    _links.relink(slot, reference);
    try {
        _urisByReference.insert(reference, entry, false);
    } catch (...) {
        _links.relink(slot, static_cast<KVXPropertyReference*>(nullptr));
        throw;
    }
    // Counted up only once the insert has succeeded. Numbers of erased references are not reused,
    // and the gaps do no harm because writing only compares them.
    ++_nextReferenceOrder;
}

const KVXString& KVXContentPresentationReferenceNode::getPropertyReferenceURI(KVXPropertyReference* reference) const
{
    if (!reference)
        return _emptyString;
    if (const ReferenceURI* held = _urisByReference.find(reference))
        return held->uri;
    if (const KVXString* byId = _urisById.find(reference->id()))
        return *byId;
    return _emptyString;
}

void KVXContentPresentationReferenceNode::setURI(const KVXString& uri)
{
    _uri = uri;
}

const KVXString& KVXContentPresentationReferenceNode::uri() const
{
    return _uri;
}

void KVXContentPresentationReferenceNode::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXContentPresentationNode::parseAttributeList(attributes);
    enum { kRefs, kResourceURI, kURI, kCount };
    static const char* const names[kCount] = {"contentElementRefs", "resourceURI", "uri"};
    KVXXMLReadAttributes(attributes, 0, names, kCount, [&](size_t k, const char* value) {
        // Parsing has the id text but no element, so the refs are set directly and _content stays
        // as it was.
        if (k == kRefs)
            _contentElementRefs = value;
        else if (k == kResourceURI)
            setResourceURI(KVXString(value));
        else
            setURI(KVXString(value));
    });
}

void KVXContentPresentationReferenceNode::_serializeReferenceAttributes(KVXXMLSerializer& serializer)
{
    serializer.addAttribute(u"contentElementRefs", _contentElementRefs);
    // The URI made here is stored in the node, so later writes reuse it and resourceURI() returns
    // it until a setter replaces or clears it.
    if (_resourceURI.isEmpty() && _resource)
        _makeResourceURI(_resource, _section, _resourceURI);
    serializer.addAttribute(u"resourceURI", _resourceURI);
    serializer.addAttribute(u"uri", _uri);
}

void KVXContentPresentationReferenceNode::_serializePropertyReferenceURIs(KVXXMLSerializer& serializer)
{
    if (_urisByReference.size() == 0 && _urisById.size() == 0)
        return;
    // The references in the order they were first given a URI, never by address.
    struct Entry {
        uint64_t order;
        KVXPropertyReference* reference;
        const KVXString* uri;
    };
    std::vector<Entry> byReference;
    byReference.reserve(_urisByReference.size());
    std::unique_ptr<URIsByReference::Iterator> references(_urisByReference.iterator());
    // A null iterator is accepted for an empty map but counts as a failed allocation when there
    // are entries, which would otherwise be missing from the output without notice.
    if (!references && _urisByReference.size())
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate iterator",
                  "KVXToolkit::KVXContentPresentationReferenceNode::serializeXML");
    for (; references && references->valid(); references->next())
        byReference.push_back({references->value().order, references->key(), &references->value().uri});
    std::sort(byReference.begin(), byReference.end(),
              [](const Entry& a, const Entry& b) { return a.order < b.order; });

    std::unique_ptr<KVXCore::KVXStringKeySkipList<KVXString>::Iterator> ids(_urisById.iterator());
    // Checked before startElement, so a failure of either iterator raises while no
    // PropertyReferenceURIs element is open.
    if (!ids && _urisById.size())
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate iterator",
                  "KVXToolkit::KVXContentPresentationReferenceNode::serializeXML");

    serializer.startElement(u"PropertyReferenceURIs");
    for (const Entry& entry : byReference) {
        serializer.startElement(u"PropertyReferenceURI");
        // The element names its reference by id alone, so a reference without one is given a new
        // id here and keeps it. Its map entry is unaffected, being keyed by the object.
        if (entry.reference->id().isEmpty())
            entry.reference->setID(serializer.newObjectId(true));
        serializer.addAttribute(u"propertyReferenceID", entry.reference->id());
        serializer.addAttribute(u"uri", *entry.uri);
        serializer.endElement();
    }
    for (; ids && ids->valid(); ids->next()) {
        serializer.startElement(u"PropertyReferenceURI");
        serializer.addAttribute(u"propertyReferenceID", ids->key());
        serializer.addAttribute(u"uri", ids->value());
        serializer.endElement();
    }
    serializer.endElement();
}

void KVXContentPresentationReferenceNode::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (flags & kKVXXMLPresentation) {
        _SerializerScope scope(*this, serializer);
        if (flags & kKVXXMLElementStarted) {
            // The subclass has opened its own element and writes what else it has.
            _serializeReferenceAttributes(serializer);
            KVXContentPresentationNode::serializeXML(serializer, flags);
            return;
        }
        serializer.startElement(u"ReferenceNode");
        _serializeReferenceAttributes(serializer);
        // The added flag tells the base that ReferenceNode is already open. The reference
        // attributes go first because an element takes no more attributes once its children have
        // begun.
        KVXContentPresentationNode::serializeXML(serializer, flags | kKVXXMLElementStarted);
        _serializePropertyReferenceURIs(serializer);
        serializer.endElement();
        return;
    }
    if (!(flags & kKVXXMLDescriptor))
        return;
    // Without a linked content or a resource to be found, nothing is registered and the base still
    // runs. Refs that were only parsed set no _content, so they register nothing.
    if (_content) {
        if (KVXResource* resource = _findResource())
            resource->insertContentID(_content->contentId());
    }
    KVXContentPresentationNode::serializeXML(serializer, flags);
}

void KVXContentPresentationReferenceNode::_linkDeleted(KVXCore::KVXOwnable* gone)
{
    // The deleted object serves only as an address to compare and as a map key. matched keeps an
    // object found in one of the three fields from being cast to a property reference.
    bool matched = false;
    if (_content && static_cast<KVXCore::KVXOwnable*>(_content) == gone) {
        _content = nullptr;
        matched = true;
    }
    if (_resource && static_cast<KVXCore::KVXOwnable*>(_resource) == gone) {
        _resource = nullptr;
        matched = true;
    }
    if (_section && static_cast<KVXCore::KVXOwnable*>(_section) == gone) {
        _section = nullptr;
        matched = true;
    }
    // Whatever else the watch observes is a property reference keyed here.
    if (!matched)
        _urisByReference.erase(static_cast<KVXPropertyReference*>(gone));
}

} // namespace KVXToolkit
