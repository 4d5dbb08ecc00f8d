#ifndef KVXCORE_POINTER_H
#define KVXCORE_POINTER_H

#include "kvxcore/base/CoreMemory.h"

namespace KVXCore {

// Owning holder of one object or one array: a local guard that deletes what
// it holds on every way out of its block, exceptions included.
template <typename T>
class KVXPointer : public virtual KVXCoreMemory {
public:
    explicit KVXPointer(T* pointer = nullptr, bool isArray = false) : _pointer(pointer), _array(isArray) {}
    KVXPointer(const KVXPointer&) = delete;
    KVXPointer& operator=(const KVXPointer&) = delete;
    ~KVXPointer() override { _free(); }

    T* get() const { return _pointer; }
    T* operator->() const { return _pointer; }
    T& operator*() const { return *_pointer; }
    explicit operator bool() const { return _pointer != nullptr; }
    bool isArray() const { return _array; }

    // Hands the object over to the caller; the holder then holds nothing.
    T* release()
    {
        T* pointer = _pointer;
        _pointer = nullptr;
        return pointer;
    }

    // Deletes what is held and holds the given pointer instead.
    void reset(T* pointer = nullptr, bool isArray = false)
    {
        if (pointer == _pointer) {
            _array = isArray;
            return;
        }
        _free();
        _pointer = pointer;
        _array = isArray;
    }

private:
    void _free()
    {
        if (!_pointer)
            return;
        T* pointer = _pointer;
        _pointer = nullptr;
        if (_array)
            delete[] pointer;
        else
            delete pointer;
    }

    T* _pointer;
    bool _array;
};

} // namespace KVXCore

#endif
