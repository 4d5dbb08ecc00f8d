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
    // every object has one or two members, held in two words without an
    // allocation; past two, the second word holds the list of them all,
    // marked by its low bit (owners are at least 2-aligned, as they have a
    // virtual table), so that every ownable carries two words for the set.
    class _OwnerSet {
    public:
        _OwnerSet() : _words{0, 0} {}
        ~_OwnerSet() { delete _list(); }
        _OwnerSet(const _OwnerSet&) = delete;
        _OwnerSet& operator=(const _OwnerSet&) = delete;

        bool insert(KVXOwner* owner);
        bool erase(KVXOwner* owner);
        bool contains(const KVXOwner* owner) const
        {
            if (const std::vector<KVXOwner*>* list = _list())
                return _listHolds(*list, owner);
            const uintptr_t word = reinterpret_cast<uintptr_t>(owner);
            return word && (_words[0] == word || _words[1] == word);
        }
        uint32_t size() const
        {
            if (const std::vector<KVXOwner*>* list = _list())
                return uint32_t(list->size());
            return uint32_t(_words[0] != 0) + uint32_t(_words[1] != 0);
        }
        std::vector<KVXOwner*> members() const;

    private:
        static const uintptr_t kListed = 1;
        // The list of every member once there were more than two; it stays
        // until the set goes.
        std::vector<KVXOwner*>* _list() const
        {
            return (_words[1] & kListed) ? reinterpret_cast<std::vector<KVXOwner*>*>(_words[1] & ~kListed)
                                         : nullptr;
        }
        static bool _listHolds(const std::vector<KVXOwner*>& list, const KVXOwner* owner);
        KVXOwner* _at(size_t i) const { return reinterpret_cast<KVXOwner*>(_words[i]); }

        // Without a list: the members in order, null for none, the first
        // filled before the second.
        uintptr_t _words[2];
    };
    KVXOwner* _owner;
    _OwnerSet _owners;
};

} // namespace KVXCore

#endif
