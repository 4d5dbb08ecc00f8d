/*
 * Keeps properties in owning lists, on which both the property sets and the iterator are built. A
 * property passed in is cloned and the caller keeps its own, while a property handed out is the
 * list's member and lives only until it is replaced or the list goes. The iterator adds a position
 * to its list, so two walks at once need two iterators.
 */
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"

namespace Pixlore {

// A negative capacity counts as 0. The number is only a limit for set and a mark for add; no
// storage is reserved here.
FormatCodecPropertyList::FormatCodecPropertyList(int32_t capacity) : _capacity(capacity > 0 ? capacity : 0) {}

// The members are held by unique_ptr, so each has to be cloned for the copy to own its own. Places
// still free are carried over as a number.
FormatCodecPropertyList::FormatCodecPropertyList(const FormatCodecPropertyList& other)
    : _count(0), _capacity(other._capacity)
{
    _members.reserve(other._members.size());
    for (const auto& member : other._members)
        _members.emplace_back(member->clone());
    _count = other._count;
}

FormatCodecPropertyList& FormatCodecPropertyList::operator=(const FormatCodecPropertyList& other)
{
    if (this != &other) {
        // The clones are made before this list changes, so an exception while cloning leaves it as
        // it was. After the swap the old members are destroyed with the local copy.
        FormatCodecPropertyList copy(other);
        _members.swap(copy._members);
        _count = copy._count;
        _capacity = copy._capacity;
    }
    return *this;
}

FormatCodecPropertyInterface* FormatCodecPropertyList::at(int32_t index) const
{
    if (index < 0 || index >= _count)
        return nullptr;
    return _members[static_cast<size_t>(index)].get();
}

// Searches in list order. Codec-specific properties share id 0, so looking up that id finds just
// the first of them; tell them apart by name.
FormatCodecPropertyInterface* FormatCodecPropertyList::find(int32_t id) const
{
    for (const auto& member : _members) {
        if (member->getId() == id)
            return member.get();
    }
    return nullptr;
}

void FormatCodecPropertyList::set(int32_t index, const FormatCodecPropertyInterface* property)
{
    // Unlike add, this does not grow the list. With 3 places and 2 members, index 2 appends, but
    // then index 3 is ignored because it lies outside the places.
    if (!property || index < 0 || index >= _capacity || index > _count)
        return;
    // Cloned before the old member goes: property may be that member.
    std::unique_ptr<FormatCodecPropertyInterface> copy(property->clone());
    if (!copy)
        return;
    if (index == _count) {
        _members.push_back(std::move(copy));
        ++_count;
    } else {
        _members[static_cast<size_t>(index)] = std::move(copy);
    }
}

void FormatCodecPropertyList::add(const FormatCodecPropertyInterface* property)
{
    if (!property)
        return;
    std::unique_ptr<FormatCodecPropertyInterface> copy(property->clone());
    if (!copy)
        return;
    // Stored before the numbers change, so a failed allocation leaves the count matching the
    // members. From 0 places the first addition makes 10 and the eleventh makes 20.
    _members.push_back(std::move(copy));
    if (_count == _capacity)
        _capacity += kGrowth;
    ++_count;
}

FormatCodecInclusivePropertySetInterface::FormatCodecInclusivePropertySetInterface()
    : FormatCodecInclusivePropertySetInterface(0)
{
}

FormatCodecInclusivePropertySetInterface::FormatCodecInclusivePropertySetInterface(int32_t capacity)
    : _members(capacity)
{
    // The base constructor has left the value type at kNoValue. The id stays kCodecSpecific, so a
    // set that stands for a standard property must get its id from a derived class.
    _valueType = kInclusiveSet;
}

FormatCodecPropertyInterface* FormatCodecInclusivePropertySetInterface::clone() const
{
    return new FormatCodecInclusivePropertySetInterface(*this);
}

int32_t FormatCodecInclusivePropertySetInterface::getCount() const
{
    return _members.count();
}

FormatCodecPropertyInterface* FormatCodecInclusivePropertySetInterface::getProperty(int32_t index) const
{
    return _members.at(index);
}

void FormatCodecInclusivePropertySetInterface::setProperty(int32_t index, const FormatCodecPropertyInterface* property)
{
    _members.set(index, property);
}

void FormatCodecInclusivePropertySetInterface::addProperty(const FormatCodecPropertyInterface* property)
{
    _members.add(property);
}

int32_t FormatCodecInclusivePropertySetInterface::getCapacity() const
{
    return _members.capacity();
}

FormatCodecExclusivePropertySetInterface::FormatCodecExclusivePropertySetInterface()
    : FormatCodecExclusivePropertySetInterface(0)
{
}

FormatCodecExclusivePropertySetInterface::FormatCodecExclusivePropertySetInterface(int32_t capacity)
    : FormatCodecInclusivePropertySetInterface(capacity), _defaultIndex(0), _selectedIndex(0)
{
    // Runs after the inclusive constructor has stored kInclusiveSet, and has to replace it for the
    // set to report itself as a choice.
    _valueType = kExclusiveSet;
}

FormatCodecPropertyInterface* FormatCodecExclusivePropertySetInterface::clone() const
{
    return new FormatCodecExclusivePropertySetInterface(*this);
}

int32_t FormatCodecExclusivePropertySetInterface::getDefaultIndex() const
{
    return _defaultIndex;
}

int32_t FormatCodecExclusivePropertySetInterface::getSelectedIndex() const
{
    return _selectedIndex;
}

// Leaves the default index alone, so the original choice can still be read after a selection.
int32_t FormatCodecExclusivePropertySetInterface::select(int32_t index)
{
    _selectedIndex = index;
    return index;
}

FormatCodecPropertySetIterator::FormatCodecPropertySetIterator() : FormatCodecPropertySetIterator(0) {}

FormatCodecPropertySetIterator::FormatCodecPropertySetIterator(int32_t capacity) : _members(capacity), _current(0)
{
}

// Takes as many places as the set has members, not the set's capacity: 3 members in 10 places give
// 3 places here, and the next addition makes them 13.
FormatCodecPropertySetIterator::FormatCodecPropertySetIterator(const FormatCodecInclusivePropertySetInterface& set)
    : _members(set.getCount()), _current(0)
{
    for (int32_t index = 0; index < set.getCount(); ++index)
        _members.add(set.getProperty(index));
}

FormatCodecPropertySetIterator::~FormatCodecPropertySetIterator() = default;

void FormatCodecPropertySetIterator::start()
{
    _current = 0;
}

// The position stops at the count: with 2 members, calls after start answer 1, 2 and 2 again. A
// member added at that point becomes the current one, and isDone turns false.
int32_t FormatCodecPropertySetIterator::next()
{
    if (_current < _members.count())
        ++_current;
    return _current;
}

bool FormatCodecPropertySetIterator::isDone() const
{
    return _current >= _members.count();
}

int32_t FormatCodecPropertySetIterator::getCount() const
{
    return _members.count();
}

FormatCodecPropertyInterface* FormatCodecPropertySetIterator::findProperty(int32_t id) const
{
    return _members.find(id);
}

FormatCodecPropertyInterface* FormatCodecPropertySetIterator::getCurrent() const
{
    return _members.at(_current);
}

// Nothing to free, since getCurrent lends out a member that the list still owns.
void FormatCodecPropertySetIterator::releaseCurrent() {}

void FormatCodecPropertySetIterator::setProperty(int32_t index, const FormatCodecPropertyInterface* property)
{
    _members.set(index, property);
}

void FormatCodecPropertySetIterator::addProperty(const FormatCodecPropertyInterface* property)
{
    _members.add(property);
}

int32_t FormatCodecPropertySetIterator::getCapacity() const
{
    return _members.capacity();
}

} // namespace Pixlore
