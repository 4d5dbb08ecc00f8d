#ifndef KVXHOST_MESSAGESPY_H
#define KVXHOST_MESSAGESPY_H

#include "host/Recording.h"
#include "kvxapp/MessageDispatcher.h"

#include <functional>
#include <string>

namespace KVXHost {

// A handler of one message class by its name, as the host knows the
// component's messages: its type id is the hash of the name. It notes each
// delivery in its recorder, as "handle(Name)" or, with a describer,
// "handle(Name: what the describer says)", hands the message to an
// observer when one is set, and answers nothing.
class MessageSpy : public KVXApplicationFramework::KVXAppMessage::Handler {
public:
    typedef std::function<void(KVXApplicationFramework::KVXAppMessage*)> Observer;
    typedef std::function<std::string(KVXApplicationFramework::KVXAppMessage*)> Describer;

    MessageSpy(Recorder& recorder, std::string className, Describer describer = Describer());

    uint64_t type() const override { return _type; }
    KVXApplicationFramework::KVXAppMessage::Response* handle(KVXApplicationFramework::KVXAppMessage* message) override;

    const std::string& className() const { return _className; }
    void setObserver(Observer observer) { _observer = std::move(observer); }
    size_t deliveries() const { return _deliveries; }

private:
    Recorder& _recorder;
    std::string _className;
    uint64_t _type;
    Describer _describer;
    Observer _observer;
    size_t _deliveries;
};

// The type id of a message class by its bare name.
uint64_t messageTypeOf(const std::string& className);

} // namespace KVXHost

#endif
