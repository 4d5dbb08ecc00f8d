#ifndef KVXHOST_SERVERS_SERVICEHANDLERS_H
#define KVXHOST_SERVERS_SERVICEHANDLERS_H

#include "host/Recording.h"
#include "host/interfaces/ServerInterfaces.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <map>

namespace KVXHost {

// Answers to RequestService by service number, set by whoever plays the
// host. A service without an answer leaves the value as given and succeeds.
class ServiceAnswers {
public:
    ServiceAnswers() = default;
    ServiceAnswers(const ServiceAnswers&) = delete;
    ServiceAnswers& operator=(const ServiceAnswers&) = delete;
    ~ServiceAnswers() { clear(); }

    void setAnswer(LONG service, const VARIANT& answer);
    void setFailure(LONG service, HRESULT failure);
    void clear();
    // Whether the service has an answer or a failure set.
    bool isSet(LONG service) const { return _answers.count(service) || _failures.count(service); }
    // Notes the request as "RequestService(N, value)" in the recorder.
    HRESULT answer(Recorder& recorder, LONG service, VARIANT* value) const;

private:
    std::map<LONG, VARIANT> _answers;
    std::map<LONG, HRESULT> _failures;
};

// The application's service handler, found through the finder.
class HostServiceHandler : public IQvServiceHandler, public Recorder {
public:
    HostServiceHandler() : Recorder("application") {}
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IQvServiceHandler>(this, iid); }

    HRESULT RequestService(LONG service, VARIANT* value) override { return answers.answer(*this, service, value); }

    ServiceAnswers answers;
};

// The one application handler of the process, made on first use.
HostServiceHandler& applicationServiceHandler();

class QvServiceHandlerFinder : public IQvServiceHandlerFinder, public Recorder {
public:
    QvServiceHandlerFinder() : Recorder("finder") {}
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IQvServiceHandlerFinder>(this, iid); }

    HRESULT GetHandler(IQvServiceHandler** handler) override;
};

// The viewer utility: a viewer's service handler is the viewer's frame,
// which this host's viewers are themselves (they offer IQvServiceHandler);
// the application is reached the same way.
class QvViewerUtility : public IQvViewerUtility, public Recorder {
public:
    // What the next calls answer instead of looking, when not S_OK.
    struct Settings {
        HRESULT serviceHandlerOf = S_OK;
        HRESULT applicationHandlerOf = S_OK;
    };
    static Settings& settings();

    QvViewerUtility() : Recorder("utility") {}
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IQvViewerUtility>(this, iid); }

    HRESULT ServiceHandlerOf(IDispatch* viewer, IQvServiceHandler** handler) override;
    HRESULT ApplicationHandlerOf(IDispatch* viewer, IQvServiceHandler** handler) override;

private:
    HRESULT _handlerOf(const char* call, HRESULT setting, IDispatch* viewer, IQvServiceHandler** handler);
};

} // namespace KVXHost

#endif
