/*
 * Tracks who must hear of an object's deletion and which one of them owns it. The owner sits in
 * the same set as the observers, so a replaced owner stays on as an observer, as does one that
 * disowns without forgetting. Deletion goes through a copy of the set, erasing and then calling
 * each remaining member except the current owner. The set keeps up to two members in its own words
 * and moves to a sorted heap list at the third.
 */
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
    // The current owner has to leave through disown, since unobserve refuses it.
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
    // Inserting may run out of memory, so it comes before the owner changes.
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
    // Cleared before the call, so the callback already finds the object unowned.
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
    // Null on an unowned object also ends here, both being null.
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
        // Erased before the call, so the notification repeated by the base destructor does not
        // tell it twice.
        _owners.erase(member);
        member->ownableDeleted(this);
    }
}

namespace {

bool before(const KVXOwner* left, const KVXOwner* right)
{
    // Compared as integers because < on unrelated pointers has no guaranteed order.
    return reinterpret_cast<uintptr_t>(left) < reinterpret_cast<uintptr_t>(right);
}

} // namespace

bool KVXOwnable::_OwnerSet::insert(KVXOwner* owner)
{
    if (std::vector<KVXOwner*>* list = _list()) {
        auto at = std::lower_bound(list->begin(), list->end(), owner, before);
        if (at != list->end() && *at == owner)
            return false;
        list->insert(at, owner);
        return true;
    }
    if (contains(owner))
        return false;
    const uintptr_t word = reinterpret_cast<uintptr_t>(owner);
    if (!_words[0]) {
        _words[0] = word;
        return true;
    }
    if (!_words[1]) {
        // With 0x20 held, inserting 0x10 shifts 0x20 to the second word.
        if (before(owner, _at(0))) {
            _words[1] = _words[0];
            _words[0] = word;
        } else {
            _words[1] = word;
        }
        return true;
    }
    // The list is made before anything changes, so running out of memory
    // leaves the set as it was.
    std::unique_ptr<std::vector<KVXOwner*>> list(new std::vector<KVXOwner*>{_at(0), _at(1)});
    list->insert(std::lower_bound(list->begin(), list->end(), owner, before), owner);
    _words[0] = 0;
    // Released only now, so a failed insertion above still frees the list.
    _words[1] = reinterpret_cast<uintptr_t>(list.release()) | kListed;
    return true;
}

bool KVXOwnable::_OwnerSet::erase(KVXOwner* owner)
{
    if (std::vector<KVXOwner*>* list = _list()) {
        auto at = std::lower_bound(list->begin(), list->end(), owner, before);
        if (at == list->end() || *at != owner)
            return false;
        list->erase(at);
        return true;
    }
    const uintptr_t word = reinterpret_cast<uintptr_t>(owner);
    // Null would match an empty word and count as erased.
    if (!word)
        return false;
    if (_words[1] == word) {
        _words[1] = 0;
        return true;
    }
    if (_words[0] == word) {
        // Keeps the first word filled before the second; a sole member is replaced by zero.
        _words[0] = _words[1];
        _words[1] = 0;
        return true;
    }
    return false;
}

bool KVXOwnable::_OwnerSet::_listHolds(const std::vector<KVXOwner*>& list, const KVXOwner* owner)
{
    return std::binary_search(list.begin(), list.end(), owner, before);
}

std::vector<KVXOwner*> KVXOwnable::_OwnerSet::members() const
{
    if (const std::vector<KVXOwner*>* list = _list())
        return *list;
    KVXOwner* const members[2] = {_at(0), _at(1)};
    // The count ends the copy before any empty word.
    return std::vector<KVXOwner*>(members, members + size());
}

} // namespace KVXCore
