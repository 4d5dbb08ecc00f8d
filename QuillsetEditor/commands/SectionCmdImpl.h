#ifndef QUILLSETEDITOR_COMMANDS_SECTIONCMDIMPL_H
#define QUILLSETEDITOR_COMMANDS_SECTIONCMDIMPL_H

#include "QuillsetEditor/commands/DataChangeCommandImpl.h"
#include "host/interfaces/ViewerInterfaces.h"

class QuillsetEditor;
class QvSection;

namespace KVXApplicationFramework {
class KVXAppDocument;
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

    enum Stylization { kDeStylize, kStylize, kReStylize };
    // Tells the context, deferred; E_FAIL when it lacks either interface.
    static HRESULT stylize(IUnknown* context, Stylization kind, BSTR sectionName);
    // Asks the viewer to show the section next.
    HRESULT navigate(IUnknown* context, BSTR sectionName);

protected:
    QuillsetEditor* _editor;
    Platform::ComPtr<IQvQuillsetViewer> _viewer;
    Platform::ComBSTR _sectionName;
};

template <class T, int chatter, int undoKiller, int dirtying>
class SectionCmdImpl : public IDataChangeCommandImpl<T, chatter, undoKiller, dirtying>, public SectionCommandReach {
};

// Equal as the user's locale compares them (case-sensitive; null is empty).
bool sameSectionName(BSTR left, BSTR right);
// The host section the viewer knows by that name, or null.
QvSection* hostSectionNamed(IQvQuillsetViewerPrivate* viewer, BSTR name);

#endif
