#ifndef KVXCORE_SMALLVECTOR_H
#define KVXCORE_SMALLVECTOR_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace KVXCore {

// A list of plain values that keeps its first N in place, in the room a
// heap pointer would take, and moves to the heap only past N. Short lists,
// which most are, then cost no allocation of their own.
template <typename T, size_t N>
class KVXSmallVector {
    static_assert(std::is_trivially_copyable<T>::value, "the values are copied as bytes");
    static_assert(N > 0, "at least one value in place");

public:
    typedef T value_type;
    typedef const T* const_iterator;
    typedef T* iterator;

    KVXSmallVector() noexcept : _store(), _size(0), _capacity(uint32_t(N)) {}
    ~KVXSmallVector() { _free(); }
    KVXSmallVector(const KVXSmallVector&) = delete;
    KVXSmallVector& operator=(const KVXSmallVector&) = delete;

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    size_t capacity() const { return _capacity; }
    T* data() { return _onHeap() ? _store.heap : _store.local; }
    const T* data() const { return _onHeap() ? _store.heap : _store.local; }
    T* begin() { return data(); }
    T* end() { return data() + _size; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + _size; }
    T& operator[](size_t index) { return data()[index]; }
    const T& operator[](size_t index) const { return data()[index]; }
    T& back() { return data()[_size - 1]; }

    // Raises std::bad_alloc, changing nothing, when the heap refuses.
    void push_back(const T& value)
    {
        const T copy = value; // the value may lie in the list that moves
        if (_size == _capacity)
            _grow(size_t(_size) + 1);
        data()[_size++] = copy;
    }
    void pop_back() { --_size; }
    // Appends a range that does not lie in this list.
    template <typename Iterator>
    void append(Iterator first, Iterator last)
    {
        const size_t count = size_t(std::distance(first, last));
        if (_size + count > _capacity)
            _grow(_size + count);
        std::copy(first, last, data() + _size);
        _size += uint32_t(count);
    }
    T* erase(T* first, T* last)
    {
        T* stop = end();
        if (first != last) {
            std::memmove(static_cast<void*>(first), last, size_t(stop - last) * sizeof(T));
            _size -= uint32_t(last - first);
        }
        return first;
    }
    T* erase(T* at) { return erase(at, at + 1); }
    void clear() { _size = 0; }
    // The heap block, if any, stays with the list it moves to.
    void swap(KVXSmallVector& other) noexcept
    {
        std::swap(_store, other._store);
        std::swap(_size, other._size);
        std::swap(_capacity, other._capacity);
    }

private:
    bool _onHeap() const { return _capacity > N; }
    void _free()
    {
        if (_onHeap())
            ::operator delete(_store.heap);
    }
    void _grow(size_t needed)
    {
        if (needed > UINT32_MAX / 2)
            throw std::bad_alloc();
        const size_t capacity = std::max<size_t>(needed, size_t(_capacity) * 2);
        T* heap = static_cast<T*>(::operator new(capacity * sizeof(T)));
        std::memcpy(static_cast<void*>(heap), data(), _size * sizeof(T));
        _free();
        _store.heap = heap;
        _capacity = uint32_t(capacity);
    }

    union Store {
        T local[N];
        T* heap;
    } _store;
    uint32_t _size;
    uint32_t _capacity;
};

} // namespace KVXCore

#endif
