#ifndef KVXCORE_OWNER_H
#define KVXCORE_OWNER_H

#include "kvxcore/base/CoreMemory.h"
#include <cstdint>
#include <memory>
#include <vector>

namespace KVXCore {

class KVXOwnable;

// Whoever owns or observes ownables: told when it loses ownership and when
// an object it observes (or formerly owned) is being deleted, so it can drop
// its references.
class KVXOwner : public virtual KVXCoreMemory {
public:
    ~KVXOwner() override = default;
    virtual void ownershipReleased(KVXOwnable* ownable);
    virtual void ownableDeleted(KVXOwnable* ownable);

protected:
    // For destructors of containers: leaves the object's owner set without
    // being told anything more, so the object never reaches a destroyed owner.
    void _letGo(KVXOwnable* ownable);
};

// Base of package objects held by containers that own or only observe them.
// Not locked: an ownable and its owners are used by one thread at a time.
class KVXOwnable : public virtual KVXCoreMemory {
public:
    KVXOwnable();
    // A copy is a new object: unowned and unobserved.
    KVXOwnable(const KVXOwnable& other);
    KVXOwnable& operator=(const KVXOwnable& other);
    ~KVXOwnable() override;

    KVXOwner* owner() const { return _owner; }
    // Null owners are ignored.
    void own(KVXOwner* owner);
    bool disown(KVXOwner* owner, bool forget);
    void observe(KVXOwner* owner);
    bool unobserve(KVXOwner* owner);

    // Whether the owner is in the set to be told of the deletion (the
    // current owner included), for tests and diagnostics.
    bool isObservedBy(KVXOwner* owner) const { return _owners.contains(owner); }
    uint32_t observerCount() const { return _owners.size(); }

protected:
    // Every derived destructor calls this first: tells each member of the set
    // but the current owner that the object is going. Members that leave the
    // set during the calls are not told.
    void _notifyDelete();

private:
    // The owner set: ordered by pointer value, each at most once. Nearly
    // every object has one or two members, held without an allocation.
    class _OwnerSet {
    public:
        _OwnerSet() : _count(0), _inline{nullptr, nullptr} {}
        _OwnerSet(const _OwnerSet&) = delete;
        _OwnerSet& operator=(const _OwnerSet&) = delete;

        bool insert(KVXOwner* owner);
        bool erase(KVXOwner* owner);
        bool contains(const KVXOwner* owner) const;
        uint32_t size() const { return uint32_t(spilled() ? _spilled->size() : _count); }
        std::vector<KVXOwner*> members() const;

    private:
        bool spilled() const { return _spilled && !_spilled->empty(); }

        static const uint32_t kInline = 2;
        uint32_t _count;
        KVXOwner* _inline[kInline];
        // Every member once there are more than fit inline; made when first
        // needed, so that an object of few owners costs one pointer for it.
        std::unique_ptr<std::vector<KVXOwner*>> _spilled;
    };

    KVXOwner* _owner;
    _OwnerSet _owners;
};

} // namespace KVXCore

#endif
