#include "kvxcore/base/Owner.h"

#include <algorithm>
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
    _owners.insert(owner);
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
    _owners.insert(owner);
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
    const std::vector<KVXOwner*> members = _owners.members();
    for (KVXOwner* member : members) {
        if (member == _owner || !_owners.contains(member))
            continue;
        _owners.erase(member);
        member->ownableDeleted(this);
    }
}

namespace {

bool before(const KVXOwner* left, const KVXOwner* right)
{
    return reinterpret_cast<uintptr_t>(left) < reinterpret_cast<uintptr_t>(right);
}

} // namespace

bool KVXOwnable::_OwnerSet::insert(KVXOwner* owner)
{
    if (contains(owner))
        return false;
    if (!spilled() && _count < kInline) {
        uint32_t at = _count;
        for (; at > 0 && before(owner, _inline[at - 1]); --at)
            _inline[at] = _inline[at - 1];
        _inline[at] = owner;
        ++_count;
        return true;
    }
    if (!spilled()) {
        if (!_spilled)
            _spilled.reset(new std::vector<KVXOwner*>());
        _spilled->assign(_inline, _inline + _count);
        _count = 0;
    }
    _spilled->insert(std::lower_bound(_spilled->begin(), _spilled->end(), owner, before), owner);
    return true;
}

bool KVXOwnable::_OwnerSet::erase(KVXOwner* owner)
{
    if (spilled()) {
        auto at = std::lower_bound(_spilled->begin(), _spilled->end(), owner, before);
        if (at == _spilled->end() || *at != owner)
            return false;
        _spilled->erase(at);
        return true;
    }
    for (uint32_t i = 0; i < _count; ++i) {
        if (_inline[i] != owner)
            continue;
        for (; i + 1 < _count; ++i)
            _inline[i] = _inline[i + 1];
        --_count;
        return true;
    }
    return false;
}

bool KVXOwnable::_OwnerSet::contains(const KVXOwner* owner) const
{
    if (spilled())
        return std::binary_search(_spilled->begin(), _spilled->end(), owner, before);
    for (uint32_t i = 0; i < _count; ++i)
        if (_inline[i] == owner)
            return true;
    return false;
}

std::vector<KVXOwner*> KVXOwnable::_OwnerSet::members() const
{
    if (spilled())
        return *_spilled;
    return std::vector<KVXOwner*>(_inline, _inline + _count);
}

} // namespace KVXCore
