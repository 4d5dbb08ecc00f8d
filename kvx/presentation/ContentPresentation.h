#ifndef KVX_PRESENTATION_CONTENTPRESENTATION_H
#define KVX_PRESENTATION_CONTENTPRESENTATION_H

#include "kvx/presentation/utility/PresentationContainers.h"

#include "kvx/package/xml/XML.h"

#include "kvxcore/strings/String.h"

namespace KVXToolkit {

// A labelled set of views over the content of a package; it owns its views.
class KVXContentPresentation : public KVXContentPresentationViewContainer,
                               public KVXXMLBuildable,
                               public KVXXMLSerializable {
public:
    explicit KVXContentPresentation(const KVXCore::KVXString& label = KVXCore::KVXString(),
                                    const KVXCore::KVXString& id = KVXCore::KVXString());
    // Leaves the container that holds it; deletes its views.
    ~KVXContentPresentation() override;

    // An empty id raises.
    virtual void setID(const KVXCore::KVXString& id);
    virtual const KVXCore::KVXString& id() const;
    virtual void setLabel(const KVXCore::KVXString& label);
    virtual const KVXCore::KVXString& label() const;
    // The container that holds it; null while it is held by none.
    virtual KVXContentPresentationContainer* getContainer() const;

    using KVXXMLBuildable::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    // "Presentation" in the presentation document; in any other form the
    // call goes on to the views.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    // For the container that holds the presentation.
    KVXContentPresentationContainer* _containerLink() const { return _container; }
    void _setContainerLink(KVXContentPresentationContainer* container) { _container = container; }

private:
    KVXContentPresentation(const KVXContentPresentation&) = delete;
    KVXContentPresentation& operator=(const KVXContentPresentation&) = delete;

    KVXCore::KVXString _id;
    KVXCore::KVXString _label;
    KVXContentPresentationContainer* _container;
};

} // namespace KVXToolkit

#endif
