#ifndef QUILLSETEDITOR_EDITOR_RECEIVERS_H
#define QUILLSETEDITOR_EDITOR_RECEIVERS_H

#include "host/interfaces/CommandInterfaces.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ConnectionPoint.h"

class QuillsetEditor;

// Sees every command the transmitter sends beside the document's undoable
// receiver, and marks the editor and the sections the command touches as
// changed.
class DirtyLittleReceiver : public IDataChangeCommandReceiver2 {
public:
    DirtyLittleReceiver() : _editor(nullptr) {}

    void* interfaceFor(REFIID iid) { return Platform::findInterface<IDataChangeCommandReceiver2>(this, iid); }

    // Always S_OK.
    HRESULT Receive(IDataChangeCommand* command) override;
    HRESULT get_CanUndo(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_CanRedo(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_CommandContextVendor(ICommandContextVendor2*) override { return E_NOTIMPL; }
    HRESULT get_CommandContextVendor(ICommandContextVendor2**) override { return E_NOTIMPL; }

    void setEditor(QuillsetEditor* editor) { _editor = editor; }
    QuillsetEditor* editor() const { return _editor; }

private:
    QuillsetEditor* _editor;
};

// Keeps the host's UNDO and REDO commands enabled exactly while the
// document's undoable receiver has something to undo or redo.
class UndoRedoStateReceiver {
public:
    UndoRedoStateReceiver(QuillsetEditor* editor, IDataChangeCommandReceiver2* receiver);
    ~UndoRedoStateReceiver();
    UndoRedoStateReceiver(const UndoRedoStateReceiver&) = delete;
    UndoRedoStateReceiver& operator=(const UndoRedoStateReceiver&) = delete;

    HRESULT OnUndoStateChange(BOOL undoable) { return _enable(u"UNDO", undoable); }
    HRESULT OnRedoStateChange(BOOL redoable) { return _enable(u"REDO", redoable); }

    bool subscribed() const { return _cookie != 0; }

private:
    // The event sink the receiver's connection point holds.
    class Sink : public IDataChangeCommandReceiverEvents {
    public:
        explicit Sink(UndoRedoStateReceiver* owner) : _owner(owner) {}
        void* interfaceFor(REFIID iid) { return Platform::findInterface<IDataChangeCommandReceiverEvents>(this, iid); }
        HRESULT OnUndoStateChange(BOOL undoable) override { return _owner ? _owner->OnUndoStateChange(undoable) : S_OK; }
        HRESULT OnRedoStateChange(BOOL redoable) override { return _owner ? _owner->OnRedoStateChange(redoable) : S_OK; }
        void forget() { _owner = nullptr; }

    private:
        UndoRedoStateReceiver* _owner;
    };

    HRESULT _enable(const OLECHAR* command, BOOL enabled);

    QuillsetEditor* _editor;
    Platform::ComPtr<IDataChangeCommandReceiver2> _receiver;
    Platform::ComPtr<Platform::ComObject<Sink>> _sink;
    Platform::ComPtr<IConnectionPoint> _point;
    DWORD _cookie;
};

#endif
