#ifndef KVX_TESTS_CONTENT_CONTENTTESTSUPPORT_H
#define KVX_TESTS_CONTENT_CONTENTTESTSUPPORT_H

#include "tests/content/ContentElementReader.h"
#include "tests/package/PackageTestSupport.h"

#include "kvx/package/content/Class.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/content/ContentElement.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Feature.h"
#include "kvx/package/content/Group.h"
#include "kvx/package/content/Object.h"
#include "kvx/package/content/PropertySet.h"
#include "kvx/package/xml/XMLElementBuilder.h"
#include "kvx/package/utility/BlankSeparated.h"

#include "kvxcore/base/Pointer.h"
#include "kvxcore/strings/UUID.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A manager for contents that tests make on their own.
inline KVXToolkit::KVXContentManager& kvxContentManager()
{
    static KVXToolkit::KVXContentManager manager;
    return manager;
}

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
