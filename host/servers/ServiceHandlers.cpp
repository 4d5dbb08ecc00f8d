/*
 * Answers service requests from a table filled in by whoever plays the host. HostServiceHandler
 * forwards RequestService to its ServiceAnswers; the finder hands out the one process-wide
 * handler, and the viewer utility asks the viewer itself for the interface. What is set on the
 * application handler stays until it is replaced or cleared.
 */
#include "host/servers/ServiceHandlers.h"

#include "host/Values.h"

namespace KVXHost {

void ServiceAnswers::setAnswer(LONG service, const VARIANT& answer)
{
    // Copied into a local first: if the copy fails, the earlier answer and failure stay as they
    // were.
    VARIANT copy;
    VariantInit(&copy);
    if (FAILED(copyValue(&copy, answer)))
        return;
    auto found = _answers.find(service);
    if (found != _answers.end()) {
        VariantClear(&found->second);
        // The plain struct copy hands ownership to the map, so the local must not be cleared.
        found->second = copy;
    } else {
        _answers.emplace(service, copy);
    }
    _failures.erase(service);
}

void ServiceAnswers::setFailure(LONG service, HRESULT failure)
{
    // A stored answer stays but is hidden: after setAnswer(5, x) and setFailure(5, E_FAIL),
    // service 5 answers E_FAIL until setAnswer or clear drops the failure.
    _failures[service] = failure;
}

void ServiceAnswers::clear()
{
    for (auto& entry : _answers)
        VariantClear(&entry.second);
    _answers.clear();
    _failures.clear();
}

HRESULT ServiceAnswers::answer(Recorder& recorder, LONG service, VARIANT* value) const
{
    recorder.note("RequestService(" + std::to_string(service) + ", " + (value ? describe(*value) : "null") + ")");
    auto failure = _failures.find(service);
    if (failure != _failures.end())
        return failure->second;
    auto found = _answers.find(service);
    if (found == _answers.end())
        return S_OK;
    // Null matters only here, where there is a value to write; a service with nothing set succeeds
    // even with null.
    if (!value)
        return E_POINTER;
    return copyValue(value, found->second);
}

HostServiceHandler& applicationServiceHandler()
{
    // Lives as long as the process; references from the finder's callers
    // only count.
    static Platform::ComObject<HostServiceHandler>* handler = Platform::ComObject<HostServiceHandler>::Create(nullptr);
    return *handler;
}

HRESULT QvServiceHandlerFinder::GetHandler(IQvServiceHandler** handler)
{
    note("GetHandler");
    if (!handler)
        return E_POINTER;
    *handler = &applicationServiceHandler();
    (*handler)->AddRef();
    return S_OK;
}

QvViewerUtility::Settings& QvViewerUtility::settings()
{
    static Settings current;
    return current;
}

HRESULT QvViewerUtility::_handlerOf(const char* call, HRESULT setting, IDispatch* viewer, IQvServiceHandler** handler)
{
    note(call);
    if (!handler)
        return E_POINTER;
    *handler = nullptr;
    if (FAILED(setting))
        return setting;
    if (!viewer)
        return E_INVALIDARG;
    // On success QueryInterface has added the reference that the caller must release.
    return viewer->QueryInterface(Platform::uuidof<IQvServiceHandler>(), reinterpret_cast<void**>(handler));
}

HRESULT QvViewerUtility::ServiceHandlerOf(IDispatch* viewer, IQvServiceHandler** handler)
{
    return _handlerOf("ServiceHandlerOf", settings().serviceHandlerOf, viewer, handler);
}

HRESULT QvViewerUtility::ApplicationHandlerOf(IDispatch* viewer, IQvServiceHandler** handler)
{
    return _handlerOf("ApplicationHandlerOf", settings().applicationHandlerOf, viewer, handler);
}

} // namespace KVXHost
