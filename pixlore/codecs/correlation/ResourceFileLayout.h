#ifndef PIXLORE_CODECS_CORRELATION_RESOURCEFILELAYOUT_H
#define PIXLORE_CODECS_CORRELATION_RESOURCEFILELAYOUT_H

#include <cstddef>
#include <cstdint>

namespace Pixlore {

// The bytes of resource side files (".res"): the signature, the record
// scrambling and the byte-order conversion of records by their layout.
// Integers in the file are little-endian.
namespace ResourceFileLayout {

const size_t kSignatureBytes = 20;
// "ZUN RESOURCE FILE", carriage return, 26, carriage return.
extern const uint8_t kSignature[kSignatureBytes];

const size_t kHeaderBytes = 40;
const size_t kRecordBytes = 208;
const size_t kDirectoryEntryBytes = 16;
const uint16_t kGeoreferenceTag = 258;
const int32_t kGeoreferenceLayout = 2;

// Scrambles a georeference record before it is written, and back after it is read.
void scrambleRecord(uint8_t record[kRecordBytes]);
void unscrambleRecord(uint8_t record[kRecordBytes]);

// Converts a record of another byte order in place by the layout of its
// kind: counted steps over bytes ("c"), 16-bit ("s"), 32-bit ("l") and 64-bit
// ("d") values, groups in parentheses. Kinds without a layout, or of 20 and
// above, convert nothing; nothing is touched past size.
void convertByteOrder(uint8_t* record, size_t size, int32_t kind);

uint16_t readUint16(const uint8_t* at);
uint32_t readUint32(const uint8_t* at);
double readDouble(const uint8_t* at);
void writeUint16(uint8_t* at, uint16_t value);
void writeUint32(uint8_t* at, uint32_t value);
void writeDouble(uint8_t* at, double value);

} // namespace ResourceFileLayout
} // namespace Pixlore

#endif
