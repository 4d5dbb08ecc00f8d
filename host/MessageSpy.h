#ifndef KVXHOST_MESSAGESPY_H
#define KVXHOST_MESSAGESPY_H

#include "host/Recording.h"
#include "kvxapp/MessageDispatcher.h"

#include <functional>
#include <string>

namespace KVXHost {

// A handler of one message class known only by its name, as the host knows
// the component's messages: its type id is the hash of the name. It notes
// each delivery in its recorder, hands the message to an observer when one
// is set (which may read it as its class) and answers nothing.
class MessageSpy : public KVXApplicationFramework::KVXAppMessage::Handler {
public:
    typedef std::function<void(KVXApplicationFramework::KVXAppMessage*)> Observer;

    MessageSpy(Recorder& recorder, std::string className);

    uint64_t type() const override { return _type; }
    KVXApplicationFramework::KVXAppMessage::Response* handle(KVXApplicationFramework::KVXAppMessage* message) override;

    const std::string& className() const { return _className; }
    void setObserver(Observer observer) { _observer = std::move(observer); }
    size_t deliveries() const { return _deliveries; }

private:
    Recorder& _recorder;
    std::string _className;
    uint64_t _type;
    Observer _observer;
    size_t _deliveries;
};

// The type id of a message class by its bare name.
uint64_t messageTypeOf(const std::string& className);

} // namespace KVXHost

#endif
