#include "kvxcore/streams/EncodingStream.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/String.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace KVXCore {

KVXEncodingOutputStream::KVXEncodingOutputStream(KVXOutputStream* target, bool ownsTarget)
    : _target(target), _ownsTarget(ownsTarget), _total(0), _work(nullptr), _workSize(0)
{
}

KVXEncodingOutputStream::~KVXEncodingOutputStream()
{
    if (_ownsTarget)
        delete _target;
    std::free(_work);
}

void KVXEncodingOutputStream::attach(KVXOutputStream* target, bool ownsTarget)
{
    if (_target) {
        if (_ownsTarget && _target != target)
            delete _target;
        _total = 0;
    }
    _target = target;
    _ownsTarget = ownsTarget;
}

void KVXEncodingOutputStream::flush()
{
    if (!_target)
        KVX_THROW(KVXNullPointerException, u"No stream to flush", "KVXCore::KVXEncodingOutputStream::flush");
    _target->flush();
}

void KVXEncodingOutputStream::_requireTarget(const char* function) const
{
    if (!_target)
        KVX_THROW(KVXNullPointerException, u"No stream to write to", function);
}

void* KVXEncodingOutputStream::_workBuffer(size_t bytes)
{
    if (_workSize >= bytes)
        return _work;
    size_t size = bytes;
    // Doubling keeps a run of similar writes down to a few allocations.
    if (_work && _workSize <= SIZE_MAX / 2 && 2 * _workSize > size)
        size = 2 * _workSize;
    std::free(_work);
    _work = std::malloc(size);
    _workSize = _work ? size : 0;
    if (!_work)
        KVX_THROW(KVXMemoryException, u"Failed to allocate buffer", "KVXCore::KVXEncodingOutputStream::write");
    return _work;
}

// Work room for a text whose encoding grows each unit at most by the factor:
// the bound itself while it is small, so that one encoding pass suffices,
// else the exact size the encoder measures.
template <typename Measure>
static size_t workRoom(size_t units, size_t factor, size_t terminator, Measure measure)
{
    const size_t kBoundLimit = 1 << 16;
    if (units <= (kBoundLimit - terminator) / factor)
        return units * factor + terminator;
    return measure() + terminator;
}

size_t KVXEncodingOutputStream::_emit(const void* encoded, size_t bytes)
{
    _total += bytes;
    return bytes ? _target->write(encoded, bytes) : 0;
}

KVXUTF8EncodingOutputStream::KVXUTF8EncodingOutputStream(KVXOutputStream* target, bool ownsTarget)
    : KVXEncodingOutputStream(target, ownsTarget)
{
}

size_t KVXUTF8EncodingOutputStream::write(const void* text, size_t count)
{
    _requireTarget("KVXCore::KVXUTF8EncodingOutputStream::write");
    if (count < sizeof(KVXWChar))
        return 0;
    const KVXWChar* units = static_cast<const KVXWChar*>(text);
    // A unit takes at most 3 bytes (a pair 4 for its two units).
    size_t needed = workRoom(count / sizeof(KVXWChar), 3, 1,
                             [&] { return KVXString::EncodeUTF8(units, count, nullptr, 0); });
    char* work = static_cast<char*>(_workBuffer(needed));
    size_t n = KVXString::EncodeUTF8(units, count, work, needed);
    return _emit(work, n);
}

KVXXMLEncodingOutputStream::KVXXMLEncodingOutputStream(KVXOutputStream* target, bool ownsTarget, bool wideInput)
    : KVXEncodingOutputStream(target, ownsTarget), _wideInput(wideInput), _input(nullptr), _inputUnits(0)
{
}

KVXXMLEncodingOutputStream::~KVXXMLEncodingOutputStream()
{
    delete[] _input;
}

// The escaper reads up to a zero unit, so the text is bounded by one: its
// own when it has one within the count, else that of a private copy.
const KVXWChar* KVXXMLEncodingOutputStream::_terminated(const KVXWChar* text, size_t units)
{
    if (_inputUnits <= units) {
        size_t size = units + 1;
        if (_inputUnits && _inputUnits <= SIZE_MAX / 2 && 2 * _inputUnits > size)
            size = 2 * _inputUnits;
        delete[] _input;
        _input = new (std::nothrow) KVXWChar[size];
        _inputUnits = _input ? size : 0;
        if (!_input)
            KVX_THROW(KVXMemoryException, u"Failed to allocate buffer", "KVXCore::KVXXMLEncodingOutputStream::write");
    }
    std::memcpy(_input, text, units * sizeof(KVXWChar));
    _input[units] = 0;
    return _input;
}

size_t KVXXMLEncodingOutputStream::write(const void* text, size_t count)
{
    _requireTarget("KVXCore::KVXXMLEncodingOutputStream::write");
    if (!_wideInput) {
        if (count == 0)
            return 0;
        const char* bytes = static_cast<const char*>(text);
        // A byte takes at most 6 ("&quot;", "&#x0A;").
        size_t needed = workRoom(count, 6, 1, [&] { return KVXString::EncodeXML(bytes, count, nullptr, 0); });
        if (needed <= count)
            needed = count + 1;
        char* work = static_cast<char*>(_workBuffer(needed));
        size_t n = KVXString::EncodeXML(bytes, count, work, needed);
        return _emit(work, n);
    }
    const KVXWChar* units = static_cast<const KVXWChar*>(text);
    size_t length = 0;
    size_t limit = count / sizeof(KVXWChar);
    while (length < limit && units[length])
        ++length;
    if (length == 0)
        return 0;
    if (length == limit)
        units = _terminated(units, length);
    // A unit takes at most 8 units ("&#x00E9;"; a pair 12 for its two).
    size_t needed =
        workRoom(length, 16, 2, [&] { return KVXString::EncodeXML(units, length, nullptr, 0, true); });
    KVXWChar* work = static_cast<KVXWChar*>(_workBuffer(needed));
    size_t n = KVXString::EncodeXML(units, length, work, needed, true);
    return _emit(work, n);
}

} // namespace KVXCore
