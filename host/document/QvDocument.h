#ifndef KVXHOST_DOCUMENT_QVDOCUMENT_H
#define KVXHOST_DOCUMENT_QVDOCUMENT_H

#include "host/Document.h"
#include "host/Recording.h"
#include "host/interfaces/DocumentInterfaces.h"
#include "kvxcore/containers/Iterator.h"
#include "platform/com/Bstr.h"

#include <memory>
#include <string>
#include <vector>

class DocumentEditor;

// The document the editor edits: the host document with what the editor
// asks of it. It opens a package in two steps (open names it, load reads
// it), makes further documents of its kind that it keeps as long as it
// lives (the sections dropped from them go on reading their packages), and
// keeps the document editor the host made for it.
class QvDocument : public KVXHost::HostDocument, public KVXHost::Recorder {
public:
    typedef void (*DocumentEditorDeleter)(DocumentEditor*);

    QvDocument();
    ~QvDocument() override;

    // Null until the host set one.
    DocumentEditor* documentEditor() const { return _documentEditor; }
    // Takes the editor over; the deleter ends it with the document (or when
    // another replaces it).
    void setDocumentEditor(DocumentEditor* editor, DocumentEditorDeleter deleter);

    // The file the document was opened from or last saved as; S_FALSE and
    // null when it has none.
    HRESULT filePath(BSTR* path) const;
    void setFilePath(const std::u16string& path) { _path = path; }
    const std::u16string& path() const { return _path; }

    // The converter the documents made for drops read raster images with;
    // without one (the default) they read packages only. Not owned.
    void setPackageConverter(QvPackageConverter* converter) { _converter = converter; }

    bool upgradeInPlace() const { return _upgradeInPlace; }
    void setUpgradeInPlace(bool upgrade) { _upgradeInPlace = upgrade; }

    // A new, empty document of this kind, kept by this one, with this one's
    // converter; null when it cannot be made.
    QvDocument* createDocument();
    // Names the package to load; the file must be there and readable
    // (HRESULT of the system error otherwise, and the thread's error record
    // tells why in the system's words). Nothing is read yet.
    HRESULT open(BSTR path);
    // Loads what open named. A package whose password was refused as often
    // as the load asks for one is left unloaded with needsRetry set, once per
    // open: the next load asks again. Other failures raise as the host
    // document's load does, and then the document holds nothing; a file
    // that a document made for a drop can read neither as a package nor as
    // an image raises KVXIOException "not a package or image".
    void load();
    bool needsRetry() const { return _needsRetry; }

    // New iterators over the sections in document order and over the
    // global sections; the caller deletes them.
    KVXCore::KVXIterator<KVXApplicationFramework::KVXAppSection*>* sections() const;
    KVXCore::KVXIterator<KVXApplicationFramework::KVXAppGlobalSection*>* globalSections() const;

    // The handler of KVXAppSectionReadyMessage the document carries, for
    // the dispatchers that hear of sections becoming ready.
    KVXApplicationFramework::KVXAppMessage::Handler* sectionReadyHandler() { return &_sectionReady; }
    int sectionsReady() const { return _sectionReady.heard; }

private:
    class SectionReadyHandler : public KVXApplicationFramework::KVXAppMessage::Handler {
    public:
        explicit SectionReadyHandler(QvDocument& document) : _document(document) {}
        uint64_t type() const override;
        KVXApplicationFramework::KVXAppMessage::Response* handle(KVXApplicationFramework::KVXAppMessage*) override;
        int heard = 0;

    private:
        QvDocument& _document;
    };

    DocumentEditor* _documentEditor;
    DocumentEditorDeleter _documentEditorDeleter;
    std::u16string _path;
    bool _upgradeInPlace;
    bool _needsRetry;
    bool _retried;
    SectionReadyHandler _sectionReady;
    std::vector<std::unique_ptr<QvDocument>> _made;
    // A document made for a drop also reads a raster image, as a one-sheet
    // package its converter writes into a private temporary file it removes
    // again.
    bool _readsImages = false;
    QvPackageConverter* _converter = nullptr;
    std::string _convertedPackage;
};

#endif
