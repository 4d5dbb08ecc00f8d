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

    void onStartElement(const char* name, KVXToolkit::KVXXMLAttributes attributes) override
    {
        using namespace KVXToolkit;
        ++_depth;
        Open open{kOther, nullptr};
        if (_depth <= kMaximumDepth) {
            if (std::strcmp(name, "Presentation") == 0) {
                auto* presentation = _build<KVXContentPresentation>(attributes);
                _target.addPresentation(presentation);
                open = {kPresentation, presentation};
            } else if (std::strcmp(name, "View") == 0) {
                if (auto* presentation = _innermost<KVXContentPresentation>(kPresentation)) {
                    auto* view = _build<KVXContentPresentationView>(attributes);
                    presentation->addView(view);
                    open = {kView, view};
                }
            } else if (std::strcmp(name, "PropertyReference") == 0) {
                if (auto* view = _innermost<KVXContentPresentationView>(kView)) {
                    auto* reference = _build<KVXPropertyReference>(attributes);
                    view->addPropertyReference(reference);
                }
            } else if (std::strcmp(name, "Node") == 0 || std::strcmp(name, "ReferenceNode") == 0) {
                if (KVXContentPresentationNodeContainer* parent = _nodeParent()) {
                    KVXContentPresentationNode* node =
                        name[0] == 'N' ? _build<KVXContentPresentationNode>(attributes)
                                       : _build<KVXContentPresentationReferenceNode>(attributes);
                    parent->addNode(node);
                    open = {kNode, node};
                }
            } else if (std::strcmp(name, "PropertyReferenceURI") == 0) {
                auto* node = dynamic_cast<KVXContentPresentationReferenceNode*>(
                    _innermost<KVXContentPresentationNode>(kNode));
                const char* id = _value(attributes, "propertyReferenceID");
                const char* uri = _value(attributes, "uri");
                if (node && id && uri)
                    node->setPropertyReferenceURI(KVXCore::KVXString(id), KVXCore::KVXString(uri));
            }
        }
        _open.push_back(open);
    }
    void onEndElement(const char*) override
    {
        --_depth;
        if (!_open.empty())
            _open.pop_back();
    }
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}

private:
    enum Kind { kOther, kPresentation, kView, kNode };
    struct Open {
        Kind kind;
        void* object;
    };

    template <typename T>
    static T* _build(KVXToolkit::KVXXMLAttributes attributes)
    {
        std::unique_ptr<T> built(new T());
        built->parseAttributeList(attributes);
        return built.release();
    }
    // The innermost open object of the kind, when nothing but other
    // elements stands between it and the element.
    template <typename T>
    T* _innermost(Kind kind) const
    {
        for (auto it = _open.rbegin(); it != _open.rend(); ++it) {
            if (it->kind == kind)
                return static_cast<T*>(it->object);
            if (it->kind != kOther)
                return nullptr;
        }
        return nullptr;
    }
    KVXToolkit::KVXContentPresentationNodeContainer* _nodeParent() const
    {
        for (auto it = _open.rbegin(); it != _open.rend(); ++it) {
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
        for (size_t i = 0; attributes[i]; i += 2)
            if (std::strcmp(attributes[i], name) == 0)
                return attributes[i + 1];
        return nullptr;
    }

    KVXToolkit::KVXContentPresentationContainer& _target;
    std::vector<Open> _open;
};

#endif
