#ifndef KVXHOST_INTERFACES_COMMANDINTERFACES_H
#define KVXHOST_INTERFACES_COMMANDINTERFACES_H

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

// The host's command machinery: undoable commands, the transmitter that
// sends each command to its receivers, the receivers with their undo and
// redo state, command contexts and the vendors that hand them out.

// One undoable edit. Slot order is fixed; the context of Execute, Undo and
// Redo is a command context (ICommandContext2 and what its vendor adds).
struct IDataChangeCommand : IUnknown {
    virtual HRESULT Execute(IUnknown* context) = 0;
    virtual HRESULT Undo(IUnknown* context) = 0;
    virtual HRESULT Redo(IUnknown* context) = 0;
    virtual HRESULT CaptureViewState(IUnknown* context) = 0;
    virtual HRESULT RestoreViewState(IUnknown* context) = 0;
    virtual HRESULT get_Param(ULONG number, VARIANT* value) = 0;
    virtual HRESULT put_Param(ULONG number, VARIANT* value) = 0;
    virtual HRESULT get_Chatter(VARIANT_BOOL* chatter) = 0;
    virtual HRESULT get_UndoKiller(VARIANT_BOOL* undoKiller) = 0;
    virtual HRESULT get_AffectedPages(VARIANT* pages) = 0;
    virtual HRESULT get_IsDirtying(VARIANT_BOOL* dirtying) = 0;
};

// The context a command runs against, vended fresh for every execution,
// undo and redo and completed when the command is done.
struct ICommandContext2 : IUnknown {
    virtual HRESULT Complete() = 0;
    virtual HRESULT CaptureViewState(BSTR* description, BSTR* view) = 0;
    virtual HRESULT RestoreViewState(BSTR description, BSTR view) = 0;
};

struct ICommandContextVendor2 : IUnknown {
    virtual HRESULT Vend(ICommandContext2** context) = 0;
    virtual HRESULT Complete(ICommandContext2* context) = 0;
    virtual HRESULT get_ContextId(BSTR* progId) = 0;
    virtual HRESULT put_ContextId(BSTR progId) = 0;
};

struct IDataChangeCommandReceiver2 : IUnknown {
    virtual HRESULT Receive(IDataChangeCommand* command) = 0;
    virtual HRESULT get_CanUndo(VARIANT_BOOL* canUndo) = 0;
    virtual HRESULT get_CanRedo(VARIANT_BOOL* canRedo) = 0;
    virtual HRESULT put_CommandContextVendor(ICommandContextVendor2* vendor) = 0;
    virtual HRESULT get_CommandContextVendor(ICommandContextVendor2** vendor) = 0;
};

// Fired by the undoable receiver through its connection point whenever a
// command changed its stacks.
struct IDataChangeCommandReceiverEvents : IUnknown {
    virtual HRESULT OnUndoStateChange(BOOL undoable) = 0;
    virtual HRESULT OnRedoStateChange(BOOL redoable) = 0;
};

struct IDataChangeCommandTransmitter : IUnknown {
    // A receiver already added is not added again (S_FALSE).
    virtual HRESULT AddReceiver(IDataChangeCommandReceiver2* receiver) = 0;
    virtual HRESULT RemoveReceiver(IDataChangeCommandReceiver2* receiver) = 0;
    // Hands the command to every receiver in the order they were added;
    // answers the first failure, after every receiver had it.
    virtual HRESULT Transmit(IDataChangeCommand* command) = 0;
};

// Several commands sent as one: executed and redone in order, undone in
// reverse.
struct IDataChangeCommandGroup : IDataChangeCommand {
    virtual HRESULT AddCommand(IDataChangeCommand* command) = 0;
    virtual HRESULT get_Count(LONG* count) = 0;
    // Zero-based, in the order the commands were added.
    virtual HRESULT get_Item(LONG index, IDataChangeCommand** command) = 0;
};

// Marks the commands that ask the undoable receiver to undo or redo its
// last command rather than to be executed themselves.
struct IUndoCommand2 : IUnknown {
};
struct IRedoCommand2 : IUnknown {
};

PLATFORM_INTERFACE_ID(IDataChangeCommand, Platform::MakeGuid("4400B837-1CBD-421F-A0ED-BBFA802B8E4D"))
PLATFORM_INTERFACE_ID(ICommandContext2, Platform::MakeGuid("143C367D-CF03-46EE-9EC5-98D23C50DF49"))
PLATFORM_INTERFACE_ID(ICommandContextVendor2, Platform::MakeGuid("4AF9E86E-E729-48E0-88E8-5EE433F8307D"))
PLATFORM_INTERFACE_ID(IDataChangeCommandReceiver2, Platform::MakeGuid("DAB3F5EB-D2C0-4C2E-AC4D-084F98E0BEBE"))
PLATFORM_INTERFACE_ID(IDataChangeCommandReceiverEvents, Platform::MakeGuid("5C1C9B11-0161-4BB3-9464-90A2246F44AD"))
PLATFORM_INTERFACE_ID(IDataChangeCommandTransmitter, Platform::MakeGuid("541E5A15-85C8-4ABC-9B22-5F23BF5EF667"))
PLATFORM_INTERFACE_ID(IDataChangeCommandGroup, Platform::MakeGuid("E182D967-38AD-40E1-8435-8ECE0096B460"))
PLATFORM_INTERFACE_ID(IUndoCommand2, Platform::MakeGuid("36FD0C1C-719E-4C9B-9B20-CD2521426084"))
PLATFORM_INTERFACE_ID(IRedoCommand2, Platform::MakeGuid("FE5B6FF6-6600-4D9D-A0CC-79AFA1B45C03"))

inline constexpr CLSID CLSID_DataChangeCommandTransmitter = Platform::MakeGuid("D3D60E97-095E-4DDA-971B-E9429E851F73");
inline constexpr CLSID CLSID_UndoableExecutingReceiver = Platform::MakeGuid("1E6CEF1C-F4B5-4472-A71F-823D94862F3D");
inline constexpr CLSID CLSID_DataChangeCommandGroup = Platform::MakeGuid("E1C5B6A1-0564-4387-98B9-9764A161873D");
inline constexpr CLSID CLSID_UndoCommand2 = Platform::MakeGuid("57181F42-7141-410C-9D2F-169DD4FD64D2");
inline constexpr CLSID CLSID_RedoCommand2 = Platform::MakeGuid("B6B03115-A86F-4B00-8CFB-8C8D92C44240");

inline constexpr OLECHAR kTransmitterProgId[] = u"Scrivant.DataChangeCommandTransmitter.1";
inline constexpr OLECHAR kUndoableReceiverProgId[] = u"Scrivant.UndoableExecutingReceiver.1";
inline constexpr OLECHAR kCommandGroupProgId[] = u"Scrivant.DataChangeCommandGroup.1";
inline constexpr OLECHAR kUndoCommand2ProgId[] = u"Scrivant.UndoCommand2.1";
inline constexpr OLECHAR kRedoCommand2ProgId[] = u"Scrivant.RedoCommand2.1";

#endif
