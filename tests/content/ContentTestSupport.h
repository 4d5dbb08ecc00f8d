#ifndef KVX_TESTS_CONTENT_CONTENTTESTSUPPORT_H
#define KVX_TESTS_CONTENT_CONTENTTESTSUPPORT_H

#include "tests/package/PackageTestSupport.h"

#include "kvx/package/Class.h"
#include "kvx/package/ContentElement.h"
#include "kvx/package/Entity.h"
#include "kvx/package/Feature.h"
#include "kvx/package/Group.h"
#include "kvx/package/Object.h"
#include "kvx/package/PropertySet.h"
#include "kvx/package/XMLElementBuilder.h"
#include "kvx/package/utility/BlankSeparated.h"

#include "kvxcore/Pointer.h"
#include "kvxcore/UUID.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A set or element as the containers write it.
inline std::string kvxSerialize(KVXToolkit::KVXPropertySet& set, uint32_t flags, KVXCore::KVXUUID* ids = nullptr)
{
    return kvxSerialize(set.serializer(), flags, ids);
}

inline std::string kvxText(const KVXCore::KVXString& text)
{
    return text.toUTF8<std::string>();
}

// Written with a serializer of its own ids.
template <typename Writable>
std::string kvxWritten(Writable& object, uint32_t flags)
{
    KVXCore::KVXUUID ids;
    return kvxSerialize(object, flags, &ids);
}

// What a writer put out before it raised, and "class: message" of what it
// raised ("" when it did not).
inline std::string kvxWrittenBeforeRaise(const std::function<void(KVXToolkit::KVXXMLSerializer&)>& write,
                                         std::string& raised)
{
    KVXCore::KVXUUID ids;
    KVXCore::KVXBufferOutputStream out(1024, 0);
    KVXToolkit::KVXXMLSerializer serializer(&ids);
    serializer.attach(&out);
    raised.clear();
    try {
        write(serializer);
    } catch (const KVXCore::KVXException& e) {
        raised = narrow(wide(e.type())) + ": " + narrow(wide(e.message()));
    }
    serializer.releaseStream();
    return std::string(reinterpret_cast<const char*>(out.buffer()), out.bytes());
}

// What an iterator yields, each element as text, joined by blanks; "null"
// for no iterator.
template <typename Element, typename Text>
std::string kvxJoin(KVXCore::KVXVectorIterator<Element>* iterator, Text text)
{
    std::unique_ptr<KVXCore::KVXVectorIterator<Element>> owned(iterator);
    if (!owned)
        return "null";
    std::string out;
    for (; owned->valid(); owned->next())
        out += (out.empty() ? "" : " ") + text(owned->get());
    return out;
}

inline std::string kvxValues(KVXToolkit::KVXPropertySet::PropertyListIterator* iterator)
{
    return kvxJoin(iterator, [](KVXToolkit::KVXProperty* p) { return kvxText(p->value()); });
}

inline std::string kvxLabels(KVXToolkit::KVXPropertySet::PropertySetIterator* iterator)
{
    return kvxJoin(iterator, [](KVXToolkit::KVXPropertySet* s) { return kvxText(s->getLabel()); });
}

inline std::string kvxValueOf(KVXToolkit::KVXProperty* property)
{
    return property ? kvxText(property->value()) : "null";
}

// "kind:text" for each entry, joined by "|".
inline std::string kvxUnresolved(const KVXToolkit::KVXXMLBuildable::tUnresolvedList& list)
{
    std::string out;
    for (const auto& entry : list)
        out += (out.empty() ? "" : "|") + std::to_string(entry.kind) + ":" + kvxText(entry.text);
    return out;
}

// Whether Python's expat, without namespace processing, and xmllint both
// take the document as well-formed, xmllint without a word of complaint.
inline bool kvxWellFormedForBoth(const std::string& document)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("document.xml");
    kvxWriteFile(path, document);
    std::string expat = "/usr/bin/python3 -c 'import sys, xml.parsers.expat as e; "
                        "p = e.ParserCreate(); p.Parse(open(sys.argv[1], \"rb\").read(), True)' " +
                        path;
    if (std::system(expat.c_str()) != 0)
        return false;
    const std::string complaints = dir.file("xmllint.txt");
    std::string lint = "xmllint --noout " + path + " 2>" + complaints;
    return std::system(lint.c_str()) == 0 && kvxReadFile(complaints).empty();
}

// A written element inside a root that declares the prefix, as in a content document.
inline std::string kvxInDocument(const std::string& fragment)
{
    return "<kvx:Content xmlns:kvx=\"KVX-Content:1.0\">" + fragment + "</kvx:Content>";
}

// Reads elements written by the element writers back, the way a content
// document nests them, and links what they name by id: enough to show that
// what is written reads back equal.
class KVXElementReader : public KVXToolkit::KVXXMLCallback {
public:
    // The elements and sets read at the top, in document order; they and
    // the child objects belong to the reader.
    std::vector<KVXToolkit::KVXPropertySet*> topLevel;
    std::map<std::string, KVXToolkit::KVXPropertySet*> byId;

    ~KVXElementReader() override
    {
        for (KVXToolkit::KVXPropertySet* set : topLevel)
            delete set;
        for (KVXToolkit::KVXObject* child : _children)
            delete child;
    }

    void onStartElement(const char* name, KVXToolkit::KVXXMLAttributes attributes) override
    {
        ++_depth;
        const char* local = KVXToolkit::KVXXMLStripPrefix(name, KVXToolkit::kKVXPrefixKVX);
        if (std::strcmp(local, "Property") == 0) {
            _open.back().set->addProperty(_builder.buildProperty(attributes), true);
            _open.push_back({nullptr, {}});
            return;
        }
        Open open{nullptr, {}};
        if (std::strcmp(local, "Class") == 0)
            open.set = _builder.buildClass(attributes, open.unresolved);
        else if (std::strcmp(local, "Feature") == 0)
            open.set = _builder.buildFeature(attributes, open.unresolved);
        else if (std::strcmp(local, "Entity") == 0)
            open.set = _builder.buildEntity(attributes, open.unresolved);
        else if (std::strcmp(local, "Object") == 0)
            open.set = _builder.buildObject(attributes, open.unresolved);
        else if (std::strcmp(local, "Group") == 0)
            open.set = _builder.buildGroup(attributes, open.unresolved);
        else if (std::strcmp(local, "Properties") == 0)
            open.set = _builder.buildPropertySet(attributes, open.unresolved);
        _open.push_back(open);
    }

    void onEndElement(const char*) override
    {
        --_depth;
        Open done = _open.back();
        _open.pop_back();
        if (!done.set)
            return;
        byId[kvxText(done.set->id())] = done.set;
        _pending.push_back({done.set, done.unresolved});
        KVXToolkit::KVXPropertySet* parent = _open.empty() ? nullptr : _open.back().set;
        auto* object = dynamic_cast<KVXToolkit::KVXObject*>(done.set);
        auto* parentObject = dynamic_cast<KVXToolkit::KVXObject*>(parent);
        if (object && parentObject) {
            parentObject->addChildObject(object);
            _children.push_back(object);
        } else if (parent)
            parent->addPropertySet(done.set);
        else
            topLevel.push_back(done.set);
    }

    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}

    // Links what the unresolved entries name.
    void resolve()
    {
        using namespace KVXToolkit;
        for (auto& entry : _pending) {
            for (const auto& reference : entry.unresolved) {
                KVXForEachBlankSeparated(kvxText(reference.text).c_str(), [&](const KVXCore::KVXString& id) {
                    KVXPropertySet* target = byId[kvxText(id)];
                    if (!target)
                        return;
                    if (reference.kind == 0) {
                        entry.set->referencePropertySet(target);
                    } else if (auto* c = dynamic_cast<KVXClass*>(entry.set)) {
                        c->addBaseClass(dynamic_cast<KVXClass*>(target));
                    } else if (auto* f = dynamic_cast<KVXFeature*>(entry.set)) {
                        f->addClass(dynamic_cast<KVXClass*>(target));
                    } else if (auto* e = dynamic_cast<KVXEntity*>(entry.set)) {
                        if (reference.kind == 1)
                            e->addChildEntity(dynamic_cast<KVXEntity*>(target));
                        else if (reference.kind == 2)
                            e->addClass(dynamic_cast<KVXClass*>(target));
                        else
                            e->addFeature(dynamic_cast<KVXFeature*>(target));
                    } else if (auto* o = dynamic_cast<KVXObject*>(entry.set)) {
                        if (reference.kind == 1)
                            o->setEntity(dynamic_cast<KVXEntity*>(target));
                        else
                            o->addFeature(dynamic_cast<KVXFeature*>(target));
                    } else if (auto* g = dynamic_cast<KVXGroup*>(entry.set)) {
                        g->addMember(dynamic_cast<KVXContentElement*>(target));
                    }
                });
            }
        }
        _pending.clear();
    }

private:
    struct Open {
        KVXToolkit::KVXPropertySet* set;
        KVXToolkit::KVXXMLBuildable::tUnresolvedList unresolved;
    };
    struct Pending {
        KVXToolkit::KVXPropertySet* set;
        KVXToolkit::KVXXMLBuildable::tUnresolvedList unresolved;
    };
    KVXToolkit::KVXXMLElementBuilder _builder;
    std::vector<Open> _open;
    std::vector<Pending> _pending;
    std::vector<KVXToolkit::KVXObject*> _children;
};

// The elements written one after another inside one root element.
inline std::string kvxWriteAll(const std::vector<KVXToolkit::KVXPropertySet*>& elements, KVXCore::KVXUUID* ids,
                               uint32_t flags = KVXToolkit::kKVXXMLContent)
{
    return kvxSerialize(
        [&](KVXToolkit::KVXXMLSerializer& s) {
            s.startElement(u"Content", u"kvx:");
            s.addAttribute(u"kvx", u"KVX-Content:1.0", u"xmlns:");
            for (KVXToolkit::KVXPropertySet* element : elements)
                element->serializeXML(s, flags);
            s.endElement();
        },
        ids);
}

#endif
