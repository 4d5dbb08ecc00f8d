#ifndef KVXCORE_GROUPEDINDEX_H
#define KVXCORE_GROUPEDINDEX_H

#include <cstddef>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace KVXCore {

// An ordered multimap for many values under few keys: values of one key keep
// their insertion order (or the one moveToBack gave them), an insertion costs
// one key lookup, and a value leaves at constant cost through the place its
// insertion returned.
template <typename Key, typename Value, typename Less = std::less<Key>>
class KVXGroupedIndex {
    typedef std::list<Value> _Group;
    typedef std::map<Key, _Group, Less> _Groups;

public:
    class Place {
        friend class KVXGroupedIndex;
        typename _Groups::iterator _group;
        typename _Group::iterator _value;
    };

    Place insert(const Key& key, const Value& value)
    {
        Place place;
        place._group = _groups.emplace(key, _Group()).first;
        place._value = place._group->second.insert(place._group->second.end(), value);
        ++_size;
        return place;
    }

    void erase(const Place& place)
    {
        place._group->second.erase(place._value);
        if (place._group->second.empty())
            _groups.erase(place._group);
        --_size;
    }

    // Moves the value at a place behind the others of its key, so that
    // sending every place of an order through here leaves each key's values
    // in that order. Nothing is made or freed and every place stays valid.
    void moveToBack(const Place& place) noexcept
    {
        _Group& group = place._group->second;
        group.splice(group.end(), group, place._value);
    }

    // The values of a key in insertion order.
    std::vector<Value> values(const Key& key) const
    {
        auto found = _groups.find(key);
        if (found == _groups.end())
            return std::vector<Value>();
        return std::vector<Value>(found->second.begin(), found->second.end());
    }

    void clear()
    {
        _groups.clear();
        _size = 0;
    }
    size_t size() const { return _size; }
    // Places stay valid, now in the other index.
    void swap(KVXGroupedIndex& other) noexcept
    {
        _groups.swap(other._groups);
        std::swap(_size, other._size);
    }

private:
    _Groups _groups;
    size_t _size = 0;
};

} // namespace KVXCore

#endif
