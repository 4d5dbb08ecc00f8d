/*
 * Computes a message's type id as the FNV-1a hash of its class name and reports deliveries under
 * that name.
 */
#include "host/MessageSpy.h"

#include "kvxcore/containers/TypeId.h"

namespace KVXHost {

uint64_t messageTypeOf(const std::string& className)
{
    KVXCore::tKVXFNV1A64HashKernel<char> kernel;
    return kernel(className.c_str(), KVXCore::tKVXFNV1A64HashKernel<char>::kOffsetBasis);
}

// The hash reads the member because the parameter is already moved from.
MessageSpy::MessageSpy(Recorder& recorder, std::string className, Describer describer)
    : _recorder(recorder),
      _className(std::move(className)),
      _type(messageTypeOf(_className)),
      _describer(std::move(describer)),
      _deliveries(0)
{
}

KVXApplicationFramework::KVXAppMessage::Response* MessageSpy::handle(KVXApplicationFramework::KVXAppMessage* message)
{
    ++_deliveries;
    // Noted before the observer runs, so whatever the observer records follows its delivery.
    _recorder.note("handle(" + _className + (_describer ? ": " + _describer(message) : std::string()) + ")");
    if (_observer)
        _observer(message);
    return nullptr;
}

} // namespace KVXHost
