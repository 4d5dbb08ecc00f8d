/*
 * Builds content elements from XML parse events in two passes. A start event creates the element
 * and pushes it on a stack together with the references it could not resolve; the matching end
 * event pops it, records it by id and hands it to the nearest enclosing set, or to the top level
 * if there is none. References may name elements that come later in the document, so they are kept
 * as text until resolve() is called after the last event.
 */
#ifndef KVX_TESTS_CONTENT_CONTENTELEMENTREADER_H
#define KVX_TESTS_CONTENT_CONTENTELEMENTREADER_H

// Reads content elements back from parse events the way a content document
// nests them, and links what they name by id. Shared by the tests and the
// fuzz target: it takes any document, and gives up on nothing but nesting
// deeper than it reads.
#include "kvx/package/content/Class.h"
#include "kvx/package/content/ContentElement.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Feature.h"
#include "kvx/package/content/Group.h"
#include "kvx/package/content/Instance.h"
#include "kvx/package/content/Object.h"
#include "kvx/package/content/PropertySet.h"
#include "kvx/package/xml/XMLElementBuilder.h"
#include "kvx/package/utility/BlankSeparated.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KVXElementReader : public KVXToolkit::KVXXMLCallback {
public:
    // Elements nested deeper than this are passed over.
    static constexpr int kMaximumDepth = 64;

    // The elements and sets read at the top, in document order; they, the
    // child objects and the instances belong to the reader.
    std::vector<KVXToolkit::KVXPropertySet*> topLevel;
    // Held by pointer so that the addresses kept in _renderables stay valid while the vector
    // grows.
    std::vector<std::unique_ptr<KVXToolkit::KVXInstance>> instances;
    // Every element and set read, by id; a later one takes a repeated id.
    std::map<std::string, KVXToolkit::KVXPropertySet*> byId;
    // Filled at end tags, so nested sets come before the one around them; unlike byId it keeps
    // every set when an id repeats.
    std::vector<KVXToolkit::KVXPropertySet*> all;

    KVXElementReader() = default;
    ~KVXElementReader() override
    {
        // Left open by a document that broke off.
        for (Open& open : _open)
            delete open.set;
        // Sets that went to a parent through addPropertySet are in neither this list nor
        // _children, and are not deleted here.
        for (KVXToolkit::KVXPropertySet* set : topLevel)
            delete set;
        // A child object is put here instead of in topLevel, so no object is deleted twice.
        for (KVXToolkit::KVXObject* child : _children)
            delete child;
    }

    void onStartElement(const char* name, KVXToolkit::KVXXMLAttributes attributes) override
    {
        using namespace KVXToolkit;
        // The root element counts as depth 1, so level 64 is still built and level 65 is the first
        // passed over.
        ++_depth;
        Open open{nullptr, {}};
        if (_depth > kMaximumDepth) {
            // The empty entry is still needed, because onEndElement pops one for every end tag.
            _open.push_back(std::move(open));
            return;
        }
        const char* local = KVXXMLStripPrefix(name, kKVXPrefixKVX);
        // Only the direct parent counts for a Property: inside an element that builds no set it is
        // dropped, whereas onEndElement searches further out for a set's parent.
        KVXPropertySet* container = _open.empty() ? nullptr : _open.back().set;
        if (std::strcmp(local, "Property") == 0) {
            if (container)
                container->addProperty(_builder.buildProperty(attributes), true);
        } else if (std::strcmp(local, "Instance") == 0) {
            instances.emplace_back(_builder.buildInstance(attributes));
            // Attributes come as name and value in turn, ended by a null name, hence the step of
            // two.
            for (size_t i = 0; attributes[i]; i += 2)
                if (std::strcmp(attributes[i], "renderableRef") == 0) {
                    // The value is copied into a string, since the parser's attribute memory need
                    // not outlast this call.
                    _renderables.push_back({instances.back().get(), attributes[i + 1]});
                    break;
                }
        } else if (std::strcmp(local, "Class") == 0) {
            open.set = _builder.buildClass(attributes, open.unresolved);
        } else if (std::strcmp(local, "Feature") == 0) {
            open.set = _builder.buildFeature(attributes, open.unresolved);
        } else if (std::strcmp(local, "Entity") == 0) {
            open.set = _builder.buildEntity(attributes, open.unresolved);
        } else if (std::strcmp(local, "Object") == 0) {
            open.set = _builder.buildObject(attributes, open.unresolved);
        } else if (std::strcmp(local, "Group") == 0) {
            open.set = _builder.buildGroup(attributes, open.unresolved);
        } else if (std::strcmp(local, "Properties") == 0) {
            open.set = _builder.buildPropertySet(attributes, open.unresolved);
        }
        // Pushed for every element, including Property, Instance and unknown names, to keep the
        // stack in step with the tags.
        _open.push_back(std::move(open));
    }

    void onEndElement(const char*) override
    {
        using namespace KVXToolkit;
        --_depth;
        // Needs a matching start event; the entry is moved out before the pop destroys it.
        Open done = std::move(_open.back());
        _open.pop_back();
        if (!done.set)
            return;
        byId[done.set->id().toUTF8<std::string>()] = done.set;
        all.push_back(done.set);
        _pending.push_back({done.set, std::move(done.unresolved)});
        KVXPropertySet* parent = nullptr;
        // Skips entries without a set, so a Properties inside an unknown wrapper inside an Entity
        // still goes to the Entity.
        for (auto it = _open.rbegin(); it != _open.rend() && !parent; ++it)
            parent = it->set;
        auto* object = dynamic_cast<KVXObject*>(done.set);
        auto* parentObject = dynamic_cast<KVXObject*>(parent);
        // Only an Object whose nearest enclosing set is also an Object becomes a child object;
        // under any other set it is added like a property set.
        if (object && parentObject) {
            parentObject->addChildObject(object);
            _children.push_back(object);
        } else if (parent) {
            parent->addPropertySet(done.set);
        } else {
            topLevel.push_back(done.set);
        }
    }

    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}

    // Links what the unresolved entries name, whatever kind of element the
    // id turns out to be: a wrong kind links nothing.
    void resolve()
    {
        using namespace KVXToolkit;
        for (auto& entry : _pending) {
            for (const auto& reference : entry.unresolved) {
                // An id that was never read is passed over silently.
                auto link = [&](const KVXCore::KVXString& id) {
                    auto found = byId.find(id.toUTF8<std::string>());
                    if (found != byId.end())
                        _link(entry.set, reference.kind, found->second);
                };
                // Kind 1 on an object is one id, taken whole: "a b" looks for a single element of
                // that name. Everywhere else the text is a list, and "a b" links a, then b.
                if (reference.kind == 1 && dynamic_cast<KVXObject*>(entry.set))
                    link(reference.text);
                else
                    KVXForEachBlankSeparated(reference.text.toUTF8<std::string>().c_str(), link);
            }
        }
        // Emptied so that a second call does not add the same links again.
        _pending.clear();
        for (auto& r : _renderables) {
            auto found = byId.find(r.second);
            if (found != byId.end())
                r.first->setRenderable(dynamic_cast<KVXRenderable*>(found->second));
        }
        _renderables.clear();
    }

private:
    // One open XML element. The set is null for elements that build none or lie too deep;
    // otherwise the entry owns it until its end tag.
    struct Open {
        KVXToolkit::KVXPropertySet* set;
        KVXToolkit::KVXXMLBuildable::tUnresolvedList unresolved;
    };
    // A finished set waiting for resolve(); the pointer is borrowed, as ownership was settled at
    // the end tag.
    struct Pending {
        KVXToolkit::KVXPropertySet* set;
        KVXToolkit::KVXXMLBuildable::tUnresolvedList unresolved;
    };

    // What a kind means depends on the type of the referring element, except that 0 refers to a
    // property set for all of them. Classes, features and groups take any other kind alike and let
    // the target's type decide. Entities tell 1, 2 and 3 apart as child entity, class and feature;
    // objects take 1 as their entity and the rest as features. A plain property set has no links
    // beyond kind 0.
    static void _link(KVXToolkit::KVXPropertySet* from, int32_t kind, KVXToolkit::KVXPropertySet* to)
    {
        using namespace KVXToolkit;
        if (kind == 0) {
            from->referencePropertySet(to);
        } else if (auto* c = dynamic_cast<KVXClass*>(from)) {
            if (auto* base = dynamic_cast<KVXClass*>(to))
                c->addBaseClass(base);
        } else if (auto* f = dynamic_cast<KVXFeature*>(from)) {
            if (auto* cls = dynamic_cast<KVXClass*>(to))
                f->addClass(cls);
        } else if (auto* e = dynamic_cast<KVXEntity*>(from)) {
            if (kind == 1)
                e->addChildEntity(dynamic_cast<KVXEntity*>(to));
            else if (kind == 2 && dynamic_cast<KVXClass*>(to))
                e->addClass(dynamic_cast<KVXClass*>(to));
            else if (kind == 3 && dynamic_cast<KVXFeature*>(to))
                e->addFeature(dynamic_cast<KVXFeature*>(to));
        } else if (auto* o = dynamic_cast<KVXObject*>(from)) {
            if (kind == 1)
                o->setEntity(dynamic_cast<KVXEntity*>(to));
            else if (dynamic_cast<KVXFeature*>(to))
                o->addFeature(dynamic_cast<KVXFeature*>(to));
        } else if (auto* g = dynamic_cast<KVXGroup*>(from)) {
            if (auto* member = dynamic_cast<KVXContentElement*>(to))
                g->addMember(member);
        }
    }

    KVXToolkit::KVXXMLElementBuilder _builder;
    std::vector<Open> _open;
    std::vector<Pending> _pending;
    std::vector<KVXToolkit::KVXObject*> _children;
    std::vector<std::pair<KVXToolkit::KVXInstance*, std::string>> _renderables;
};

#endif
