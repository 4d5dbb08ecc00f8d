#ifndef QUILLSETEDITOR_EDITOR_QUILLSETEDITOR_H
#define QUILLSETEDITOR_EDITOR_QUILLSETEDITOR_H

#include "kvxapp/MessageDispatcher.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

class CommandHandlerMap;
class QvDocument;
class QvPresenter;
class QvSectionEditor;
class QvUIObject;
struct IDataChangeCommandTransmitter;
struct IQvTempFileManager;

// The object through which the host's viewer edits the open multi-sheet
// document: it turns the host's requests into undoable commands, saves, and
// is what the commands, contexts and receivers reach back to. Its own
// dispatcher announces its destruction.
class QuillsetEditor : public KVXApplicationFramework::KVXAppMessageDispatcher {
public:
    // A new editor for the viewer; null when it cannot be allocated.
    static QuillsetEditor* create(IDispatch* viewer);

    // Dispatches a MarkupEditorDestructionMessage through its own dispatcher.
    ~QuillsetEditor() override;

    virtual HRESULT detach() = 0;
    // E_FAIL without a viewer; the out pointer is written, never read.
    virtual HRESULT getViewer(IDispatch** viewer) = 0;
    virtual HRESULT connectCommandTarget(QvUIObject* uiObject) = 0;
    virtual HRESULT connectSectionContextVendor(QvPresenter* presenter) = 0;
    virtual HRESULT setDocument(QvDocument* document) = 0;
    virtual HRESULT attachMetaDataFactory(QvUIObject* uiObject) = 0;
    virtual HRESULT releaseDocument(QvDocument* document) = 0;
    virtual HRESULT save(VARIANT_BOOL useGivenPath, BSTR path) = 0;
    virtual HRESULT markSectionChanged(BSTR href) = 0;
    virtual HRESULT getTransmitter(IDataChangeCommandTransmitter** transmitter) = 0;
    virtual HRESULT enableSnapshotTool() = 0;
    virtual HRESULT registerCommandHandlers(CommandHandlerMap* table) = 0;
    // The current host document; null without a document editor.
    virtual QvDocument* getDocument() = 0;
    virtual HRESULT deleteSections(VARIANT names) = 0;
    virtual HRESULT renameSection(BSTR name, BSTR newTitle) = 0;
    virtual HRESULT dropFile(BSTR insertAfter, BSTR insertBefore, BSTR path, VARIANT_BOOL forcePng, BSTR sectionName,
                             VARIANT_BOOL useDimensionDescription) = 0;
    virtual HRESULT dropFiles(BSTR insertAfter, BSTR insertBefore, VARIANT paths) = 0;
    virtual HRESULT reorderSections(VARIANT names, VARIANT plotOrders, BSTR sectionToShow) = 0;
    virtual QvSectionEditor* getSectionEditor() = 0;
    virtual HRESULT enableDocumentCommands(VARIANT_BOOL enable) = 0;
    virtual HRESULT getModified(VARIANT_BOOL* modified) = 0;
    virtual HRESULT setModified(VARIANT_BOOL modified) = 0;
    virtual HRESULT saveDocument() = 0;
    virtual HRESULT detachEditor() = 0;
    virtual HRESULT saveDocumentAs(BSTR path) = 0;
    virtual HRESULT lockDocumentFile() = 0;
    virtual HRESULT unlockDocumentFile() = 0;
    virtual HRESULT writePackage(BSTR path, VARIANT sections) = 0;
    virtual void getTempFileManager(IQvTempFileManager** manager) = 0;
    virtual HRESULT getMarkupEditorManager(IDispatch** manager) = 0;
};

#endif
