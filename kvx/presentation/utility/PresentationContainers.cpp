/*
 * Gives the four containers their public names for adding, walking and removing, each a thin call
 * into the shared template, which is compiled here for all four. Nodes alone add a rule of their
 * own: since a node is itself a container of nodes, _CheckPlacement refuses to put one below
 * itself, which would make a ring that owns itself.
 */
#include "kvx/presentation/utility/PresentationContainers.h"

#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationNode.h"
#include "kvx/presentation/ContentPresentationView.h"
#include "kvx/presentation/PropertyReference.h"
#include "kvx/presentation/utility/PresentationContainerImpl.h"

namespace KVXToolkit {

// The element headers above are needed in full here, because the template calls members of the
// elements and deletes them.
template class KVXPresentationContainer<KVXContentPresentationContainer, KVXContentPresentation>;
template class KVXPresentationContainer<KVXContentPresentationViewContainer, KVXContentPresentationView>;
template class KVXPresentationContainer<KVXPropertyReferenceContainer, KVXPropertyReference>;
template class KVXPresentationContainer<KVXContentPresentationNodeContainer, KVXContentPresentationNode>;

void KVXContentPresentationContainer::addPresentation(KVXContentPresentation* presentation)
{
    _add(presentation);
}

// The caller owns the iterator and has to delete it; it is null when memory ran out.
KVXContentPresentationContainer::ElementIterator* KVXContentPresentationContainer::getPresentations()
{
    return _get();
}

// A presentation held elsewhere is left alone, even when deletion is asked for. Without deletion
// it passes to the caller with its link cleared.
void KVXContentPresentationContainer::removePresentation(KVXContentPresentation* presentation,
                                                         bool deletePresentation)
{
    _remove(presentation, deletePresentation);
}

void KVXContentPresentationViewContainer::addView(KVXContentPresentationView* view)
{
    _add(view);
}

KVXContentPresentationViewContainer::ElementIterator* KVXContentPresentationViewContainer::getViews()
{
    return _get();
}

void KVXContentPresentationViewContainer::removeView(KVXContentPresentationView* view, bool deleteView)
{
    _remove(view, deleteView);
}

void KVXPropertyReferenceContainer::addPropertyReference(KVXPropertyReference* reference)
{
    _add(reference);
}

KVXPropertyReferenceContainer::ElementIterator* KVXPropertyReferenceContainer::getPropertyReferences()
{
    return _get();
}

void KVXPropertyReferenceContainer::removePropertyReference(KVXPropertyReference* reference, bool deleteReference)
{
    _remove(reference, deleteReference);
}

void KVXContentPresentationNodeContainer::addNode(KVXContentPresentationNode* node)
{
    _add(node);
}

KVXContentPresentationNodeContainer::ElementIterator* KVXContentPresentationNodeContainer::getNodes()
{
    return _get();
}

void KVXContentPresentationNodeContainer::removeNode(KVXContentPresentationNode* node, bool deleteNode)
{
    _remove(node, deleteNode);
}

// Called by _add before anything changes, so a refusal leaves both the node and its former
// container as they were.
void KVXContentPresentationNodeContainer::_CheckPlacement(KVXContentPresentationNodeContainer* container,
                                                          KVXContentPresentationNode* node)
{
    // Only a node with children can hold the container; a leaf is the one
    // case to test when trees are built from the top down.
    if (node->empty()) {
        // A childless node has nothing below it, so the sole ring it could form is being added to
        // itself.
        if (static_cast<KVXContentPresentationNodeContainer*>(node) == container)
            KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A node cannot be added below itself", kAddFunction);
        return;
    }
    // Up through the nodes that hold the container, to the view (or to a
    // node held by none).
    for (KVXContentPresentationNodeContainer* at = container; at;) {
        // A container that is not a node, such as a view, ends the climb, as nothing above it can
        // be the node.
        KVXContentPresentationNode* holder = dynamic_cast<KVXContentPresentationNode*>(at);
        if (!holder)
            return;
        if (holder == node)
            KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A node cannot be added below itself", kAddFunction);
        at = holder->getContainer();
    }
}

} // namespace KVXToolkit
