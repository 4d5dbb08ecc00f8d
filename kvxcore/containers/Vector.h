/*
 * Wraps a standard vector in a bounds-checked base with two concrete containers, which differ in
 * how an element gets its place and how it is found. Access by position goes through _at, which
 * raises on a bad index. The insertion-order container walks the list with the equality functor;
 * the sorted one searches with the ordering functor alone and needs the list to stay in that
 * order. Adding or erasing elements can invalidate references and iterators taken earlier, as with
 * a plain standard vector.
 */
#ifndef KVXCORE_VECTOR_H
#define KVXCORE_VECTOR_H

#include "kvxcore/base/CoreMemory.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/containers/Functors.h"
#include "kvxcore/containers/Iterator.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace KVXCore {

// Vector over a standard vector. Elements are held by value; pointer
// elements are never deleted.
template <typename T, typename Less = tKVXCompareLess<T>, typename Equal = tKVXCompareEqual<T>>
class KVXVector : public virtual KVXCoreMemory {
public:
    ~KVXVector() override = default;

    virtual uint32_t count(const T& element) const = 0;
    virtual T& front() { return _at(0, u"The vector has no elements", "KVXCore::KVXVector::front"); }
    const T& front() const { return const_cast<KVXVector*>(this)->front(); }
    virtual T& back()
    {
        // An empty vector asks for index 0, which _at refuses like an index past the end.
        return _at(_elements.empty() ? 0 : uint32_t(_elements.size() - 1), u"The vector has no elements",
                   "KVXCore::KVXVector::back");
    }
    const T& back() const { return const_cast<KVXVector*>(this)->back(); }
    virtual T& operator[](uint32_t index)
    {
        return _at(index, u"Vector index is past the end of range", "KVXCore::KVXVector::operator[]");
    }
    const T& operator[](uint32_t index) const { return (*const_cast<KVXVector*>(this))[index]; }
    virtual bool findFirst(const T& element, uint32_t& index) const = 0;

    // Same length and equal elements at every position, by the element
    // type's own equality.
    virtual bool operator==(const KVXVector& other) const { return _elements == other._elements; }
    bool operator!=(const KVXVector& other) const { return !(*this == other); }

    virtual KVXVectorConstIterator<T>* constIterator() const
    {
        // Null when there is no memory, as the nothrow form does not raise; callers have to test
        // the pointer.
        return new (std::nothrow) KVXVectorConstIterator<T>(_elements);
    }

    void eraseAt(uint32_t index)
    {
        // With 3 elements, index 2 is the last one accepted; the elements behind the erased one
        // move down by one.
        if (index >= _elements.size())
            KVX_THROW(KVXUnexpectedException, u"Vector index is past the end of range", "KVXCore::KVXVector::eraseAt");
        _elements.erase(_elements.begin() + index);
    }

    size_t size() const { return _elements.size(); }
    bool empty() const { return _elements.empty(); }
    void clear() { _elements.clear(); }
    const std::vector<T>& elements() const { return _elements; }

protected:
    // Copying is protected, so code outside cannot assign one kind of vector to another through
    // base references.
    KVXVector() = default;
    KVXVector(const KVXVector&) = default;
    KVXVector& operator=(const KVXVector&) = default;

    T& _at(size_t index, const char16_t* message, const char* function)
    {
        if (index >= _elements.size())
            KVX_THROW(KVXUnexpectedException, message, function);
        return _elements[index];
    }

    std::vector<T> _elements;
    Less _less;
    Equal _equal;
};

// Keeps elements in the order in which they were put in; finds by a linear walk.
template <typename T, typename Less = tKVXCompareLess<T>, typename Equal = tKVXCompareEqual<T>>
class KVXOrderedVector : public KVXVector<T, Less, Equal> {
    typedef KVXVector<T, Less, Equal> Base;

public:
    KVXOrderedVector() = default;
    KVXOrderedVector(const KVXOrderedVector&) = default;
    ~KVXOrderedVector() override = default;

    uint32_t count(const T& element) const override
    {
        uint32_t n = 0;
        for (const T& e : this->_elements)
            if (this->_equal(e, element))
                ++n;
        return n;
    }
    // The first match ends the walk; without one, index keeps the value the caller gave it.
    bool findFirst(const T& element, uint32_t& index) const override
    {
        for (size_t i = 0; i < this->_elements.size(); ++i) {
            if (this->_equal(element, this->_elements[i])) {
                index = uint32_t(i);
                return true;
            }
        }
        return false;
    }

    virtual KVXOrderedVector& operator=(const KVXOrderedVector& other)
    {
        // Only the elements are taken over; this vector keeps its own functors.
        if (this != &other)
            this->_elements = other._elements;
        return *this;
    }
    // Empties the given vector and fills it with every equal position in order.
    virtual uint32_t findAll(const T& element, KVXOrderedVector<unsigned int>& positions) const
    {
        positions.clear();
        uint32_t n = 0;
        for (size_t i = 0; i < this->_elements.size(); ++i) {
            if (this->_equal(element, this->_elements[i])) {
                positions.append(static_cast<unsigned int>(i));
                ++n;
            }
        }
        return n;
    }
    virtual KVXVectorIterator<T>* iterator() const { return new (std::nothrow) KVXVectorIterator<T>(this->_elements); }

    // With 4-byte elements the first call reserves 8 places (32 / 4); with 64-byte elements the
    // quotient is 0 and is raised to 1.
    void append(const T& element)
    {
        // Most lists stay short: the first allocation takes a few small
        // elements, so the second does not reallocate.
        if (this->_elements.capacity() == 0)
            this->_elements.reserve(std::max<size_t>(1, 32 / sizeof(T)));
        this->_elements.push_back(element);
    }
    void push_back(const T& element) { append(element); }
    void insertAt(const T& element, uint32_t index)
    {
        // An index equal to the size is valid and appends; a larger one would form an iterator
        // past the end.
        if (index > this->_elements.size())
            KVX_THROW(KVXUnexpectedException, u"The insertion index is larger than the vector size",
                      "KVXCore::KVXOrderedVector::insertAt");
        this->_elements.insert(this->_elements.begin() + index, element);
    }
    // Removes every element equal by the element type's own equality.
    bool erase(const T& element)
    {
        // std::remove moves the kept elements forward and returns their new end: erasing 4 from
        // {4, 7, 4, 9} puts 7 and 9 in front and returns position 2. The comparison has to come
        // before the vector's own erase, which invalidates that iterator.
        auto end = std::remove(this->_elements.begin(), this->_elements.end(), element);
        bool removed = end != this->_elements.end();
        this->_elements.erase(end, this->_elements.end());
        return removed;
    }
};

// Keeps elements in ascending order of the ordering functor; finds by bisection.
template <typename T, typename Less = tKVXCompareLess<T>, typename Equal = tKVXCompareEqual<T>>
class KVXSortedVector : public KVXVector<T, Less, Equal> {
    typedef KVXVector<T, Less, Equal> Base;

public:
    explicit KVXSortedVector(bool allowDuplicates) : _allowDuplicates(allowDuplicates) {}
    KVXSortedVector(const KVXSortedVector&) = default;
    KVXSortedVector& operator=(const KVXSortedVector&) = default;
    ~KVXSortedVector() override = default;

    uint32_t count(const T& element) const override
    {
        // Equal elements lie side by side, so their number is the distance between two bounds: for
        // 3 in {1, 3, 3, 5} the bounds are positions 1 and 3, which gives 2.
        auto first = _lowerBound(element);
        auto last = std::upper_bound(first, this->_elements.end(), element,
                                     [this](const T& given, const T& e) { return this->_less(given, e); });
        return uint32_t(last - first);
    }
    bool findFirst(const T& element, uint32_t& index) const override
    {
        auto found = _lowerBound(element);
        // The bound is the first element not less than the one sought, and it may be greater: for
        // 4 in {1, 3, 5} it is 5, and 4 < 5 shows that 4 is absent. The end is tested first
        // because it must not be dereferenced.
        if (found == this->_elements.end() || this->_less(element, *found))
            return false;
        index = uint32_t(found - this->_elements.begin());
        return true;
    }

    // Puts the element at its sorted place: before any equal ones when
    // duplicates are allowed, not at all when an equal one is held otherwise.
    void insert(const T& element)
    {
        auto found = _lowerBound(element);
        if (!_allowDuplicates && found != this->_elements.end() && !this->_less(element, *found))
            return;
        this->_elements.insert(found, element);
    }
    bool allowsDuplicates() const { return _allowDuplicates; }

private:
    // Bisection works only on ascending elements, so a write through front, back or operator[]
    // must not change an element's rank.
    typename std::vector<T>::const_iterator _lowerBound(const T& element) const
    {
        return std::lower_bound(this->_elements.begin(), this->_elements.end(), element,
                                [this](const T& e, const T& given) { return this->_less(e, given); });
    }

    uint8_t _allowDuplicates;
};

} // namespace KVXCore

#endif
