#ifndef KVXCORE_GROUPEDINDEX_H
#define KVXCORE_GROUPEDINDEX_H

#include "kvxcore/containers/ChainPool.h"

#include <cstddef>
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
    typedef KVXChainPool<Value> _Pool;
    typedef std::map<Key, typename _Pool::Chain, Less> _Groups;

public:
    class Place {
        friend class KVXGroupedIndex;
        typename _Groups::iterator _group;
        typename _Pool::Node _node;
    };

    Place insert(const Key& key, const Value& value)
    {
        Place place;
        place._group = _groups.emplace(key, typename _Pool::Chain()).first;
        try {
            place._node = _pool.insert(place._group->second, _Pool::kNone, value);
        } catch (...) {
            if (place._group->second.empty())
                _groups.erase(place._group);
            throw;
        }
        ++_size;
        return place;
    }

    void erase(const Place& place)
    {
        _pool.erase(place._group->second, place._node);
        if (place._group->second.empty())
            _groups.erase(place._group);
        if (--_size == 0)
            _pool.clear();
    }

    // Moves the value at a place behind the others of its key, so that
    // sending every place of an order through here leaves each key's values
    // in that order. Nothing is made or freed and every place stays valid.
    void moveToBack(const Place& place) noexcept
    {
        _pool.moveToBack(place._group->second, place._group->second, place._node);
    }

    // The values of a key in insertion order.
    std::vector<Value> values(const Key& key) const
    {
        std::vector<Value> out;
        auto found = _groups.find(key);
        if (found != _groups.end()) {
            out.reserve(found->second.size);
            _pool.forEach(found->second, [&out](const Value& value) { out.push_back(value); });
        }
        return out;
    }

    void clear()
    {
        _groups.clear();
        _pool.clear();
        _size = 0;
    }
    size_t size() const { return _size; }
    // Places stay valid, now in the other index.
    void swap(KVXGroupedIndex& other) noexcept
    {
        _groups.swap(other._groups);
        _pool.swap(other._pool);
        std::swap(_size, other._size);
    }

private:
    _Groups _groups;
    _Pool _pool;
    size_t _size = 0;
};

} // namespace KVXCore

#endif
