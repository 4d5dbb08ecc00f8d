#ifndef KVX_PRESENTATION_CONTENTPRESENTATIONNODE_H
#define KVX_PRESENTATION_CONTENTPRESENTATIONNODE_H

#include "kvx/presentation/utility/LinkWatch.h"
#include "kvx/presentation/utility/PresentationContainers.h"
#include "kvx/presentation/utility/PresentationIndex.h"

#include "kvx/package/xml/XML.h"

#include "kvxcore/base/Owner.h"
#include "kvxcore/strings/String.h"

namespace KVXToolkit {

class KVXResource;
class KVXSection;
class KVXXMLSerializer;

// A node of a view's tree: id, label, the exclusivity and hidden flags, and
// three icons (default, active, expanded), each a URI or a package resource
// (with the section that holds it) from which the URI is made when the node
// is written. It holds its child nodes. The resources and sections belong
// to others; a node forgets one that is deleted. An index of nodes that
// lists it hears of its deletion through its links.
class KVXContentPresentationNode : public KVXContentPresentationNodeContainer,
                                   public KVXXMLBuildable,
                                   public KVXXMLSerializable,
                                   public KVXCore::KVXOwnable {
public:
    explicit KVXContentPresentationNode(const KVXCore::KVXString& label = KVXCore::KVXString(),
                                        const KVXCore::KVXString& id = KVXCore::KVXString());
    // Leaves the container that holds it; deletes its child nodes.
    ~KVXContentPresentationNode() override;

    // An empty id raises.
    virtual void setID(const KVXCore::KVXString& id);
    virtual const KVXCore::KVXString& id() const;
    virtual void setLabel(const KVXCore::KVXString& label);
    virtual const KVXCore::KVXString& label() const;
    // The one-argument resource setters leave the icon's section as it is;
    // none of the resource setters touches the icon's URI.
    virtual void setDefaultIconResource(KVXResource* resource);
    virtual void setDefaultIconResource(KVXResource* resource, KVXSection* section);
    virtual void setDefaultIconURI(const KVXCore::KVXString& uri);
    // After a write, possibly the URI the node made.
    virtual const KVXCore::KVXString& defaultIconURI() const;
    virtual void setActiveIconResource(KVXResource* resource);
    virtual void setActiveIconResource(KVXResource* resource, KVXSection* section);
    virtual void setActiveIconURI(const KVXCore::KVXString& uri);
    virtual const KVXCore::KVXString& activeIconURI() const;
    virtual void setExpandedIconResource(KVXResource* resource);
    virtual void setExpandedIconResource(KVXResource* resource, KVXSection* section);
    virtual void setExpandedIconURI(const KVXCore::KVXString& uri);
    virtual const KVXCore::KVXString& expandedIconURI() const;
    // The node-container operations, through the virtual table.
    virtual void addChild(KVXContentPresentationNode* node);
    virtual ElementIterator* getChildren();
    virtual void removeChild(KVXContentPresentationNode* node, bool deleteNode);
    virtual void setExclusivity(bool exclusive);
    virtual bool exclusivity() const;
    virtual void setHidden(bool hidden);
    virtual bool hidden() const;
    // Its parent node or its view; null while it is held by none.
    virtual KVXContentPresentationNodeContainer* getContainer() const;

    using KVXXMLBuildable::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    // "Node" with its attributes and child nodes in the presentation
    // document (attributes and children only, the element left open, with
    // kKVXXMLElementStarted); in any other form the call goes on to the
    // children.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    // The content presentation resource whose presentation holds the view
    // that holds this node, at any depth; null when there is none.
    KVXResource* _findResource() const;
    // "section=<name>&resource=<object id>", or "resource=<object id>"
    // without a section (empty without a resource). A section without a
    // name and a resource without an object id receive new ones from the
    // serializer of the write in progress.
    void _makeResourceURI(KVXResource* resource, KVXSection* section, KVXCore::KVXString& uri);

    // For the container that holds the node.
    KVXContentPresentationNodeContainer* _containerLink() const { return _container; }
    void _setContainerLink(KVXContentPresentationNodeContainer* container) { _container = container; }
    // For the link watch.
    void _linkDeleted(KVXCore::KVXOwnable* gone);
    // For the indexes that list the node.
    KVXPresentationIndexLinks& _indexLinks() { return _indexed; }

protected:
    // Makes the serializer the one that new ids come from until the scope
    // ends; outside a write there is none.
    class _SerializerScope {
    public:
        _SerializerScope(KVXContentPresentationNode& node, KVXXMLSerializer& serializer)
            : _node(node), _previous(node._serializer)
        {
            node._serializer = &serializer;
        }
        ~_SerializerScope() { _node._serializer = _previous; }
        _SerializerScope(const _SerializerScope&) = delete;
        _SerializerScope& operator=(const _SerializerScope&) = delete;

    private:
        KVXContentPresentationNode& _node;
        KVXXMLSerializer* _previous;
    };

    KVXXMLSerializer* _serializerLink() const { return _serializer; }

private:
    enum IconKind { kDefaultIcon, kActiveIcon, kExpandedIcon, kIconCount };
    struct Icon {
        KVXCore::KVXString uri;
        KVXResource* resource = nullptr;
        KVXSection* section = nullptr;
    };

    KVXContentPresentationNode(const KVXContentPresentationNode&) = delete;
    KVXContentPresentationNode& operator=(const KVXContentPresentationNode&) = delete;

    void _setIconResource(IconKind kind, KVXResource* resource);
    void _setIconSection(IconKind kind, KVXSection* section);

    KVXCore::KVXString _id;
    KVXCore::KVXString _label;
    bool _exclusivity;
    bool _hidden;
    Icon _icons[kIconCount];
    KVXContentPresentationNodeContainer* _container;
    KVXXMLSerializer* _serializer;
    KVXLinkWatch<KVXContentPresentationNode> _links;
    KVXPresentationIndexLinks _indexed;
};

} // namespace KVXToolkit

#endif
