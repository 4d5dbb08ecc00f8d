#include "kvxcore/Owner.h"

#include <vector>

namespace KVXCore {

void KVXOwner::ownershipReleased(KVXOwnable*) {}

void KVXOwner::ownableDeleted(KVXOwnable*) {}

void KVXOwner::_letGo(KVXOwnable* ownable)
{
    if (!ownable)
        return;
    if (ownable->owner() == this)
        ownable->disown(this, true);
    else
        ownable->unobserve(this);
}

KVXOwnable::KVXOwnable() : _owner(nullptr) {}

KVXOwnable::KVXOwnable(const KVXOwnable&) : KVXCoreMemory(), _owner(nullptr) {}

KVXOwnable& KVXOwnable::operator=(const KVXOwnable&)
{
    return *this;
}

KVXOwnable::~KVXOwnable()
{
    // Safety net for a derived class that did not notify: no observer keeps
    // a pointer to a destroyed object. After a notification it finds nobody.
    _notifyDelete();
}

void KVXOwnable::own(KVXOwner* owner)
{
    if (!owner || owner == _owner)
        return;
    KVXOwner* former = _owner;
    _owners.insert(owner, false);
    _owner = owner;
    if (former)
        former->ownershipReleased(this);
}

bool KVXOwnable::disown(KVXOwner* owner, bool forget)
{
    if (!_owner || owner != _owner)
        return false;
    if (forget)
        _owners.erase(owner);
    _owner = nullptr;
    owner->ownershipReleased(this);
    return true;
}

void KVXOwnable::observe(KVXOwner* owner)
{
    if (!owner || owner == _owner)
        return;
    _owners.insert(owner, false);
}

bool KVXOwnable::unobserve(KVXOwner* owner)
{
    if (owner == _owner)
        return false;
    _owners.erase(owner);
    return true;
}

void KVXOwnable::_notifyDelete()
{
    if (_owners.size() == 0 || (_owners.size() == 1 && _owner))
        return;
    // The calls may change the set (an observer unobserving itself, or
    // another one), so walk a copy and skip whoever has left meanwhile.
    std::vector<KVXOwner*> members;
    members.reserve(_owners.size());
    KVXSortedList<KVXOwner*>::ConstIterator* walk = _owners.constIterator();
    if (walk) {
        for (; walk->valid(); walk->next())
            members.push_back(walk->get());
        delete walk;
    }
    for (KVXOwner* member : members) {
        if (member == _owner || !_owners.contains(member))
            continue;
        _owners.erase(member);
        member->ownableDeleted(this);
    }
}

} // namespace KVXCore
