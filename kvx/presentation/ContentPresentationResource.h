#ifndef KVX_PRESENTATION_CONTENTPRESENTATIONRESOURCE_H
#define KVX_PRESENTATION_CONTENTPRESENTATIONRESOURCE_H

#include "kvx/presentation/ContentPresentationReader.h"
#include "kvx/presentation/utility/NamespaceDeclarations.h"
#include "kvx/presentation/utility/PresentationContainers.h"
#include "kvx/presentation/utility/PresentationIndex.h"

#include "kvx/package/resources/Resource.h"

#include "kvxcore/containers/Iterator.h"
#include "kvxcore/strings/String.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace KVXToolkit {

// The package resource that holds a section's content presentations. It is
// its own presentation reader: the section parses its document with the
// resource as the callback, and the resource keeps every presentation read
// and indexes their views and nodes by id. The presentations of a document
// and its root's namespace declarations join the resource only at
// endDocument, once the parse has ended without an error (bytes after the
// root can still make it fail), so a document that breaks off or carries
// junk changes nothing.
//
// Until it has held a presentation its bytes are its package entry's, and a
// save copies them as stored; from then on it writes its presentation
// document anew for every stream it hands out.
class KVXContentPresentationResource : public KVXResource,
                                       public KVXContentPresentationContainer,
                                       public KVXContentPresentationReader {
public:
    // The document version written; a version read is not kept.
    static constexpr float kDocumentVersion = 1.0f;

    explicit KVXContentPresentationResource(KVXPackageReader* reader);
    ~KVXContentPresentationResource() override;

    // Its presentation document, or the package entry's bytes while it has
    // held no presentation. Every stream handed out stays readable until it
    // is deleted, whatever happens to the resource meanwhile.
    KVXCore::KVXInputStream* getInputStream(bool flag) override;
    KVXCore::KVXInputStream* getStoredInputStream(const KVXCore::KVXString& password,
                                                  KVXCore::tZipStoredEntry& stored) override;
    // A new iterator over the nodes read, in reading order; the caller deletes it.
    virtual KVXCore::KVXVectorIterator<KVXContentPresentationNode*>* getNodes();
    // The node or view of the id read last; null when there is none.
    virtual KVXContentPresentationNode* getNode(const KVXCore::KVXString& id);
    virtual KVXContentPresentationView* getView(const KVXCore::KVXString& id);

    // With 0x20 the presentation document; with 0x40 the descriptor's
    // "ContentPresentationResource" (after the pass in which reference
    // nodes register the contents they draw on); else the plain resource's.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    // Declared on the document's root; each prefix once.
    const KVXXMLNamespace& addNamespace(const KVXCore::KVXString& prefix, const KVXCore::KVXString& uri) override;
    const tNamespaceMap& namespaces() const { return _namespaces.namespaces(); }

    // A presentation that leaves takes its views and nodes out of the index.
    void addPresentation(KVXContentPresentation* presentation) override;
    void removePresentation(KVXContentPresentation* presentation, bool deletePresentation) override;

    // The reader's hooks keep what they are given.
    KVXContentPresentation* providePresentation(KVXContentPresentation* presentation) override;
    KVXContentPresentationView* provideView(KVXContentPresentationView* view) override;
    KVXContentPresentationNode* provideNode(KVXContentPresentationNode* node) override;
    KVXContentPresentationReferenceNode* provideReferenceNode(KVXContentPresentationReferenceNode* node) override;
    KVXContentPresentationModelViewNode* provideModelViewNode(KVXContentPresentationModelViewNode* node) override;
    // The root's namespace declarations are held back with the presentations.
    void onStartElement(const char* name, KVXXMLAttributes attributes) override;
    // Also drops the presentations of an unfinished document.
    void startDocument() override;
    // What the document held joins the resource.
    void endDocument() override;

    // The bytes of the latest document made (null before the first).
    const std::vector<uint8_t>* documentBytes() const { return _document.get(); }
    // Whether the resource has held a presentation, so that it writes its document.
    bool madeAnew() const { return _madeAnew; }

private:
    void _dropStaged();

    KVXNamespaceDeclarations _namespaces;
    // Shared with the streams handed out, so none of them reads freed bytes.
    std::shared_ptr<const std::vector<uint8_t>> _document;
    KVXPresentationIndex _index;
    // The presentations of the document being read, not yet joined.
    std::vector<KVXContentPresentation*> _staged;
    std::vector<std::pair<KVXCore::KVXString, KVXCore::KVXString>> _stagedNamespaces;
    bool _madeAnew;
};

} // namespace KVXToolkit

#endif
