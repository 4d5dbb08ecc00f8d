#ifndef QUILLSETEDITOR_COMMANDS_SECTIONCOMMANDS_H
#define QUILLSETEDITOR_COMMANDS_SECTIONCOMMANDS_H

#include "QuillsetEditor/commands/SectionCmdImpl.h"

// The undoable commands that change the sheets of the open document. Each
// reads its parameters once in Execute and keeps what undo and redo need;
// Execute, Undo and Redo answer S_OK whatever happens inside. Each keeps
// the sections it works on by identity, so its undo and redo reach them
// after a save has renamed them; an undo or redo that cannot reach its
// section any more tells why through the thread's error record.

// Takes a section out of the document (it stays alive, still the
// document's) and puts it back on undo where it was: in front of the section
// that followed it, with its plot order while that still shows it there.
class CDeleteSectionCmd : public SectionCmdImpl<CDeleteSectionCmd, 0, 0, 1> {
public:
    CDeleteSectionCmd();

    HRESULT Execute(IUnknown* context) override;
    HRESULT Undo(IUnknown* context) override;
    HRESULT Redo(IUnknown* context) override;

private:
    HRESULT _do(IUnknown* context, const char16_t* step);
    // A plot order that shows the section in front of the follower (last
    // without one): the saved one, unless a save numbered the sheets anew.
    double _plotOrderBefore(KVXApplicationFramework::KVXAppDocument* document,
                            KVXApplicationFramework::KVXAppSection* follower) const;

    Platform::ComBSTR _undoNavSection;
    uint8_t _undoNav;
    KVXApplicationFramework::KVXAppSectionReference _undoNavTarget;
    double _savedPlotOrder;
    KVXApplicationFramework::KVXAppSectionReference _follower;
    // The section is out of the document by this command's doing.
    bool _removed;
};

// Gives a section a new title, announced to the viewer as SECTION/RENAME.
class CRenameSectionCmd : public SectionCmdImpl<CRenameSectionCmd, 0, 0, 1> {
public:
    CRenameSectionCmd();

    HRESULT Execute(IUnknown* context) override;
    HRESULT Undo(IUnknown* context) override;
    HRESULT Redo(IUnknown* context) override;
    HRESULT get_AffectedPages(VARIANT* pages) override;

private:
    HRESULT _do(IUnknown* context);
    void _retitle(IUnknown* context, BSTR title, const char16_t* step);
    void _announce(IUnknown* context);

    Platform::ComBSTR _newTitle;
    Platform::ComBSTR _oldTitle;
    // Undo and redo only follow a rename that happened.
    bool _performed;
};

// Gives a section a new plot order.
class CReorderSectionCmd : public SectionCmdImpl<CReorderSectionCmd, 0, 0, 1> {
public:
    CReorderSectionCmd();

    HRESULT Execute(IUnknown* context) override;
    HRESULT Undo(IUnknown* context) override;
    HRESULT Redo(IUnknown* context) override;
    HRESULT get_AffectedPages(VARIANT* pages) override;

private:
    HRESULT _do(IUnknown* context);
    void _replot(IUnknown* context, double plotOrder, const char16_t* step);

    double _newPlotOrder;
    double _oldPlotOrder;
    bool _performed;
};

// Makes the viewer show another section; undo shows the one shown before.
class CChangeSectionCmd : public SectionCmdImpl<CChangeSectionCmd, 0, 0, 1> {
public:
    HRESULT Execute(IUnknown* context) override;
    HRESULT Undo(IUnknown* context) override;
    HRESULT Redo(IUnknown* context) override;

private:
    HRESULT _do(IUnknown* context);
    // The section to show now: the kept one under its current name.
    Platform::ComBSTR _nameNow(IUnknown* context, const KVXApplicationFramework::KVXAppSectionReference& section,
                               const Platform::ComBSTR& name);

    Platform::ComBSTR _targetSection;
    Platform::ComBSTR _previousSection;
    KVXApplicationFramework::KVXAppSectionReference _target;
    KVXApplicationFramework::KVXAppSectionReference _previous;
};

#endif
