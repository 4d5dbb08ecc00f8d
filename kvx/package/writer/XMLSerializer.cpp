/*
 * Streams XML as UTF-8 through a buffered stream, one start tag, attribute or end tag at a time,
 * without building a tree. A stream has to be attached first; then startElement, the addAttribute
 * overloads and endElement turn calls into markup. They share _startTagOpen, which tells whether
 * the last start tag still lacks its closing bracket, and _depth, which indexes the stored element
 * names. Markup goes out as raw bytes, while names and string values pass through Escape.
 * Releasing the stream flushes it and reports failures; discarding it also resets the element
 * state.
 */
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/UUID.h"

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

// Formats one value as "%d" or "%.17g" would in the C locale.
size_t format(char* out, size_t size, int value)
{
    // Nothing is null-terminated; the returned length is the only end mark. The result of to_chars
    // is not checked, so callers must offer enough room.
    return size_t(std::to_chars(out, out + size, value).ptr - out);
}

size_t format(char* out, size_t size, double value)
{
    // Seventeen significant digits are enough to read any finite double back exactly, at the price
    // of forms such as 0.10000000000000001 for 0.1.
    return size_t(std::to_chars(out, out + size, value, std::chars_format::general, 17).ptr - out);
}

size_t format(char* out, size_t size, float value)
{
    // Widening is exact, but the digits shown are those of the double: 0.1f gives
    // 0.10000000149011612.
    return format(out, size, double(value));
}

} // namespace

KVXXMLSerializer::XMLOutputStream::XMLOutputStream(KVXCore::KVXOutputStream* target)
    : KVXBufferOutputStream(target, false, kBufferBytes), escape(true), _utf8(this, false)
{
}

KVXXMLSerializer::XMLOutputStream::~XMLOutputStream() = default;

size_t KVXXMLSerializer::XMLOutputStream::write(const void* data, size_t count)
{
    // The byte form does no escaping, so markup written through _raw reaches the buffer unchanged.
    return KVXBufferOutputStream::write(data, count);
}

// Takes a length in bytes, not units, and stops early at a null unit. With escaping on, the result
// is that of writing the escaped bytes, so it cannot be compared with byteCount.
size_t KVXXMLSerializer::XMLOutputStream::write(const KVXWChar* text, size_t byteCount)
{
    if (!escape)
        return _utf8.write(text, byteCount);
    size_t units = 0;
    for (const size_t limit = byteCount / sizeof(KVXWChar); units < limit && text[units];)
        ++units;
    // The member string is cleared rather than made anew, so its storage can serve the next write.
    _escaped.clear();
    Escape(text, units, _escaped);
    return KVXBufferOutputStream::write(_escaped.data(), _escaped.size());
}

// One pass giving the bytes that the XML-encoding stream in wide mode
// followed by the UTF-8 stream give for text XML can hold.
void KVXXMLSerializer::XMLOutputStream::Escape(const KVXWChar* text, size_t units, std::string& out)
{
    static const char kHex[] = "0123456789ABCDEF";
    size_t at = out.size();
    // No unit takes more than 8 bytes (a pair 12 for its two units).
    out.resize(at + units * 8);
    // Sized for the worst case beforehand, the string does not reallocate during the loop, which
    // keeps p valid. A four-digit reference such as &#x00E9; takes exactly 8 bytes.
    char* p = &out[0] + at;
    auto reference = [&p](uint32_t value, int digits) {
        *p++ = '&';
        *p++ = '#';
        *p++ = 'x';
        // Starts at the highest digit and keeps leading zeros, so the length depends on digits
        // alone: 0xA with 4 digits gives &#x000A;.
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            *p++ = kHex[(value >> shift) & 0xF];
        *p++ = ';';
    };
    auto entity = [&p](const char* name, size_t length) {
        std::memcpy(p, name, length);
        p += length;
    };
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = uint16_t(text[i]);
        if (u >= 0x20 && u <= 0x7F) {
            switch (u) {
            case '&': entity("&amp;", 5); break;
            case '<': entity("&lt;", 4); break;
            case '>': entity("&gt;", 4); break;
            case '"': entity("&quot;", 6); break;
            case '\'': entity("&apos;", 6); break;
            default: *p++ = char(u); break;
            }
        } else if (u < 0x20) {
            // Controls other than these three cannot be read back: dropped.
            if (u == 0x9 || u == 0xA || u == 0xD)
                reference(u, 4);
        } else if (isHigh(u) && i + 1 < units && isLow(uint16_t(text[i + 1]))) {
            // Joins the pair into one code point: D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 =
            // 0x1F600, written as &#x0001F600;. The extra increment below skips the low half,
            // which would otherwise be written again as a lone surrogate.
            reference(((u - 0xD800) << 10) + (uint16_t(text[i + 1]) - 0xDC00) + 0x10000, 8);
            ++i;
        } else if (isHigh(u) || isLow(u) || u >= 0xFFFE) {
            // A surrogate without its partner, or FFFE and FFFF, is not a legal XML character even
            // as a reference, so the replacement character stands in.
            reference(0xFFFD, 4);
        } else {
            reference(u, 4);
        }
    }
    // Cuts off the unused part of the worst-case space; what the caller already had in out stays
    // in front.
    out.resize(size_t(p - out.data()));
}

KVXXMLSerializer::KVXXMLSerializer(KVXCore::KVXUUID* ids)
    : _out(nullptr), _ids(ids), _startTagOpen(false), _depth(0), _numberBuffer(nullptr), _numberCapacity(0)
{
}

KVXXMLSerializer::~KVXXMLSerializer()
{
    // A destructor must not let an exception out. When the flush throws, releaseStream has not yet
    // cleared _out, so the handler can still delete it.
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
    // The previous stream is flushed and let go first; if that throws, the new one is not
    // attached. A null stream therefore just detaches.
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
    // Flushing comes before _out is cleared, so after a failure the stream is still attached and
    // can be released again or discarded.
    out->flush();
    _out = nullptr;
    delete out;
}

void KVXXMLSerializer::discardStream()
{
    // No explicit flush here, unlike releaseStream. Resetting the depth and the open tag lets the
    // next document start afresh after an abandoned one.
    delete _out;
    _out = nullptr;
    _startTagOpen = false;
    _depth = 0;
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
    const KVXWChar* units = text;
    // The flag is public on the stream, so it is set before each write instead of being relied on.
    _out->escape = true;
    _out->write(units, size_t(text.chars()) * sizeof(KVXWChar));
}

void KVXXMLSerializer::startElement(const KVXString& name, const KVXString& prefix)
{
    _require("KVXToolkit::KVXXMLSerializer::startElement");
    // Name strings are kept after their element ends and are reused by the next element at the
    // same depth, so the list grows only to the deepest nesting reached.
    if (_depth == _elements.size())
        _elements.emplace_back();
    // The qualified name is escaped once, for the start tag and the end tag.
    std::string& qualified = _elements[_depth];
    // A child first has to close its parent's start tag. Opening b inside a writes "><b" in one
    // piece, and the erase below leaves just "b" for the end tag. No colon is put between prefix
    // and name, so a prefix has to bring its own.
    qualified.assign(_startTagOpen ? "><" : "<");
    if (!prefix.isEmpty())
        XMLOutputStream::Escape(prefix, prefix.chars(), qualified);
    if (!name.isEmpty())
        XMLOutputStream::Escape(name, name.chars(), qualified);
    _raw(qualified.data(), qualified.size());
    qualified.erase(0, _startTagOpen ? 2 : 1);
    ++_depth;
    _startTagOpen = true;
}

void KVXXMLSerializer::endElement()
{
    _require("KVXToolkit::KVXXMLSerializer::endElement");
    if (_depth == 0)
        KVX_THROW(KVXCore::KVXIllegalStateException, u"No element is open", "KVXToolkit::KVXXMLSerializer::endElement");
    --_depth;
    // Still open means no child was started: the empty-element form.
    if (_startTagOpen) {
        _raw("/>", 2);
    } else {
        // Turns the stored "b" into "</b>" in place; the string is free to change because
        // startElement assigns it anew.
        std::string& qualified = _elements[_depth];
        qualified.insert(0, "</", 2);
        qualified.push_back('>');
        _raw(qualified.data(), qualified.size());
    }
    // The parent now has a child, so it must end with a full end tag and can take no more
    // attributes.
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
    // An empty value leaves the attribute out altogether, and does so before the check for an open
    // start tag.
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
    size_t capacity = kFirstNumberCapacity;
    if (_numberCapacity) {
        if (_numberCapacity > SIZE_MAX / 2)
            KVX_THROW(KVXCore::KVXMemoryException, failure, "KVXToolkit::KVXXMLSerializer::addAttribute");
        capacity = _numberCapacity * 2;
    }
    // The old buffer is freed only after the new one exists and holds the written part, so a
    // failed allocation loses nothing.
    char* grown = new (std::nothrow) char[capacity];
    if (!grown)
        KVX_THROW(KVXCore::KVXMemoryException, failure, "KVXToolkit::KVXXMLSerializer::addAttribute");
    if (written)
        std::memcpy(grown, _numberBuffer, written);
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
    // Unlike an empty string value, an empty list is an error and not a skipped attribute.
    if (!values || count == 0)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"No values provided for attribute", function);
    if (!_startTagOpen)
        KVX_THROW(KVXCore::KVXIllegalStateException, u"No start tag is open for the attribute", function);
    if (!_numberBuffer)
        _growNumbers(0, failure);

    // The forms are those of "%d" and "%.17g" in the C locale whatever the
    // process locale is, so there is never a decimal comma to undo.
    const size_t kLongestValue = 32;
    size_t written = 0;
    for (size_t i = 0; i < count; ++i) {
        // 32 characters cover the longest double, 24 as in -1.7976931348623157e+308, and the space
        // after it. From the first 1024 bytes the buffer doubles once more than 992 are used.
        while (_numberCapacity - written < kLongestValue)
            _growNumbers(written, failure);
        written += format(_numberBuffer + written, kLongestValue - 1, values[i]);
        if (i + 1 < count)
            _numberBuffer[written++] = ' ';
    }
    // Output starts only when all values are formatted, so a failed allocation leaves no
    // half-written attribute. The values 1, 2, 3 become "1 2 3", which needs no escaping.
    _attributeStart(name, prefix, function);
    _raw(_numberBuffer, written);
    _raw("\"", 1);
}

KVXString KVXXMLSerializer::newObjectId(bool squashed)
{
    // The id provider is needed here alone; a serializer made without one can still write elements
    // and attributes.
    if (!_ids)
        KVX_THROW(KVXCore::KVXNullPointerException, u"No object id provider", "KVXToolkit::KVXXMLSerializer::newObjectId");
    return _ids->next(squashed);
}

} // namespace KVXToolkit
