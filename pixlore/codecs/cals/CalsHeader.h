#ifndef PIXLORE_CODECS_CALS_CALSHEADER_H
#define PIXLORE_CODECS_CALS_CALSHEADER_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace Pixlore {

// The 2048-byte text header of a CALS type 1 file: 16 records of 128
// bytes, each a key, a blank and a value, padded with blanks.
class CalsHeader {
public:
    static constexpr int32_t kBytes = 2048;
    static constexpr int32_t kRecordBytes = 128;
    static constexpr int32_t kRecords = 16;
    enum Record : int32_t {
        kSourceDocument,
        kDestinationDocument,
        kTextFile,
        kFigure,
        kSourceGraphics,
        kDocumentClass,
        kRasterType,
        kOrientation,
        kPixelCount,
        kDensity,
        kNotes,
        kNamedRecords
    };
    // The seven text records, in the order frames report them.
    static const Record kTextRecords[7];
    static const char* const kKeys[kNamedRecords];

    // The header a new frame writes.
    CalsHeader();

    // Takes the bytes read from a file (at most kBytes; the rest keeps the
    // defaults) and finds each named record by its key.
    void take(const uint8_t* bytes, size_t count);
    const uint8_t* bytes() const { return _bytes; }

    // The record whose key is the text, or -1.
    static int32_t recordOfKey(const std::string& key);
    // The value after the record's first ":", without the blanks around it.
    std::string text(Record record) const;
    // Writes the key, a blank and the value; a value too long for the record is cut.
    void setText(Record record, const std::string& value);
    // The decimal numbers after the first ":" and after the first ","; 0 when missing.
    int64_t firstNumber(Record record) const;
    int64_t secondNumber(Record record) const;

    int32_t width() const;
    int32_t height() const;
    void setPixelCount(int32_t width, int32_t height);
    int32_t density() const;
    void setDensity(int32_t density);
    int32_t orientation() const;

private:
    const uint8_t* _record(Record record) const { return _bytes + _at[record] * kRecordBytes; }
    int64_t _numberAfter(Record record, char mark) const;

    uint8_t _bytes[kBytes];
    int32_t _at[kNamedRecords];
};

} // namespace Pixlore

#endif
