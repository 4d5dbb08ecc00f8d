#ifndef KVXHOST_INTERFACES_SERVERINTERFACES_H
#define KVXHOST_INTERFACES_SERVERINTERFACES_H

#include "host/interfaces/CommandInterfaces.h"
#include "platform/com/Dispatch.h"
#include "platform/win/WinTypes.h"

// The host's small servers that the editor creates by ProgID or class id,
// and the native host objects handed to it.

// Host services by number. The value is in and out: the handler may leave
// it as given or replace it with its answer.
struct IQvServiceHandler : IUnknown {
    virtual HRESULT RequestService(LONG service, VARIANT* value) = 0;
};

struct IQvViewerUtility : IUnknown {
    // The service handler of the frame that shows the viewer.
    virtual HRESULT ServiceHandlerOf(IDispatch* viewer, IQvServiceHandler** handler) = 0;
    // The application's own handler, reached from one of its viewers.
    virtual HRESULT ApplicationHandlerOf(IDispatch* viewer, IQvServiceHandler** handler) = 0;
};

// Found through HKEY_CLASSES_ROOT\QvCommon.QvServiceHandlerFinder; gives the
// application's handler without a viewer.
struct IQvServiceHandlerFinder : IUnknown {
    virtual HRESULT GetHandler(IQvServiceHandler** handler) = 0;
};

// Set to VARIANT_TRUE by a save-event handler that cancels the save.
struct IQvCancelFlag : IUnknown {
    virtual HRESULT get_Value(VARIANT_BOOL* cancelled) = 0;
    virtual HRESULT put_Value(VARIANT_BOOL cancelled) = 0;
};

// The markup editor's manager and its save events. A handler may replace
// the name; it cancels through the flag (an IQvCancelFlag).
struct IQvMarkupEditor : IDispatch {
    virtual HRESULT FireOnSaveEvent(BSTR* name, IUnknown* cancelFlag) = 0;
    virtual HRESULT FireOnSaveAsEvent(BSTR* name, IUnknown* cancelFlag) = 0;
    // status: -1 saved, 0 not saved.
    virtual HRESULT FireOnSaveCompleteEvent(BSTR name, LONG status) = 0;
};

// Files of the temporary folder that go when the manager goes; names
// without a folder.
struct IQvTempFileManager : IUnknown {
    virtual HRESULT AddTempFile(BSTR name, VARIANT_BOOL deleteAtEnd) = 0;
};

struct IQvMetaDataFactory : IUnknown {
    virtual HRESULT putref_Viewer(IDispatch* viewer) = 0;
};

// Where the host's format controls send their commands; the editor hands
// it the transmitter and then the viewer.
struct IQvCommandTarget : IUnknown {
    virtual HRESULT putref_Transmitter(IDataChangeCommandTransmitter* transmitter) = 0;
    virtual HRESULT putref_Viewer(IDispatch* viewer) = 0;
};

// The online collaboration service.
struct IDrumlinHandler : IUnknown {
    virtual HRESULT setOwnerWindow(HWND owner) = 0;
    // Lets the user fetch a document; S_FALSE when nothing was fetched.
    virtual HRESULT open() = 0;
    // The local path of what open fetched.
    virtual HRESULT openedFile(BSTR* path) = 0;
    // A new, empty file of the temporary folder named prefix...extension.
    virtual HRESULT makeTempName(BSTR prefix, BSTR extension, BSTR* path) = 0;
    // Sends the file at path (null: nothing was saved) as the document.
    virtual HRESULT save(BSTR documentName, BSTR path) = 0;
};

// The command context of the host's section editor, beside ICommandContext2.
struct IQvSectionEditorCommandContext : IUnknown {
    // The view state the context holds, as last captured or restored.
    virtual HRESULT get_ViewState(BSTR* description, BSTR* view) = 0;
};

PLATFORM_INTERFACE_ID(IQvServiceHandler, Platform::MakeGuid("A9E46D27-EC96-4FAE-8532-B72ED572F030"))
PLATFORM_INTERFACE_ID(IQvViewerUtility, Platform::MakeGuid("E9EC684B-C870-4886-8C76-39BD2050F9A3"))
PLATFORM_INTERFACE_ID(IQvServiceHandlerFinder, Platform::MakeGuid("8FD8E524-19C5-4808-9A2D-474C5722BDA1"))
PLATFORM_INTERFACE_ID(IQvCancelFlag, Platform::MakeGuid("C2E79303-A7E5-47EE-ABD6-1054954E0B2A"))
PLATFORM_INTERFACE_ID(IQvMarkupEditor, Platform::MakeGuid("C238F2E9-C994-42D9-806E-3E710839CB72"))
PLATFORM_INTERFACE_ID(IQvTempFileManager, Platform::MakeGuid("B0934926-4F2A-403D-8A86-6BDDF203C309"))
PLATFORM_INTERFACE_ID(IQvMetaDataFactory, Platform::MakeGuid("8B3A74A6-8F63-48F0-B7C2-BE715E5A8C4A"))
PLATFORM_INTERFACE_ID(IQvCommandTarget, Platform::MakeGuid("267680D2-BC41-4C1F-A3D3-4F14035D191A"))
PLATFORM_INTERFACE_ID(IDrumlinHandler, Platform::MakeGuid("A568F03A-E3E4-4711-9971-C56A8603BDE0"))
PLATFORM_INTERFACE_ID(IQvSectionEditorCommandContext, Platform::MakeGuid("4FB1C359-01D9-4DC2-BB26-406F9EED568D"))

inline constexpr CLSID CLSID_QvViewerUtility = Platform::MakeGuid("224CFEED-3E41-4EC3-A249-7E1BCC6DE052");
inline constexpr CLSID CLSID_QvServiceHandlerFinder = Platform::MakeGuid("4D2FFE07-CE8A-4DA7-B1DE-499D6E134585");
inline constexpr CLSID CLSID_QvCancelFlag = Platform::MakeGuid("C82CE2C5-C7F1-4BB9-A1EB-6F3BAEACEC49");
inline constexpr CLSID CLSID_QvMarkupEditorManager = Platform::MakeGuid("8353E206-FF0A-4897-B803-BF68FC75CAA1");
inline constexpr CLSID CLSID_QvTempFileManager = Platform::MakeGuid("8EA77F65-B190-41A5-96EC-B65B4C3546DD");
inline constexpr CLSID CLSID_MetaDataFactory = Platform::MakeGuid("BBBFD068-408C-4E96-A2F2-A87BC388CEB5");
inline constexpr CLSID CLSID_DrumlinHandler = Platform::MakeGuid("00593FC3-5345-4C9F-AEAF-70231F987607");
inline constexpr CLSID CLSID_QvCommandTarget = Platform::MakeGuid("36DBFBC2-8E99-4DAA-9D2B-1E1D76BE3E8D");

inline constexpr OLECHAR kViewerUtilityProgId[] = u"QvCommon.QvViewerUtility.1";
inline constexpr OLECHAR kServiceHandlerFinderKey[] = u"QvCommon.QvServiceHandlerFinder";
inline constexpr OLECHAR kServiceHandlerFinderProgId[] = u"QvCommon.QvServiceHandlerFinder.1";
inline constexpr OLECHAR kMetaDataFactoryProgId[] = u"Keyloom.MetaDataFactory.1";
inline constexpr OLECHAR kDrumlinHandlerProgId[] = u"Drumlin.DrumlinHandler.1";
// The editor parses this text form of the manager's class id.
inline constexpr OLECHAR kMarkupEditorManagerClassId[] = u"{8353E206-FF0A-4897-B803-BF68FC75CAA1}";

// The service numbers the editor asks for.
enum QvService : LONG {
    kServiceResourceModule = 7,
    // The viewer's main window, asked of the viewer's frame and, failing
    // that, of the application.
    kServiceViewerWindow = 16,
    kServiceApplicationViewerWindow = 35,
    kServiceViewerDetached = 19,
    kServiceNewDocument = 21,
    kServiceSaveAsName = 36,
    kServiceSaveAsRequested = 38,
    kServiceSaved = 39
};

// The native host objects an editor is handed by the host.
class QvMetaDataHolder {
public:
    virtual HRESULT setMetaDataFactory(IQvMetaDataFactory* factory) = 0;

protected:
    ~QvMetaDataHolder() = default;
};

// The host's user-interface object (its frame): the command target of its
// format controls and the holder of document metadata.
class QvUIObject {
public:
    // Null when the frame has none; no reference is given.
    virtual IQvCommandTarget* commandTarget() = 0;
    virtual QvMetaDataHolder* metaDataHolder() = 0;

protected:
    ~QvUIObject() = default;
};

#endif
