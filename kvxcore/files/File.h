/*
 * Holds a file name as an object and defines the interface of open-file handles built on it. A
 * descriptor kind has to implement open, close and size, while the other operations have raising
 * defaults and may be left out.
 */
#ifndef KVXCORE_FILE_H
#define KVXCORE_FILE_H

#include "kvxcore/strings/String.h"

namespace KVXCore {

// A file name.
class KVXFile : public virtual KVXCoreMemory {
public:
    KVXFile() = default;
    KVXFile(const KVXString& name) : _name(name) {}
    KVXFile(const char* utf8Name) : _name(utf8Name) {}
    KVXFile(const KVXFile& other) : KVXCoreMemory(), _name(other._name) {}
    KVXFile& operator=(const KVXFile& other)
    {
        _name = other._name;
        return *this;
    }
    ~KVXFile() override = default;

    virtual const KVXString& name() const { return _name; }

private:
    KVXString _name;
};

// Base of open-file handles; kinds implement what they support.
class KVXFileDescriptor : public virtual KVXCoreMemory {
public:
    // The name is copied into the descriptor, so the KVXFile passed in need not outlive it.
    explicit KVXFileDescriptor(const KVXFile& file) : _file(file) {}
    ~KVXFileDescriptor() override = default;

    virtual void open() = 0;
    virtual void close() = 0;
    virtual uint64_t size() = 0;
    virtual size_t read(void* buffer, size_t count);
    virtual int64_t seek(int origin, int64_t offset);
    virtual size_t write(const void* buffer, size_t count);
    virtual void flush();

    const KVXFile& file() const { return _file; }

protected:
    KVXFile _file;
};

} // namespace KVXCore

#endif
