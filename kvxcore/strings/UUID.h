#ifndef KVXCORE_UUID_H
#define KVXCORE_UUID_H

#include "kvxcore/base/CoreMemory.h"
#include "kvxcore/base/Random.h"
#include "kvxcore/strings/String.h"
#include "kvxcore/base/Timestamp.h"

#include <cstdint>

namespace KVXCore {

// One way of making identifiers. The text handed out is held by the
// implementation and stays valid until its next call.
class KVXUUIDImpl : public virtual KVXCoreMemory {
public:
    ~KVXUUIDImpl() override = default;
    virtual KVXUUIDImpl* clone() const = 0;
    // The current identifier: squashed (22 characters of base64) or hyphenated.
    virtual const KVXString& uuid(bool squash) = 0;
    // Advances to the next identifier and returns it.
    virtual const KVXString& next(bool squash) = 0;
};

// What the system UUID service answers besides the 16 bytes.
enum KVXUUIDServiceStatus {
    kKVXUUIDUnique = 0,
    kKVXUUIDLocalOnly = 1, // unique on this machine only; accepted
    kKVXUUIDNoAddress = 2, // no address to make a unique id from
};

// A UUID service fills the 16 bytes in the usual network order (the first
// field most significant byte first).
typedef KVXUUIDServiceStatus (*KVXUUIDService)(uint8_t bytes[16]);

// Identifiers from the system's UUID service (libuuid), counted on in the
// first field.
class KVXUUIDImpl_Win32 : public KVXUUIDImpl {
public:
    KVXUUIDImpl_Win32();
    ~KVXUUIDImpl_Win32() override = default;

    KVXUUIDImpl* clone() const override;
    const KVXString& uuid(bool squash) override;
    const KVXString& next(bool squash) override;

    // Replaces the service for the whole process (null: the system's again)
    // and returns the one in use before.
    static KVXUUIDService SetService(KVXUUIDService service);
    static KVXUUIDService CurrentService();
    // The system's own service.
    static KVXUUIDServiceStatus SystemService(uint8_t bytes[16]);

private:
    void _format(bool squash);

    uint32_t _data1;
    uint16_t _data2;
    uint16_t _data3;
    uint8_t _data4[8];
    KVXString _last;
};

// The portable generator: a base identifier from the time-stamp counter and
// 15-bit random numbers, counted on in its first four bytes.
class KVXUUIDImpl_ANSI : public KVXUUIDImpl {
public:
    KVXUUIDImpl_ANSI();
    // Continues from the given bytes (no identifier has been handed out yet).
    explicit KVXUUIDImpl_ANSI(const uint8_t bytes[16]);
    ~KVXUUIDImpl_ANSI() override = default;

    KVXUUIDImpl* clone() const override;
    const KVXString& uuid(bool squash) override;
    const KVXString& next(bool squash) override;

    const uint8_t* bytes() const { return _bytes; }

    // The base identifier of a time-stamp value and four 15-bit random
    // numbers in the order drawn.
    static void BuildBase(uint64_t timestamp, const uint16_t random[4], uint8_t bytes[16]);

private:
    void _generate();
    void _format(bool squash);

    KVXString _last;
    uint8_t _bytes[16];
    KVXRandom15 _random;
};

// Hands out unique identifiers for package objects. Uses the system service
// and falls back for good to the portable generator when the service cannot
// make unique ids. Not locked: one object per thread.
class KVXUUID : public virtual KVXCoreMemory {
public:
    KVXUUID();
    KVXUUID(const KVXUUID&) = delete;
    KVXUUID& operator=(const KVXUUID&) = delete;
    ~KVXUUID() override;

    const KVXString& uuid(bool squash);
    const KVXString& next(bool squash);

    // The implementation in use (null before the first call).
    const KVXUUIDImpl* implementation() const { return _impl; }

private:
    const KVXString& _call(const KVXString& (KVXUUIDImpl::*operation)(bool), bool squash, const char* function);

    KVXUUIDImpl* _impl;
};

} // namespace KVXCore

#endif
