#ifndef KVX_TESTS_PRESENTATION_PRESENTATIONTESTSUPPORT_H
#define KVX_TESTS_PRESENTATION_PRESENTATIONTESTSUPPORT_H

#include "tests/content/ContentTestSupport.h"

#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/presentation/ContentPresentationNode.h"
#include "kvx/presentation/ContentPresentationReferenceNode.h"
#include "kvx/presentation/ContentPresentationView.h"
#include "kvx/presentation/PropertyReference.h"

#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"

#include "kvxcore/strings/UUID.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

// A content presentation resource of no package.
class KVXTestPresentationResource : public KVXToolkit::KVXContentPresentationResource {
public:
    KVXTestPresentationResource() : KVXToolkit::KVXContentPresentationResource(nullptr)
    {
        setRole(u"content presentation");
        setMimeType(u"text/xml");
        setHref(u"p.xml");
    }
};

// Remembers which objects of a test were deleted, by a name of the test's choosing.
struct KVXDeletions {
    std::vector<std::string> names;
    bool has(const std::string& name) const
    {
        for (const std::string& n : names)
            if (n == name)
                return true;
        return false;
    }
};

// An element of one of the kinds that tells the log when it is deleted.
template <typename Base>
class KVXLogged : public Base {
public:
    KVXLogged(KVXDeletions& log, const std::string& name, const KVXCore::KVXString& id) : _log(log), _name(name)
    {
        if (!id.isEmpty())
            this->setID(id);
    }
    ~KVXLogged() override { _log.names.push_back(_name); }

private:
    KVXDeletions& _log;
    std::string _name;
};

// What an iterator yields, each element by id, joined by blanks; the
// iterator is deleted.
template <typename Element>
std::string kvxIds(KVXCore::KVXIterator<Element*>* iterator)
{
    std::unique_ptr<KVXCore::KVXIterator<Element*>> owned(iterator);
    if (!owned)
        return "null";
    std::string out;
    for (; owned->valid(); owned->next())
        out += (out.empty() ? "" : " ") + kvxText(owned->get()->id());
    return out;
}

// The document a resource writes: the presentations inside a root element.
inline std::string kvxPresentationDocument(KVXToolkit::KVXContentPresentationContainer& presentations,
                                           KVXCore::KVXUUID* ids, uint32_t flags = KVXToolkit::kKVXXMLPresentation)
{
    return kvxSerialize(
        [&](KVXToolkit::KVXXMLSerializer& s) {
            s.startElement(u"ContentPresentation");
            s.addAttribute(u"version", u"1.0");
            presentations.containerSerializer().serializeXML(s, flags);
            s.endElement();
        },
        ids);
}

// Reads a presentation document into a resource and moves what it read into the container.
inline void kvxReadPresentations(const std::string& document, KVXToolkit::KVXContentPresentationContainer& into)
{
    KVXTestPresentationResource read;
    kvxParse(document, read);
    read.endDocument();
    std::unique_ptr<KVXToolkit::KVXContentPresentationContainer::ElementIterator> all(read.getPresentations());
    for (; all->valid(); all->next())
        into.addPresentation(all->get());
}

#endif
