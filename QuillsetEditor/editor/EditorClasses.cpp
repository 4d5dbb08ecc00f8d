/*
 * Lists the component's COM classes and enters them into the process's class registry.
 * EditorClassRegistration walks the table of editorClasses, makes one factory per entry, registers
 * it under two names and keeps the cookie. Its destructor revokes by those cookies, so the object
 * has to live as long as the classes are to be created by name.
 */
#include "QuillsetEditor/editor/EditorClasses.h"

#include "QuillsetEditor/EditorInterfaces.h"
#include "QuillsetEditor/FormatPropertyProxies.h"
#include "QuillsetEditor/capture/SnapshotToolbar.h"
#include "QuillsetEditor/capture/SnapshotWindow.h"
#include "QuillsetEditor/commands/CommandContext.h"
#include "QuillsetEditor/commands/DropFileCmd.h"
#include "QuillsetEditor/commands/SectionCommands.h"
#include "QuillsetEditor/editor/Receivers.h"
#include "platform/com/ClassRegistry.h"

#include <string>

// The table is built on the first call and shared by later ones; C++ makes that initialization
// thread-safe. A ProgID entered here should end in a version part, because the registration
// derives the second name by cutting it off.
const std::vector<EditorClass>& editorClasses()
{
    static const std::vector<EditorClass> classes = {
        {&CLSID_CDeleteSectionCmd, kDeleteSectionCmdProgId, "CDeleteSectionCmd Object",
         &Platform::createClassFactory<CDeleteSectionCmd>},
        {&CLSID_CRenameSectionCmd, kRenameSectionCmdProgId, "CRenameSectionCmd Object",
         &Platform::createClassFactory<CRenameSectionCmd>},
        {&CLSID_CReorderSectionCmd, kReorderSectionCmdProgId, "CReorderSectionCmd Object",
         &Platform::createClassFactory<CReorderSectionCmd>},
        {&CLSID_CChangeSectionCmd, kChangeSectionCmdProgId, "CChangeSectionCmd Object",
         &Platform::createClassFactory<CChangeSectionCmd>},
        {&CLSID_CFormatPropertyProxy, kFormatPropertyProxyProgId, "CFormatPropertyProxy Object",
         &Platform::createClassFactory<CFormatPropertyProxy>},
        {&CLSID_ObjectFormatPropertiesProxy, kObjectFormatPropertiesProxyProgId, "ObjectFormatPropertiesProxy Object",
         &Platform::createClassFactory<ObjectFormatPropertiesProxy>},
        {&CLSID_CDropFileCmd, kDropFileCmdProgId, "CDropFileCmd Object", &Platform::createClassFactory<CDropFileCmd>},
        {&CLSID_CSSWindow, kSnapshotWindowProgId, "CSSWindow Object", &Platform::createClassFactory<CSSWindow>},
        {&CLSID_CTBWindow, kSnapshotToolbarProgId, "CTBWindow Object", &Platform::createClassFactory<CTBWindow>},
        {&CLSID_QuillsetEditorCommandContext, kCommandContextProgId, "QuillsetEditorCommandContext Object",
         &Platform::createClassFactory<QuillsetEditorCommandContext>},
        {&CLSID_QuillsetEditorContextVendor, kContextVendorProgId, "QuillsetEditorContextVendor Object",
         &Platform::createClassFactory<QuillsetEditorContextVendor>},
        {&CLSID_DirtyLittleReceiver, kDirtyLittleReceiverProgId, "DirtyLittleReceiver Object",
         &Platform::createClassFactory<DirtyLittleReceiver>},
    };
    return classes;
}

EditorClassRegistration::EditorClassRegistration(Platform::ComModule* module) : _result(S_OK)
{
    // A failure does not stop the loop, so one broken class does not keep the others out; _result
    // holds the first failure.
    for (const EditorClass& entry : editorClasses()) {
        Platform::ComPtr<IClassFactory> factory;
        // attach takes over the reference that createFactory returned, and a null one is reported
        // as out of memory.
        factory.attach(entry.createFactory(module));
        HRESULT hr = factory ? S_OK : E_OUTOFMEMORY;
        if (SUCCEEDED(hr)) {
            std::u16string versioned(entry.progId);
            // Cuts at the last dot: "Sample.Widget.1" gives "Sample.Widget". Without a dot rfind
            // answers npos, and the whole text is kept.
            std::u16string independent = versioned.substr(0, versioned.rfind(u'.'));
            DWORD cookie = 0;
            hr = Platform::registerClass(*entry.clsid, factory.get(), {versioned, independent}, &cookie);
            if (SUCCEEDED(hr))
                _cookies.push_back(cookie);
        }
        if (FAILED(hr) && SUCCEEDED(_result))
            _result = hr;
    }
}

EditorClassRegistration::~EditorClassRegistration()
{
    // Cookies exist only for registrations that succeeded, so a partial registration is undone
    // correctly too.
    for (DWORD cookie : _cookies)
        Platform::revokeClass(cookie);
}
