#ifndef QUILLSETEDITOR_COMMANDS_DATACHANGECOMMANDIMPL_H
#define QUILLSETEDITOR_COMMANDS_DATACHANGECOMMANDIMPL_H

#include "QuillsetEditor/EditorInterfaces.h"
#include "QuillsetEditor/commands/CommandParameters.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

// What every undoable command shares: the numbered parameters, the fixed
// answers of Chatter, UndoKiller and IsDirtying, and the view state captured
// through the context.
template <class T, int chatter, int undoKiller, int dirtying>
class IDataChangeCommandImpl : public IDataChangeCommand {
public:
    IDataChangeCommandImpl() : _viewStateCaptured(0) {}
    virtual ~IDataChangeCommandImpl() = default;
    IDataChangeCommandImpl(const IDataChangeCommandImpl&) = delete;
    IDataChangeCommandImpl& operator=(const IDataChangeCommandImpl&) = delete;

    void* interfaceFor(REFIID iid) { return Platform::findInterface<IDataChangeCommand>(this, iid); }

    HRESULT CaptureViewState(IUnknown* context) override
    {
        Platform::ComPtr<ICommandContext2> typed;
        if (!context || FAILED(typed.queryFrom(context)) || !typed)
            return E_FAIL;
        // What the context hands out replaces what was captured before.
        BSTR description = nullptr;
        BSTR view = nullptr;
        typed->CaptureViewState(&description, &view);
        _savedDescription = Platform::ComBSTR::Attach(description);
        _savedView = Platform::ComBSTR::Attach(view);
        _viewStateCaptured = 1;
        return S_OK;
    }

    HRESULT RestoreViewState(IUnknown* context) override
    {
        if (!_viewStateCaptured)
            return E_FAIL;
        Platform::ComPtr<ICommandContext2> typed;
        if (!context || FAILED(typed.queryFrom(context)) || !typed)
            return E_FAIL;
        typed->RestoreViewState(_savedDescription.get(), _savedView.get());
        return S_OK;
    }

    HRESULT get_Param(ULONG number, VARIANT* value) override { return _parameters.get(number, value); }

    HRESULT put_Param(ULONG number, VARIANT* value) override
    {
        HRESULT hr = _parameters.put(number, value);
        if (FAILED(hr))
            return hr;
        hr = onParamChanged(number);
        return hr == E_NOTIMPL || SUCCEEDED(hr) ? S_OK : hr;
    }

    HRESULT get_Chatter(VARIANT_BOOL* value) override { return _answer(value, chatter); }
    HRESULT get_UndoKiller(VARIANT_BOOL* value) override { return _answer(value, undoKiller); }
    HRESULT get_AffectedPages(VARIANT*) override { return S_OK; }
    HRESULT get_IsDirtying(VARIANT_BOOL* value) override { return _answer(value, dirtying); }

    virtual HRESULT onParamChanged(ULONG) { return E_NOTIMPL; }

protected:
    // Called first by every Execute: a view state captured before an
    // execution cannot be restored after it.
    void _forgetViewState() { _viewStateCaptured = 0; }

    // The parameter when it is stored with exactly that type.
    bool _readParam(ULONG number, VARTYPE type, VARIANT* value)
    {
        return SUCCEEDED(get_Param(number, value)) && value->vt == type;
    }

private:
    static HRESULT _answer(VARIANT_BOOL* out, int value)
    {
        if (!out)
            return E_FAIL;
        *out = value ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    CommandParameterStore _parameters;
    Platform::ComBSTR _savedDescription;
    Platform::ComBSTR _savedView;
    uint8_t _viewStateCaptured;
};

#endif
