/*
 * Keeps one error record per thread, so that a failing callee can leave a description for its
 * caller. A record is filled through ICreateErrorInfo, placed in the thread's slot through
 * IErrorInfo, and leaves the slot when it is read. The helpers in Platform wrap this sequence for
 * plain strings.
 */
#include "platform/com/ErrorInfo.h"

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <new>

namespace {

class ErrorRecord : public IErrorInfo, public ICreateErrorInfo {
public:
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IErrorInfo, ICreateErrorInfo>(this, iid); }

    HRESULT GetSource(BSTR* source) override { return _copy(_source, source); }
    HRESULT GetDescription(BSTR* description) override { return _copy(_description, description); }
    HRESULT SetSource(LPCOLESTR source) override { return _store(source, _source); }
    HRESULT SetDescription(LPCOLESTR description) override { return _store(description, _description); }

private:
    static HRESULT _copy(const std::u16string& text, BSTR* out)
    {
        // An empty text still gives a non-null BSTR, so a null result here means that the
        // allocation failed.
        if (!out)
            return E_POINTER;
        *out = SysAllocStringLen(text.data(), UINT(text.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT _store(LPCOLESTR text, std::u16string& held)
    {
        // Assigning the string may allocate. The exception is turned into an HRESULT here so that
        // it does not cross the interface. Null is replaced first because a std::u16string cannot
        // be assigned from a null pointer.
        try {
            held = text ? text : u"";
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    std::u16string _source;
    std::u16string _description;
};

// The slot is local to the function and to the thread, so it needs no lock.
Platform::ComPtr<IErrorInfo>& threadRecord()
{
    thread_local Platform::ComPtr<IErrorInfo> record;
    return record;
}

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** record)
{
    if (!record)
        return E_POINTER;
    *record = Platform::ComObject<ErrorRecord>::Create(nullptr);
    return *record ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* record)
{
    if (reserved != 0)
        return E_INVALIDARG;
    threadRecord() = record;
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** record)
{
    if (!record)
        return E_POINTER;
    *record = nullptr;
    if (reserved != 0)
        return E_INVALIDARG;
    Platform::ComPtr<IErrorInfo>& held = threadRecord();
    if (!held)
        return S_FALSE;
    *record = held.get();
    (*record)->AddRef();
    // The caller's reference is added before the slot is emptied; in the other order the record
    // could be destroyed while it is handed over.
    held.reset();
    return S_OK;
}

namespace Platform {

void setErrorDescription(const std::u16string& description) noexcept
{
    ComPtr<ICreateErrorInfo> made;
    ComPtr<IErrorInfo> record;
    // Without memory for a record the failure goes untold, as it would on
    // the platform.
    if (FAILED(CreateErrorInfo(made.put())) || FAILED(made->SetDescription(description.c_str())) ||
        FAILED(made.queryInterface(record))) {
        // Clearing the slot keeps an older record from being taken for the description of this
        // failure.
        SetErrorInfo(0, nullptr);
        return;
    }
    SetErrorInfo(0, record.get());
}

std::u16string takeErrorDescription()
{
    ComPtr<IErrorInfo> record;
    // S_FALSE is a success code, so the test is against S_OK and not FAILED.
    if (GetErrorInfo(0, record.put()) != S_OK || !record)
        return std::u16string();
    BSTR description = nullptr;
    if (FAILED(record->GetDescription(&description)))
        return std::u16string();
    return ComBSTR::Attach(description).str();
}

void clearErrorInfo()
{
    SetErrorInfo(0, nullptr);
}

} // namespace Platform
