#ifndef QUILLSETEDITOR_COMMANDS_DROPFILECMD_H
#define QUILLSETEDITOR_COMMANDS_DROPFILECMD_H

#include "QuillsetEditor/commands/SectionCmdImpl.h"
#include "kvxapp/PackageMessages.h"
#include "kvxcore/base/Owner.h"

#include <vector>

class QvDocument;

namespace KVXCore {
class KVXException;
}

namespace KVXApplicationFramework {
class KVXAppSection;
}

namespace DropFileCmd {

// What a step owns it owns through this base; it is told nothing it must
// act on unless it overrides ownableDeleted.
class Owner : public KVXCore::KVXOwner {
public:
    void ownershipReleased(KVXCore::KVXOwnable*) override {}
    void ownableDeleted(KVXCore::KVXOwnable*) override {}

protected:
    // Deletes what the step still owns, else stops observing it.
    template <class Held>
    void _letGoOf(Held*& held)
    {
        if (!held)
            return;
        if (held->owner() == this)
            delete held;
        else
            held->unobserve(this);
        held = nullptr;
    }
};

} // namespace DropFileCmd

// Inserts the sheets of another package into the open document as one
// undoable command. Execute opens the package into a second document of
// the host's, answering its password requests, and records every change as
// a reversible step; Undo runs the steps backwards, Redo forwards again.
class CDropFileCmd : public SectionCmdImpl<CDropFileCmd, 0, 0, 1>,
                     public KVXApplicationFramework::KVXAppPackageEncryptedMessage::Handler {
public:
    // One reversible step. Neither operation fails towards its caller.
    class IMiniCommand {
    public:
        virtual ~IMiniCommand() = default;
        virtual void undo(IDocumentEditorCommandContext* context) = 0;
        virtual void perform(IDocumentEditorCommandContext* context) = 0;
    };
    class _InsertSectionCmd;
    class _InsertResourceCmd;
    class _MoveSectionCmd;

    CDropFileCmd();
    ~CDropFileCmd() override;

    HRESULT Execute(IUnknown* context) override;
    HRESULT Undo(IUnknown* context) override;
    HRESULT Redo(IUnknown* context) override;

    // The host asks for the password of the package being opened.
    KVXApplicationFramework::KVXAppMessage::Response* handle(
        KVXApplicationFramework::KVXAppPackageEncryptedMessage* message) override;

    // Takes the step over; it runs after those appended before it.
    void appendMiniCommand(IMiniCommand* step);
    size_t miniCommandCount() const { return _miniCommands.size(); }
    // The outcome of the last build: S_OK, or why nothing is run.
    HRESULT buildResult() const { return _buildResult; }
    // Whether a typed password is still held (only while the package opens).
    bool holdsPassword() const { return !_storedPassword.empty(); }

private:
    bool _readText(ULONG number, Platform::ComBSTR& text);
    int32_t _readShort(ULONG number);
    HRESULT _build(IUnknown* context);
    void _openSource(IUnknown* context);
    void _loadSource();
    void _reportLoadFailure(int32_t code, const KVXCore::KVXString& message);
    // Why the package adds nothing, for the caller to read from the
    // thread's error record.
    void _tellCause(const KVXCore::KVXException* failure);
    HRESULT _placeSections();
    void _addGlobalDefinitions();
    void _clearMiniCommands();
    void _forgetPassword();
    enum ViewerStateFlag { kPromptActive, kEntryCancelled };
    void _setViewerStateFlag(ViewerStateFlag flag, bool value);

    QvViewerState* _viewerState;
    Platform::ComBSTR _file;
    Platform::ComBSTR _storedPassword;
    Platform::ComBSTR _insertAfterName;
    Platform::ComBSTR _insertBeforeName;
    uint8_t _storedPasswordTried;
    int32_t _forcePng;
    Platform::ComBSTR _sectionNameParameter;
    int32_t _useDimensionDescription;
    QvDocument* _targetDocument;
    QvDocument* _sourceDocument;
    std::vector<IMiniCommand*> _miniCommands;
    HRESULT _buildResult;
    bool _built;
};

#endif
