#ifndef KVXHOST_INTERFACES_VIEWERINTERFACES_H
#define KVXHOST_INTERFACES_VIEWERINTERFACES_H

#include "kvxapp/MessageDispatcher.h"
#include "kvxcore/strings/String.h"
#include "platform/com/Dispatch.h"
#include "platform/win/WinTypes.h"

#include <mutex>

// The host's viewer as the editor reaches it: dual interfaces whose
// members are called by name in their vtable order (nothing is invoked
// through IDispatch), and the native objects that some members hand out
// as VT_BYREF pointers.

class QvSection;

// A section as the viewer's collections show it.
struct IQvSection : IDispatch {
    virtual HRESULT get_Title(BSTR* title) = 0;
    // The section's name, by which QvSection_CObject finds it.
    virtual HRESULT get_Href(BSTR* href) = 0;
    // The plot order that places the section among its sheets.
    virtual HRESULT get_Order(double* order) = 0;
    // What names the section to the section commands: its name.
    virtual HRESULT get_Descriptor(BSTR* descriptor) = 0;
};

struct IQvSections : IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    // 1 to Count, in the document's order; an IQvSection.
    virtual HRESULT get_Item(LONG index, IDispatch** section) = 0;
};

struct IQvViewer : IDispatch {
    // VT_BYREF holding the viewer's window (HWND).
    virtual HRESULT get__ClientWindow(VARIANT* window) = 0;
    // VT_DISPATCH: the viewer object that offers IQvQuillsetViewer.
    virtual HRESULT get_ReservedProperty20(VARIANT* viewer) = 0;
    virtual HRESULT get_SourcePath(BSTR* path) = 0;
    virtual HRESULT put_SourcePath(BSTR path) = 0;
    virtual HRESULT get_DocumentName(BSTR* name) = 0;
    virtual HRESULT ExecuteCommand(BSTR command) = 0;
};

struct IQvQuillsetViewer : IQvViewer {
    // VT_DISPATCH (an IQvSection) or, as some viewers report it, VT_BSTR
    // holding the name of the section shown.
    virtual HRESULT get_Section(VARIANT* section) = 0;
    virtual HRESULT get_Sections(IQvSections** sections) = 0;
    virtual HRESULT get_MarkupsVisible(VARIANT_BOOL* visible) = 0;
    virtual HRESULT put_MarkupsVisible(VARIANT_BOOL visible) = 0;
};

struct IQvQuillsetViewerPrivate : IDispatch {
    virtual HRESULT get_CommandEnabled(BSTR command, VARIANT_BOOL* enabled) = 0;
    virtual HRESULT put_CommandEnabled(BSTR command, VARIANT_BOOL enabled) = 0;
    // VT_BYREF holding the native viewer (IQuillsetViewer*).
    virtual HRESULT get_CObject(VARIANT* viewer) = 0;
    // VT_BYREF holding the QvSection* of that name; DISP_E_BADINDEX when
    // the open document has no such section.
    virtual HRESULT get_QvSection_CObject(BSTR href, VARIANT* section) = 0;
    // VT_BYREF holding the viewer's QvViewerState*.
    virtual HRESULT get_ViewerState_CObject(VARIANT* state) = 0;
};

struct IQvQuillsetViewerPrivate2 : IQvQuillsetViewerPrivate {
    // VT_BYREF holding the QvPresenter*; VT_EMPTY when none is shown.
    virtual HRESULT get_Presenter_CObject(VARIANT* presenter) = 0;
    // VT_BYREF holding the editor the host made for this viewer.
    virtual HRESULT get_Editor_CObject(VARIANT* editor) = 0;
    virtual HRESULT get_SectionsAsynchronous(IQvSections** sections) = 0;
    // Navigates to the section named by a VT_BSTR.
    virtual HRESULT put_SectionAsynchronous(VARIANT section) = 0;
    virtual HRESULT put_fileName(BSTR name) = 0;
    virtual HRESULT AddGroupSetData(BSTR group, BSTR command, VARIANT data) = 0;
    virtual HRESULT AddGroupSetUiItem(BSTR name, VARIANT value) = 0;
    virtual HRESULT FireEventGroup(VARIANT_BOOL block) = 0;
    // Each takes a VT_BYREF KVXAppMessageDispatcher* on which the viewer
    // registers (or drops) its handler of the message.
    virtual HRESULT RegisterSectionsReordered(VARIANT dispatcher) = 0;
    virtual HRESULT RegisterSectionsAdded(VARIANT dispatcher) = 0;
    virtual HRESULT RegisterSectionsDeleted(VARIANT dispatcher) = 0;
    virtual HRESULT UnregisterSectionsReordered(VARIANT dispatcher) = 0;
    virtual HRESULT UnregisterSectionsAdded(VARIANT dispatcher) = 0;
    virtual HRESULT UnregisterSectionsDeleted(VARIANT dispatcher) = 0;
    virtual HRESULT RegisterKVXAppPackageEncrypted(VARIANT dispatcher) = 0;
    virtual HRESULT UnregisterKVXAppPackageEncrypted(VARIANT dispatcher) = 0;
};

struct IQvKvxViewer : IDispatch {
    virtual HRESULT get_ProductName(BSTR* name) = 0;
};

PLATFORM_INTERFACE_ID(IQvSection, Platform::MakeGuid("C2D58B5A-4D0E-4DEC-BD1F-4A60E967B974"))
PLATFORM_INTERFACE_ID(IQvSections, Platform::MakeGuid("C020F360-0D3E-45E6-B66E-800C5996A9F2"))
PLATFORM_INTERFACE_ID(IQvViewer, Platform::MakeGuid("ED780CF0-ACBD-4085-BC01-8F057F843D69"))
PLATFORM_INTERFACE_ID(IQvQuillsetViewer, Platform::MakeGuid("5629FCB8-5344-44D6-B022-2A96EA23C429"))
PLATFORM_INTERFACE_ID(IQvQuillsetViewerPrivate, Platform::MakeGuid("C44ACB21-8509-4CA5-9801-C20080474E41"))
PLATFORM_INTERFACE_ID(IQvQuillsetViewerPrivate2, Platform::MakeGuid("FB2E2C96-4FF3-47B9-9D3E-6B1FFEED90BA"))
PLATFORM_INTERFACE_ID(IQvKvxViewer, Platform::MakeGuid("AB5DFEBB-38F5-4FA0-A118-A01EB30F4B94"))

// The viewer's record of a password prompt in progress: the lock first,
// then one bit per flag; the flags change only under the lock.
struct QvViewerState {
    std::recursive_mutex lock;
    bool passwordPromptActive : 1;
    bool passwordEntryCancelled : 1;

    QvViewerState() : passwordPromptActive(false), passwordEntryCancelled(false) {}
};

// The native viewer: behind CObject, and what the viewer object itself
// casts to.
class IQuillsetViewer {
public:
    // The section shown, or null.
    virtual QvSection* currentSection() = 0;
    // The password of the open package; empty for none.
    virtual void packagePassword(KVXCore::KVXString& password) = 0;

protected:
    ~IQuillsetViewer() = default;
};

class QvMarkupMode {
public:
    virtual bool markupMode() const = 0;
    virtual void setMarkupMode(bool on) = 0;

protected:
    ~QvMarkupMode() = default;
};

// What the presenter hands out on the way to its markup mode.
class QvMarkupView {
public:
    virtual QvMarkupMode* markupMode() = 0;

protected:
    ~QvMarkupView() = default;
};

// The host's editor of the section shown.
class QvSectionEditor {
public:
    // Ends an edit in progress so that the document can be saved.
    virtual HRESULT finishEdit() = 0;
    // Its own command-context vendor (ICommandContextVendor2) as IUnknown,
    // with a reference for the caller.
    virtual HRESULT contextVendor(IUnknown** vendor) = 0;
    virtual HRESULT refresh() = 0;

protected:
    ~QvSectionEditor() = default;
};

// The object that presents the shown section; the saved-views commands
// dispatch their messages to it.
class QvPresenter : public KVXApplicationFramework::KVXAppMessageDispatcher {
public:
    // Null when the section shown cannot be edited.
    virtual QvSectionEditor* sectionEditor() = 0;
    virtual QvMarkupView* markupView() = 0;
    // Told after its markup mode was changed.
    virtual void markupModeChanged() = 0;
    // The window the presenter is; null for a presenter that is none.
    virtual HWND windowHandle() { return nullptr; }
};

#endif
