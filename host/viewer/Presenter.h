/*
 * Lets a host stand in for a presenter, its markup view and its markup mode, with the answers set
 * through plain setters. A caller gets from the presenter to the view and from the view to the
 * mode, which alone holds the on/off state. The editor, mode and view are held by value, so
 * pointers to them last only as long as the presenter.
 */
#ifndef KVXHOST_VIEWER_PRESENTER_H
#define KVXHOST_VIEWER_PRESENTER_H

#include "host/MessageSpy.h"
#include "host/Recording.h"
#include "host/interfaces/ViewerInterfaces.h"
#include "host/servers/SectionEditor.h"

#include <memory>

namespace KVXHost {

class HostMarkupMode : public QvMarkupMode, public Recorder {
public:
    HostMarkupMode() : Recorder("markupMode") {}
    virtual ~HostMarkupMode() = default;
    bool markupMode() const override { return _on; }
    void setMarkupMode(bool on) override;

private:
    bool _on = false;
};

class HostMarkupView : public QvMarkupView, public Recorder {
public:
    explicit HostMarkupView(HostMarkupMode* mode) : Recorder("markupView"), _mode(mode) {}
    virtual ~HostMarkupView() = default;
    QvMarkupMode* markupMode() override;
    void setHasMarkupMode(bool has) { _hasMode = has; }

private:
    // Not owned: the mode must outlive this view.
    HostMarkupMode* _mode;
    bool _hasMode = true;
};

// The presenter of the section shown, with its section editor (unless the
// section cannot be edited) and its markup mode. It hears the saved-views
// messages dispatched to it.
class HostPresenter : public QvPresenter, public Recorder {
public:
    HostPresenter();
    ~HostPresenter() override;

    QvSectionEditor* sectionEditor() override;
    QvMarkupView* markupView() override;
    void markupModeChanged() override;
    HWND windowHandle() override { return _window; }
    void setWindow(HWND window) { _window = window; }

    void setEditable(bool editable) { _editable = editable; }
    HostSectionEditor& editor() { return _editor; }
    HostMarkupView& view() { return _view; }
    HostMarkupMode& mode() { return _mode; }
    MessageSpy& savedViews() { return _savedViews; }

private:
    HostSectionEditor _editor;
    // Declared before the view, so it is constructed earlier and destroyed later; the view type
    // keeps only a plain pointer to its mode.
    HostMarkupMode _mode;
    HostMarkupView _view;
    MessageSpy _savedViews;
    bool _editable;
    HWND _window = nullptr;
};

} // namespace KVXHost

#endif
