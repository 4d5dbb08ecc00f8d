#ifndef KVXAPP_MESSAGE_H
#define KVXAPP_MESSAGE_H

#include "kvxcore/base/CoreMemory.h"
#include "kvxcore/containers/TypeId.h"

#include <cstdint>

namespace KVXApplicationFramework {

// A message of a concrete class, identified by the FNV-1a 64 hash of its
// class name so that the host and the component agree without shared types.
class KVXAppMessage : public virtual KVXCore::KVXCoreMemory {
public:
    class Response;

    // Receives messages of one type; usually mixed into a larger object.
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual uint64_t type() const = 0;
        // A new response or none; the dispatcher takes it over.
        virtual Response* handle(KVXAppMessage* message) = 0;
    };

    class Response {
    public:
        static constexpr int32_t kStop = 1;
        static constexpr int32_t kContinue = 2;

        virtual ~Response() = default;
        virtual uint64_t type() const = 0;
        int32_t status() const { return _status; }
        int32_t setStatus(int32_t status)
        {
            int32_t previous = _status;
            _status = status;
            return previous;
        }

    private:
        int32_t _status = kContinue;
    };

    ~KVXAppMessage() override = default;
    virtual uint64_t type() const = 0;
};

} // namespace KVXApplicationFramework

// Inside a message class: its classType, type() and a nested Handler whose
// type() is the message's.
#define KVX_APP_MESSAGE_TYPE(ClassName)                                                           \
public:                                                                                          \
    static uint64_t classType()                                                                  \
    {                                                                                            \
        static std::atomic<uint64_t> cache{0};                                                   \
        return KVXCore::KVXClassTypeId(cache, #ClassName);                                       \
    }                                                                                            \
    uint64_t type() const override { return classType(); }

// The nested Handler forwards to a handle taking the concrete message, so an
// object can embed the handlers of several messages side by side.
#define KVX_APP_MESSAGE_HANDLER(ClassName)                                                        \
public:                                                                                          \
    class Handler : public KVXApplicationFramework::KVXAppMessage::Handler {                     \
    public:                                                                                      \
        uint64_t type() const override { return ClassName::classType(); }                        \
        KVXApplicationFramework::KVXAppMessage::Response* handle(                                \
            KVXApplicationFramework::KVXAppMessage* message) override                            \
        {                                                                                        \
            ClassName* typed = dynamic_cast<ClassName*>(message);                                \
            return typed ? handle(typed) : nullptr;                                              \
        }                                                                                        \
        virtual KVXApplicationFramework::KVXAppMessage::Response* handle(ClassName*)             \
        {                                                                                        \
            return nullptr;                                                                      \
        }                                                                                        \
    };

#endif
