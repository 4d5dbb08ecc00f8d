#include "kvxcore/files/UnfinishedFiles.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace KVXCore {

namespace {

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
const size_t kSlots = 16;

// A slot's state word: the low two bits say free, busy or listed; the rest
// counts its uses, so a handler can tell that a name changed while it read it.
const uint32_t kFree = 0, kBusy = 1, kListed = 2, kStateBits = 3;

// Every member starts from a constant, so the slots are laid out zeroed when
// the program is loaded instead of being set by code before main.
struct Slot {
    std::atomic<uint32_t> state{0};
    char path[PATH_MAX] = {};
};

Slot g_slots[kSlots];

static_assert(std::atomic<uint32_t>::is_always_lock_free, "the signal handler reads the slots");

void removeListed(int signal)
{
    for (Slot& slot : g_slots) {
        const uint32_t before = slot.state.load(std::memory_order_acquire);
        if ((before & kStateBits) != kListed)
            continue;
        char path[PATH_MAX];
        std::memcpy(path, slot.path, sizeof path);
        path[PATH_MAX - 1] = 0;
        if (slot.state.load(std::memory_order_acquire) == before)
            ::unlink(path);
    }
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    // Delivered once this handler returns, now with the default action.
    ::raise(signal);
}

} // namespace

void KVXUnfinishedFiles::RemoveOnInterrupt()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeListed;
    sigemptyset(&action.sa_mask);
    for (int s : kInterrupts)
        sigaddset(&action.sa_mask, s);
    for (int s : kInterrupts)
        ::sigaction(s, &action, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
}

int KVXUnfinishedFiles::List(const std::string& path)
{
    if (path.empty() || path.size() >= PATH_MAX)
        return kNoSlot;
    for (size_t i = 0; i < kSlots; ++i) {
        uint32_t state = g_slots[i].state.load(std::memory_order_relaxed);
        if ((state & kStateBits) != kFree)
            continue;
        const uint32_t use = (state & ~kStateBits) + (kStateBits + 1);
        if (!g_slots[i].state.compare_exchange_strong(state, use | kBusy, std::memory_order_acq_rel))
            continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].state.store(use | kListed, std::memory_order_release);
        return int(i);
    }
    return kNoSlot;
}

void KVXUnfinishedFiles::Unlist(int slot)
{
    if (slot < 0 || size_t(slot) >= kSlots)
        return;
    const uint32_t state = g_slots[slot].state.load(std::memory_order_relaxed);
    g_slots[slot].state.store(state & ~kStateBits, std::memory_order_release);
}

KVXUnfinishedFiles::Guard::Guard()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int s : kInterrupts)
        sigaddset(&blocked, s);
    pthread_sigmask(SIG_BLOCK, &blocked, &_previous);
}

KVXUnfinishedFiles::Guard::~Guard()
{
    pthread_sigmask(SIG_SETMASK, &_previous, nullptr);
}

} // namespace KVXCore
