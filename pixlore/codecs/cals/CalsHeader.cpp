/*
 * Holds the header as raw bytes and reads or writes its values in place. The _at table maps each
 * named record to the slot where it lies; the getters and setText both go through it, so it must
 * be filled before either is used. The constructor sets it to the natural order, and take rebuilds
 * it from the keys found in a file.
 */
#include "pixlore/codecs/cals/CalsHeader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Pixlore {

const CalsHeader::Record CalsHeader::kTextRecords[7] = {kSourceDocument, kDestinationDocument, kTextFile, kFigure,
                                                        kSourceGraphics, kDocumentClass,       kNotes};
// Indexed by Record, so the order must follow the enum. The colon belongs to the key.
const char* const CalsHeader::kKeys[kNamedRecords] = {"srcdocid:", "dstdocid:", "txtfilid:", "figid:",
                                                      "srcgph:",   "doccls:",   "rtype:",    "rorient:",
                                                      "rpelcnt:",  "rdensty:",  "notes:"};

namespace {

// Digits of a number, left-padded with zeros to the width; more digits than that keep the leading ones.
std::string padded(int64_t value, size_t digits)
{
    std::string text = std::to_string(std::max<int64_t>(value, 0));
    if (text.size() < digits)
        text.insert(0, digits - text.size(), '0');
    return text.substr(0, digits);
}

} // namespace

CalsHeader::CalsHeader()
{
    // Blanks and the slot table come first, because setText writes to the slot in _at. The five
    // slots after the named records stay blank.
    std::memset(_bytes, ' ', sizeof _bytes);
    for (int32_t record = 0; record < kNamedRecords; ++record)
        _at[record] = record;
    for (Record record : kTextRecords)
        setText(record, "NONE");
    setText(kRasterType, "1");
    setText(kOrientation, "000, 270");
    setPixelCount(1, 1);
    setDensity(300);
}

void CalsHeader::take(const uint8_t* bytes, size_t count)
{
    // Copied over what is already there, so after a short read the search below also sees the
    // older records in the tail.
    std::memcpy(_bytes, bytes, std::min<size_t>(count, kBytes));
    // Records are found by their keys; a key that no record carries keeps its place.
    for (int32_t record = 0; record < kNamedRecords; ++record) {
        _at[record] = record;
        const size_t length = std::strlen(kKeys[record]);
        for (int32_t at = 0; at < kRecords; ++at)
            if (std::memcmp(_bytes + at * kRecordBytes, kKeys[record], length) == 0) {
                // The first slot with the key wins. If "notes:" stands in slot 12, _at[kNotes]
                // becomes 12 and later reads and writes go there.
                _at[record] = at;
                break;
            }
    }
}

int32_t CalsHeader::recordOfKey(const std::string& key)
{
    for (int32_t record = 0; record < kNamedRecords; ++record)
        if (key == kKeys[record])
            return record;
    return -1;
}

std::string CalsHeader::text(Record record) const
{
    const char* begin = reinterpret_cast<const char*>(_record(record));
    const char* end = begin + kRecordBytes;
    const char* colon = std::find(begin, end, ':');
    // Without a colon there is no value. Only the first colon divides, so the value itself may
    // contain more.
    if (colon == end)
        return std::string();
    const char* from = colon + 1;
    while (from < end && *from == ' ')
        ++from;
    const char* to = end;
    while (to > from && (to[-1] == ' ' || to[-1] == '\0'))
        --to;
    return std::string(from, to);
}

void CalsHeader::setText(Record record, const std::string& value)
{
    uint8_t* into = _bytes + _at[record] * kRecordBytes;
    // The whole record is blanked first, so a shorter value leaves nothing of a longer one behind.
    // After "srcdocid:" and the blank, 118 bytes remain for the value.
    std::memset(into, ' ', kRecordBytes);
    std::string line = std::string(kKeys[record]) + " " + value;
    // The value never reaches the next record.
    line.resize(std::min<size_t>(line.size(), kRecordBytes));
    std::memcpy(into, line.data(), line.size());
}

int64_t CalsHeader::_numberAfter(Record record, char mark) const
{
    const char* begin = reinterpret_cast<const char*>(_record(record));
    const char* end = begin + kRecordBytes;
    const char* at = std::find(begin, end, mark);
    if (at == end)
        return 0;
    // Only blanks and tabs are skipped, so a minus sign or a letter gives 0. From "rpelcnt:
    // 002550, 003300" the mark ':' gives 2550 and ',' gives 3300.
    ++at;
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    int64_t value = 0;
    // Digits beyond what any size needs are held at the limit.
    for (; at < end && *at >= '0' && *at <= '9'; ++at)
        value = std::min<int64_t>(value * 10 + (*at - '0'), std::numeric_limits<int32_t>::max());
    return value;
}

int64_t CalsHeader::firstNumber(Record record) const
{
    return _numberAfter(record, ':');
}

int64_t CalsHeader::secondNumber(Record record) const
{
    return _numberAfter(record, ',');
}

int32_t CalsHeader::width() const
{
    return static_cast<int32_t>(firstNumber(kPixelCount));
}

int32_t CalsHeader::height() const
{
    return static_cast<int32_t>(secondNumber(kPixelCount));
}

void CalsHeader::setPixelCount(int32_t width, int32_t height)
{
    // 2550 by 3300 is written as "002550, 003300", the form that width and height read back.
    setText(kPixelCount, padded(width, 6) + ", " + padded(height, 6));
}

int32_t CalsHeader::density() const
{
    return static_cast<int32_t>(firstNumber(kDensity));
}

void CalsHeader::setDensity(int32_t density)
{
    setText(kDensity, padded(density, 4));
}

int32_t CalsHeader::orientation() const
{
    const int64_t path = firstNumber(kOrientation);
    // The second number is only compared with 90; any other, or none, takes the second choice. The
    // default text "000, 270" gives 0, while "000, 090" gives 2. An unlisted first number also
    // gives 0.
    const bool ninety = secondNumber(kOrientation) == 90;
    switch (path) {
    case 0:
        return ninety ? 2 : 0;
    case 90:
        return ninety ? 4 : 6;
    case 180:
        return ninety ? 1 : 3;
    case 270:
        return ninety ? 7 : 5;
    default:
        return 0;
    }
}

} // namespace Pixlore
