#ifndef KVX_PRESENTATION_CONTENTPRESENTATIONREADER_H
#define KVX_PRESENTATION_CONTENTPRESENTATIONREADER_H

#include "kvx/presentation/ModelSceneElementReader.h"

#include "kvx/package/xml/XML.h"
#include "kvx/package/xml/XMLElementBuilder.h"

#include <cstdint>
#include <vector>

namespace KVXToolkit {

class KVXContentPresentation;
class KVXContentPresentationModelViewNode;
class KVXContentPresentationNode;
class KVXContentPresentationNodeContainer;
class KVXContentPresentationReferenceNode;
class KVXContentPresentationView;
class KVXPackageReader;
class KVXPropertyReference;

// Builds presentations from the parse events of a presentation document:
// each object through the element builder from its element's attributes,
// assembled as elements close (children before parents) and handed to a
// hook first, an optional filter reader's hook before this reader's own;
// what the hook returns is what is added to the parent. The hooks here
// return what they are given; the presentation resource keeps what its
// hooks receive. Names are compared exactly, with no prefix handling.
//
// What the reader builds is its own until it reaches a hook: a document
// that breaks off, or a hook or builder that raises, leaves nothing behind,
// and the reader is ready for the next document. A node nested deeper than
// kMaximumNodeDepth nodes is passed over with all it holds: writing goes
// down the tree one call per level, so what is read can always be written.
class KVXContentPresentationReader : public KVXXMLCallback {
public:
    enum ProviderFlags : uint8_t {
        kProvideVersion = 0x01,
        kProvidePresentations = 0x02,
        kProvideViews = 0x04,
        kProvidePropertyReferences = 0x08,
        kProvideNodes = 0x10,
        kProvideReferenceNodes = 0x20,
        kProvideModelViewNodes = 0x40,
        kProvideAll = 0xFF,
    };
    static const size_t kMaximumNodeDepth = 256;

    // The package reader is kept, never called.
    KVXContentPresentationReader(KVXPackageReader* reader, uint8_t providerMask);
    // Deletes what an unfinished document left.
    ~KVXContentPresentationReader() override;

    void onStartElement(const char* name, KVXXMLAttributes attributes) override;
    void onEndElement(const char* name) override;
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}

    // The root's "version" (0 when absent).
    virtual double provideVersion(double version);
    virtual KVXContentPresentation* providePresentation(KVXContentPresentation* presentation);
    virtual KVXContentPresentationView* provideView(KVXContentPresentationView* view);
    virtual KVXPropertyReference* providePropertyReference(KVXPropertyReference* reference);
    virtual KVXContentPresentationNode* provideNode(KVXContentPresentationNode* node);
    virtual KVXContentPresentationReferenceNode* provideReferenceNode(KVXContentPresentationReferenceNode* node);
    virtual KVXContentPresentationModelViewNode* provideModelViewNode(KVXContentPresentationModelViewNode* node);

    // Makes the reader ready for a new document: depth 0 and nothing open;
    // what an unfinished document built is deleted.
    virtual void startDocument();
    // The parse has ended without an error: the document is whole, what
    // follows its root included. Nothing here; a deriving reader may keep
    // what it held back until then.
    virtual void endDocument();

    // Not owned, nothing deleted; returns the filter given.
    KVXContentPresentationReader* setFilter(KVXContentPresentationReader* filter);
    KVXContentPresentationReader* filter() const { return _filter; }
    void setProviderFlags(uint8_t mask) { _providerMask = mask; }
    uint8_t providerFlags() const { return _providerMask; }
    // Not owned; null goes back to the embedded builder.
    void setElementBuilder(KVXXMLElementBuilder* builder) { _builder = builder ? builder : &_elementBuilder; }

private:
    KVXContentPresentationReader(const KVXContentPresentationReader&) = delete;
    KVXContentPresentationReader& operator=(const KVXContentPresentationReader&) = delete;

    // An open node container: a view's (node null) or a node itself, with
    // the depth of the element that opened it.
    struct OpenContainer {
        KVXContentPresentationNodeContainer* container;
        KVXContentPresentationNode* node;
        int depth;
        // The node as a model-view node, or null: the scene elements inside
        // it go to its scene.
        KVXContentPresentationModelViewNode* modelView;
    };

    enum NodeKind { kNode, kReferenceNode, kModelViewNode };

    // d is the depth of the element.
    void _start(const char* name, KVXXMLAttributes attributes, int d);
    void _end(const char* name, int d);
    void _startDeep(const char* name, KVXXMLAttributes attributes, int d);
    void _endDeep(const char* name, int d);
    // A node built for the element at depth d, opened below the current
    // container; deleted when it cannot be.
    void _openNode(KVXContentPresentationNode* node, int d);
    // Whether a node may open at depth d; when not, the element and all it
    // holds are passed over.
    bool _nodeMayOpen(int d);
    // Ends the node the element at depth d opened, if it opened one: through
    // the hook of its kind into its parent.
    void _endNode(NodeKind kind, int d);
    // The innermost open node, null when there is none.
    KVXContentPresentationNode* _currentNode() const;
    void _discardOpen();

    double _provideVersion(double version);
    KVXContentPresentation* _providePresentation(KVXContentPresentation* presentation);
    KVXContentPresentationView* _provideView(KVXContentPresentationView* view);
    KVXPropertyReference* _providePropertyReference(KVXPropertyReference* reference);
    KVXContentPresentationNode* _provideNode(KVXContentPresentationNode* node);
    KVXContentPresentationReferenceNode* _provideReferenceNode(KVXContentPresentationReferenceNode* node);
    KVXContentPresentationModelViewNode* _provideModelViewNode(KVXContentPresentationModelViewNode* node);

    [[maybe_unused]] KVXPackageReader* _packageReader;
    KVXXMLElementBuilder _elementBuilder;
    KVXXMLElementBuilder* _builder;
    uint8_t _providerMask;
    KVXContentPresentationReader* _filter;
    // Built and not yet handed to its hook, null otherwise.
    KVXContentPresentation* _presentation;
    // The view of the open presentation that property references go to;
    // pending while its own element is open.
    KVXContentPresentationView* _view;
    bool _viewPending;
    KVXPropertyReference* _reference;
    int _referenceDepth;
    // The view's node container at the bottom, then every open node.
    std::vector<OpenContainer> _open;
    size_t _openNodes;
    // The depth of the element passed over with all it holds; -1 for none.
    int _skipping;
    KVXModelSceneElementReader _scene;
};

} // namespace KVXToolkit

#endif
