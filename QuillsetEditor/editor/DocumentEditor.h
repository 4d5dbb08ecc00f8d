#ifndef QUILLSETEDITOR_EDITOR_DOCUMENTEDITOR_H
#define QUILLSETEDITOR_EDITOR_DOCUMENTEDITOR_H

#include "host/interfaces/CommandInterfaces.h"
#include "kvxcore/streams/Stream.h"
#include "kvxcore/strings/String.h"
#include "kvxcore/streams/TempFile.h"
#include "platform/com/ComPtr.h"

#include <memory>

class QvDocument;

// The per-document half of the editor: it owns the document's undoable
// receiver and the context vendor that receiver takes its contexts from,
// carries the flags that decide how the document may be saved and the facts
// about the file it came from, and converts old drawing files.
class DocumentEditor {
public:
    // A new document editor for the host document; null when it cannot be
    // allocated.
    static DocumentEditor* create(QvDocument* document);

    virtual ~DocumentEditor() = default;

    virtual HRESULT detach() = 0;
    virtual QvDocument* getDocument() = 0;
    // A temporary package made from the old drawing file; the caller owns it.
    virtual KVXCore::KVXTempFile* convertLegacyFile(const KVXCore::KVXString& sourcePath,
                                                    const KVXCore::KVXString& sourceName) = 0;
    virtual uint8_t getUpgradeInPlace() = 0;
    virtual void setUpgradeInPlace(uint8_t upgrade) = 0;
    virtual uint8_t getLockFailed() = 0;
    virtual void setLockFailed(uint8_t failed) = 0;
    virtual uint8_t getOlderVersion() = 0;
    virtual void setOlderVersion(uint8_t older) = 0;
    virtual uint8_t getConvertedLegacy() = 0;
    virtual void setConvertedLegacy(uint8_t converted) = 0;
    virtual uint8_t getHistoryPending() = 0;
    virtual void setHistoryPending(uint8_t pending) = 0;
    virtual void setOriginalHeader(KVXCore::KVXString header) = 0;
    virtual KVXCore::KVXString& getOriginalHeader(KVXCore::KVXString& header) = 0;
    virtual void setOriginalTypeinfoGUID(KVXCore::KVXString guid) = 0;
    virtual KVXCore::KVXString& getOriginalTypeinfoGUID(KVXCore::KVXString& guid) = 0;
    // Takes the stream over; one already held is deleted.
    virtual void setHistoryStream(KVXCore::KVXInputStream* stream) = 0;
    // Hands the held stream to the caller and forgets it.
    virtual KVXCore::KVXInputStream* takeHistoryStream() = 0;
    // The document's undoable receiver with a reference for the caller; the
    // out pointer is written, never read. S_FALSE and null without one.
    virtual HRESULT getReceiver(IDataChangeCommandReceiver2** receiver) = 0;
};

class DocumentEditorImp : public DocumentEditor {
public:
    explicit DocumentEditorImp(QvDocument* document);
    ~DocumentEditorImp() override;
    DocumentEditorImp(const DocumentEditorImp&) = delete;
    DocumentEditorImp& operator=(const DocumentEditorImp&) = delete;

    HRESULT detach() override;
    QvDocument* getDocument() override { return _document; }
    KVXCore::KVXTempFile* convertLegacyFile(const KVXCore::KVXString& sourcePath,
                                            const KVXCore::KVXString& sourceName) override;
    uint8_t getUpgradeInPlace() override;
    void setUpgradeInPlace(uint8_t upgrade) override;
    uint8_t getLockFailed() override { return _lockFailed; }
    void setLockFailed(uint8_t failed) override { _lockFailed = failed; }
    uint8_t getOlderVersion() override { return _olderVersion; }
    void setOlderVersion(uint8_t older) override { _olderVersion = older; }
    uint8_t getConvertedLegacy() override { return _convertedLegacy; }
    void setConvertedLegacy(uint8_t converted) override { _convertedLegacy = converted; }
    uint8_t getHistoryPending() override { return _historyPending; }
    void setHistoryPending(uint8_t pending) override { _historyPending = pending; }
    void setOriginalHeader(KVXCore::KVXString header) override { _sourceHeader = std::move(header); }
    KVXCore::KVXString& getOriginalHeader(KVXCore::KVXString& header) override;
    void setOriginalTypeinfoGUID(KVXCore::KVXString guid) override { _sourceTypeinfoGuid = std::move(guid); }
    KVXCore::KVXString& getOriginalTypeinfoGUID(KVXCore::KVXString& guid) override;
    void setHistoryStream(KVXCore::KVXInputStream* stream) override;
    KVXCore::KVXInputStream* takeHistoryStream() override { return _historyStream.release(); }
    HRESULT getReceiver(IDataChangeCommandReceiver2** receiver) override;

    ICommandContextVendor2* contextVendor() const { return _contextVendor.get(); }

private:
    QvDocument* _document;
    Platform::ComPtr<ICommandContextVendor2> _contextVendor;
    Platform::ComPtr<IDataChangeCommandReceiver2> _receiver;
    uint8_t _lockFailed;
    uint8_t _olderVersion;
    uint8_t _convertedLegacy;
    uint8_t _historyPending;
    KVXCore::KVXString _sourceHeader;
    KVXCore::KVXString _sourceTypeinfoGuid;
    std::unique_ptr<KVXCore::KVXInputStream> _historyStream;
};

#endif
