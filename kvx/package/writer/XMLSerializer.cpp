#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/Exception.h"

#include <charconv>
#include <cstring>
#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;
using KVXCore::KVXWChar;

namespace {

const size_t kBufferBytes = 16384;
const size_t kFirstNumberCapacity = 1024;

bool isHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// What XML 1.0 lets no document hold, not even as a character reference:
// the controls other than tab, line feed and carriage return, surrogates
// that are not part of a pair, and the two non-characters at the top.
enum class Unit { kKeep, kPair, kDrop, kReplace };

Unit classify(const KVXWChar* text, size_t i, size_t n)
{
    uint32_t u = uint16_t(text[i]);
    if (u < 0x20)
        return u == 0x9 || u == 0xA || u == 0xD ? Unit::kKeep : Unit::kDrop;
    if (u < 0xD800)
        return Unit::kKeep;
    if (isHigh(u))
        return i + 1 < n && isLow(uint16_t(text[i + 1])) ? Unit::kPair : Unit::kReplace;
    if (isLow(u))
        return Unit::kReplace;
    return u >= 0xFFFE ? Unit::kReplace : Unit::kKeep;
}

// Formats one value as "%d" or "%.17g" would in the C locale.
size_t format(char* out, size_t size, int value)
{
    return size_t(std::to_chars(out, out + size, value).ptr - out);
}

size_t format(char* out, size_t size, double value)
{
    return size_t(std::to_chars(out, out + size, value, std::chars_format::general, 17).ptr - out);
}

size_t format(char* out, size_t size, float value)
{
    return format(out, size, double(value));
}

} // namespace

KVXXMLSerializer::XMLOutputStream::XMLOutputStream(KVXCore::KVXOutputStream* target)
    : KVXBufferOutputStream(target, false, kBufferBytes), escape(true), _xml(nullptr, false, true),
      _utf8(nullptr, false)
{
    _utf8.attach(this, false);
    _xml.attach(&_utf8, false);
}

KVXXMLSerializer::XMLOutputStream::~XMLOutputStream() = default;

size_t KVXXMLSerializer::XMLOutputStream::write(const void* data, size_t count)
{
    return KVXBufferOutputStream::write(data, count);
}

size_t KVXXMLSerializer::XMLOutputStream::write(const KVXWChar* text, size_t byteCount)
{
    if (!escape)
        return _utf8.write(text, byteCount);
    size_t n = 0;
    const size_t limit = byteCount / sizeof(KVXWChar);
    bool clean = true;
    for (; n < limit && text[n]; ++n) {
        Unit kind = classify(text, n, limit);
        if (kind == Unit::kPair)
            ++n;
        else if (kind != Unit::kKeep)
            clean = false;
    }
    if (clean)
        return _xml.write(text, byteCount);
    // Such text cannot be read back: drop the controls, replace the rest.
    _cleaned.clear();
    for (size_t i = 0; i < n; ++i) {
        switch (classify(text, i, n)) {
        case Unit::kKeep: _cleaned.push_back(text[i]); break;
        case Unit::kPair:
            _cleaned.push_back(text[i]);
            _cleaned.push_back(text[++i]);
            break;
        case Unit::kDrop: break;
        case Unit::kReplace: _cleaned.push_back(u'\xFFFD'); break;
        }
    }
    _cleaned.push_back(0);
    return _xml.write(_cleaned.data(), _cleaned.size() * sizeof(KVXWChar));
}

KVXXMLSerializer::KVXXMLSerializer(KVXCore::KVXUUID* ids)
    : _out(nullptr), _ids(ids), _startTagOpen(false), _numberBuffer(nullptr),
      _numberCapacity(0)
{
}

KVXXMLSerializer::~KVXXMLSerializer()
{
    try {
        releaseStream();
    } catch (const KVXCore::KVXException&) {
        // Callers that care release the stream themselves and see the error there.
        delete _out;
    }
    delete[] _numberBuffer;
}

void KVXXMLSerializer::attach(KVXCore::KVXOutputStream* stream)
{
    releaseStream();
    if (!stream)
        return;
    _out = new (std::nothrow) XMLOutputStream(stream);
    if (!_out)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate buffered stream",
                  "KVXToolkit::KVXXMLSerializer::attach");
}

void KVXXMLSerializer::releaseStream()
{
    if (!_out)
        return;
    XMLOutputStream* out = _out;
    out->flush();
    _out = nullptr;
    delete out;
}

KVXXMLSerializer::XMLOutputStream* KVXXMLSerializer::_require(const char* function) const
{
    if (!_out)
        KVX_THROW(KVXCore::KVXUnexpectedException, u"No output stream attached", function);
    return _out;
}

void KVXXMLSerializer::_raw(const char* piece, size_t length)
{
    _out->write(static_cast<const void*>(piece), length);
}

void KVXXMLSerializer::_escaped(const KVXString& text)
{
    if (text.isEmpty())
        return;
    // The string's own terminator bounds the text, so nothing is copied.
    const KVXWChar* units = text;
    _out->escape = true;
    _out->write(units, (size_t(text.chars()) + 1) * sizeof(KVXWChar));
}

void KVXXMLSerializer::_closeStartTag()
{
    if (_startTagOpen) {
        _raw(">", 1);
        _startTagOpen = false;
    }
}

void KVXXMLSerializer::startElement(const KVXString& name, const KVXString& prefix)
{
    _require("KVXToolkit::KVXXMLSerializer::startElement");
    _closeStartTag();
    _raw("<", 1);
    _escaped(prefix);
    _escaped(name);
    KVXString qualified(prefix);
    qualified.append(name);
    _elements.push_back(std::move(qualified));
    _startTagOpen = true;
}

void KVXXMLSerializer::endElement()
{
    _require("KVXToolkit::KVXXMLSerializer::endElement");
    if (_elements.empty())
        KVX_THROW(KVXCore::KVXIllegalStateException, u"No element is open", "KVXToolkit::KVXXMLSerializer::endElement");
    // Still open means no child was started: the empty-element form.
    if (_startTagOpen) {
        _raw("/>", 2);
    } else {
        _raw("</", 2);
        _escaped(_elements.back());
        _raw(">", 1);
    }
    _elements.pop_back();
    _startTagOpen = false;
}

void KVXXMLSerializer::_attributeStart(const KVXString& name, const KVXString& prefix, const char* function)
{
    // Behind a child or an end tag an attribute would make the document unreadable.
    if (!_startTagOpen)
        KVX_THROW(KVXCore::KVXIllegalStateException, u"No start tag is open for the attribute", function);
    _raw(" ", 1);
    _escaped(prefix);
    _escaped(name);
    _raw("=\"", 2);
}

void KVXXMLSerializer::addAttribute(const KVXString& name, const KVXString& value, const KVXString& prefix)
{
    _require("KVXToolkit::KVXXMLSerializer::addAttribute");
    if (value.isEmpty())
        return;
    _attributeStart(name, prefix, "KVXToolkit::KVXXMLSerializer::addAttribute");
    _escaped(value);
    _raw("\"", 1);
}

void KVXXMLSerializer::addAttribute(const KVXString& name, int value, const KVXString& prefix)
{
    _numbers(name, &value, 1, prefix, u"Failed to allocate buffer for int to string conversion");
}

void KVXXMLSerializer::addAttribute(const KVXString& name, float value, const KVXString& prefix)
{
    _numbers(name, &value, 1, prefix, u"Failed to allocate buffer for float to string conversion");
}

void KVXXMLSerializer::addAttribute(const KVXString& name, double value, const KVXString& prefix)
{
    _numbers(name, &value, 1, prefix, u"Failed to allocate buffer for double to string conversion");
}

void KVXXMLSerializer::addAttribute(const KVXString& name, const int* values, size_t count, const KVXString& prefix)
{
    _numbers(name, values, count, prefix, u"Failed to allocate buffer for int to string conversion");
}

void KVXXMLSerializer::addAttribute(const KVXString& name, const float* values, size_t count, const KVXString& prefix)
{
    _numbers(name, values, count, prefix, u"Failed to allocate buffer for float to string conversion");
}

void KVXXMLSerializer::addAttribute(const KVXString& name, const double* values, size_t count,
                                    const KVXString& prefix)
{
    _numbers(name, values, count, prefix, u"Failed to allocate buffer for double to string conversion");
}

void KVXXMLSerializer::_growNumbers(size_t written, const KVXWChar* failure)
{
    size_t capacity = _numberCapacity ? _numberCapacity : kFirstNumberCapacity;
    if (_numberCapacity) {
        if (capacity > SIZE_MAX / 2 / sizeof(KVXWChar))
            KVX_THROW(KVXCore::KVXMemoryException, failure, "KVXToolkit::KVXXMLSerializer::addAttribute");
        capacity *= 2;
    }
    KVXWChar* grown = new (std::nothrow) KVXWChar[capacity];
    if (!grown)
        KVX_THROW(KVXCore::KVXMemoryException, failure, "KVXToolkit::KVXXMLSerializer::addAttribute");
    if (written)
        std::memcpy(grown, _numberBuffer, written * sizeof(KVXWChar));
    delete[] _numberBuffer;
    _numberBuffer = grown;
    _numberCapacity = capacity;
}

template <typename Value>
void KVXXMLSerializer::_numbers(const KVXString& name, const Value* values, size_t count, const KVXString& prefix,
                                const KVXWChar* failure)
{
    const char* function = "KVXToolkit::KVXXMLSerializer::addAttribute";
    _require(function);
    if (!values || count == 0)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"No values provided for attribute", function);
    if (!_startTagOpen)
        KVX_THROW(KVXCore::KVXIllegalStateException, u"No start tag is open for the attribute", function);
    if (!_numberBuffer)
        _growNumbers(0, failure);

    size_t written = 0;
    for (size_t i = 0; i < count; ++i) {
        char piece[64];
        size_t n = format(piece, sizeof piece - 1, values[i]);
        if (i + 1 < count)
            piece[n++] = ' ';
        // Room for the text and its terminator, as the formatter needs it.
        while (written + n + 1 > _numberCapacity)
            _growNumbers(written, failure);
        for (size_t k = 0; k < n; ++k)
            _numberBuffer[written + k] = KVXWChar(static_cast<unsigned char>(piece[k]));
        written += n;
    }
    _numberBuffer[written] = 0;
    KVXString::NormalizeDecimalPoint(_numberBuffer);
    if (written == 0)
        return;
    _attributeStart(name, prefix, function);
    _out->escape = false;
    _out->write(static_cast<const KVXWChar*>(_numberBuffer), written * sizeof(KVXWChar));
    _raw("\"", 1);
}

KVXString KVXXMLSerializer::newObjectId(bool squashed)
{
    if (!_ids)
        KVX_THROW(KVXCore::KVXNullPointerException, u"No object id provider", "KVXToolkit::KVXXMLSerializer::newObjectId");
    (void)squashed;
    KVX_THROW(KVXCore::KVXNotImplementedException, u"not supported", "KVXToolkit::KVXXMLSerializer::newObjectId");
}

} // namespace KVXToolkit
