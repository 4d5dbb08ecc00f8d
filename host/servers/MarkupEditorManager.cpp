/*
 * Passes the editor's save events to handlers kept in one process-wide Settings object. Save and
 * save-as share _fire; the complete event goes straight to its handler. A cancel travels back
 * through the caller's flag object, not through the HRESULT.
 */
#include "host/servers/MarkupEditorManager.h"

namespace KVXHost {

HRESULT QvCancelFlag::get_Value(VARIANT_BOOL* cancelled)
{
    if (!cancelled)
        return E_POINTER;
    *cancelled = _value;
    return S_OK;
}

HRESULT QvCancelFlag::put_Value(VARIANT_BOOL cancelled)
{
    // VARIANT_TRUE is -1, so cancelling with it is noted as put_Value(-1).
    note("put_Value(" + std::to_string(cancelled) + ")");
    _value = cancelled;
    return S_OK;
}

QvMarkupEditorManager::Settings& QvMarkupEditorManager::settings()
{
    static Settings current;
    return current;
}

HRESULT QvMarkupEditorManager::_fire(const char* event, const SaveHandler& handler, BSTR* name, IUnknown* cancelFlag)
{
    note(std::string(event) + "(" + (name ? quoted(*name) : "null") + ")");
    if (!name)
        return E_POINTER;
    if (handler) {
        Platform::ComPtr<IQvCancelFlag> flag;
        // The flag stays null when the caller passes none, so a handler must check it before use.
        if (cancelFlag)
            flag.queryFrom(cancelFlag);
        handler(name, flag.get());
    }
    return S_OK;
}

HRESULT QvMarkupEditorManager::FireOnSaveEvent(BSTR* name, IUnknown* cancelFlag)
{
    return _fire("FireOnSaveEvent", settings().onSave, name, cancelFlag);
}

HRESULT QvMarkupEditorManager::FireOnSaveAsEvent(BSTR* name, IUnknown* cancelFlag)
{
    return _fire("FireOnSaveAsEvent", settings().onSaveAs, name, cancelFlag);
}

HRESULT QvMarkupEditorManager::FireOnSaveCompleteEvent(BSTR name, LONG status)
{
    note("FireOnSaveCompleteEvent(" + quoted(name) + ", " + std::to_string(status) + ")");
    if (settings().onSaveComplete)
        settings().onSaveComplete(name, status);
    return S_OK;
}

} // namespace KVXHost
