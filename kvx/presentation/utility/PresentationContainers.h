/*
 * Gives the presentations, views, property references and nodes of a resource a typed container
 * apiece, all derived from one template that receives the derived class and its element type. The
 * derived classes differ in their texts and in the names of their add, get and remove calls.
 * Stacked together they form the tree: presentations hold views, views hold property references
 * and nodes, and nodes hold further nodes, so the last container serves two levels.
 */
#ifndef KVX_PRESENTATION_UTILITY_PRESENTATIONCONTAINERS_H
#define KVX_PRESENTATION_UTILITY_PRESENTATIONCONTAINERS_H

#include "kvx/presentation/utility/PresentationContainer.h"

namespace KVXToolkit {

// Only pointers to these classes appear below, so their names are enough here. Code that looks
// inside an element must include that element's own header.
class KVXContentPresentation;
class KVXContentPresentationNode;
class KVXContentPresentationView;
class KVXPropertyReference;

// The presentations of a content presentation resource.
class KVXContentPresentationContainer
    : public KVXPresentationContainer<KVXContentPresentationContainer, KVXContentPresentation> {
public:
    // The four containers use the same constant names with different values, so the shared
    // template can reach them through its first parameter without a virtual call. A new container
    // needs the whole set under exactly these names.
    static constexpr const KVXCore::KVXWChar* kWrapperElement = u"Presentations";
    static constexpr const KVXCore::KVXWChar* kNullElementMessage = u"A non-null presentation must be provided";
    static constexpr const char* kAddFunction = "KVXToolkit::KVXContentPresentationContainer::addPresentation";
    static constexpr const char* kSerializeFunction =
        "KVXToolkit::KVXContentPresentationContainer::_Serializer::serializeXML";

    KVXContentPresentationContainer() = default;
    ~KVXContentPresentationContainer() override = default;

    virtual void addPresentation(KVXContentPresentation* presentation);
    // KVXPresentationIndex::forgetPresentation puts the iterators it gets for views and nodes into
    // an owning pointer and takes null for an allocation failure. A change to what these getters
    // return has to keep both meanings.
    virtual ElementIterator* getPresentations();
    virtual void removePresentation(KVXContentPresentation* presentation, bool deletePresentation);
};

// The views of a presentation.
class KVXContentPresentationViewContainer
    : public KVXPresentationContainer<KVXContentPresentationViewContainer, KVXContentPresentationView> {
public:
    static constexpr const KVXCore::KVXWChar* kWrapperElement = u"Views";
    static constexpr const KVXCore::KVXWChar* kNullElementMessage = u"A non-null view must be provided";
    static constexpr const char* kAddFunction = "KVXToolkit::KVXContentPresentationViewContainer::addView";
    static constexpr const char* kSerializeFunction =
        "KVXToolkit::KVXContentPresentationViewContainer::_Serializer::serializeXML";

    KVXContentPresentationViewContainer() = default;
    ~KVXContentPresentationViewContainer() override = default;

    virtual void addView(KVXContentPresentationView* view);
    virtual ElementIterator* getViews();
    // The flag decides whether the view is also deleted or merely taken out. A deleted view drops
    // out of the indexes that hold it through its KVXPresentationIndexLinks member.
    virtual void removeView(KVXContentPresentationView* view, bool deleteView);
};

// The property references of a view.
class KVXPropertyReferenceContainer
    : public KVXPresentationContainer<KVXPropertyReferenceContainer, KVXPropertyReference> {
public:
    static constexpr const KVXCore::KVXWChar* kWrapperElement = u"PropertyReferences";
    static constexpr const KVXCore::KVXWChar* kNullElementMessage = u"A non-null property reference must be provided";
    static constexpr const char* kAddFunction = "KVXToolkit::KVXPropertyReferenceContainer::addPropertyReference";
    static constexpr const char* kSerializeFunction =
        "KVXToolkit::KVXPropertyReferenceContainer::_Serializer::serializeXML";

    KVXPropertyReferenceContainer() = default;
    ~KVXPropertyReferenceContainer() override = default;

    virtual void addPropertyReference(KVXPropertyReference* reference);
    virtual ElementIterator* getPropertyReferences();
    virtual void removePropertyReference(KVXPropertyReference* reference, bool deleteReference);
};

// The top-level nodes of a view, or the child nodes of a node.
class KVXContentPresentationNodeContainer
    : public KVXPresentationContainer<KVXContentPresentationNodeContainer, KVXContentPresentationNode> {
public:
    // The same wrapper name is used for the top-level nodes of a view and for the children of a
    // node, since both use this class.
    static constexpr const KVXCore::KVXWChar* kWrapperElement = u"Nodes";
    static constexpr const KVXCore::KVXWChar* kNullElementMessage = u"A non-null node must be provided";
    static constexpr const char* kAddFunction = "KVXToolkit::KVXContentPresentationNodeContainer::addNode";
    static constexpr const char* kSerializeFunction =
        "KVXToolkit::KVXContentPresentationNodeContainer::_Serializer::serializeXML";

    KVXContentPresentationNodeContainer() = default;
    ~KVXContentPresentationNodeContainer() override = default;

    virtual void addNode(KVXContentPresentationNode* node);
    virtual ElementIterator* getNodes();
    virtual void removeNode(KVXContentPresentationNode* node, bool deleteNode);

    // A node never goes below itself: it would hold itself, and writing or
    // deleting the tree would never end.
    static void _CheckPlacement(KVXContentPresentationNodeContainer* container, KVXContentPresentationNode* node);
};

} // namespace KVXToolkit

#endif
