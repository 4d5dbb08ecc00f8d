/*
 * Reads, holds, indexes and writes the presentations of one package resource. During a parse the
 * reader hooks stage presentations and namespace declarations, while views and nodes enter the
 * index at once. endDocument moves the staged ones into the container; startDocument or the
 * destructor deletes those still waiting. Joining a presentation sets _madeAnew, which turns the
 * stream getters away from the package entry's bytes to a newly written document.
 */
#include "kvx/presentation/ContentPresentationResource.h"

#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationModelViewNode.h"
#include "kvx/presentation/ContentPresentationNode.h"
#include "kvx/presentation/ContentPresentationReferenceNode.h"
#include "kvx/presentation/ContentPresentationView.h"

#include "kvx/package/utility/SharedDocumentStream.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

#include <cstdio>
#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

// The document version as the root carries it: two significant digits with
// the point kept, whatever the locale.
KVXString versionText(float version)
{
    char text[64];
    // The # keeps the trailing zero, so 1.0f gives "1.0" and not "1". A locale with a decimal
    // comma gives "1,0", which the loop below turns into "1.0".
    std::snprintf(text, sizeof text, "%#0.2g", double(version));
    for (char* p = text; *p; ++p)
        if (*p == ',')
            *p = '.';
    return KVXString(text);
}

} // namespace

KVXContentPresentationResource::KVXContentPresentationResource(KVXPackageReader* reader)
    : KVXResource(reader), KVXContentPresentationReader(nullptr, kProvideAll), _madeAnew(false)
{
}

KVXContentPresentationResource::~KVXContentPresentationResource()
{
    _notifyDelete();
    // Staged presentations have not joined the container yet, so its destructor would not delete
    // them.
    _dropStaged();
    // The presentations go with the container base, after the index.
    _index.clear();
}

KVXCore::KVXInputStream* KVXContentPresentationResource::getInputStream(bool flag)
{
    if (!_madeAnew)
        return KVXResource::getInputStream(flag);
    return KVXWriteSharedDocument(*this, kKVXXMLPresentation,
                                  "KVXToolkit::KVXContentPresentationResource::getInputStream", _document);
}

KVXCore::KVXInputStream* KVXContentPresentationResource::getStoredInputStream(const KVXString& password,
                                                                             KVXCore::tZipStoredEntry& stored)
{
    // Its bytes are made anew once it has held a presentation.
    return _madeAnew ? nullptr : KVXResource::getStoredInputStream(password, stored);
}

KVXCore::KVXVectorIterator<KVXContentPresentationNode*>* KVXContentPresentationResource::getNodes()
{
    return _index.nodes();
}

KVXContentPresentationNode* KVXContentPresentationResource::getNode(const KVXString& id)
{
    return _index.node(id);
}

KVXContentPresentationView* KVXContentPresentationResource::getView(const KVXString& id)
{
    return _index.view(id);
}

const KVXXMLNamespace& KVXContentPresentationResource::addNamespace(const KVXString& prefix, const KVXString& uri)
{
    return _namespaces.add(prefix, uri, "KVXToolkit::KVXContentPresentationResource::addNamespace");
}

void KVXContentPresentationResource::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // Tested before the descriptor flag, so a call with both flags writes the presentation
    // document, with a namespace prefix on its root element.
    if (flags & kKVXXMLPresentation) {
        KVXString prefix;
        if (flags & kKVXXMLDescriptor)
            prefix = namespacePrefix(flags);
        serializer.startElement(u"ContentPresentation", prefix);
        _namespaces.serialize(serializer);
        serializer.addAttribute(u"version", versionText(kDocumentVersion));
        containerSerializer().serializeXML(serializer, flags);
        serializer.endElement();
        return;
    }
    if (!(flags & kKVXXMLDescriptor)) {
        KVXResource::serializeXML(serializer, flags);
        return;
    }
    const bool started = (flags & kKVXXMLElementStarted) != 0;
    if (!started)
        serializer.startElement(u"ContentPresentationResource", namespacePrefix(flags));
    // The reference nodes register the contents they draw on, which the
    // attributes then list; the pass itself writes nothing.
    containerSerializer().serializeXML(serializer, flags | kKVXXMLElementStarted);
    KVXResource::serializeXML(serializer, flags | kKVXXMLElementStarted);
    // The properties the descriptor gave the resource go back into it.
    if (!started)
        KVXPropertyContainer::_serialize(serializer, flags);
    serializer.endElement();
}

void KVXContentPresentationResource::addPresentation(KVXContentPresentation* presentation)
{
    KVXContentPresentationContainer::addPresentation(presentation);
    // Set after the base call, so a presentation that the base refuses by throwing leaves the
    // resource on its stored bytes. Removal does not reset it: an emptied resource writes an empty
    // document and does not go back to the old bytes.
    _madeAnew = true;
}

// A presentation that lives on must be taken out of the index here, and only if this resource is
// its container. The check comes before the base call, while the presentation still names its
// container.
void KVXContentPresentationResource::removePresentation(KVXContentPresentation* presentation,
                                                        bool deletePresentation)
{
    // One deleted leaves the index as its views and nodes go.
    if (presentation && !deletePresentation &&
        presentation->getContainer() == static_cast<KVXContentPresentationContainer*>(this))
        _index.forgetPresentation(presentation);
    KVXContentPresentationContainer::removePresentation(presentation, deletePresentation);
}

KVXContentPresentation* KVXContentPresentationResource::providePresentation(KVXContentPresentation* presentation)
{
    if (!presentation)
        return nullptr;
    // The staged list owns the presentation until endDocument or _dropStaged takes it. If the list
    // cannot grow, the presentation is deleted before the exception is raised, so it does not
    // leak.
    try {
        _staged.push_back(presentation);
    } catch (const std::bad_alloc&) {
        delete presentation;
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate presentation list",
                  "KVXToolkit::KVXContentPresentationResource::providePresentation");
    }
    return presentation;
}

KVXContentPresentationView* KVXContentPresentationResource::provideView(KVXContentPresentationView* view)
{
    // The view is indexed while its presentation is still staged; if the document is abandoned,
    // deleting the presentation takes the view out again.
    _index.enterView(view);
    return view;
}

KVXContentPresentationNode* KVXContentPresentationResource::provideNode(KVXContentPresentationNode* node)
{
    _index.enterNode(node);
    return node;
}

KVXContentPresentationReferenceNode* KVXContentPresentationResource::provideReferenceNode(
    KVXContentPresentationReferenceNode* node)
{
    _index.enterNode(node);
    return node;
}

KVXContentPresentationModelViewNode* KVXContentPresentationResource::provideModelViewNode(
    KVXContentPresentationModelViewNode* node)
{
    _index.enterNode(node);
    return node;
}

void KVXContentPresentationResource::onStartElement(const char* name, KVXXMLAttributes attributes)
{
    // Depth 0 marks the root element, so it is tested before the base call handles that element.
    if (_depth == 0) {
        try {
            _namespaces.read(attributes, [this](const KVXString& prefix, const KVXString& uri) {
                _stagedNamespaces.emplace_back(prefix, uri);
            });
        } catch (...) {
            // Resets the reader and drops what was staged, so a root whose declarations fail
            // leaves nothing half read.
            startDocument();
            throw;
        }
    }
    KVXContentPresentationReader::onStartElement(name, attributes);
}

void KVXContentPresentationResource::endDocument()
{
    KVXContentPresentationReader::endDocument();
    // Both lists are emptied into locals first, so whatever throws below, the members hold nothing
    // that _dropStaged could delete a second time.
    std::vector<std::pair<KVXString, KVXString>> namespaces;
    namespaces.swap(_stagedNamespaces);
    std::vector<KVXContentPresentation*> staged;
    staged.swap(_staged);
    size_t joined = 0;
    try {
        // A prefix the resource already declares keeps its URI, and the document's declaration of
        // it is passed over.
        for (const auto& declared : namespaces)
            if (!_namespaces.namespaces().count(declared.first))
                addNamespace(declared.first, declared.second);
        for (; joined < staged.size(); ++joined)
            addPresentation(staged[joined]);
    } catch (...) {
        // joined is the index of the first presentation not yet handed over. With three staged and
        // a failure on the second it is 1, so the first stays in the resource and the other two
        // are deleted; a failure among the namespaces leaves it at 0 and deletes them all.
        for (; joined < staged.size(); ++joined)
            delete staged[joined];
        throw;
    }
}

void KVXContentPresentationResource::startDocument()
{
    KVXContentPresentationReader::startDocument();
    _dropStaged();
}

void KVXContentPresentationResource::_dropStaged()
{
    std::vector<KVXContentPresentation*> staged;
    staged.swap(_staged);
    for (KVXContentPresentation* presentation : staged)
        delete presentation;
    _stagedNamespaces.clear();
}

} // namespace KVXToolkit
