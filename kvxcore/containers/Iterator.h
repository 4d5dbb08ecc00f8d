#ifndef KVXCORE_ITERATOR_H
#define KVXCORE_ITERATOR_H

#include "kvxcore/base/CoreMemory.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/String.h"

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace KVXCore {

// Every list handed out by an object is one of these; the caller deletes it.
// A new iterator stands on its first element; next() advances and answers
// valid(); reset() goes back to the first element; get() (or key() and
// value()) reads the current element and raises when there is none.
template <typename T>
class KVXIterator : public virtual KVXCoreMemory {
public:
    ~KVXIterator() override = default;
    virtual void reset() = 0;
    virtual bool valid() = 0;
    virtual bool next() = 0;
    virtual T& get() = 0;
};

template <typename T>
class KVXConstIterator : public virtual KVXCoreMemory {
public:
    ~KVXConstIterator() override = default;
    virtual void reset() = 0;
    virtual bool valid() = 0;
    virtual bool next() = 0;
    virtual const T& get() = 0;
};

template <typename K, typename V>
class KVXKVIterator : public virtual KVXCoreMemory {
public:
    ~KVXKVIterator() override = default;
    virtual void reset() = 0;
    virtual bool valid() = 0;
    virtual bool next() = 0;
    // Keys stay constant: changing one would break the order of its list.
    virtual const K& key() = 0;
    virtual V& value() = 0;
};

template <typename K, typename V>
class KVXKVConstIterator : public virtual KVXCoreMemory {
public:
    ~KVXKVConstIterator() override = default;
    virtual void reset() = 0;
    virtual bool valid() = 0;
    virtual bool next() = 0;
    virtual const K& key() = 0;
    virtual const V& value() = 0;
};

// The toolkit's allocator for element copies; the standard one serves.
template <typename T>
using KVXTK_STL_Allocator = std::allocator<T>;

// Walks a private copy of the elements taken when it is built, so the source
// may change meanwhile. The base of the two vector iterators below.
template <typename T, typename Allocator, bool Constant>
class KVXVectorCopyIterator
    : public std::conditional<Constant, KVXConstIterator<T>, KVXIterator<T>>::type {
public:
    typedef typename std::conditional<Constant, const T&, T&>::type Reference;

    KVXVectorCopyIterator() : _position(0) {}
    template <typename SourceAllocator>
    explicit KVXVectorCopyIterator(const std::vector<T, SourceAllocator>& elements)
        : _elements(elements.begin(), elements.end()), _position(0)
    {
    }
    template <typename InputIterator>
    KVXVectorCopyIterator(InputIterator first, InputIterator last) : _elements(first, last), _position(0)
    {
    }
    ~KVXVectorCopyIterator() override = default;

    void reset() override { _position = 0; }
    bool valid() override { return _position < _elements.size(); }
    bool next() override
    {
        if (!valid())
            return false;
        ++_position;
        return valid();
    }
    Reference get() override
    {
        if (!valid())
            KVX_THROW(KVXDoesNotExistException, u"No more elements",
                      Constant ? "KVXCore::KVXVectorConstIterator::get" : "KVXCore::KVXVectorIterator::get");
        return _elements[_position];
    }

private:
    std::vector<T, Allocator> _elements;
    uint32_t _position;
};

template <typename T, typename Allocator = std::allocator<T>>
class KVXVectorIterator : public KVXVectorCopyIterator<T, Allocator, false> {
public:
    using KVXVectorCopyIterator<T, Allocator, false>::KVXVectorCopyIterator;
    ~KVXVectorIterator() override = default;
};

template <typename T, typename Allocator = std::allocator<T>>
class KVXVectorConstIterator : public KVXVectorCopyIterator<T, Allocator, true> {
public:
    using KVXVectorCopyIterator<T, Allocator, true>::KVXVectorCopyIterator;
    ~KVXVectorConstIterator() override = default;
};

// Walks the caller's vector in place; it must outlive the iterator and must
// not shrink while the iterator is used.
template <typename Allocator = std::allocator<KVXString>>
class KVXStringVectorIterator : public KVXIterator<KVXString> {
public:
    explicit KVXStringVectorIterator(std::vector<KVXString, Allocator>* elements) : _elements(elements), _position(0) {}
    ~KVXStringVectorIterator() override = default;

    void reset() override { _position = 0; }
    bool valid() override { return _elements && _position < _elements->size(); }
    bool next() override
    {
        if (!valid())
            return false;
        ++_position;
        return valid();
    }
    KVXString& get() override
    {
        if (!valid())
            KVX_THROW(KVXDoesNotExistException, u"No more elements", "KVXCore::KVXStringVectorIterator::get");
        return (*_elements)[_position];
    }

private:
    std::vector<KVXString, Allocator>* _elements;
    uint32_t _position;
};

// Growable element buffer shared by the caching and the basic iterator.
// Position -1 means the iterator stands on no element.
template <typename Stored>
class KVXIteratorBuffer {
public:
    explicit KVXIteratorBuffer(uint32_t increment)
        : _buffer(nullptr), _count(0), _capacity(0), _increment(increment), _position(-1)
    {
    }
    KVXIteratorBuffer(const KVXIteratorBuffer&) = delete;
    KVXIteratorBuffer& operator=(const KVXIteratorBuffer&) = delete;
    ~KVXIteratorBuffer() { delete[] _buffer; }

    void reset() { _position = _count ? 0 : -1; }
    bool valid() const { return _position != -1; }
    bool next()
    {
        if (_position != -1 && uint32_t(++_position) >= _count)
            _position = -1;
        return valid();
    }
    Stored& current(const char* function)
    {
        if (_position == -1)
            KVX_THROW(KVXDoesNotExistException, u"No element", function);
        return _buffer[_position];
    }
    // Strong guarantee: on any failure the buffer is as it was.
    void add(const Stored& element, const char* function)
    {
        if (_count == _capacity) {
            // Positions are signed 32-bit, so the buffer never outgrows them.
            const uint64_t limit = uint64_t(INT32_MAX);
            uint64_t grown = uint64_t(_capacity) + (_increment ? _increment : 1);
            uint64_t doubled = uint64_t(_capacity) * 2;
            uint64_t wanted = grown > doubled ? grown : doubled;
            if (wanted > limit)
                wanted = limit;
            if (wanted <= _count)
                KVX_THROW(KVXMemoryException, u"Failed to allocate buffer", function);
            Stored* larger = new (std::nothrow) Stored[size_t(wanted)];
            if (!larger)
                KVX_THROW(KVXMemoryException, u"Failed to allocate buffer", function);
            try {
                for (uint32_t i = 0; i < _count; ++i)
                    larger[i] = _buffer[i];
                larger[_count] = element;
            } catch (...) {
                delete[] larger;
                throw;
            }
            delete[] _buffer;
            _buffer = larger;
            _capacity = uint32_t(wanted);
        } else {
            _buffer[_count] = element;
        }
        ++_count;
        if (_position == -1)
            _position = 0;
    }
    uint32_t count() const { return _count; }

private:
    Stored* _buffer;
    uint32_t _count;
    uint32_t _capacity;
    uint32_t _increment;
    int32_t _position;
};

// Holds copies of the elements added to it.
template <typename T>
class KVXCachingIterator : public KVXIterator<T> {
public:
    explicit KVXCachingIterator(uint32_t increment = 16) : _cache(increment) {}
    ~KVXCachingIterator() override = default;

    void reset() override { _cache.reset(); }
    bool valid() override { return _cache.valid(); }
    bool next() override { return _cache.next(); }
    T& get() override { return _cache.current("KVXCore::KVXCachingIterator::get"); }
    virtual void add(const T& element) { _cache.add(element, "KVXCore::KVXCachingIterator::add"); }
    uint32_t count() const { return _cache.count(); }

private:
    KVXIteratorBuffer<T> _cache;
};

// Holds the addresses of elements that live elsewhere and outlive it.
template <typename T>
class KVXBasicIteratorImpl : public KVXIterator<T> {
public:
    explicit KVXBasicIteratorImpl(uint32_t increment = 16) : _addresses(increment) {}
    ~KVXBasicIteratorImpl() override = default;

    void reset() override { _addresses.reset(); }
    bool valid() override { return _addresses.valid(); }
    bool next() override { return _addresses.next(); }
    T& get() override { return *_addresses.current("KVXCore::KVXBasicIteratorImpl::get"); }
    virtual void add(T& element) { _addresses.add(&element, "KVXCore::KVXBasicIteratorImpl::add"); }
    uint32_t count() const { return _addresses.count(); }

private:
    KVXIteratorBuffer<T*> _addresses;
};

} // namespace KVXCore

#endif
