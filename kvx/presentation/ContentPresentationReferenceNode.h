#ifndef KVX_PRESENTATION_CONTENTPRESENTATIONREFERENCENODE_H
#define KVX_PRESENTATION_CONTENTPRESENTATIONREFERENCENODE_H

#include "kvx/presentation/ContentPresentationNode.h"
#include "kvx/presentation/utility/LinkWatch.h"

#include "kvxcore/containers/SkipList.h"
#include "kvxcore/strings/String.h"

#include <cstdint>

namespace KVXToolkit {

class KVXContent;
class KVXContentElement;
class KVXPropertyReference;

// A node that points outside the presentation: at a content element, at a
// package resource (with its section) or a resource URI, at a free URI, and
// with a URI for single property references of its view, kept by reference
// object or by reference id.
//
// None of what it points at is owned, and none of it is left dangling: of a
// content element the node keeps the id (its "contentElementRefs") and the
// content the element belongs to, never the element itself, so a content
// may unload or delete its elements freely; the content, the resource, the
// section and the property references are observed, and one that is
// deleted is forgotten (a property reference together with its URI).
class KVXContentPresentationReferenceNode : public KVXContentPresentationNode {
public:
    explicit KVXContentPresentationReferenceNode(const KVXCore::KVXString& label = KVXCore::KVXString(),
                                                 const KVXCore::KVXString& id = KVXCore::KVXString());
    ~KVXContentPresentationReferenceNode() override;

    // Takes the element's id as the refs and its content as the content the
    // node draws on; a null element raises.
    virtual void setContentElement(KVXContentElement* element);
    virtual const KVXCore::KVXString& contentElementRefs() const;
    // Forgets the resource; the section stays as it is.
    virtual void setResourceURI(const KVXCore::KVXString& uri);
    // Both empty the resource URI; the one-argument form keeps the section.
    virtual void setResource(KVXResource* resource);
    virtual void setResource(KVXResource* resource, KVXSection* section);
    // After a write, possibly the URI the node made from the resource.
    virtual const KVXCore::KVXString& resourceURI() const;
    // An empty URI raises; a later URI for the same key replaces the earlier.
    virtual void setPropertyReferenceURI(const KVXCore::KVXString& propertyReferenceId, const KVXCore::KVXString& uri);
    virtual void setPropertyReferenceURI(KVXPropertyReference* reference, const KVXCore::KVXString& uri);
    // By the reference object first, then by its current id; else empty.
    virtual const KVXCore::KVXString& getPropertyReferenceURI(KVXPropertyReference* reference) const;
    virtual void setURI(const KVXCore::KVXString& uri);
    virtual const KVXCore::KVXString& uri() const;

    using KVXContentPresentationNode::parseAttributeList;
    // The node's attributes, then "contentElementRefs", "resourceURI", "uri".
    void parseAttributeList(KVXXMLAttributes attributes) override;
    // "ReferenceNode" in the presentation document (attributes and children
    // only, without the property-reference URIs, with
    // kKVXXMLElementStarted); in the descriptor pass the content drawn on is
    // registered with the resource that holds the presentation.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    // For the link watch.
    void _linkDeleted(KVXCore::KVXOwnable* gone);

protected:
    // "PropertyReferenceURIs" with every URI the node keeps; nothing when it keeps none.
    void _serializePropertyReferenceURIs(KVXXMLSerializer& serializer);

private:
    // A URI kept for a reference object, numbered in the order the
    // references were first given one, which is the order of writing.
    struct ReferenceURI {
        uint64_t order = 0;
        KVXCore::KVXString uri;
    };
    typedef KVXCore::KVXSkipList<KVXPropertyReference*, ReferenceURI> URIsByReference;

    void _serializeReferenceAttributes(KVXXMLSerializer& serializer);

    KVXCore::KVXString _contentElementRefs;
    KVXContent* _content;
    KVXCore::KVXString _resourceURI;
    KVXResource* _resource;
    KVXSection* _section;
    KVXCore::KVXString _uri;
    URIsByReference _urisByReference;
    uint64_t _nextReferenceOrder;
    KVXCore::KVXStringKeySkipList<KVXCore::KVXString> _urisById;
    KVXCore::KVXString _emptyString;
    KVXLinkWatch<KVXContentPresentationReferenceNode> _links;
};

} // namespace KVXToolkit

#endif
