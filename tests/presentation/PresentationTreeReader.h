/*
 * Turns a stream of start and end events into presentation objects and hands each finished
 * presentation to the container given at construction. A stack mirrors the open elements: a start
 * event builds an object from its attributes and pushes it, and the matching end event pops it and
 * adds it to its nearest open parent. Until that moment the stack alone owns the object, so the
 * destructor and the failure path in the end handler delete what never found a parent. Elements
 * that build nothing still get a stack entry, which keeps starts and ends paired.
 */
#ifndef KVX_TESTS_PRESENTATION_PRESENTATIONTREEREADER_H
#define KVX_TESTS_PRESENTATION_PRESENTATIONTREEREADER_H

// Builds presentations, views, property references and nodes from the parse
// events of a presentation document, each object from its element's
// attributes, nested as the document nests them. Shared by the tests and
// the fuzz target: it takes any document; an element in no place of its
// kind is passed over, and so is everything nested deeper than it reads.
#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationNode.h"
#include "kvx/presentation/ContentPresentationReferenceNode.h"
#include "kvx/presentation/ContentPresentationView.h"
#include "kvx/presentation/PropertyReference.h"

#include "kvx/package/XML.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

class KVXPresentationTreeReader : public KVXToolkit::KVXXMLCallback {
public:
    static constexpr int kMaximumDepth = 256;

    // Receives the presentations read; not owned.
    explicit KVXPresentationTreeReader(KVXToolkit::KVXContentPresentationContainer& target) : _target(target) {}
    // Deletes what a document that broke off left unfinished.
    ~KVXPresentationTreeReader() override
    {
        // Innermost first. An object still on the stack has not been added to its parent, so
        // deleting both deletes nothing twice; finished children already belong to their parents
        // and go with them.
        for (auto it = _open.rbegin(); it != _open.rend(); ++it)
            _delete(*it);
    }

    // Each object joins its parent when its element ends, children before
    // parents, so a newcomer can only ever replace a finished sibling.
    void onStartElement(const char* name, KVXToolkit::KVXXMLAttributes attributes) override
    {
        using namespace KVXToolkit;
        ++_depth;
        Open open{kOther, nullptr};
        if (_depth <= kMaximumDepth) {
            if (std::strcmp(name, "Presentation") == 0) {
                open = {kPresentation, _build<KVXContentPresentation>(attributes)};
            } else if (std::strcmp(name, "View") == 0) {
                // The parent is checked before anything is built, so a misplaced element costs no
                // object and stays kOther.
                if (_innermost(kPresentation))
                    open = {kView, _build<KVXContentPresentationView>(attributes)};
            } else if (std::strcmp(name, "PropertyReference") == 0) {
                if (_innermost(kView))
                    open = {kPropertyReference, _build<KVXPropertyReference>(attributes)};
            } else if (std::strcmp(name, "Node") == 0) {
                // The pointer is turned into the node base type before it becomes a void*, because
                // it is cast back to exactly that type later. A reference node is stored the same
                // way, so kNode stands for both.
                if (_nodeParent())
                    open = {kNode, static_cast<KVXContentPresentationNode*>(
                                       _build<KVXContentPresentationNode>(attributes))};
            } else if (std::strcmp(name, "ReferenceNode") == 0) {
                if (_nodeParent())
                    open = {kNode, static_cast<KVXContentPresentationNode*>(
                                       _build<KVXContentPresentationReferenceNode>(attributes))};
            } else if (std::strcmp(name, "PropertyReferenceURI") == 0) {
                Open* holder = _innermost(kNode);
                // A plain node gives null here, and the URI is then dropped. The element sets a
                // value on its node and builds no object, so its entry stays kOther and needs no
                // cleanup.
                auto* node = holder ? dynamic_cast<KVXContentPresentationReferenceNode*>(
                                          static_cast<KVXContentPresentationNode*>(holder->object))
                                    : nullptr;
                const char* id = _value(attributes, "propertyReferenceID");
                const char* uri = _value(attributes, "uri");
                if (node && id && uri)
                    node->setPropertyReferenceURI(KVXCore::KVXString(id), KVXCore::KVXString(uri));
            }
        }
        // Pushed for passed-over elements too, or the end event of one would pop its parent. When
        // building throws, nothing is pushed and the parents remain for the destructor.
        _open.push_back(open);
    }
    void onEndElement(const char*) override
    {
        using namespace KVXToolkit;
        --_depth;
        if (_open.empty())
            return;
        // Copied before the pop, since the entry itself is gone afterwards and the lookups below
        // must start at the parent.
        Open done = _open.back();
        _open.pop_back();
        try {
            switch (done.kind) {
            case kPresentation:
                _target.addPresentation(static_cast<KVXContentPresentation*>(done.object));
                break;
            case kView:
                // Not null: after the pop the stack is as it was when the view started, and the
                // view was built only because this same lookup succeeded then. The property
                // reference and node cases rest on the same reasoning.
                static_cast<KVXContentPresentation*>(_innermost(kPresentation)->object)
                    ->addView(static_cast<KVXContentPresentationView*>(done.object));
                break;
            case kPropertyReference:
                static_cast<KVXContentPresentationView*>(_innermost(kView)->object)
                    ->addPropertyReference(static_cast<KVXPropertyReference*>(done.object));
                break;
            case kNode:
                _nodeParent()->addNode(static_cast<KVXContentPresentationNode*>(done.object));
                break;
            case kOther:
                break;
            }
        } catch (...) {
            // The entry has left the stack, so the destructor would no longer reach the object
            // when adding it fails.
            _delete(done);
            throw;
        }
    }
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}

private:
    enum Kind { kOther, kPresentation, kView, kPropertyReference, kNode };
    struct Open {
        Kind kind;
        void* object;
    };

    template <typename T>
    static T* _build(KVXToolkit::KVXXMLAttributes attributes)
    {
        // Held by a smart pointer while the attributes are read, because parsing may throw, for
        // instance on an empty view id.
        std::unique_ptr<T> built(new T());
        built->parseAttributeList(attributes);
        return built.release();
    }
    static void _delete(const Open& open)
    {
        using namespace KVXToolkit;
        switch (open.kind) {
        case kPresentation:
            delete static_cast<KVXContentPresentation*>(open.object);
            break;
        case kView:
            delete static_cast<KVXContentPresentationView*>(open.object);
            break;
        case kPropertyReference:
            delete static_cast<KVXPropertyReference*>(open.object);
            break;
        case kNode:
            delete static_cast<KVXContentPresentationNode*>(open.object);
            break;
        case kOther:
            break;
        }
    }
    // The innermost open object of the kind, when only other elements stand
    // between it and the element.
    Open* _innermost(Kind kind)
    {
        for (auto it = _open.rbegin(); it != _open.rend(); ++it) {
            if (it->kind == kind)
                return &*it;
            // An object of another kind ends the search. A View directly inside a View finds the
            // outer View, not a Presentation, and is passed over; nodes inside it then join the
            // outer View, since kOther entries are skipped.
            if (it->kind != kOther)
                return nullptr;
        }
        return nullptr;
    }
    KVXToolkit::KVXContentPresentationNodeContainer* _nodeParent()
    {
        for (auto it = _open.rbegin(); it != _open.rend(); ++it) {
            // The nearest node or view wins, so a node within a node becomes its child and not the
            // view's.
            if (it->kind == kNode)
                return static_cast<KVXToolkit::KVXContentPresentationNode*>(it->object);
            if (it->kind == kView)
                return static_cast<KVXToolkit::KVXContentPresentationView*>(it->object);
            if (it->kind != kOther)
                return nullptr;
        }
        return nullptr;
    }
    static const char* _value(KVXToolkit::KVXXMLAttributes attributes, const char* name)
    {
        // Names and values alternate and a null name ends the list; the first match is returned.
        for (size_t i = 0; attributes[i]; i += 2)
            if (std::strcmp(attributes[i], name) == 0)
                return attributes[i + 1];
        return nullptr;
    }

    KVXToolkit::KVXContentPresentationContainer& _target;
    std::vector<Open> _open;
};

#endif
