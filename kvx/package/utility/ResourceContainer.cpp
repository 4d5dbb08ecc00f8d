/*
 * Holds resources so that they can be found by href, object id, role and mime type, and writes
 * them out as XML. A few resources sit in a plain array. When there are too many, an href or
 * object id is shared, a parent is given or a walk by href is asked for, _promote moves them for
 * good into hashed and ordered indexes; methods branch on _big. There a resource has one entry,
 * linked into one list for its role and one for its mime type. _enterHeld and _removeResource keep
 * the indexes in step and renew the stamp.
 */
#include "kvx/package/utility/ResourceContainer.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/containers/TypeId.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address checker by a macro, Clang through __has_feature. The second test is
// nested because a compiler without __has_feature could not parse a condition that calls it.
#define KVX_RESOURCES_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVX_RESOURCES_POISON 1
#endif
#endif
#ifdef KVX_RESOURCES_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

// The text a resource is grouped and sorted under: its mime type when mime is true, else its role.
// It is passed on by reference, so _GroupOf can compare addresses before it compares texts.
const KVXString& indexText(const KVXResource* resource, bool mime)
{
    return mime ? resource->mimeType() : resource->role();
}

// An erased held entry stays in its block for the next one added: under the
// address checker it is marked unusable meanwhile, so that a use of it is
// still caught.
void poisonEntry(void* entry, size_t size)
{
#ifdef KVX_RESOURCES_POISON
    __asan_poison_memory_region(entry, size);
#else
    (void)entry;
    (void)size;
#endif
}

// Must come before an erased entry is touched again, even to read its free-list link; _take and
// ~_HeldIndex both do it in that order.
void unpoisonEntry(void* entry, size_t size)
{
#ifdef KVX_RESOURCES_POISON
    __asan_unpoison_memory_region(entry, size);
#else
    (void)entry;
    (void)size;
#endif
}

// Puts a slot of the held index in the first free place from its home.
template <typename Slot>
void placeHeldSlot(Slot* slots, size_t mask, const Slot& slot)
{
    // The mask is the capacity less one, which gives a remainder only while the capacity is a
    // power of two. With mask 7, hash 23 starts at slot 7 and goes on at slot 0 if that is taken.
    // There must be a free slot, or the loop would not end.
    size_t at = slot.hash & mask;
    while (slots[at].entry)
        at = (at + 1) & mask;
    slots[at] = slot;
}

} // namespace

KVXResource*& KVXResourceContainer::_Range::value(const char* function)
{
    // Past the last resource there is nothing to refer to, so the call throws instead of handing
    // out a reference to a null pointer.
    if (!_current)
        KVX_THROW(KVXCore::KVXDoesNotExistException, u"No more elements", function);
    return _current;
}

const KVXCore::KVXWChar* const& KVXResourceContainer::_Range::key(const char* function)
{
    if (!_current)
        KVX_THROW(KVXCore::KVXDoesNotExistException, u"No more elements", function);
    // Not given by the step: the resource's own text, read only when asked.
    if (!_key)
        _key = indexText(_current, _mime);
    return _key;
}

namespace {

// Shared by every container, so that no two give the same stamp.
uint64_t newStamp()
{
    // Only uniqueness matters, and no other data is published through the counter, so relaxed
    // ordering is enough. fetch_add gives the old value, so the first stamp is 1.
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// As the href and object id indexes compare: up to the first zero. Texts
// equal as stored are equal so too, which settles the usual hit at once.
bool sameKey(const KVXString& left, const KVXString& right)
{
    return left == right || KVXCore::KVXWideCompareNullSafe(left, right) == 0;
}

} // namespace

// Where a walk starts: at the earliest added resource of the given text, or, when text is null, at
// the earliest one of the least text. Both forms must agree on this, as a container may be in
// either.
KVXResource* KVXResourceContainer::_first(bool mime, const KVXString* text, const KVXCore::KVXWChar*& key)
{
    if (_big) {
        _TextIndex& index = mime ? _big->byMime : _big->byRole;
        _TextIndex::iterator group = text ? index.find(*text) : index.begin();
        if (group == index.end())
            return nullptr;
        key = group->first.chars();
        return _ResourceAt(group->second.first, mime);
    }
    // The key is the resource's own text, left for the iterator to read if
    // it is asked: most walks want the resources only.
    key = nullptr;
    int found = -1;
    if (text) {
        for (uint32_t at = 0; at < _smallCount && found < 0; ++at)
            if (indexText(_small[at].resource, mime) == *text)
                found = int(at);
    } else if (_smallCount) {
        // The least text, the earliest of equal ones.
        found = 0;
        for (uint32_t at = 1; at < _smallCount; ++at)
            if (indexText(_small[at].resource, mime) < indexText(_small[found].resource, mime))
                found = int(at);
    }
    return found < 0 ? nullptr : _small[found].resource;
}

// Goes on from the resource last given, not from a kept position: first to the next of the same
// text, then, unless one is set, to the first of the next text up. With texts b, a, b in the array
// a full walk gives places 1, 0, 2: no later a follows place 1, the least greater text is first
// met at 0, and from there the later b is at 2.
KVXResource* KVXResourceContainer::_after(KVXResource* current, bool mime, bool one, const KVXCore::KVXWChar*& key)
{
    if (_big) {
        // The resource may have left the container since the last step. There is then no place to
        // go on from, and the walk ends.
        _Held* held = _find(current);
        if (!held)
            return nullptr;
        _Member& member = mime ? held->mime : held->role;
        if (member.next)
            return _ResourceAt(member.next, mime);
        if (one)
            return nullptr;
        // With no next member, the resource is the last of its group, so its group is the one
        // whose list ends at this member. The group after it in the index has the next text up.
        _TextIndex& index = mime ? _big->byMime : _big->byRole;
        _TextIndex::iterator group =
            _GroupEndingAt(index, mime ? _big->lastMime : _big->lastRole, indexText(current, mime), member, false);
        if (group == index.end() || ++group == index.end())
            return nullptr;
        key = group->first.chars();
        return _ResourceAt(group->second.first, mime);
    }
    key = nullptr;
    const int at = _smallAt(current);
    // Alone, it has nothing after it.
    if (at < 0 || _smallCount == 1)
        return nullptr;
    const KVXString& text = indexText(current, mime);
    for (uint32_t later = uint32_t(at) + 1; later < _smallCount; ++later)
        if (indexText(_small[later].resource, mime) == text)
            return _small[later].resource;
    if (one)
        return nullptr;
    // The first of the next text up.
    int found = -1;
    for (uint32_t other = 0; other < _smallCount; ++other) {
        const KVXString& otherText = indexText(_small[other].resource, mime);
        // Both comparisons are strict, so of several resources with the next text the earliest is
        // kept, which is where the walk through that text has to begin.
        if (text < otherText && (found < 0 || otherText < indexText(_small[found].resource, mime)))
            found = int(other);
    }
    return found < 0 ? nullptr : _small[found].resource;
}

// Compares addresses as KVXOwnable, the type in which a deletion is reported, so nothing is read
// from the objects. The null test passes over places the destructor has emptied. Gives -1 when the
// resource is not held.
int KVXResourceContainer::_smallAt(const KVXCore::KVXOwnable* resource) const
{
    for (uint32_t at = 0; at < _smallCount; ++at)
        if (_small[at].resource && static_cast<const KVXCore::KVXOwnable*>(_small[at].resource) == resource)
            return int(at);
    return -1;
}

// Refuses a resource that would share its href or object id with a held one. The array has no way
// to say which of two holders comes first, while the indexes keep the second one as a shadow.
bool KVXResourceContainer::_smallTakes(const KVXResource* resource) const
{
    if (_smallCount >= kSmallMost)
        return false;
    const bool hasObjectId = !resource->objectId().isEmpty();
    for (uint32_t at = 0; at < _smallCount; ++at) {
        const _Small& held = _small[at];
        if (sameKey(held.resource->href(), resource->href()))
            return false;
        if (hasObjectId && held.objectIdAtAdd && sameKey(held.resource->objectId(), resource->objectId()))
            return false;
    }
    return true;
}

void KVXResourceContainer::_smallAppend(KVXResource* resource)
{
    if (_smallCount == _smallCapacity) {
        // Capacities run 1, 2, 4 and so on. The new array is filled before the old one is freed,
        // so a failed allocation leaves the list as it was.
        const uint32_t capacity = _smallCapacity ? _smallCapacity * 2 : 1;
        _Small* grown = new _Small[capacity];
        std::copy(_small, _small + _smallCount, grown);
        delete[] _small;
        _small = grown;
        _smallCapacity = capacity;
    }
    _small[_smallCount++] = _Small{resource, !resource->objectId().isEmpty()};
}

// Gives the order the role or mime index would give: by text, and in the order added within one
// text. The stable sort is needed for the second part.
std::vector<KVXResource*> KVXResourceContainer::_smallInOrder(bool mime) const
{
    std::vector<KVXResource*> ordered;
    ordered.reserve(_smallCount);
    for (uint32_t at = 0; at < _smallCount; ++at)
        ordered.push_back(_small[at].resource);
    std::stable_sort(ordered.begin(), ordered.end(), [mime](const KVXResource* left, const KVXResource* right) {
        return indexText(left, mime) < indexText(right, mime);
    });
    return ordered;
}

// Enters a resource in the indexes. For one already held, only the href and object id entries are
// gone through again; its sequence, its objectIdAtAdd and its lists stay those of the first time.
// When hrefKey is given, the key of the href need not be made again.
KVXResourceContainer::_Held* KVXResourceContainer::_enterHeld(KVXResource* resource, bool objectIdAtAdd, bool replace,
                                                               const _KeyedIndex::Key* hrefKey)
{
    _big->stamp = newStamp();
    std::pair<_Held*, bool> place = _big->heldIndex.emplace(resource);
    _Held* held = place.first;
    const bool added = place.second;
    if (added) {
        // Sequences start at 1 and rise. _unindex relies on 0 lying below them, and the destructor
        // sorts by them to get back the order of adding.
        held->sequence = ++_nextSequence;
        held->objectIdAtAdd = objectIdAtAdd;
        held->hrefShadowed = false;
        held->objectIdShadowed = false;
        held->hasChildLink = false;
    }
    _index(_big->byHref, resource->href(), hrefKey ? *hrefKey : _HrefKeyOf(*resource), *held, held->hrefShadowed,
           replace, false);
    if (held->objectIdAtAdd) {
        const KVXString& objectId = resource->objectId();
        _index(_big->byObjectId, objectId, _KeyedIndex::KeyOf(objectId), *held, held->objectIdShadowed, replace,
               true);
    }
    // A resource is added once: adding it again changes no list it is in.
    if (added) {
        _enter(_big->byRole, _big->lastRole, resource->role(), held->role);
        _enter(_big->byMime, _big->lastMime, resource->mimeType(), held->mime);
    }
    return held;
}

void KVXResourceContainer::_promote()
{
    if (_big)
        return;
    // The resources are entered in array order, so their sequences repeat the order in which they
    // were added.
    _big.reset(new _Indexes());
    _big->stamp = newStamp();
    try {
        for (uint32_t at = 0; at < _smallCount; ++at)
            _enterHeld(_small[at].resource, _small[at].objectIdAtAdd, false);
    } catch (...) {
        // The array is still whole at this point, so dropping the half-filled indexes puts the
        // container back into its small form.
        _big.reset();
        throw;
    }
    delete[] _small;
    _small = nullptr;
    _smallCount = _smallCapacity = 0;
}

KVXResource* KVXResourceContainer::_hrefHolder(const KVXString& href) const
{
    if (_big) {
        KVXResource* const* found = _big->byHref.find(href);
        return found ? *found : nullptr;
    }
    for (uint32_t at = 0; at < _smallCount; ++at)
        if (sameKey(_small[at].resource->href(), href))
            return _small[at].resource;
    return nullptr;
}

// Finds the same holder as _hrefHolder, but with the resource at hand it can use the hash kept on
// it instead of making one from the text.
KVXResource* KVXResourceContainer::_hrefHolderOf(KVXResource& resource)
{
    if (!_big)
        return _hrefHolder(resource.href());
    KVXResource* const* found = _big->byHref.find(_HrefKeyOf(resource));
    return found ? *found : nullptr;
}

KVXResourceContainer::_KeyedIndex::Key KVXResourceContainer::_HrefKeyOf(KVXResource& resource)
{
    const KVXString& href = resource.href();
    if (const uint32_t hash = resource.hrefHash())
        return _KeyedIndex::Key{href, hash, href.chars()};
    const _KeyedIndex::Key key = _KeyedIndex::KeyOf(href);
    // Kept only when the text runs to its count, which then gives the
    // length; 0 stands for "not known".
    if (key.length == href.chars() && key.hash != 0)
        resource.keepHrefHash(key.hash);
    return key;
}

KVXResourceContainer::ResourceList::Iterator* KVXResourceContainer::getResourcesByHREF()
{
    // Only the href index can give an ordered walk, so asking for one moves the container out of
    // its small form, however few resources it holds.
    _promote();
    return _big->byHref.iterator();
}

// Lists link the role and mime parts inside the entries, and those parts carry no pointer back.
// The entry is found by taking off the part's offset, 0 for role, so mime must say which list the
// member came from; the wrong value would give a wrong address.
KVXResource* KVXResourceContainer::_ResourceAt(const _Member* member, bool mime)
{
    static_assert(std::is_standard_layout<_Held>::value && offsetof(_Held, role) == 0,
                  "a place leads back to its entry");
    const char* place = reinterpret_cast<const char*>(member);
    return reinterpret_cast<const _Held*>(place - (mime ? offsetof(_Held, mime) : 0))->resource;
}

// Appends the resource to the group of its text, making the group if there is none. As members
// join at the end, a group's list runs in the order of adding.
void KVXResourceContainer::_enter(_TextIndex& index, _TextIndex::iterator& last, const KVXString& text,
                                  _Member& member)
{
    // Resources added one after another mostly share the text of the one
    // before: one comparison for equality, not a walk down the index.
    _TextIndex::iterator group = _GroupOf(index, last, text);
    if (group == index.end())
        group = index.emplace(text, _Group()).first;
    // Remembered for the next call; _leave must reset it when this group is erased.
    last = group;
    _Group& members = group->second;
    member.next = nullptr;
    member.previous = members.last;
    (members.last ? members.last->next : members.first) = &member;
    members.last = &member;
}

KVXResourceContainer::_TextIndex::iterator KVXResourceContainer::_GroupOf(_TextIndex& index,
                                                                         _TextIndex::iterator last,
                                                                         const KVXString& text)
{
    // Resources of one text mostly share one copy of it with their group.
    if (last != index.end() && (&last->first.get() == &text || last->first.get() == text))
        return last;
    return index.find(text);
}

// Finds the group that has the member at its front or its end. The text normally leads there, but
// it is the resource's present text; when that leads elsewhere, the groups are tried one by one.
// Gives end() when no group matches.
KVXResourceContainer::_TextIndex::iterator KVXResourceContainer::_GroupEndingAt(_TextIndex& index,
                                                                               _TextIndex::iterator last,
                                                                               const KVXString& text,
                                                                               const _Member& member, bool front)
{
    auto endsAt = [&](_TextIndex::iterator group) {
        return (front ? group->second.first : group->second.last) == &member;
    };
    _TextIndex::iterator group = _GroupOf(index, last, text);
    if (group != index.end() && endsAt(group))
        return group;
    for (group = index.begin(); group != index.end() && !endsAt(group); ++group) {
    }
    return group;
}

// Unlinks a member from its list. One with neighbours on both sides needs no group at all; one at
// an end does, because the group's first or last must change.
void KVXResourceContainer::_leave(_TextIndex& index, _TextIndex::iterator& last, const KVXString& text,
                                  _Member& member)
{
    if (member.previous && member.next) {
        // Within its group: the group's ends stay.
        member.previous->next = member.next;
        member.next->previous = member.previous;
        member.previous = member.next = nullptr;
        return;
    }
    // Without a previous member it stands at the front, otherwise at the end. A lone member is
    // both, and is looked for at the front.
    const _TextIndex::iterator group = _GroupEndingAt(index, last, text, member, !member.previous);
    if (group == index.end())
        return;
    _Group& members = group->second;
    (member.previous ? member.previous->next : members.first) = member.next;
    (member.next ? member.next->previous : members.last) = member.previous;
    member.previous = member.next = nullptr;
    if (!members.first) {
        // The remembered iterator must not outlive the group it points to, or the next _enter
        // would read an erased node.
        if (last == group)
            last = index.end();
        index.erase(group);
    }
}

KVXResourceContainer::_HeldIndex::~_HeldIndex()
{
    // Only a table made by _grow came from the heap; _few did not.
    if (_slots != _few)
        delete[] _slots;
    for (_Held* held = _free; held;) {
        // The mark has to come off before the link to the next free entry is read, and before the
        // block is given back to the heap.
        unpoisonEntry(held, sizeof(_Held));
        held = reinterpret_cast<_Held*>(held->role.next);
    }
}

// Turns an entry's number into its place. Numbers 0 to 15 lie in block 0; up to 1023 each power of
// two starts a block, so 16 is block 1 place 0 and 40 is block 2 place 8 (log 5, 40 - 32). From
// 1024 on blocks hold 1024: 1024 is block 7 place 0.
KVXResourceContainer::_Held* KVXResourceContainer::_HeldIndex::_entry(uint32_t number) const
{
    if (number < 16)
        return &_blocks[0][number];
    if (number < 1024) {
        unsigned log = 4;
        while (number >> (log + 1))
            ++log;
        return &_blocks[log - 3][number - (1u << log)];
    }
    return &_blocks[number / 1024 + 6][number % 1024];
}

KVXResourceContainer::_Held* KVXResourceContainer::_HeldIndex::_take()
{
    static_assert(sizeof(_Held) <= 56, "the entry's number sits in its padding");
    if (_free) {
        _Held* held = _free;
        unpoisonEntry(held, sizeof(_Held));
        _free = reinterpret_cast<_Held*>(held->role.next);
        // The reset wipes the whole entry, but the number must survive it, since the slots find
        // the entry by that number.
        const uint32_t number = held->number;
        *held = _Held();
        held->number = number;
        return held;
    }
    // Numbers are kept below UINT32_MAX, so that each is a slot's entry + 1.
    if (_made == UINT32_MAX - 1)
        throw std::bad_alloc();
    // Blocks hold 16, 16, 32, 64 and on to 512 entries, then 1024 each. That makes 16 entries
    // after one block, 32 after two, 1024 after seven and 2048 after eight, which is the layout
    // _entry reads back. A new block is made when the numbers given out fill the present ones. Old
    // entries do not move, and the role and mime lists that link through them depend on that.
    const size_t block = _blocks.size();
    const size_t madeInBlocks = block == 0 ? 0 : block <= 7 ? size_t(8) << block : (block - 6) * 1024;
    if (_made == madeInBlocks) {
        const size_t size = block == 0 ? 16 : block < 7 ? size_t(8) << block : 1024;
        // Room is made first, so that the vector cannot fail to grow once the new block exists
        // with nobody to free it.
        _blocks.reserve(block + 1);
        _blocks.emplace_back(new _Held[size]());
    }
    _Held* held = _entry(_made);
    held->number = _made++;
    return held;
}

uint32_t KVXResourceContainer::_HeldIndex::_Hash(const KVXCore::KVXOwnable* key)
{
    // Addresses differ mostly in their middle bits, in steps of the size
    // of the objects: every bit is mixed into the low bits the table takes,
    // so that no step lines entries up along the probe.
    uint64_t hash = uint64_t(reinterpret_cast<uintptr_t>(key));
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    // A multiplication carries bits upwards only; this second shift brings its result down to the
    // low bits that the mask keeps.
    hash ^= hash >> 33;
    return uint32_t(hash);
}

// Probes from the key's home slot to the first free one. The loop ends because emplace keeps at
// least half of the slots free.
KVXResourceContainer::_Held* KVXResourceContainer::_HeldIndex::find(const KVXCore::KVXOwnable* key) const
{
    if (_size == 0)
        return nullptr;
    const uint32_t hash = _Hash(key);
    const size_t mask = _capacity - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const _Slot& at = _slots[slot];
        if (!at.entry)
            return nullptr;
        // The hash copied into the slot rules out nearly every other resource without reading its
        // entry.
        if (at.hash != hash)
            continue;
        _Held* held = _entry(at.entry - 1);
        if (static_cast<const KVXCore::KVXOwnable*>(held->resource) == key)
            return held;
    }
}

// For an entry known to be in the table under this hash: the loop has no other way to end.
size_t KVXResourceContainer::_HeldIndex::_slotOf(uint32_t hash, uint32_t number) const
{
    const size_t mask = _capacity - 1;
    size_t slot = hash & mask;
    while (_slots[slot].entry != number + 1)
        slot = (slot + 1) & mask;
    return slot;
}

void KVXResourceContainer::_HeldIndex::_grow()
{
    const size_t capacity = _capacity * 2;
    // Slots hold a hash and a number, so they can be placed again without reading an entry or
    // hashing an address. The old table is kept until the new one is filled.
    _Slot* slots = new _Slot[capacity]();
    const size_t mask = capacity - 1;
    for (size_t from = 0; from < _capacity; ++from)
        if (_slots[from].entry)
            placeHeldSlot(slots, mask, _slots[from]);
    if (_slots != _few)
        delete[] _slots;
    _slots = slots;
    _capacity = capacity;
}

std::pair<KVXResourceContainer::_Held*, bool> KVXResourceContainer::_HeldIndex::emplace(KVXResource* resource)
{
    const KVXCore::KVXOwnable* key = static_cast<const KVXCore::KVXOwnable*>(resource);
    if (_Held* found = find(key))
        return std::make_pair(found, false);
    // Keeps the table at most half full. With 16 slots the eighth entry still fits, since (7 + 1)
    // * 2 is 16; the ninth makes 18, and the table doubles to 32.
    if ((_size + 1) * 2 > _capacity)
        _grow();
    // Growing and taking an entry are the steps that can run out of memory. Both come before the
    // slot is written, so a failure leaves the table without a half-made entry.
    _Held* held = _take();
    held->resource = resource;
    placeHeldSlot(_slots, _capacity - 1, _Slot{_Hash(key), held->number + 1});
    ++_size;
    return std::make_pair(held, true);
}

void KVXResourceContainer::_HeldIndex::erase(_Held* held)
{
    // Entries after the hole move back into it when their home allows, so
    // that every probe still ends at the first free slot.
    const size_t mask = _capacity - 1;
    size_t hole = _slotOf(_Hash(held->resource), held->number);
    for (size_t next = (hole + 1) & mask; _slots[next].entry; next = (next + 1) & mask) {
        const size_t home = _slots[next].hash & mask;
        // An entry may move back only if the hole lies between its home and its present slot. With
        // mask 7, a hole at 2 and an entry at 3: home 1 gives distances 2 and 1, so it moves; home
        // 3 gives 0 and 1, so it stays, as a probe starting at 3 would miss it at 2. The mask
        // keeps the distances right where the table wraps round.
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            _slots[hole] = _slots[next];
            hole = next;
        }
    }
    _slots[hole] = _Slot{};
    --_size;
    held->resource = nullptr;
    // Erased entries form a chain through role.next, which here points to an entry and not to a
    // list member; _take and the destructor cast it back.
    held->role.next = reinterpret_cast<_Member*>(_free);
    _free = held;
    poisonEntry(held, sizeof(_Held));
}

void KVXResourceContainer::_Serializer::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    _container->_serialize(serializer, flags);
}

KVXResourceContainer::KVXResourceContainer()
    : _serializer(this), _nextSequence(0), _tearingDown(false)
{
}

KVXResourceContainer::~KVXResourceContainer()
{
    // From here on ownableDeleted only empties places and changes no list, because the loops below
    // are still walking them.
    _tearingDown = true;
    if (!_big) {
        // In the order added; one deleted meanwhile by another's deletion
        // has its entry marked through ownableDeleted.
        for (uint32_t at = 0; at < _smallCount; ++at) {
            KVXResource* resource = _small[at].resource;
            if (!resource)
                continue;
            _small[at].resource = nullptr;
            if (resource->owner() == this)
                delete resource;
            else
                resource->unobserve(this);
        }
        delete[] _small;
        return;
    }
    // The indexes go first: they key on texts of resources about to go.
    // Then the resources in the order added, marked as in the small form.
    // The entries themselves go with the index, all at once.
    _big->byHref.clear();
    _big->byObjectId.clear();
    _big->byRole.clear();
    _big->byMime.clear();
    _big->rare.reset();
    // Sorted by the sequence copied beside each entry, so that the sort
    // reads no entry of the index.
    std::vector<std::pair<uint64_t, _Held*>> added;
    // These pointers stay good through the loop: during teardown no entry is erased, only its
    // resource set to null.
    added.reserve(_big->heldIndex.size());
    _big->heldIndex.forEach([&added](_Held* held) { added.emplace_back(held->sequence, held); });
    std::sort(added.begin(), added.end(),
              [](const std::pair<uint64_t, _Held*>& left, const std::pair<uint64_t, _Held*>& right) {
                  return left.first < right.first;
              });
    for (const std::pair<uint64_t, _Held*>& entry : added) {
        _Held* held = entry.second;
        KVXResource* resource = held->resource;
        if (!resource)
            continue;
        // Emptied before the deletion, so that a report about this very resource finds nothing.
        held->resource = nullptr;
        if (resource->owner() == this)
            delete resource;
        else
            resource->unobserve(this);
    }
}

// Nothing to update: whether the container owns a resource is asked through owner() when it is
// removed or torn down.
void KVXResourceContainer::ownershipReleased(KVXCore::KVXOwnable*) {}

// Drops a resource that is being deleted elsewhere. It passes false on to _removeResource, so that
// the object is not deleted a second time.
void KVXResourceContainer::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    // Found by address, so nothing is asked of an object that is being taken
    // apart beyond the texts the indexes key on.
    if (!_big) {
        const int at = _smallAt(ownable);
        if (at < 0)
            return;
        if (_tearingDown)
            _small[at].resource = nullptr;
        else
            _removeResource(_small[at].resource, false);
        return;
    }
    _Held* found = _big->heldIndex.find(ownable);
    if (!found)
        return;
    if (_tearingDown)
        found->resource = nullptr;
    else if (found->resource)
        _removeResource(found->resource, false);
}

// For the indexed form only, since it goes through _big; holdsResource works in both forms.
KVXResourceContainer::_Held* KVXResourceContainer::_find(const KVXResource* resource)
{
    if (!resource)
        return nullptr;
    return _big->heldIndex.find(static_cast<const KVXCore::KVXOwnable*>(resource));
}

bool KVXResourceContainer::holdsResource(const KVXResource* resource) const
{
    if (!resource)
        return false;
    const KVXCore::KVXOwnable* key = static_cast<const KVXCore::KVXOwnable*>(resource);
    return _big ? _big->heldIndex.find(key) != nullptr : _smallAt(key) >= 0;
}

// The ordered list exists only after a first walk by href. From then on it must get the same
// changes as the hashed lookup, or later walks would show stale resources.
bool KVXResourceContainer::_KeyedIndex::insert(const Key& key, KVXResource* resource, bool replace)
{
    const bool added = _lookup.insert(key, resource, replace);
    if (_ordered && (added || replace))
        _ordered->insert(key.text, resource, replace);
    return added;
}

// The ordered list is erased by text alone, so the lookup first has to confirm that this resource,
// and not another of the same text, holds the key.
bool KVXResourceContainer::_KeyedIndex::erase(const Key& key, const KVXResource* resource)
{
    if (!_lookup.erase(key, resource))
        return false;
    if (_ordered)
        _ordered->erase(key.text);
    return true;
}

// Sorts the keys once, at the first walk, and keeps the list for later ones. It is stored only
// when complete, so a failure on the way leaves no partial list behind.
KVXResourceContainer::ResourceList::Iterator* KVXResourceContainer::_KeyedIndex::iterator()
{
    if (!_ordered) {
        std::vector<std::pair<const KVXCore::KVXWChar*, KVXResource*>> entries;
        entries.reserve(_lookup.size());
        _lookup.forEach([&entries](const KVXCore::KVXWChar* key, KVXResource* resource) {
            entries.emplace_back(key, resource);
        });
        KVXSortByText(entries);
        std::unique_ptr<ResourceList> ordered(new ResourceList());
        ordered->fillSorted(entries.begin(), entries.end());
        _ordered = std::move(ordered);
    }
    return _ordered->iterator();
}

void KVXResourceContainer::_KeyedIndex::clear()
{
    _lookup.clear();
    _ordered.reset();
}

// Made at the first parent link or the like, so that a container without such links does not pay
// for them. Needs the indexed form.
KVXResourceContainer::_Rare& KVXResourceContainer::_rareParts()
{
    if (!_big->rare)
        _big->rare.reset(new _Rare());
    return *_big->rare;
}

// Gives the key to the resource if it is free. If another holds it, one of the two becomes a
// shadow, kept under text and sequence until the holder leaves: the new one normally, the earlier
// one when replace is set. Adding the present holder again changes nothing.
void KVXResourceContainer::_index(_KeyedIndex& index, const KVXString& text, const _KeyedIndex::Key& key,
                                  _Held& held, bool& shadowed, bool replace, bool objectIds)
{
    if (index.insert(key, held.resource, false))
        return;
    KVXResource** found = index.find(key);
    if (*found == held.resource)
        return;
    if (!replace) {
        _shadows(objectIds).emplace(_ShadowKey(text, held.sequence), held.resource);
        shadowed = true;
        return;
    }
    // The earlier holder stays in the container behind this one.
    if (_Held* earlier = _find(*found)) {
        const KVXString& earlierText = objectIds ? earlier->resource->objectId() : earlier->resource->href();
        _shadows(objectIds).emplace(_ShadowKey(earlierText, earlier->sequence), earlier->resource);
        (objectIds ? earlier->objectIdShadowed : earlier->hrefShadowed) = true;
    }
    index.insert(key, held.resource, true);
}

// Takes a resource's key away and passes it to the next in line. If A, B and C were added in turn
// with one href, A holds it and B and C are shadows with sequences 2 and 3. When B leaves, only
// its shadow goes; when A leaves, B gets the key and C stays a shadow.
void KVXResourceContainer::_unindex(_KeyedIndex& index, const KVXString& text, const _KeyedIndex::Key& key,
                                    _Held& held, bool& shadowed, bool objectIds)
{
    if (shadowed) {
        _shadows(objectIds).erase(_ShadowKey(text, held.sequence));
        shadowed = false;
        return;
    }
    // An index entry leaves only when it holds this very resource; another
    // resource of the same text is not disturbed.
    if (!index.erase(key, held.resource))
        return;
    if (!_big->rare)
        return;
    _Shadows& shadows = _shadows(objectIds);
    // No sequence is 0, so this finds the earliest added shadow of the text, or the first one of a
    // later text, which the comparison below turns away.
    _Shadows::iterator next = shadows.lower_bound(_ShadowKey(text, 0));
    if (next == shadows.end() || KVXCore::KVXWideCompareNullSafe(next->first.first, text) != 0)
        return;
    KVXResource* promoted = next->second;
    shadows.erase(next);
    if (_Held* entry = _find(promoted))
        (objectIds ? entry->objectIdShadowed : entry->hrefShadowed) = false;
    if (objectIds)
        index.insert(promoted->objectId(), promoted, true);
    else
        index.insert(_HrefKeyOf(*promoted), promoted, true);
}

// The result is the resource that had to make way for the same href. Null means that none did, not
// that adding failed.
KVXResource* KVXResourceContainer::addResource(KVXResource* resource, bool own, bool replace, bool deleteReplaced,
                                               KVXResource* parent)
{
    if (!resource)
        return nullptr;
    if (own)
        resource->own(this);
    else
        resource->observe(this);
    // The href is a key in both forms, so it has to be there before the resource is compared or
    // indexed.
    if (resource->href().isEmpty())
        resource->setHref(_ids.next(true));

    if (!_big && !parent) {
        // Held already, it changes nothing; new, it joins the small form
        // while no href or object id is shared.
        if (_smallAt(resource) >= 0)
            return nullptr;
        if (_smallTakes(resource)) {
            _smallAppend(resource);
            return nullptr;
        }
    }
    // Reached when a parent is given, when the array is full, or when an href or object id is
    // already taken: parent links and shadows exist only beside the indexes.
    _promote();
    KVXResource* displaced = nullptr;
    // Made from the new resource's own href, so it does not depend on the displaced one, which may
    // be deleted below.
    const _KeyedIndex::Key hrefKey = _HrefKeyOf(*resource);
    if (replace) {
        KVXResource** found = _big->byHref.find(hrefKey);
        if (found && *found != resource) {
            displaced = *found;
            // A new resource takes the entry where it stands, so the
            // displaced one leaves every index but this one.
            if (!_find(resource))
                _big->byHref.insert(hrefKey, resource, true);
            _removeResource(displaced, deleteReplaced);
        }
    }
    // Making way goes by href alone. With replace set, an earlier holder of the same object id
    // stays in the container, as a shadow behind this one.
    _Held* held = _enterHeld(resource, !resource->objectId().isEmpty(), replace, &hrefKey);
    // A child keeps the first parent it was given; adding it again with another parent does not
    // change the link.
    if (parent && !held->hasChildLink) {
        _Rare& rare = _rareParts();
        const _ParentLinks::iterator link = rare.parentLinks.emplace(parent, resource);
        try {
            rare.childLinks.insert_or_assign(resource, link);
        } catch (...) {
            // The two maps must agree, since _dropParentLinks goes from one to the other. If the
            // second entry cannot be made, the first is taken back, and the flag is set only once
            // both exist.
            rare.parentLinks.erase(link);
            throw;
        }
        held->hasChildLink = true;
    }
    return displaced;
}

// Null means either that no resource has this href or that the resource was deleted; otherwise the
// resource itself comes back.
KVXResource* KVXResourceContainer::removeResource(KVXResource* resource, bool deleteResource)
{
    if (!resource)
        return nullptr;
    // The removal goes by address, but the href is looked up first to tell an unknown href, which
    // gives null, from one held by a different object, which throws.
    KVXResource* found = _hrefHolderOf(*resource);
    if (!found)
        return nullptr;
    // A resource held beside another of the same href may leave as well.
    if (found != resource && !holdsResource(resource))
        KVX_THROW(KVXCore::KVXTypeMismatchException, u"Resource with matching HREF was found but was not the same object",
                  "KVXToolkit::KVXResourceContainer::removeResource");
    return _removeResource(resource, deleteResource);
}

KVXCore::KVXIterator<KVXResource*>* KVXResourceContainer::removeResourcesByRole(const KVXString& role,
                                                                                  bool deleteResources)
{
    // Copies of the pointers: the index entries they come from are erased.
    std::vector<KVXResource*> ofRole;
    if (_big) {
        // Null is given only when no held role sorts at or after this one. With roles a and c,
        // asking for b gives an empty iterator and asking for d gives null; the small form follows
        // the same rule through atOrAfter.
        _TextIndex::iterator first = _big->byRole.lower_bound(role);
        if (first == _big->byRole.end())
            return nullptr;
        if (first->first.get() == role)
            for (const _Member* member = first->second.first; member; member = member->next)
                ofRole.push_back(_ResourceAt(member, false));
    } else {
        bool atOrAfter = false;
        for (uint32_t at = 0; at < _smallCount; ++at) {
            const KVXString& text = _small[at].resource->role();
            atOrAfter = atOrAfter || !(text < role);
            if (text == role)
                ofRole.push_back(_small[at].resource);
        }
        if (!atOrAfter)
            return nullptr;
    }
    KVXCore::KVXCachingIterator<KVXResource*>* removed = new (std::nothrow) KVXCore::KVXCachingIterator<KVXResource*>(16);
    if (!removed)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate memory",
                  "KVXToolkit::KVXResourceContainer::removeResourcesByRole");
    try {
        // Filled completely before the first removal, so that running out of memory here leaves
        // the container unchanged.
        for (KVXResource* resource : ofRole)
            removed->add(resource);
        for (removed->reset(); removed->valid(); removed->next())
            _removeResource(removed->get(), deleteResources);
    } catch (...) {
        delete removed;
        throw;
    }
    if (deleteResources) {
        delete removed;
        return nullptr;
    }
    return removed;
}

namespace {

// Null when the iterator, or its copy of the text, cannot be allocated.
template <typename Iterator, typename... Arguments>
Iterator* newIterator(Arguments&&... arguments)
{
    try {
        // The nothrow form covers only the iterator's own block. Its constructor can still fail
        // while copying the text, hence the two handlers.
        return new (std::nothrow) Iterator(std::forward<Arguments>(arguments)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const KVXCore::KVXMemoryException&) {
        return nullptr;
    }
}

} // namespace

KVXResourceContainer::ResourceIterator* KVXResourceContainer::resourcesOfRole(const KVXString& role)
{
    return newIterator<ResourceIterator>(this, false, role);
}

KVXResource* KVXResourceContainer::firstResourceOfRole(const KVXString& role)
{
    const KVXCore::KVXWChar* key = nullptr;
    return _first(false, &role, key);
}

// The earliest added resource of the least role, not the first one added.
KVXResource* KVXResourceContainer::firstResource()
{
    const KVXCore::KVXWChar* key = nullptr;
    return _first(false, nullptr, key);
}

KVXResourceContainer::ResourceKVIterator* KVXResourceContainer::allResourcesByRole()
{
    return newIterator<ResourceKVIterator>(this, false);
}

KVXResourceContainer::ResourceIterator* KVXResourceContainer::resourcesOfMimeType(const KVXString& mimeType)
{
    return newIterator<ResourceIterator>(this, true, mimeType);
}

KVXResourceContainer::ResourceKVIterator* KVXResourceContainer::allResourcesByMimeType()
{
    return newIterator<ResourceKVIterator>(this, true);
}

KVXResource* KVXResourceContainer::findResourceByHREF(const KVXString& href) const
{
    return _hrefHolder(href);
}

KVXResource* KVXResourceContainer::findResourceByHREF(const KVXString& href, uint32_t hrefHash) const
{
    // A kept hash stands for the whole text, so its length is the count.
    if (!_big || hrefHash == 0)
        return _hrefHolder(href);
    KVXResource* const* found = _big->byHref.find(_KeyedIndex::Key{href, hrefHash, href.chars()});
    return found ? *found : nullptr;
}

KVXResource* KVXResourceContainer::findResourceByObjectID(const KVXString& objectId) const
{
    // Resources without an object id are not indexed by it, so an empty id must not match one of
    // them.
    if (objectId.isEmpty())
        return nullptr;
    if (!_big) {
        // A resource added without an object id is passed over even if it has been given one
        // since, as it would be missing from byObjectId too.
        for (uint32_t at = 0; at < _smallCount; ++at)
            if (_small[at].objectIdAtAdd && sameKey(_small[at].resource->objectId(), objectId))
                return _small[at].resource;
        return nullptr;
    }
    KVXResource* const* found = _big->byObjectId.find(objectId);
    return found ? *found : nullptr;
}

// Removes the links in which the resource is the parent, then the one in which it is the child. It
// has to run while the entry is still in the held index, as the children's flags are reached
// through it.
void KVXResourceContainer::_dropParentLinks(_Held& held)
{
    // No links were ever made without the rare parts.
    if (!_big->rare)
        return;
    _ParentLinks& links = _big->rare->parentLinks;
    KVXResource* resource = held.resource;
    std::pair<_ParentLinks::iterator, _ParentLinks::iterator> children = links.equal_range(resource);
    std::map<const KVXResource*, _ParentLinks::iterator, _AddressLess>& childLinks = _big->rare->childLinks;
    for (_ParentLinks::iterator link = children.first; link != children.second; ++link) {
        // A child's entry is dropped only if it points to this very link; one that points to
        // another link is still good.
        auto own = childLinks.find(link->second);
        if (own == childLinks.end() || own->second != link)
            continue;
        childLinks.erase(own);
        if (_Held* child = _find(link->second))
            child->hasChildLink = false;
    }
    // Done after the loop, because the comparisons in it need these iterators to be valid.
    links.erase(children.first, children.second);
    // If the resource was its own parent, the loop above has already cleared this flag, and the
    // link is not erased twice.
    if (held.hasChildLink) {
        auto own = childLinks.find(resource);
        if (own != childLinks.end()) {
            links.erase(own->second);
            childLinks.erase(own);
        }
        held.hasChildLink = false;
    }
}

// The common way out, for a removal asked for, a replaced resource and one deleted elsewhere. The
// order matters: first the indexes, which need the resource's texts, then the entry, and the
// object itself last.
KVXResource* KVXResourceContainer::_removeResource(KVXResource* resource, bool deleteResource)
{
    if (!resource)
        return nullptr;
    if (!_big) {
        const int at = _smallAt(resource);
        if (at >= 0) {
            // Closes the gap by moving later places down, because their order is the order of
            // adding.
            std::copy(_small + at + 1, _small + _smallCount, _small + at);
            --_smallCount;
        }
    } else if (_Held* found = _big->heldIndex.find(static_cast<const KVXCore::KVXOwnable*>(resource))) {
        _big->stamp = newStamp();
        _Held& held = *found;
        _unindex(_big->byHref, resource->href(), _HrefKeyOf(*resource), held, held.hrefShadowed, false);
        if (held.objectIdAtAdd) {
            const KVXString& objectId = resource->objectId();
            _unindex(_big->byObjectId, objectId, _KeyedIndex::KeyOf(objectId), held, held.objectIdShadowed, true);
        }
        _leave(_big->byRole, _big->lastRole, resource->role(), held.role);
        _leave(_big->byMime, _big->lastMime, resource->mimeType(), held.mime);
        _dropParentLinks(held);
        // Last of these steps: it hashes the resource still named in the entry and then puts the
        // entry up for reuse, after which held must not be read.
        _big->heldIndex.erase(found);
    }
    if (resource->owner() == this) {
        if (deleteResource) {
            // The container has forgotten the resource by now, so a report of this deletion finds
            // nothing left to remove.
            delete resource;
            return nullptr;
        }
        resource->disown(this, true);
    } else {
        resource->unobserve(this);
    }
    return resource;
}

// Visits by role, and in the order added within a role. In the indexed form the next link is read
// after the visit, so a visit must not remove the resource it is given.
template <typename Visit> void KVXResourceContainer::_forEachByRole(Visit visit)
{
    if (!_big) {
        for (KVXResource* resource : _smallInOrder(false))
            visit(resource);
        return;
    }
    for (auto& group : _big->byRole)
        for (const _Member* member = group.second.first; member; member = member->next)
            visit(_ResourceAt(member, false));
}

void KVXResourceContainer::_serialize(KVXXMLSerializer& serializer, uint32_t flags)
{
    // The manifest flag is looked at first and wins over the descriptor flag. Its element is
    // written even when nothing is held.
    if (flags & kKVXXMLManifest) {
        serializer.startElement(u"Toc", u"kvx:");
        _forEachByRole([&](KVXResource* resource) {
            // A descriptor resource gets no published name and sets no parent on others, but it is
            // still written like the rest.
            if (resource->role() != KVXResourceRole::kDescriptor) {
                resource->setPublishedName(_name, serializer.newObjectId(true));
                if (_big && _big->rare) {
                    std::pair<_ParentLinks::iterator, _ParentLinks::iterator> children =
                        _big->rare->parentLinks.equal_range(resource);
                    for (_ParentLinks::iterator child = children.first; child != children.second; ++child)
                        child->second->setParentResource(resource);
                }
            }
            resource->serializeXML(serializer, flags);
        });
        serializer.endElement();
        return;
    }
    const uint32_t held = _big ? uint32_t(_big->heldIndex.size()) : _smallCount;
    if (!(flags & kKVXXMLDescriptor) || held == 0)
        return;
    KVXResource* only = nullptr;
    // A container whose single resource is a descriptor writes no element at all. With a second
    // resource beside it the element appears, and the descriptor is written in it too.
    if (held == 1)
        _forEachByRole([&only](KVXResource* resource) { only = resource; });
    if (only && only->role() == KVXResourceRole::kDescriptor)
        return;
    serializer.startElement(u"Resources", _serializer.namespacePrefix(flags));
    _forEachByRole([&](KVXResource* resource) { resource->serializeXML(serializer, flags); });
    serializer.endElement();
}

} // namespace KVXToolkit
