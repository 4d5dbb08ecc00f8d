#ifndef QUILLSETEDITOR_COMMANDS_SECTIONCOMMANDS_H
#define QUILLSETEDITOR_COMMANDS_SECTIONCOMMANDS_H

#include "QuillsetEditor/commands/SectionCmdImpl.h"

#include <map>

namespace KVXApplicationFramework {
class KVXAppSection;
}

// The undoable commands that change the sheets of the open document. Each
// reads its parameters once in Execute and keeps what undo and redo need;
// Execute, Undo and Redo answer S_OK whatever happens inside.

// Takes a section out of the document (it stays alive, still the
// document's) and puts it back on undo, at the end with its plot order.
class CDeleteSectionCmd : public SectionCmdImpl<CDeleteSectionCmd, 0, 0, 1> {
public:
    CDeleteSectionCmd();

    HRESULT Execute(IUnknown* context) override;
    HRESULT Undo(IUnknown* context) override;
    HRESULT Redo(IUnknown* context) override;

private:
    struct NameLess {
        bool operator()(const Platform::ComBSTR& left, const Platform::ComBSTR& right) const;
    };
    HRESULT _do(IUnknown* context);

    Platform::ComBSTR _undoNavSection;
    uint8_t _undoNav;
    std::map<Platform::ComBSTR, KVXApplicationFramework::KVXAppSection*, NameLess> _removedSections;
    double _savedPlotOrder;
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
    void _retitle(IUnknown* context, BSTR title);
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
    void _replot(IUnknown* context, double plotOrder);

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

    Platform::ComBSTR _targetSection;
    Platform::ComBSTR _previousSection;
};

#endif
