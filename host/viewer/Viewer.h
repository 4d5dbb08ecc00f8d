#ifndef KVXHOST_VIEWER_VIEWER_H
#define KVXHOST_VIEWER_VIEWER_H

#include "host/DispatchStubs.h"
#include "host/MessageSpy.h"
#include "host/Recording.h"
#include "host/interfaces/ServerInterfaces.h"
#include "host/interfaces/ViewerInterfaces.h"
#include "host/servers/ServiceHandlers.h"
#include "host/viewer/CommandTable.h"
#include "host/viewer/Presenter.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "kvxapp/Document.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>


namespace KVXHost {

// The host's viewer of one document. It is also the frame's service
// handler (IQvServiceHandler), as the viewer utility finds it, and the
// native viewer behind CObject. What it is told is recorded; what it
// answers is set by whoever plays the host.
class HostViewer : public IQvQuillsetViewer,
                   public IQvQuillsetViewerPrivate2,
                   public IQvKvxViewer,
                   public IQvServiceHandler,
                   public IQuillsetViewer,
                   public KVXApplicationFramework::KVXAppDocument::Watcher,
                   public Recorder {
public:
    typedef Platform::ComObject<HostViewer> Object;
    static Platform::ComPtr<Object> Create();

    HostViewer();
    ~HostViewer();
    void* interfaceFor(REFIID iid);

    KVXHOST_DISPATCH_NOT_INVOKED

    // IQvViewer
    HRESULT get__ClientWindow(VARIANT* window) override;
    HRESULT get_ReservedProperty20(VARIANT* viewer) override;
    HRESULT get_SourcePath(BSTR* path) override;
    HRESULT put_SourcePath(BSTR path) override;
    // The name the host set, else the file path of the document shown.
    HRESULT get_DocumentName(BSTR* name) override;
    // Runs the command through the command table when it has the name.
    HRESULT ExecuteCommand(BSTR command) override;

    // IQvQuillsetViewer
    HRESULT get_Section(VARIANT* section) override;
    HRESULT get_Sections(IQvSections** sections) override;
    HRESULT get_MarkupsVisible(VARIANT_BOOL* visible) override;
    HRESULT put_MarkupsVisible(VARIANT_BOOL visible) override;

    // IQvQuillsetViewerPrivate
    HRESULT get_CommandEnabled(BSTR command, VARIANT_BOOL* enabled) override;
    HRESULT put_CommandEnabled(BSTR command, VARIANT_BOOL enabled) override;
    HRESULT get_CObject(VARIANT* viewer) override;
    HRESULT get_QvSection_CObject(BSTR href, VARIANT* section) override;
    HRESULT get_ViewerState_CObject(VARIANT* state) override;

    // IQvQuillsetViewerPrivate2
    HRESULT get_Presenter_CObject(VARIANT* presenter) override;
    HRESULT get_Editor_CObject(VARIANT* editor) override;
    HRESULT get_SectionsAsynchronous(IQvSections** sections) override;
    HRESULT put_SectionAsynchronous(VARIANT section) override;
    // Also the file path of the document shown, which is then locked and
    // saved under that name.
    HRESULT put_fileName(BSTR name) override;
    HRESULT AddGroupSetData(BSTR group, BSTR command, VARIANT data) override;
    HRESULT AddGroupSetUiItem(BSTR name, VARIANT value) override;
    HRESULT FireEventGroup(VARIANT_BOOL block) override;
    HRESULT RegisterSectionsReordered(VARIANT dispatcher) override;
    HRESULT RegisterSectionsAdded(VARIANT dispatcher) override;
    HRESULT RegisterSectionsDeleted(VARIANT dispatcher) override;
    HRESULT UnregisterSectionsReordered(VARIANT dispatcher) override;
    HRESULT UnregisterSectionsAdded(VARIANT dispatcher) override;
    HRESULT UnregisterSectionsDeleted(VARIANT dispatcher) override;
    // The viewer only notes which document asks: a handler of its own would
    // answer the password request after the caller's handler and, answering
    // nothing, take the caller's answer away.
    HRESULT RegisterKVXAppPackageEncrypted(VARIANT dispatcher) override;
    HRESULT UnregisterKVXAppPackageEncrypted(VARIANT dispatcher) override;

    // IQvKvxViewer
    HRESULT get_ProductName(BSTR* name) override;

    // IQvServiceHandler: the answers of services().
    HRESULT RequestService(LONG service, VARIANT* value) override;

    // IQuillsetViewer
    QvSection* currentSection() override;
    void packagePassword(KVXCore::KVXString& password) override;

    // What the host does with its viewer.
    // Shows the document (not owned) from its first section; null shows none.
    void showDocument(KVXApplicationFramework::KVXAppDocument* document);
    KVXApplicationFramework::KVXAppDocument* document() const { return _document; }
    // The section of that name in the document shown, or null; a hit and a
    // miss cost the same.
    QvSection* findSection(const std::u16string& name);

    // KVXAppDocument::Watcher: keeps the index by name as the document changes.
    void sectionAdded(KVXApplicationFramework::KVXAppSection* section) override;
    void sectionRemoved(KVXApplicationFramework::KVXAppSection* section) override;
    void documentEnded() override;
    void setEditor(void* editor) { _editor = editor; }
    void* editor() const { return _editor; }
    void setClientWindow(HWND window) { _clientWindow = window; }
    HWND clientWindow() const { return _clientWindow; }
    void setDocumentName(const std::u16string& name) { _documentName = name; }
    void setProductName(const std::u16string& name) { _productName = name; }
    void setPackagePassword(const KVXCore::KVXString& password) { _password = password; }
    // Without a presenter the viewer shows nothing editable.
    void setHasPresenter(bool has) { _hasPresenter = has; }
    // When set, the current section is reported by name (VT_BSTR).
    void setReportsSectionByName(bool byName) { _sectionByName = byName; }
    // Called when the source path is set, as a viewer would load it.
    void setSourcePathHandler(std::function<HRESULT(BSTR)> handler) { _onSourcePath = std::move(handler); }

    const std::u16string& currentSectionName() const { return _current; }
    const std::u16string& fileName() const { return _fileName; }
    const std::u16string& sourcePath() const { return _sourcePath; }
    bool markupsVisible() const { return _markupsVisible != VARIANT_FALSE; }
    // -1 or 0 as last set; absent commands are reported as not set.
    bool commandEnabled(const std::u16string& command, VARIANT_BOOL* enabled) const;
    ServiceAnswers& services() { return _services; }
    HostPresenter& presenter() { return *_presenter; }
    QvViewerState& viewerState() { return _state; }
    CommandHandlerMap& commandTable() { return _commandTable; }
    MessageSpy& sectionsAdded() { return _added; }
    MessageSpy& sectionsDeleted() { return _deleted; }
    MessageSpy& sectionsReordered() { return _reordered; }
    // The documents' dispatchers registered for password requests.
    const std::vector<KVXApplicationFramework::KVXAppMessageDispatcher*>& passwordDispatchers() const
    {
        return _passwordDispatchers;
    }

private:
    HRESULT _sectionList(const char* call, IQvSections** sections);
    HRESULT _register(const char* call, MessageSpy& spy, const VARIANT& dispatcher, bool add);
    void _index(KVXApplicationFramework::KVXAppSection* section);
    // After a rename (a save renames every section) the index is made anew,
    // and the section shown keeps being shown under its new name.
    void _reindex();

    KVXApplicationFramework::KVXAppDocument* _document;
    void* _editor;
    HWND _clientWindow;
    std::u16string _current;
    std::u16string _documentName;
    std::u16string _fileName;
    std::u16string _sourcePath;
    std::u16string _productName;
    KVXCore::KVXString _password;
    VARIANT_BOOL _markupsVisible;
    bool _hasPresenter;
    bool _sectionByName;
    std::map<std::u16string, VARIANT_BOOL> _enabled;
    // The document's sections by name, kept as sections come and go; and
    // the name each was filed under, to take it out again.
    struct _Filed {
        std::u16string name;
        QvSection* section;
    };
    std::unordered_multimap<std::u16string, QvSection*> _byName;
    std::unordered_map<const KVXApplicationFramework::KVXAppSection*, _Filed> _filed;
    // The section changes of names the index has seen.
    uint64_t _nameChanges;
    // The section last found under the current name, to follow it through a rename.
    const KVXApplicationFramework::KVXAppSection* _shown;
    std::function<HRESULT(BSTR)> _onSourcePath;
    ServiceAnswers _services;
    std::unique_ptr<HostPresenter> _presenter;
    QvViewerState _state;
    CommandHandlerMap _commandTable;
    MessageSpy _added;
    MessageSpy _deleted;
    MessageSpy _reordered;
    std::vector<KVXApplicationFramework::KVXAppMessageDispatcher*> _passwordDispatchers;
    // The window the viewer draws in: nothing is drawn, so a token of its own.
    char _windowToken;
};

} // namespace KVXHost

#endif
