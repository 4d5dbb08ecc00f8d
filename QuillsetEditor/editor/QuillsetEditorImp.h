#ifndef QUILLSETEDITOR_EDITOR_QUILLSETEDITORIMP_H
#define QUILLSETEDITOR_EDITOR_QUILLSETEDITORIMP_H

#include "QuillsetEditor/editor/QuillsetEditor.h"
#include "QuillsetEditor/editor/Receivers.h"
#include "host/interfaces/CommandInterfaces.h"
#include "host/interfaces/ServerInterfaces.h"
#include "host/interfaces/ViewerInterfaces.h"
#include "kvxcore/streams/TempFile.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/win/FileSystem.h"

#include <memory>
#include <string>

class DocumentEditor;

namespace KVXApplicationFramework {
class KVXAppSection;
}

class QuillsetEditorImp : public QuillsetEditor {
public:
    explicit QuillsetEditorImp(IDispatch* viewer);
    ~QuillsetEditorImp() override;
    QuillsetEditorImp(const QuillsetEditorImp&) = delete;
    QuillsetEditorImp& operator=(const QuillsetEditorImp&) = delete;

    HRESULT detach() override;
    HRESULT getViewer(IDispatch** viewer) override;
    HRESULT connectCommandTarget(QvUIObject* uiObject) override;
    HRESULT connectSectionContextVendor(QvPresenter* presenter) override;
    HRESULT setDocument(QvDocument* document) override;
    HRESULT attachMetaDataFactory(QvUIObject* uiObject) override;
    HRESULT releaseDocument(QvDocument* document) override;
    HRESULT save(VARIANT_BOOL useGivenPath, BSTR path) override;
    HRESULT markSectionChanged(BSTR href) override;
    HRESULT getTransmitter(IDataChangeCommandTransmitter** transmitter) override;
    HRESULT enableSnapshotTool() override;
    HRESULT registerCommandHandlers(CommandHandlerMap* table) override;
    QvDocument* getDocument() override;
    HRESULT deleteSections(VARIANT names) override;
    HRESULT renameSection(BSTR name, BSTR newTitle) override;
    HRESULT dropFile(BSTR insertAfter, BSTR insertBefore, BSTR path, VARIANT_BOOL forcePng, BSTR sectionName,
                     VARIANT_BOOL useDimensionDescription) override;
    HRESULT dropFiles(BSTR insertAfter, BSTR insertBefore, VARIANT paths) override;
    HRESULT reorderSections(VARIANT names, VARIANT plotOrders, BSTR sectionToShow) override;
    QvSectionEditor* getSectionEditor() override;
    HRESULT enableDocumentCommands(VARIANT_BOOL enable) override;
    HRESULT getModified(VARIANT_BOOL* modified) override;
    HRESULT setModified(VARIANT_BOOL modified) override;
    HRESULT saveDocument() override;
    HRESULT detachEditor() override;
    HRESULT saveDocumentAs(BSTR path) override;
    HRESULT lockDocumentFile() override;
    HRESULT unlockDocumentFile() override;
    HRESULT writePackage(BSTR path, VARIANT sections) override;
    void getTempFileManager(IQvTempFileManager** manager) override;
    HRESULT getMarkupEditorManager(IDispatch** manager) override;

    // What the named host commands and the capture tools use.
    HRESULT doSave(bool warnings, bool events);
    HRESULT doSaveAs(bool warnings, BSTR path, bool events);
    // The path of a new empty package, replacing the previous one.
    std::u16string fileNew();
    HRESULT finishSectionEdit();
    HRESULT showMarkups(LONG value, bool toggle);
    // Both create the first free stem[N]extension of the temporary folder
    // exclusively and register it with the temp-file manager; the second
    // hands out its path and has the manager remove it at the end.
    HRESULT makeUniqueTempFile(const std::u16string& stem, const std::u16string& extension, VARIANT_BOOL deleteAtEnd);
    HRESULT makeUniqueTempFile(const std::u16string& stem, const std::u16string& extension, std::u16string& path);
    HRESULT addHistorySection();

    void setSkipFileNameUpdate(bool skip) { _skipFileNameUpdate = skip ? 1 : 0; }
    bool skipFileNameUpdate() const { return _skipFileNameUpdate != 0; }
    bool showUpgradeWarning() const { return _showUpgradeWarning != 0; }
    DocumentEditor* documentEditor() const { return _documentEditor; }
    UndoRedoStateReceiver* undoRedoStateReceiver() const { return _undoRedoStateReceiver.get(); }
    bool holdsLock() const { return _lockHandle != INVALID_HANDLE_VALUE; }

    // The folder no document may be saved in; empty when the local
    // application-data folder cannot be had (then every path lies inside).
    static std::u16string symbolCatalogFolder();
    static bool insideSymbolCatalogFolder(const std::u16string& path);

private:
    HRESULT _makeUniqueTempFile(const std::u16string& stem, const std::u16string& extension, VARIANT_BOOL deleteAtEnd,
                                std::u16string& path);
    bool fireSaveEvent(Platform::ComBSTR& name, bool forSaveAs);
    void completeSave(VARIANT_BOOL status, BSTR name);
    LONG readUpgradeWarningSetting();
    HRESULT _rawSave(const std::u16string& path);
    HRESULT _lockedSave(bool useGivenPath, BSTR path);
    // The save as a failed plain save goes on to.
    HRESULT _fallBackToSaveAs(bool warnings);
    // The save dialog's loop; finished when the caller returns its result
    // as it stands.
    HRESULT _askAndSave(bool warnings, bool events, Platform::ComBSTR& target,
                        Platform::ComPtr<IQvServiceHandler>& handler, bool& finished);
    // Takes the history section of an earlier save out again, keeping its
    // history for the next one.
    void _withdrawHistorySection();
    HRESULT _transmit(IDataChangeCommand* command);
    HRESULT _newCommand(const OLECHAR* progId, Platform::ComPtr<IDataChangeCommand>& command);
    HWND _clientWindow();
    Platform::ComPtr<IQvQuillsetViewerPrivate2> _private2();

    Platform::ComPtr<IDispatch> _viewer;
    Platform::ComPtr<IDataChangeCommandTransmitter> _transmitter;
    Platform::ComPtr<IDataChangeCommandReceiver2> _dirtyReceiver;
    Platform::ComPtr<IQvMarkupEditor> _markupEditorManager;
    DocumentEditor* _documentEditor;
    VARIANT_BOOL _modified;
    std::unique_ptr<KVXCore::KVXTempFile> _newDocument;
    std::unique_ptr<UndoRedoStateReceiver> _undoRedoStateReceiver;
    HANDLE _lockHandle;
    FILETIME _documentCreationTime;
    uint8_t _showUpgradeWarning;
    Platform::ComPtr<IQvTempFileManager> _tempFileManager;
    uint8_t _skipFileNameUpdate;
    // The history section the last save added while history is still
    // pending; the document owns it.
    KVXApplicationFramework::KVXAppSection* _historySection;
};

#endif
