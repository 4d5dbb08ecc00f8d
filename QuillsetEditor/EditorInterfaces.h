/*
 * Declares the contracts by which the editor's commands, their context and the context vendor
 * meet, with no code of its own. The vendor and the context both carry the editor as a variant and
 * accept a further object as a plain IUnknown. Command parameters are passed by number, and the
 * three enums share one run of numbers from 1 to 14. The class ids and the versioned program ids
 * at the end name the same eight classes, in the same order.
 */
#ifndef QUILLSETEDITOR_EDITORINTERFACES_H
#define QUILLSETEDITOR_EDITORINTERFACES_H

#include "host/interfaces/CommandInterfaces.h"

// The component's own interfaces beside the host's command machinery: what
// a command context adds for the editor's commands, what the context vendor
// adds, the numbered command parameters and the component's class ids.

enum StylizationTiming : LONG { Stylization_Deferred = 0, Stylization_Immediate = 1 };

// The Num_ entry is one past the last number, not a count of this enum: here 7 for six parameters.
// The next enum starts at that value, so a parameter added here would collide with
// DropFileCmd_Param_File unless the later enums move too.
enum SectionCmd_Params : ULONG {
    SectionCmd_Param_Section = 1,
    SectionCmd_Param_NavToSection = 2,
    SectionCmd_Param_UndoNavToSection = 3,
    SectionCmd_Param_NewSectionName = 4,
    SectionCmd_Param_NewOrder = 5,
    SectionCmd_Param_SaveForUndo = 6,
    Num_SectionCmd_Params = 7
};

// Continues at 7, where the section parameters end, so one number never means two parameters
// across the enums.
enum DropFileCmd_Params : ULONG {
    DropFileCmd_Param_File = 7,
    DropFileCmd_Param_InsertAfterName = 8,
    DropFileCmd_Param_InsertBeforeName = 9,
    DropFileCmd_Param_ForcePNG = 10,
    DropFileCmd_Param_Sectionname = 11,
    DropFileCmd_Param_UseDimensionDescription = 12,
    Num_DropFileCmd_Params = 13
};

// Continues at 13, the value of Num_DropFileCmd_Params; its own end marker is 15 for two
// parameters.
enum ReorderSectionsCmd_Params : ULONG {
    ReorderSectionsCmd_Param_PlotOrder = 13,
    ReorderSectionsCmd_Param_DescOrder = 14,
    Num_ReorderSectionsCmd_Params = 15
};

// The editor's side of a command context: the sections a command touched,
// announced to the viewer when the host completes the command, and the
// editor the command works for (a VT_BYREF QuillsetEditor*).
struct IDocumentEditorCommandContext : IUnknown {
    // The order of these virtual methods is the binary layout that callers rely on, so a method
    // may not be moved or inserted without changing the interface id.
    virtual HRESULT DeStylize(BSTR sectionHref, StylizationTiming when) = 0;
    virtual HRESULT Stylize(BSTR sectionHref, StylizationTiming when) = 0;
    virtual HRESULT ReStylize(BSTR sectionHref, StylizationTiming when) = 0;
    virtual HRESULT get_QuillsetEditor(VARIANT* editor) = 0;
    virtual HRESULT put_QuillsetEditor(VARIANT editor) = 0;
    virtual HRESULT put_SectionEditorCommandContext(IUnknown* context) = 0;
};

// The editor accessors have the same signatures as those of the command context, but the two
// interfaces are unrelated and must be queried for separately.
struct IQuillsetEditorContextVendor : IUnknown {
    virtual HRESULT get_QuillsetEditor(VARIANT* editor) = 0;
    virtual HRESULT put_QuillsetEditor(VARIANT editor) = 0;
    virtual HRESULT put_SectionContextVendor(IUnknown* vendor) = 0;
};

PLATFORM_INTERFACE_ID(IDocumentEditorCommandContext, Platform::MakeGuid("7B0E54A2-3C1D-4F8E-9A61-2D5C8B4E7F10"))
PLATFORM_INTERFACE_ID(IQuillsetEditorContextVendor, Platform::MakeGuid("C93A1F65-8E2B-4D07-B3C4-5A9E6D1F2B84"))

inline constexpr CLSID CLSID_CDeleteSectionCmd = Platform::MakeGuid("5E2A9C41-7B3D-4E6F-8A12-C4D5E6F70811");
inline constexpr CLSID CLSID_CRenameSectionCmd = Platform::MakeGuid("5E2A9C42-7B3D-4E6F-8A12-C4D5E6F70812");
inline constexpr CLSID CLSID_CReorderSectionCmd = Platform::MakeGuid("5E2A9C43-7B3D-4E6F-8A12-C4D5E6F70813");
inline constexpr CLSID CLSID_CChangeSectionCmd = Platform::MakeGuid("5E2A9C44-7B3D-4E6F-8A12-C4D5E6F70814");
inline constexpr CLSID CLSID_CDropFileCmd = Platform::MakeGuid("5E2A9C47-7B3D-4E6F-8A12-C4D5E6F70817");
inline constexpr CLSID CLSID_QuillsetEditorCommandContext = Platform::MakeGuid("5E2A9C48-7B3D-4E6F-8A12-C4D5E6F70818");
inline constexpr CLSID CLSID_QuillsetEditorContextVendor = Platform::MakeGuid("5E2A9C49-7B3D-4E6F-8A12-C4D5E6F70819");
inline constexpr CLSID CLSID_DirtyLittleReceiver = Platform::MakeGuid("5E2A9C4C-7B3D-4E6F-8A12-C4D5E6F7081C");

inline constexpr OLECHAR kDeleteSectionCmdProgId[] = u"QuillsetEditor.DeleteSectionCmd.1";
inline constexpr OLECHAR kRenameSectionCmdProgId[] = u"QuillsetEditor.RenameSectionCmd.1";
inline constexpr OLECHAR kReorderSectionCmdProgId[] = u"QuillsetEditor.ReorderSectionCmd.1";
inline constexpr OLECHAR kChangeSectionCmdProgId[] = u"QuillsetEditor.ChangeSectionCmd.1";
inline constexpr OLECHAR kDropFileCmdProgId[] = u"QuillsetEditor.DropFileCmd.1";
inline constexpr OLECHAR kCommandContextProgId[] = u"QuillsetEditor.QuillEditorCmdCntxt.1";
inline constexpr OLECHAR kContextVendorProgId[] = u"QuillsetEditor.QuillEditorCntxtVend.1";
inline constexpr OLECHAR kDirtyLittleReceiverProgId[] = u"QuillsetEditor.DirtyLittleReceiver.1";

#endif
