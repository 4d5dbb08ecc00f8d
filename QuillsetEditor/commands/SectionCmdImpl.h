#ifndef QUILLSETEDITOR_COMMANDS_SECTIONCMDIMPL_H
#define QUILLSETEDITOR_COMMANDS_SECTIONCMDIMPL_H

#include "QuillsetEditor/commands/DataChangeCommandImpl.h"
#include "host/interfaces/ViewerInterfaces.h"
#include "kvxapp/SectionReference.h"

#include <string>

class QuillsetEditor;
class QvSection;

namespace KVXApplicationFramework {
class KVXAppDocument;
class KVXAppSection;
}

// How a command reaches the editor, the viewer and the host's sections
// through its context, and names what it touched to the context.
class SectionCommandReach {
public:
    SectionCommandReach() : _editor(nullptr) {}

    // S_OK once the editor is known; E_FAIL when the context gives none.
    HRESULT fetchEditor(IUnknown* context);
    // The viewer with a reference for the caller; the out pointer is
    // written, never read.
    HRESULT fetchViewer(IUnknown* context, IQvQuillsetViewer** viewer);
    // The viewer's private interface; E_FAIL without it.
    HRESULT fetchViewerPrivate(IUnknown* context, Platform::ComPtr<IQvQuillsetViewerPrivate2>& viewer);
    // S_OK as soon as the viewer was had; *section is the host section of
    // that name, or null when the viewer has none.
    HRESULT findHostSection(BSTR name, IUnknown* context, QvSection** section);
    // The editor's current document, or null.
    KVXApplicationFramework::KVXAppDocument* currentDocument();
    // The section the command works on: found by its name the first time,
    // and from then on by its identity, so that a save, which renames the
    // sections it writes, does not lose it. Null when the document no
    // longer holds it; the section name then stays the last one it had,
    // otherwise it follows the section's own.
    QvSection* reachSection(IUnknown* context);
    // An undo or redo of a change that was made changed nothing, for the
    // reason given ("is no longer in the document"): the caller learns so
    // through the thread's error record.
    void reportUnchanged(const char16_t* step, const char16_t* reason);
    static constexpr char16_t kGone[] = u"is no longer in the document";

    enum Stylization { kDeStylize, kStylize, kReStylize };
    // Tells the context, deferred; E_FAIL when it lacks either interface.
    static HRESULT stylize(IUnknown* context, Stylization kind, BSTR sectionName);
    // Asks the viewer to show the section next.
    HRESULT navigate(IUnknown* context, BSTR sectionName);

protected:
    QuillsetEditor* _editor;
    Platform::ComPtr<IQvQuillsetViewer> _viewer;
    Platform::ComBSTR _sectionName;
    KVXApplicationFramework::KVXAppSectionReference _section;
    // Whether reachSection found the section once.
    bool _sectionFound = false;
};

template <class T, int chatter, int undoKiller, int dirtying>
class SectionCmdImpl : public IDataChangeCommandImpl<T, chatter, undoKiller, dirtying>, public SectionCommandReach {
};

// Equal as the user's locale compares them (case-sensitive; null is empty).
bool sameSectionName(BSTR left, BSTR right);
// The host section the viewer knows by that name, or null.
QvSection* hostSectionNamed(IQvQuillsetViewerPrivate* viewer, BSTR name);
// The name the section has now (empty without a toolkit section).
Platform::ComBSTR sectionNameOf(const KVXApplicationFramework::KVXAppSection* section);
// The current name of a section the command keeps by identity while the
// document holds it, else the name given.
Platform::ComBSTR currentNameOf(const KVXApplicationFramework::KVXAppSectionReference& section,
                                KVXApplicationFramework::KVXAppDocument* document, const Platform::ComBSTR& name);

#endif
