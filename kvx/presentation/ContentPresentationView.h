#ifndef KVX_PRESENTATION_CONTENTPRESENTATIONVIEW_H
#define KVX_PRESENTATION_CONTENTPRESENTATIONVIEW_H

#include "kvx/presentation/utility/PresentationContainers.h"
#include "kvx/presentation/utility/PresentationIndex.h"

#include "kvx/package/xml/XML.h"

#include "kvxcore/base/Owner.h"
#include "kvxcore/strings/String.h"

namespace KVXToolkit {

// One view of a presentation: the properties it shows (property
// references), optionally tied to one property set or one property schema,
// and a tree of nodes. It owns both. An index of views that lists it hears
// of its deletion through its links.
class KVXContentPresentationView : public KVXPropertyReferenceContainer,
                                   public KVXContentPresentationNodeContainer,
                                   public KVXXMLBuildable,
                                   public KVXXMLSerializable,
                                   public KVXCore::KVXOwnable {
public:
    explicit KVXContentPresentationView(const KVXCore::KVXString& label = KVXCore::KVXString(),
                                        const KVXCore::KVXString& id = KVXCore::KVXString());
    // Leaves the presentation that holds it; deletes its references and nodes.
    ~KVXContentPresentationView() override;

    // An empty id raises.
    virtual void setID(const KVXCore::KVXString& id);
    virtual const KVXCore::KVXString& id() const;
    virtual void setLabel(const KVXCore::KVXString& label);
    virtual const KVXCore::KVXString& label() const;
    // Each raises for an empty id and empties the other qualifier: a view
    // keeps at most one of the two.
    virtual void setPropertySetID(const KVXCore::KVXString& setId, bool useDefaultPropertyIfMissing);
    virtual const KVXCore::KVXString& propertySetID() const;
    virtual void setPropertySchemaID(const KVXCore::KVXString& schemaId, bool useDefaultPropertyIfMissing);
    virtual const KVXCore::KVXString& propertySchemaID() const;
    virtual bool useDefaultPropertyIfMissing() const;
    virtual void setHidden(bool hidden);
    virtual bool hidden() const;
    // Its presentation; null while it is held by none.
    virtual KVXContentPresentationViewContainer* getContainer() const;

    using KVXXMLBuildable::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    // "View" in the presentation document; in any other form the call goes
    // on to the property references and then to the nodes.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    // For the container that holds the view.
    KVXContentPresentationViewContainer* _containerLink() const { return _container; }
    void _setContainerLink(KVXContentPresentationViewContainer* container) { _container = container; }
    // For the indexes that list the view.
    KVXPresentationIndexLinks& _indexLinks() { return _indexed; }

private:
    KVXContentPresentationView(const KVXContentPresentationView&) = delete;
    KVXContentPresentationView& operator=(const KVXContentPresentationView&) = delete;

    KVXCore::KVXString _id;
    KVXCore::KVXString _label;
    KVXCore::KVXString _setId;
    KVXCore::KVXString _schemaId;
    bool _useDefaultPropertyIfMissing;
    bool _hidden;
    KVXContentPresentationViewContainer* _container;
    KVXPresentationIndexLinks _indexed;
};

} // namespace KVXToolkit

#endif
