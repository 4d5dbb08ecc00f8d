/*
 * Owns the host's section editor, markup view and mode, and hands them out as plain pointers while
 * noting each request. Its saved-views message handler is registered from construction to
 * destruction.
 */
#include "host/viewer/Presenter.h"

#include "host/interfaces/ViewerMessages.h"

namespace KVXHost {

void HostMarkupMode::setMarkupMode(bool on)
{
    note(on ? "setMarkupMode(true)" : "setMarkupMode(false)");
    _on = on;
}

QvMarkupMode* HostMarkupView::markupMode()
{
    note("markupMode");
    return _hasMode ? _mode : nullptr;
}

HostPresenter::HostPresenter()
    : Recorder("presenter"),
      _view(&_mode),
      _savedViews(*this, "CMyViewsMessage",
                  [](KVXApplicationFramework::KVXAppMessage* message) {
                      // A message of another type gives null here and so an empty text.
                      auto* views = dynamic_cast<CMyViewsMessage*>(message);
                      return views ? views->action().toUTF8<std::string>() : std::string();
                  }),
      _editable(true)
{
    registerMessageHandler(&_savedViews);
}

HostPresenter::~HostPresenter()
{
    // Runs while _savedViews still exists, since members are destroyed after this body. The catch
    // keeps an exception from leaving the destructor, which would terminate the process.
    try {
        unregisterMessageHandler(&_savedViews);
    } catch (...) {
        // Already gone: nothing to drop.
    }
}

QvSectionEditor* HostPresenter::sectionEditor()
{
    note("sectionEditor");
    return _editable ? &_editor : nullptr;
}

QvMarkupView* HostPresenter::markupView()
{
    note("markupView");
    return &_view;
}

void HostPresenter::markupModeChanged()
{
    note("markupModeChanged");
}

} // namespace KVXHost
