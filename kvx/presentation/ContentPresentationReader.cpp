/*
 * Turns start and end events into a tree of presentation objects, with the element depth deciding
 * which names count. Start events build objects and push views and nodes on the _open stack; end
 * events pop them, pass them through the filter's hook and then this reader's, and add the result
 * to the container now on top. Elements that the deeper handlers do not recognise go to the scene
 * reader. Each object leaves the reader's members before its hook runs, so an exception, which
 * resets the reader, cannot delete something already handed over.
 */
#include "kvx/presentation/ContentPresentationReader.h"

#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationModelViewNode.h"
#include "kvx/presentation/ContentPresentationNode.h"
#include "kvx/presentation/ContentPresentationReferenceNode.h"
#include "kvx/presentation/ContentPresentationView.h"
#include "kvx/presentation/PropertyReference.h"
#include "kvx/presentation/utility/AttributeLookup.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/String.h"

#include <cstring>
#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

const auto attribute = KVXPresentationAttribute;
const auto is = KVXPresentationTextIs;

} // namespace

// Depth 0 is a real depth, that of the root, so -1 marks "none" in _referenceDepth and _skipping.
KVXContentPresentationReader::KVXContentPresentationReader(KVXPackageReader* reader, uint8_t providerMask)
    : _packageReader(reader),
      _builder(&_elementBuilder),
      _providerMask(providerMask),
      _filter(nullptr),
      _presentation(nullptr),
      _view(nullptr),
      _viewPending(false),
      _reference(nullptr),
      _referenceDepth(-1),
      _openNodes(0),
      _skipping(-1)
{
}

KVXContentPresentationReader::~KVXContentPresentationReader()
{
    _discardOpen();
}

KVXContentPresentationReader* KVXContentPresentationReader::setFilter(KVXContentPresentationReader* filter)
{
    _filter = filter;
    return filter;
}

void KVXContentPresentationReader::_discardOpen()
{
    // Comes before the deletions because the scene reader has been handed pointers to open
    // model-view nodes.
    _scene.reset();
    // Each open node is a tree of its own until it ends, and so are the
    // open view and presentation: none holds another.
    for (auto open = _open.rbegin(); open != _open.rend(); ++open)
        delete open->node;
    _open.clear();
    _openNodes = 0;
    _skipping = -1;
    delete _reference;
    _reference = nullptr;
    _referenceDepth = -1;
    // The view's stack entry has a null node, so the loop above did not delete it. A view that has
    // ended is no longer pending and is not the reader's to delete.
    if (_viewPending)
        delete _view;
    _view = nullptr;
    _viewPending = false;
    delete _presentation;
    _presentation = nullptr;
}

void KVXContentPresentationReader::startDocument()
{
    _discardOpen();
    _depth = 0;
}

void KVXContentPresentationReader::endDocument() {}

void KVXContentPresentationReader::onStartElement(const char* name, KVXXMLAttributes attributes)
{
    // Counted even while skipping, so that start and end events stay balanced.
    const int d = _depth++;
    if (_skipping >= 0)
        return;
    try {
        _start(name, attributes, d);
    } catch (...) {
        // Deletes what is half built and sets the depth to 0 before the exception goes on to the
        // caller.
        startDocument();
        throw;
    }
}

void KVXContentPresentationReader::onEndElement(const char* name)
{
    // End events that still arrive after a reset are ignored; counting them would make the depth
    // negative.
    if (_depth == 0)
        return;
    const int d = --_depth;
    if (_skipping >= 0) {
        // If an element at depth 7 is passed over, the end of its child comes with d = 8 and is
        // ignored; its own end, with d = 7, resumes reading.
        if (d == _skipping)
            _skipping = -1;
        return;
    }
    try {
        _end(name, d);
    } catch (...) {
        startDocument();
        throw;
    }
}

KVXContentPresentationNode* KVXContentPresentationReader::_currentNode() const
{
    // Only an open node: one that has ended may belong to anyone by now.
    return _open.empty() ? nullptr : _open.back().node;
}

void KVXContentPresentationReader::_start(const char* name, KVXXMLAttributes attributes, int d)
{
    // The path is ContentPresentation at 0, Presentation at 2 and View at 4. Elements at 1 and 3
    // are wrappers whose names are not checked.
    switch (d) {
    case 0:
        if (is(name, "ContentPresentation") && (_providerMask & kProvideVersion)) {
            const char* version = attribute(attributes, "version");
            _provideVersion(KVXString::ParseDouble(version ? version : "0"));
        }
        return;
    case 1:
    case 3:
        return;
    case 2:
        // The null test keeps a presentation that has not been handed over from being overwritten,
        // which would lose the only pointer to it.
        if (is(name, "Presentation") && (_providerMask & kProvidePresentations) && !_presentation)
            _presentation = _builder->buildContentPresentation(attributes);
        return;
    case 4:
        if (is(name, "View") && (_providerMask & kProvideViews) && _presentation) {
            _view = _builder->buildContentPresentationView(attributes);
            // Set before the push: if the stack cannot grow, _discardOpen finds the view pending
            // and deletes it.
            _viewPending = true;
            _open.push_back({_view, nullptr, d, nullptr});
        }
        return;
    default:
        _startDeep(name, attributes, d);
        return;
    }
}

// Asked before the builder runs, so a refused node is never built. With 256 nodes open, the next
// one starts a skip at its depth. With nothing open there is no skip: nodes further in are asked
// for in turn and refused as well. Views do not count towards the limit, which is why _openNodes
// is kept apart from the stack's size.
bool KVXContentPresentationReader::_nodeMayOpen(int d)
{
    if (_open.empty())
        return false;
    if (_openNodes < kMaximumNodeDepth)
        return true;
    _skipping = d;
    return false;
}

void KVXContentPresentationReader::_openNode(KVXContentPresentationNode* node, int d)
{
    try {
        _open.push_back({node, node, d, dynamic_cast<KVXContentPresentationModelViewNode*>(node)});
        ++_openNodes;
    } catch (const std::bad_alloc&) {
        // The failed push left the node off the stack, so _discardOpen would not find it.
        delete node;
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate node container stack",
                  "KVXToolkit::KVXContentPresentationReader::onStartElement");
    }
}

// A kind whose flag is off is not skipped with its contents: its element falls through to the
// scene reader, and nodes of other kinds inside it open in the nearest open container. A
// ReferenceNode within an unprovided Node directly under a view thus goes to the view.
void KVXContentPresentationReader::_startDeep(const char* name, KVXXMLAttributes attributes, int d)
{
    const bool references = (_providerMask & kProvidePropertyReferences) != 0;
    if (references && is(name, "PropertyReferences"))
        return;
    if (references && is(name, "PropertyReference")) {
        // Only into a view, and one at a time.
        if (_view && !_reference) {
            _reference = _builder->buildPropertyReference(attributes);
            _referenceDepth = d;
        }
        return;
    }
    if ((_providerMask & kProvideNodes) && is(name, "Nodes"))
        return;
    // A node of any kind opens only inside an open view or node, so it
    // always has a parent to go into when it ends.
    if ((_providerMask & kProvideNodes) && is(name, "Node")) {
        if (_nodeMayOpen(d))
            _openNode(_builder->buildContentPresentationNode(attributes), d);
        return;
    }
    if ((_providerMask & kProvideReferenceNodes) && is(name, "ReferenceNode")) {
        if (_nodeMayOpen(d))
            _openNode(_builder->buildContentPresentationReferenceNode(attributes), d);
        return;
    }
    if (is(name, "PropertyReferenceURIs"))
        return;
    if (is(name, "PropertyReferenceURI")) {
        // The URI goes to the innermost open node, and only if that is a reference node; otherwise
        // it is dropped.
        auto* node = dynamic_cast<KVXContentPresentationReferenceNode*>(_currentNode());
        const char* id = attribute(attributes, "propertyReferenceID");
        const char* uri = attribute(attributes, "uri");
        // A URI is never empty.
        if (node && id && uri && *uri)
            node->setPropertyReferenceURI(KVXString(id), KVXString(uri));
        return;
    }
    if ((_providerMask & kProvideModelViewNodes) && is(name, "ModelViewNode")) {
        if (_nodeMayOpen(d))
            _openNode(_builder->buildContentPresentationModelViewNode(attributes), d);
        return;
    }
    if (is(name, "ModelScene"))
        return;
    _scene.start(name, attributes, _open.empty() ? nullptr : _open.back().modelView, d);
}

void KVXContentPresentationReader::_end(const char* name, int d)
{
    switch (d) {
    case 0:
    case 1:
    case 3:
        return;
    case 2:
        if (is(name, "Presentation") && (_providerMask & kProvidePresentations) && _presentation) {
            KVXContentPresentation* presentation = _presentation;
            // Cleared before the hook runs, so that a raising hook does not lead to a second
            // deletion.
            _presentation = nullptr;
            // Its views are the hook's from now on.
            _view = nullptr;
            _providePresentation(presentation);
        }
        return;
    case 4:
        if (is(name, "View") && (_providerMask & kProvideViews) && _viewPending) {
            if (!_open.empty() && _open.back().depth == d)
                _open.pop_back();
            KVXContentPresentationView* view = _view;
            // From here a raising hook leaves the view to its new owner, since only a pending view
            // is deleted.
            _viewPending = false;
            // A null from the hook also leaves later property references without a view. Otherwise
            // _view stays set after the element ends, until another view opens or the presentation
            // ends.
            _view = _provideView(view);
            if (_view)
                _presentation->addView(_view);
        }
        return;
    default:
        _endDeep(name, d);
        return;
    }
}

void KVXContentPresentationReader::_endDeep(const char* name, int d)
{
    if ((_providerMask & kProvidePropertyReferences) && is(name, "PropertyReference")) {
        // A PropertyReference nested in an open one was ignored at its start; the depth test keeps
        // its end from closing the outer one.
        if (_reference && d == _referenceDepth) {
            KVXPropertyReference* reference = _reference;
            _reference = nullptr;
            _referenceDepth = -1;
            reference = _providePropertyReference(reference);
            if (reference && _view)
                _view->addPropertyReference(reference);
        }
        return;
    }
    if (is(name, "Nodes"))
        return;
    if ((_providerMask & kProvideNodes) && is(name, "Node")) {
        _endNode(kNode, d);
        return;
    }
    if ((_providerMask & kProvideReferenceNodes) && is(name, "ReferenceNode")) {
        _endNode(kReferenceNode, d);
        return;
    }
    if ((_providerMask & kProvideModelViewNodes) && is(name, "ModelViewNode")) {
        _endNode(kModelViewNode, d);
        return;
    }
    _scene.end(name, d);
}

void KVXContentPresentationReader::_endNode(NodeKind kind, int d)
{
    // Ignores the end of an element that opened no node, such as one outside any view; the top
    // entry then has another depth.
    if (_open.empty() || _open.back().depth != d || !_open.back().node)
        return;
    KVXContentPresentationNode* node = _open.back().node;
    KVXContentPresentationModelViewNode* modelView = _open.back().modelView;
    // Popping first uncovers the parent and takes the node out of _discardOpen's reach. For node B
    // in node A in a view, B ends first and goes into A; then A ends and goes into the view.
    _open.pop_back();
    --_openNodes;
    // Opened only below an open container, which is still open.
    KVXContentPresentationNodeContainer* parent = _open.back().container;
    KVXContentPresentationNode* provided = node;
    if (kind == kNode) {
        provided = _provideNode(node);
    } else if (kind == kReferenceNode) {
        if (auto* reference = dynamic_cast<KVXContentPresentationReferenceNode*>(node))
            provided = _provideReferenceNode(reference);
    } else if (modelView) {
        try {
            modelView->close();
        } catch (...) {
            // The node is off the stack and has not reached a hook, so nobody else would delete
            // it.
            delete node;
            throw;
        }
        provided = _provideModelViewNode(modelView);
    }
    // A null from the hook keeps the node, with the children already added to it, out of the tree.
    if (provided)
        parent->addNode(provided);
}

double KVXContentPresentationReader::provideVersion(double version)
{
    return version;
}

KVXContentPresentation* KVXContentPresentationReader::providePresentation(KVXContentPresentation* presentation)
{
    return presentation;
}

// An override that returns null or another object takes over the one it was given; the reader
// keeps no pointer to it.
KVXContentPresentationView* KVXContentPresentationReader::provideView(KVXContentPresentationView* view)
{
    return view;
}

KVXPropertyReference* KVXContentPresentationReader::providePropertyReference(KVXPropertyReference* reference)
{
    return reference;
}

KVXContentPresentationNode* KVXContentPresentationReader::provideNode(KVXContentPresentationNode* node)
{
    return node;
}

KVXContentPresentationReferenceNode* KVXContentPresentationReader::provideReferenceNode(
    KVXContentPresentationReferenceNode* node)
{
    return node;
}

KVXContentPresentationModelViewNode* KVXContentPresentationReader::provideModelViewNode(
    KVXContentPresentationModelViewNode* node)
{
    return node;
}

// Asks the filter's public hook, not its _provideVersion, so a filter set on the filter is not
// consulted from here.
double KVXContentPresentationReader::_provideVersion(double version)
{
    return provideVersion(_filter ? _filter->provideVersion(version) : version);
}

KVXContentPresentation* KVXContentPresentationReader::_providePresentation(KVXContentPresentation* presentation)
{
    return providePresentation(_filter ? _filter->providePresentation(presentation) : presentation);
}

// This reader's hook runs even when the filter returns null, so an override used with such a
// filter must accept null.
KVXContentPresentationView* KVXContentPresentationReader::_provideView(KVXContentPresentationView* view)
{
    return provideView(_filter ? _filter->provideView(view) : view);
}

KVXPropertyReference* KVXContentPresentationReader::_providePropertyReference(KVXPropertyReference* reference)
{
    return providePropertyReference(_filter ? _filter->providePropertyReference(reference) : reference);
}

KVXContentPresentationNode* KVXContentPresentationReader::_provideNode(KVXContentPresentationNode* node)
{
    return provideNode(_filter ? _filter->provideNode(node) : node);
}

// Reference nodes pass through this hook pair only; provideNode is not called for them.
KVXContentPresentationReferenceNode* KVXContentPresentationReader::_provideReferenceNode(
    KVXContentPresentationReferenceNode* node)
{
    return provideReferenceNode(_filter ? _filter->provideReferenceNode(node) : node);
}

// By the time either hook runs, _endNode has closed the model-view node.
KVXContentPresentationModelViewNode* KVXContentPresentationReader::_provideModelViewNode(
    KVXContentPresentationModelViewNode* node)
{
    return provideModelViewNode(_filter ? _filter->provideModelViewNode(node) : node);
}

} // namespace KVXToolkit
