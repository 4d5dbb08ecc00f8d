/*
 * Hands out 128-bit ids as text, either as hyphenated hex or in a shorter Base64 form called
 * squashed. KVXUUID creates its implementation on first use and forwards requests through _call:
 * at first to the one that asks the system service, and from the time that reports no address, to
 * one that builds ids from a CPU timestamp and random numbers. uuid() gives the current id; next()
 * counts up in its leading part and takes a fresh id once that count runs out. Both return a
 * reference to the implementation's _last, which the following call rewrites.
 */
#include "kvxcore/strings/UUID.h"

#include "kvxcore/base/Exception.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace KVXCore {

namespace {

// Room for both forms: the hyphenated hex takes 36 characters and a terminator, the unpadded
// Base64 of 16 bytes takes 22.
const size_t kTextBytes = 64;

void storeSquashed(const uint8_t bytes[16], KVXString& text)
{
    char buffer[kTextBytes] = {};
    // One byte is held back so that the zeroed buffer still ends in a zero, where the assignment
    // below stops reading.
    KVXString::EncodeBase64(bytes, 16, buffer, kTextBytes - 1, false);
    text = buffer;
}

} // namespace

// -- portable generator ------------------------------------------------------

KVXUUIDImpl_ANSI::KVXUUIDImpl_ANSI() : _bytes(), _random(uint32_t(cpuTimestamp()))
{
    _generate();
}

KVXUUIDImpl_ANSI::KVXUUIDImpl_ANSI(const uint8_t bytes[16]) : _random(uint32_t(cpuTimestamp()))
{
    std::memcpy(_bytes, bytes, sizeof(_bytes));
}

// The timestamp loses its top four bits, which give way to the fixed 1 in the high half of
// bytes[1]. 0x0123456789ABCDEF is laid out as 23 11 67 45 EF CD AB 89.
void KVXUUIDImpl_ANSI::BuildBase(uint64_t timestamp, const uint16_t random[4], uint8_t bytes[16])
{
    uint32_t hi = uint32_t(timestamp >> 32);
    uint32_t lo = uint32_t(timestamp);
    bytes[0] = uint8_t(hi >> 16);
    bytes[1] = uint8_t(((hi >> 24) & 0x0F) | 0x10);
    bytes[2] = uint8_t(hi);
    bytes[3] = uint8_t(hi >> 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = uint8_t(lo >> (8 * i));
    // Keeps 14 random bits and fixes the top two at binary 10, so a random 0xFFFF becomes 0xBFFF
    // and bytes[9] stays within 0x80 to 0xBF.
    uint16_t v = uint16_t((random[0] & 0x3FFF) | 0x8000);
    bytes[8] = uint8_t(v);
    bytes[9] = uint8_t(v >> 8);
    bytes[10] = uint8_t(random[3]);
    bytes[11] = uint8_t(random[3] >> 8);
    bytes[12] = uint8_t(random[2]);
    bytes[13] = uint8_t(random[2] >> 8);
    bytes[14] = uint8_t(random[1]);
    bytes[15] = uint8_t(random[1] >> 8);
}

void KVXUUIDImpl_ANSI::_generate()
{
    uint16_t random[4];
    for (uint16_t& r : random)
        r = _random.next();
    BuildBase(cpuTimestamp(), random, _bytes);
}

void KVXUUIDImpl_ANSI::_format(bool squash)
{
    if (squash) {
        storeSquashed(_bytes, _last);
        return;
    }
    char buffer[kTextBytes] = {};
    const uint8_t* b = _bytes;
    std::snprintf(buffer, sizeof(buffer),
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2], b[3],
                  b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    _last = buffer;
}

KVXUUIDImpl* KVXUUIDImpl_ANSI::clone() const
{
    // The nothrow form yields null on failure, so running out of memory surfaces as
    // KVXMemoryException rather than std::bad_alloc.
    KVXUUIDImpl_ANSI* copy = new (std::nothrow) KVXUUIDImpl_ANSI(_bytes);
    if (!copy)
        KVX_THROW(KVXMemoryException, u"Failed to allocate clone", "KVXCore::KVXUUIDImpl_ANSI::clone");
    copy->_last = _last;
    return copy;
}

const KVXString& KVXUUIDImpl_ANSI::uuid(bool squash)
{
    _format(squash);
    return _last;
}

// From 00 10 FE FF, two calls give 00 10 FF FF and then 00 11 FF FF.
const KVXString& KVXUUIDImpl_ANSI::next(bool squash)
{
    // Counts in the first four bytes; a byte at its top stays there while the
    // one before it counts, so no value repeats.
    if (_bytes[3] < 0xFF)
        ++_bytes[3];
    else if (_bytes[2] < 0xFF)
        ++_bytes[2];
    else if (_bytes[1] < 0xFF)
        ++_bytes[1];
    else if (_bytes[0] < 0xFE)
        ++_bytes[0];
    else
        _generate();
    return uuid(squash);
}

// -- system service ----------------------------------------------------------

KVXUUIDImpl_Win32::KVXUUIDImpl_Win32() : _data1(0), _data2(0), _data3(0), _data4() {}

KVXUUIDImpl* KVXUUIDImpl_Win32::clone() const
{
    KVXUUIDImpl_Win32* copy = new (std::nothrow) KVXUUIDImpl_Win32();
    if (!copy)
        KVX_THROW(KVXMemoryException, u"Failed to allocate clone", "KVXCore::KVXUUIDImpl_Win32::clone");
    copy->_data1 = _data1;
    copy->_data2 = _data2;
    copy->_data3 = _data3;
    std::memcpy(copy->_data4, _data4, sizeof(_data4));
    return copy;
}

const KVXString& KVXUUIDImpl_Win32::uuid(bool squash)
{
    // An empty _last means that no id is held. Otherwise the held fields are just formatted again,
    // so one id can be had in both forms.
    if (_last.isEmpty()) {
        uint8_t b[16] = {};
        if (CurrentService()(b) == kKVXUUIDNoAddress)
            KVX_THROW(KVXNotImplementedException, u"Failed to acquire UUID", "KVXCore::KVXUUIDImpl_Win32::uuid");
        // The service's bytes are read most significant first: 12 34 56 78 makes 0x12345678,
        // printed in that order but squashed as 78 56 34 12.
        _data1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        _data2 = uint16_t(b[4] << 8 | b[5]);
        _data3 = uint16_t(b[6] << 8 | b[7]);
        std::memcpy(_data4, b + 8, sizeof(_data4));
    }
    _format(squash);
    return _last;
}

const KVXString& KVXUUIDImpl_Win32::next(bool squash)
{
    // With no id held there is nothing to count from, so the service's id is returned uncounted.
    if (!_last.isEmpty()) {
        // The count ends at 0xFFFFFFEE; the call after that empties _last, which makes uuid() ask
        // the service again.
        if (_data1 < 0xFFFFFFEEu)
            ++_data1;
        else
            _last.clear();
    }
    return uuid(squash);
}

void KVXUUIDImpl_Win32::_format(bool squash)
{
    if (squash) {
        // The bytes as the system structure lies in memory: each field least
        // significant byte first.
        uint8_t b[16];
        for (int i = 0; i < 4; ++i)
            b[i] = uint8_t(_data1 >> (8 * i));
        b[4] = uint8_t(_data2);
        b[5] = uint8_t(_data2 >> 8);
        b[6] = uint8_t(_data3);
        b[7] = uint8_t(_data3 >> 8);
        std::memcpy(b + 8, _data4, sizeof(_data4));
        storeSquashed(b, _last);
        return;
    }
    char buffer[kTextBytes] = {};
    const uint8_t* d = _data4;
    std::snprintf(buffer, sizeof(buffer), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", unsigned(_data1),
                  unsigned(_data2), unsigned(_data3), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
    _last = buffer;
}

// -- the generator -----------------------------------------------------------

KVXUUID::KVXUUID() : _impl(nullptr) {}

KVXUUID::~KVXUUID()
{
    delete _impl;
}

const KVXString& KVXUUID::uuid(bool squash)
{
    return _call(&KVXUUIDImpl::uuid, squash, "KVXCore::KVXUUID::uuid");
}

const KVXString& KVXUUID::next(bool squash)
{
    return _call(&KVXUUIDImpl::next, squash, "KVXCore::KVXUUID::next");
}

const KVXString& KVXUUID::_call(const KVXString& (KVXUUIDImpl::*operation)(bool), bool squash, const char* function)
{
    if (!_impl) {
        _impl = new (std::nothrow) KVXUUIDImpl_Win32();
        if (!_impl)
            KVX_THROW(KVXMemoryException, u"Failed to initialize object", function);
    }
    try {
        return (_impl->*operation)(squash);
    } catch (const KVXNotImplementedException&) {
        // The replacement stays for later calls too. If its allocation fails, _impl is left null,
        // so the destructor has nothing to delete and a later call tries the service again.
        delete _impl;
        _impl = new (std::nothrow) KVXUUIDImpl_ANSI();
        if (!_impl)
            KVX_THROW(KVXMemoryException, u"Failed to initialize object", function);
        return (_impl->*operation)(squash);
    }
}

} // namespace KVXCore
