/*
 * Presents CALS header records as codec properties: text records as strings, the density as a
 * resolution per inch. Header keys double as property names, so calsKeyName widens them to UTF-16
 * and narrowName brings a caller's name back for CalsHeader::recordOfKey. addHeaderProperties puts
 * all of them into a set, while headerPropertyNamed makes a single one on request.
 */
#include "pixlore/codecs/cals/CalsProperties.h"

#include "pixlore/codecs/CodecText.h"

#include <cmath>
#include <cstring>

namespace Pixlore {

StringBuffer calsKeyName(const char* key)
{
    std::u16string units(key, key + std::strlen(key));
    // The size counts bytes with the terminator: "notes:" has 6 units and takes 14 bytes.
    // narrowName therefore treats 2 bytes or fewer as empty.
    return StringBuffer(static_cast<int32_t>(2 * units.size() + 2), units.c_str(), StringBuffer::kUtf16);
}

std::string narrowName(const StringBuffer& name)
{
    if (name.byteLength() <= 2 || !name.data())
        return std::string();
    StringBuffer narrow;
    convertString(name, narrow, StringBuffer::kNarrow);
    if (!narrow.data())
        return std::string();
    // Ends at the terminator, or at the buffer's length if there is none. The empty results above
    // match no key, so recordOfKey answers -1 for them.
    return std::string(narrow.data(), strnlen(narrow.data(), size_t(narrow.byteLength())));
}

namespace {

int32_t descriptionOf(CalsHeader::Record record)
{
    // The first six text records have enum values 0 to 5 and use them as offsets into the
    // description ids; kNotes is 10, outside that run, and has its own id.
    return record == CalsHeader::kNotes ? CalsTextIds::kNotesDescription
                                        : CalsTextIds::kFirstTextDescription + int32_t(record);
}

// The value as 128 bytes of 8-bit text, ended by a zero byte.
StringBuffer recordValue(const std::string& value)
{
    char bytes[CalsHeader::kRecordBytes] = {};
    // At most 127 bytes are copied into the zeroed array, so the last byte stays a terminator.
    std::memcpy(bytes, value.data(), std::min<size_t>(value.size(), sizeof bytes - 1));
    return StringBuffer(sizeof bytes, bytes, StringBuffer::kNarrow);
}

} // namespace

CalsStringProperty::CalsStringProperty(CalsHeader::Record record, const std::string& value)
    : FormatCodecStringProperty(recordValue(value), CalsHeader::kRecordBytes)
{
    // All header text properties share this id; their names tell them apart.
    _id = kCodecSpecific;
    _accessMode = kReadAndWritten;
    _name = calsKeyName(CalsHeader::kKeys[record]);
    loadCodecString(descriptionOf(record), _description);
}

FormatCodecPropertyInterface* CalsStringProperty::clone() const
{
    return new CalsStringProperty(*this);
}

bool CalsStringProperty::setValue(const StringBuffer& text)
{
    // Text in another encoding, or with nothing beyond a terminator, leaves the current value as
    // it was. The answer tells whether a value is held.
    if (text.encoding() == StringBuffer::kNarrow && text.byteLength() > 1 && text.data())
        _current = text;
    return _current.byteLength() > 0;
}

std::string CalsStringProperty::text() const
{
    if (!_current.data())
        return std::string();
    return std::string(_current.data(), strnlen(_current.data(), size_t(_current.byteLength())));
}

CalsDensityProperty::CalsDensityProperty(int32_t density, Made made)
    : FormatCodecDensity(made == kByName ? density : 200, made == kByName ? density : 200, kPerInch),
      _density(density)
{
    // The current resolution is the given density for each way of making, though the base
    // constructor gets 200 unless made is kByName.
    _x = _y = density;
    _accessMode = kReadAndWritten;
    _flagA = made == kInSet;
    if (made == kById)
        loadCodecString(CalsTextIds::kDensityName, _name);
    else
        _name = calsKeyName(CalsHeader::kKeys[CalsHeader::kDensity]);
    loadCodecString(CalsTextIds::kDensityDescription, _description);
}

FormatCodecPropertyInterface* CalsDensityProperty::clone() const
{
    return new CalsDensityProperty(*this);
}

bool CalsDensityProperty::setResolution(double x, double y)
{
    // The record holds four digits.
    if (x != y || x != std::floor(x) || !(x >= 1 && x <= 9999))
        return false;
    // _density must follow _x and _y, as it keeps the same value as an integer.
    _x = _y = x;
    _density = static_cast<int32_t>(x);
    return true;
}

bool CalsDensityProperty::setUnit(int32_t unit)
{
    return unit == kPerInch;
}

int32_t CalsDensityProperty::getDensityKind() const
{
    return 1;
}

CalsCompatabilityProperty::CalsCompatabilityProperty(bool value) : FormatCodecBooleanProperty(value)
{
    _id = kCodecSpecific;
    _accessMode = kReadAndWritten;
    loadCodecString(CalsTextIds::kCompatibilityName, _name);
    loadCodecString(CalsTextIds::kCompatibilityDescription, _description);
}

FormatCodecPropertyInterface* CalsCompatabilityProperty::clone() const
{
    return new CalsCompatabilityProperty(*this);
}

void addHeaderProperties(const CalsHeader& header, FormatCodecPropertySetIterator& into)
{
    for (CalsHeader::Record record : CalsHeader::kTextRecords) {
        // This property and the density below live on the stack, so the set has to keep copies,
        // not the pointers.
        CalsStringProperty text(record, header.text(record));
        into.addProperty(&text);
    }
    CalsDensityProperty density(header.density(), CalsDensityProperty::kInSet);
    into.addProperty(&density);
}

FormatCodecPropertyInterface* headerPropertyNamed(const CalsHeader& header, const StringBuffer& name)
{
    // An unknown name gives -1 and ends in null, as do the keys for raster type, orientation and
    // pixel count. A property returned here is new and belongs to the caller.
    const int32_t record = CalsHeader::recordOfKey(narrowName(name));
    if (record == CalsHeader::kDensity)
        return new CalsDensityProperty(header.density(), CalsDensityProperty::kByName);
    for (CalsHeader::Record text : CalsHeader::kTextRecords)
        if (record == text)
            return new CalsStringProperty(text, header.text(text));
    return nullptr;
}

} // namespace Pixlore
