#ifndef KVXCORE_SIGNAL_H
#define KVXCORE_SIGNAL_H

#include "kvxcore/base/CoreMemory.h"

#include <condition_variable>
#include <mutex>

namespace KVXCore {

// Auto-reset event: a raise releases one waiter, or the next one to wait.
class KVXSignal : public virtual KVXCoreMemory {
public:
    KVXSignal();
    KVXSignal(const KVXSignal&) = delete;
    KVXSignal& operator=(const KVXSignal&) = delete;
    ~KVXSignal() override;

    void init();
    // 0 waits without time limit; false on time-out.
    bool wait(uint32_t milliseconds);
    void raise();

private:
    bool _initialized;
    bool _raised;
    std::mutex _guard;
    std::condition_variable _changed;
};

} // namespace KVXCore

#endif
