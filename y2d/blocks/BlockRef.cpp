/*
 * Holds, reads and writes the record that describes a block, in which the format number decides
 * which numbered fields are present. Two tables drive the work: kKinds says how a field is stored
 * and kPresence which formats carry it, and sizing, comparing, writing and reading all walk the
 * field numbers upwards through them. Reading can stop for want of data and resume, with _stage,
 * _part and _nested_read keeping the place. A standalone record that was written, or one that was
 * read, is also added to the stream's directory.
 */
#include "y2d/blocks/BlockRef.h"

#include "y2d/attributes/AttributeProtocol.h"
#include "y2d/blocks/Directory.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A new kind needs a case in binary_field_size, in both field writers and in read_field, and one
// in writable if ASCII cannot hold all its values.
enum Field_Kind : uint8_t {
    Unsigned,  // uint32, "%011u"
    Integer,   // int32, "%011d"
    Flag,      // a byte '1' or '0'
    Nested,    // a nested opcode of its own kind
    Real,      // a double, "%011g" without a blank after it
    Short,     // int16, "%6d"
    Real_Pair, // two doubles
    Points,    // two points
    Triple,    // three int32
    Matrix,    // sixteen doubles
};

// Indexed by field number, the same number the case labels below use: 6 is a Flag, 25 the Real, 35
// the Matrix. It is also the order in the file, so an entry put in the middle would shift the
// later fields in every table and switch.
const Field_Kind kKinds[WT_Block_Ref::Field_Count] = {
    Unsigned, Unsigned, Nested,  Nested,    Nested, Nested,    Flag,   Flag,   Nested, Nested, Nested, Integer,
    Nested,   Nested,   Nested,  Flag,      Nested, Nested,    Nested, Nested, Nested, Integer, Flag,   Flag,
    Flag,     Real,     Nested,  Short,     Nested, Real_Pair, Short,  Real_Pair, Points, Nested, Triple, Matrix,
};

// The bits from first to last, both included: range(21, 32) takes the 33 lowest bits and clears
// the lowest 21, which leaves 12 fields. The arithmetic is in 64 bits because field numbers go
// past 31, and last must stay below 63 for the shift to be defined.
constexpr uint64_t range(int first, int last)
{
    return ((uint64_t(1) << (last + 1)) - 1) & ~((uint64_t(1) << first) - 1);
}
constexpr uint64_t bit(int field)
{
    return uint64_t(1) << field;
}

// The fields each format carries, from 335 to 350.
const uint64_t kPresence[16] = {
    range(0, 7) | range(21, 32),                                  // Graphics_Hdr
    range(0, 9) | range(21, 33),                                  // Overlay_Hdr
    range(0, 7) | bit(9) | range(21, 33),                         // Redline_Hdr
    range(0, 6) | bit(9) | bit(21) | bit(34) | bit(35),           // Thumbnail
    range(0, 6) | bit(9) | bit(21) | bit(34) | bit(35),           // Preview
    range(0, 6) | bit(9) | bit(10) | bit(21) | bit(34) | bit(35), // Overlay_Preview
    range(0, 4) | bit(6),                                         // EmbedFont
    range(0, 4) | bit(6),                                         // Graphics
    range(0, 4) | bit(6),                                         // Overlay
    range(0, 4) | bit(6),                                         // Redline
    range(0, 4) | bit(6) | bit(9),                                // User
    bit(0) | bit(1) | bit(6) | bit(7),                            // Null
    range(0, 4) | bit(6) | bit(11) | bit(12),                     // Global_Sheet
    range(0, 4) | bit(6) | range(13, 20),                         // Global
    range(0, 4) | bit(6) | bit(9),                                // Signature
    0,                                                            // 350
};

// Indexed by format less 335. Format 350 has no name, so it can be written in binary only.
const char* const kNames[15] = {
    "Graphics_Hdr", "Overlay_Hdr", "Redline_Hdr", "Thumbnail", "Preview", "Overlay_Preview", "EmbedFont", "Graphics",
    "Overlay",      "Redline",     "User",        "Null",      "Global_Sheet", "Global", "Signature",
};

// Has to agree byte for byte with write_binary_field, because the record's size is written ahead
// of its fields.
int32_t binary_field_size(int32_t field)
{
    switch (kKinds[field]) {
    case Unsigned:
    case Integer:
        return 4;
    case Flag:
        return 1;
    case Real:
        return 8;
    case Short:
        return 2;
    case Real_Pair:
    case Points:
        return 16;
    case Triple:
        return 12;
    case Matrix:
        return 128;
    case Nested:
        break;
    }
    // A nested field counts as a whole opcode, its payload plus 8 bytes of frame: 2 + 8 = 10 for
    // the enumerations in 5, 8, 26 and 28, and 32 + 8 = 40 for the password in 33. The default
    // covers the seven times.
    switch (field) {
    case 2:
    case 9:
    case 10:
    case 13:
    case 17:
    case 19:
        return 24;
    case 33:
        return 40;
    case 5:
    case 8:
    case 26:
    case 28:
        return 10;
    default:
        return 16;
    }
}

// Sends the bits lowest byte first whatever the machine's own order. 1.0 is 0x3FF0000000000000, so
// six zero bytes go out, then F0 and 3F.
WT_Result write_double(WT_Stream& stream, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(bits >> (8 * i));
    return stream.write(8, bytes);
}

// Rebuilds the bits from the last byte down, the reverse of write_double, and sets value only
// after the read of all 8 bytes has succeeded.
WT_Result read_double(WT_Stream& stream, double& value)
{
    uint8_t bytes[8];
    WT_RETURN_IF_FAILED(stream.read(8, bytes));
    uint64_t bits = 0;
    for (int i = 8; i-- > 0;)
        bits = bits << 8 | bytes[i];
    std::memcpy(&value, &bits, 8);
    return WT_Result::Success;
}

// Fields are compared by value, doubles included, so that a record read
// back compares equal to the one written.
bool same_doubles(const double* a, const double* b, size_t count)
{
    // Comparing bytes makes a NaN equal to the same NaN, which == would not, and tells 0.0 from
    // -0.0.
    return std::memcmp(a, b, count * sizeof(double)) == 0;
}

} // namespace

// The WT_Item base starts afresh instead of being copied from the other record.
WT_Block_Ref::WT_Block_Ref(const WT_Block_Ref& other) : WT_Item(), WT_Attribute(other), _format(other._format)
{
    copy_fields(other);
}

WT_Block_Ref& WT_Block_Ref::operator=(const WT_Block_Ref& other)
{
    if (this != &other) {
        WT_Attribute::operator=(other);
        _format = other._format;
        copy_fields(other);
    }
    return *this;
}

// A new field needs a line here, or it is lost from the copies kept in the rendition and from the
// one write_record gives to the directory. _stage, _part and the nested opcode are not copied, so
// a copy does not take over a read in progress.
void WT_Block_Ref::copy_fields(const WT_Block_Ref& other)
{
    _binary_size = other._binary_size;
    _indent = other._indent;
    _file_offset = other._file_offset;
    _block_size = other._block_size;
    _block_guid = other._block_guid;
    _creation_time = other._creation_time;
    _modification_time = other._modification_time;
    _encryption = other._encryption;
    _block_meaning = other._block_meaning;
    for (int i = 0; i < 5; ++i) {
        _guids[i] = other._guids[i];
        _times[i] = other._times[i];
    }
    std::memcpy(_flags, other._flags, sizeof _flags);
    _int_1 = other._int_1;
    _int_2 = other._int_2;
    _real_1 = other._real_1;
    _orientation = other._orientation;
    _short_1 = other._short_1;
    _alignment = other._alignment;
    std::memcpy(_real_pair_1, other._real_pair_1, sizeof _real_pair_1);
    _short_2 = other._short_2;
    std::memcpy(_real_pair_2, other._real_pair_2, sizeof _real_pair_2);
    _point_pair[0] = other._point_pair[0];
    _point_pair[1] = other._point_pair[1];
    _password = other._password;
    std::memcpy(_int_triple, other._int_triple, sizeof _int_triple);
    _matrix = other._matrix;
}

// Values of fields the new format lacks stay in the object; has_field merely hides them.
// _binary_size is the length of the whole directory form, the operand plus 5 for "{" and the int32
// size. For Null, format 346, the operand is 3 + 4 + 4 + 1 + 1 = 13, which makes 18.
void WT_Block_Ref::set_format(int32_t format)
{
    _format = format;
    _binary_size = binary_operand_size(true) + 5;
}

const char* WT_Block_Ref::format_name(int32_t format)
{
    return format >= 335 && format <= 349 ? kNames[format - 335] : nullptr;
}

bool WT_Block_Ref::has_field(int32_t format, int32_t field)
{
    // Any number may be passed: one out of range has no field, and the test keeps it from indexing
    // the table or shifting too far.
    if (format < 335 || format > 350 || field < 0 || field >= Field_Count)
        return false;
    return (kPresence[format - 335] & bit(field)) != 0;
}

// Counts what follows the size field: 2 bytes of code, the closing "}" and the fields. Field 0,
// the file offset, is present only in the directory form; a record standing in the file leaves it
// out.
int32_t WT_Block_Ref::binary_operand_size(bool directory_form) const
{
    int32_t size = 2 + 1;
    if (directory_form && has_field(_format, 0))
        size += 4;
    for (int32_t field = 1; field < Field_Count; ++field)
        if (has_field(_format, field))
            size += binary_field_size(field);
    return size;
}

// The cases must cover exactly the fields that kKinds marks as Nested, since the writers,
// read_field and operator== use the pointer without testing it. The two arrays interleave: field
// 13 is _guids[2] and field 14 is _times[1].
WT_Block_Property* WT_Block_Ref::nested_field(int32_t field)
{
    switch (field) {
    case 2:
        return &_block_guid;
    case 3:
        return &_creation_time;
    case 4:
        return &_modification_time;
    case 5:
        return &_encryption;
    case 8:
        return &_block_meaning;
    case 9:
        return &_guids[0];
    case 10:
        return &_guids[1];
    case 12:
        return &_times[0];
    case 13:
        return &_guids[2];
    case 14:
        return &_times[1];
    case 16:
        return &_times[2];
    case 17:
        return &_guids[3];
    case 18:
        return &_times[3];
    case 19:
        return &_guids[4];
    case 20:
        return &_times[4];
    case 26:
        return &_orientation;
    case 28:
        return &_alignment;
    case 33:
        return &_password;
    default:
        return nullptr;
    }
}

bool WT_Block_Ref::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Block_Ref& block = static_cast<const WT_Block_Ref&>(other);
    // The format comes first because it decides which fields are compared at all.
    if (block._format != _format)
        return false;
    // Starting at 2 leaves out the file offset and the block size, so two records that differ only
    // in those are equal. Fields outside the format are passed over, whatever values are left in
    // them.
    for (int32_t field = 2; field < Field_Count; ++field) {
        if (!has_field(_format, field))
            continue;
        bool same = true;
        switch (field) {
        case 6:
        case 7:
        case 15:
        case 22:
        case 23:
        case 24: {
            // The same mapping as flag_index further down, and the two must agree: field 15 gives
            // 2 and field 24 gives 5.
            static const int flag_of[25] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 3, 4, 5};
            same = _flags[flag_of[field]] == block._flags[flag_of[field]];
            break;
        }
        case 11:
            same = _int_1 == block._int_1;
            break;
        case 21:
            same = _int_2 == block._int_2;
            break;
        case 25:
            same = same_doubles(&_real_1, &block._real_1, 1);
            break;
        case 27:
            same = _short_1 == block._short_1;
            break;
        case 29:
            same = same_doubles(_real_pair_1, block._real_pair_1, 2);
            break;
        case 30:
            same = _short_2 == block._short_2;
            break;
        case 31:
            same = same_doubles(_real_pair_2, block._real_pair_2, 2);
            break;
        case 32:
            same = _point_pair[0] == block._point_pair[0] && _point_pair[1] == block._point_pair[1];
            break;
        case 34:
            same = std::memcmp(_int_triple, block._int_triple, sizeof _int_triple) == 0;
            break;
        case 35:
            same = same_doubles(_matrix.elements(), block._matrix.elements(), 16);
            break;
        default:
            // Only nested fields should arrive here; a field of another kind without a case above
            // would bring a null pointer.
            same = nested_field(field)->same_value(*block.nested_field(field));
            break;
        }
        if (!same)
            return false;
    }
    return true;
}

namespace {

// Flags 1 to 6 live in one array; the field numbers that hold them.
int flag_index(int32_t field)
{
    // Whatever is not listed gives 5, so callers pass only field numbers of kind Flag.
    switch (field) {
    case 6:
        return 0;
    case 7:
        return 1;
    case 15:
        return 2;
    case 22:
        return 3;
    case 23:
        return 4;
    default:
        return 5;
    }
}

} // namespace

// Writes the field without asking whether the format has it; the caller tests has_field first.
// Where two fields share a kind, the field number picks the member, so a third field of such a
// kind would need its own choice here, in the ASCII writer and in read_field.
WT_Result WT_Block_Ref::write_binary_field(WT_Stream& stream, int32_t field) const
{
    switch (kKinds[field]) {
    case Unsigned:
        return stream.write_int32(int32_t(field == 0 ? _file_offset : _block_size));
    case Integer:
        return stream.write_int32(field == 11 ? _int_1 : _int_2);
    case Flag:
        return stream.write_byte(_flags[flag_index(field)] ? '1' : '0');
    case Nested:
        return nested_field(field)->write_form(stream);
    case Real:
        return write_double(stream, _real_1);
    case Short:
        return stream.write_int16(field == 27 ? _short_1 : _short_2);
    case Real_Pair: {
        const double* pair = field == 29 ? _real_pair_1 : _real_pair_2;
        WT_RETURN_IF_FAILED(write_double(stream, pair[0]));
        return write_double(stream, pair[1]);
    }
    case Points:
        return stream.write_points(2, _point_pair);
    case Triple:
        return stream.write_int32s(3, _int_triple);
    case Matrix:
        for (int i = 0; i < 16; ++i)
            WT_RETURN_IF_FAILED(write_double(stream, _matrix.elements()[i]));
        return WT_Result::Success;
    }
    return WT_Result::Internal_Error;
}

// The common ending puts a blank after the value, which parts it from the next one. The Real
// returns before that, but field 26, which follows it in each format that has it, is nested and
// begins with a blank of its own.
WT_Result WT_Block_Ref::write_ascii_field(WT_Stream& stream, int32_t field) const
{
    switch (kKinds[field]) {
    case Unsigned:
        WT_RETURN_IF_FAILED(stream.write_ascii_padded_unsigned(field == 0 ? _file_offset : _block_size));
        break;
    case Integer:
        WT_RETURN_IF_FAILED(stream.write_ascii_padded_integer(field == 11 ? _int_1 : _int_2));
        break;
    case Flag:
        WT_RETURN_IF_FAILED(stream.write_text(_flags[flag_index(field)] ? "1" : "0"));
        break;
    case Nested:
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(nested_field(field)->write_form(stream));
        break;
    case Real:
        return stream.write_ascii_padded_double(_real_1);
    case Short:
        WT_RETURN_IF_FAILED(stream.write_ascii_short(field == 27 ? _short_1 : _short_2));
        break;
    case Real_Pair: {
        const double* pair = field == 29 ? _real_pair_1 : _real_pair_2;
        WT_RETURN_IF_FAILED(stream.write_ascii_padded_double(pair[0]));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_ascii_padded_double(pair[1]));
        break;
    }
    case Points:
        WT_RETURN_IF_FAILED(stream.write_ascii_point(_point_pair[0]));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_ascii_point(_point_pair[1]));
        break;
    case Triple:
        for (int i = 0; i < 3; ++i) {
            WT_RETURN_IF_FAILED(stream.write_ascii_padded_integer(_int_triple[i]));
            if (i < 2)
                WT_RETURN_IF_FAILED(stream.write_text(" "));
        }
        break;
    case Matrix:
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(_matrix.serialize_padded(stream));
        break;
    }
    return stream.write_text(" ");
}

// Binary can carry any bits, so the tests concern ASCII alone: the format needs a name, and the
// doubles checked here must be finite. Only fields of the current format are tested, so a NaN left
// in another field does no harm to the answer.
bool WT_Block_Ref::writable(const WT_Stream& stream) const
{
    if (stream.options().allow_binary_data)
        return true;
    if (!format_name(_format))
        return false;
    auto finite = [](double value) { return std::isfinite(value); };
    for (int32_t field = 0; field < Field_Count; ++field) {
        if (!has_field(_format, field))
            continue;
        switch (kKinds[field]) {
        case Real:
            if (!finite(_real_1))
                return false;
            break;
        case Real_Pair: {
            const double* pair = field == 29 ? _real_pair_1 : _real_pair_2;
            if (!finite(pair[0]) || !finite(pair[1]))
                return false;
            break;
        }
        case Matrix:
            if (!_matrix.writable())
                return false;
            break;
        case Short:
            // Binary carries any 16-bit value; the ASCII reader takes only
            // -32767 to 32767.
            if ((field == 27 ? _short_1 : _short_2) == INT16_MIN)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// Serves three uses. A standalone record takes its offset from the stream and is added to the
// directory; the directory form also writes field 0; an in-place record does neither.
WT_Result WT_Block_Ref::write_record(WT_Stream& stream, bool directory_form, bool in_place) const
{
    // A record stands where the file says it does, and is written whole:
    // what the ASCII form cannot hold is refused before the first byte.
    if (stream.holding_writes())
        return WT_Result::Not_Valid_Here;
    if (!writable(stream))
        return WT_Result::Internal_Error;
    // A record never stands inside a compressed section.
    bool compression = stream.options().compression_enabled;
    // This changes the stream's own options. The writing is in a lambda so that each early return
    // within it still reaches the line that puts the old setting back.
    stream.options().compression_enabled = false;
    bool standalone = !directory_form && !in_place;
    // The method is const, so offset, size and indentation are noted in a copy, and that copy goes
    // to the directory.
    WT_Block_Ref record(*this);
    auto write = [&]() {
        WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
        const char* name = format_name(_format);
        bool binary = stream.options().allow_binary_data;
        if (binary) {
            if (standalone)
                record._binary_size = binary_operand_size(true) + 5;
            WT_RETURN_IF_FAILED(stream.write_byte('{'));
            if (standalone) {
                int64_t position = -1;
                WT_RETURN_IF_FAILED(stream.stream_tell_action(stream, position));
                // The "{" is already out, so the record began one byte earlier. Anything below 1
                // is refused, including the -1 that remains if the action sets nothing.
                if (position < 1)
                    return WT_Result::Internal_Error;
                record._file_offset = uint32_t(position - 1);
                WT_RETURN_IF_FAILED(stream.update_last_block_size(position - 1));
            }
            // The size must leave out field 0 in the same case as the loop below, or a reader that
            // skips by size would stop at the wrong byte.
            WT_RETURN_IF_FAILED(stream.write_int32(binary_operand_size(directory_form)));
            WT_RETURN_IF_FAILED(stream.write_int16(_format));
            for (int32_t field = directory_form ? 0 : 1; field < Field_Count; ++field)
                if (has_field(_format, field))
                    WT_RETURN_IF_FAILED(write_binary_field(stream, field));
            return stream.write_byte('}');
        }
        WT_RETURN_IF_FAILED(stream.write_new_line());
        if (standalone) {
            int64_t position = -1;
            WT_RETURN_IF_FAILED(stream.stream_tell_action(stream, position));
            // The new line is already out, so 2 and the tab level are taken off again: position
            // 105 at level 3 gives an offset of 100.
            position -= 2 + stream.tab_level();
            if (position < 0)
                return WT_Result::Internal_Error;
            record._file_offset = uint32_t(position);
            record._indent = stream.tab_level();
            WT_RETURN_IF_FAILED(stream.update_last_block_size(position));
        }
        WT_RETURN_IF_FAILED(stream.write_text("(BlockRef "));
        WT_RETURN_IF_FAILED(stream.write_quoted_text(name, true));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        for (int32_t field = directory_form ? 0 : 1; field < Field_Count; ++field)
            if (has_field(_format, field))
                WT_RETURN_IF_FAILED(record.write_ascii_field(stream, field));
        return stream.write_text(")");
    };
    WT_Result result = write();
    stream.options().compression_enabled = compression;
    // Only a record that was written to its end is added. If the directory refuses it, that result
    // is returned although the bytes are out.
    if (result == WT_Result::Success && standalone)
        result = stream.add_to_directory(record);
    return result;
}

WT_Result WT_Block_Ref::serialize(WT_Stream& stream) const
{
    // The version is tested here and not in write_record, which writes for any target.
    if (stream.options().target_version >= 600)
        return WT_Result::Not_Valid_Here;
    return write_record(stream, false, false);
}

// Reads one field or goes on with it. Where the parts are read one by one, _part counts those
// already in, so after Waiting_For_Data the next call begins at the part that was missing; it
// returns to 0 once the field is whole, ready for the next one.
WT_Result WT_Block_Ref::read_field(WT_Stream& stream, int32_t field, bool binary)
{
    switch (kKinds[field]) {
    case Unsigned: {
        uint32_t& value = field == 0 ? _file_offset : _block_size;
        return binary ? stream.read_int32(value) : stream.read_ascii_unsigned(value);
    }
    case Integer: {
        int32_t& value = field == 11 ? _int_1 : _int_2;
        return binary ? stream.read_int32(value) : stream.read_ascii_integer(value);
    }
    case Flag: {
        // Another value leaves the flag as it was.
        int32_t value = -1;
        if (binary) {
            uint8_t byte = 0;
            WT_RETURN_IF_FAILED(stream.read_byte(byte));
            value = byte == '1' ? 1 : byte == '0' ? 0 : -1;
        } else {
            WT_RETURN_IF_FAILED(stream.read_ascii_integer(value));
        }
        if (value == 0 || value == 1)
            _flags[flag_index(field)] = value == 1;
        return WT_Result::Success;
    }
    case Nested: {
        WT_Block_Property* nested = nested_field(field);
        // _nested_read records that the opcode has been taken from the stream. Without it, a wait
        // inside the nested value would make the next call read part of that value as an opcode.
        if (!_nested_read) {
            WT_RETURN_IF_FAILED(_nested_opcode.get_opcode(stream));
            // Fields come in a fixed order, so an opcode of another kind at this place means
            // corrupt data. Either form of the right kind will do.
            if (!nested->is_form_of(_nested_opcode))
                return WT_Result::Corrupt_Data;
            _nested_read = true;
        }
        WT_Result result = nested->materialize(_nested_opcode, stream);
        // Success and failure both finish the nested opcode; only a wait keeps it for the next
        // call.
        if (result != WT_Result::Waiting_For_Data)
            _nested_read = false;
        return result;
    }
    case Real:
        return binary ? read_double(stream, _real_1) : stream.read_ascii_double(_real_1);
    case Short: {
        int16_t& value = field == 27 ? _short_1 : _short_2;
        return binary ? stream.read_int16(value) : stream.read_ascii_int16(value);
    }
    case Real_Pair: {
        double* pair = field == 29 ? _real_pair_1 : _real_pair_2;
        while (_part < 2) {
            WT_RETURN_IF_FAILED(binary ? read_double(stream, pair[_part]) : stream.read_ascii_double(pair[_part]));
            ++_part;
        }
        _part = 0;
        return WT_Result::Success;
    }
    case Points:
        if (binary)
            return stream.read_points(2, _point_pair);
        while (_part < 2) {
            WT_RETURN_IF_FAILED(stream.read_ascii_point(_point_pair[_part]));
            ++_part;
        }
        _part = 0;
        return WT_Result::Success;
    case Triple:
        if (binary)
            return stream.read_int32s(3, _int_triple);
        while (_part < 3) {
            WT_RETURN_IF_FAILED(stream.read_ascii_integer(_int_triple[_part]));
            ++_part;
        }
        _part = 0;
        return WT_Result::Success;
    case Matrix:
        if (!binary)
            return _matrix.materialize(stream);
        while (_part < 16) {
            WT_RETURN_IF_FAILED(read_double(stream, _matrix.elements()[_part]));
            ++_part;
        }
        _part = 0;
        return WT_Result::Success;
    }
    return WT_Result::Internal_Error;
}

// Stages: -1 the format name (ASCII), then the field reached, then the end.
WT_Result WT_Block_Ref::read_record(const WT_Opcode& opcode, WT_Stream& stream, bool directory_form)
{
    bool binary = opcode.type() == WT_Opcode::Extended_Binary;
    if (!binary && opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Internal_Error;
    // Every result but a wait returns the reading state to the start, so the object can take
    // another record after an error. On a wait the state is kept, and the next call with the same
    // opcode resumes from it.
    auto fail = [this](WT_Result result) {
        if (result != WT_Result::Waiting_For_Data) {
            _stage = -1;
            _part = 0;
            _nested_read = false;
        }
        return result;
    };
    // A skip begun in an earlier call goes on before anything else, for the format name is already
    // gone from the stream.
    if (_stage == Skipping)
        return skip_unknown(opcode, stream);
    if (_stage == -1) {
        if (binary) {
            // The code is the format.
            uint16_t code = opcode.binary_code();
            // 350 is accepted although it carries no field: its operand is just the code and the
            // close.
            if (code < 335 || code > 350)
                return fail(WT_Result::Corrupt_Data);
            if (code != _format)
                set_format(code);
        } else {
            std::string name;
            WT_Result result = stream.read_ascii_token(name, 40);
            if (result != WT_Result::Success)
                return fail(result);
            // 0 is no format, so it can stand for a name that was not found.
            int32_t format = 0;
            for (int32_t code = 335; code <= 349; ++code)
                if (name == kNames[code - 335])
                    format = code;
            // An unknown format leaves the record as it was.
            if (!format) {
                // Set before the skip starts, so that a wait inside it resumes the skip and does
                // not look for a name again.
                _stage = Skipping;
                return skip_unknown(opcode, stream);
            }
            set_format(format);
        }
        _stage = 0;
        _part = 0;
        _nested_read = false;
    }
    // The member itself is the loop variable, so a wait leaves it at the unfinished field. After
    // the last field it stays at Field_Count, and a wait for the close does not read any field
    // again.
    for (; _stage < Field_Count; ++_stage) {
        // Field 0 is passed over just where write_record leaves it out, so _file_offset keeps its
        // value in a standalone read.
        if (!has_field(_format, _stage) || (_stage == 0 && !directory_form))
            continue;
        WT_Result result = read_field(stream, _stage, binary);
        if (result != WT_Result::Success)
            return fail(result);
    }
    WT_Result result = wt_read_operand_close(opcode, stream);
    if (result != WT_Result::Success)
        return fail(result);
    _stage = -1;
    set_materialized(true);
    return WT_Result::Success;
}

// Format, fields and the materialized flag stay as they are; _stage alone goes back to the start,
// unless the skip still waits for data.
WT_Result WT_Block_Ref::skip_unknown(const WT_Opcode& opcode, WT_Stream& stream)
{
    WT_Result result = opcode.skip_past_matching_paren(stream);
    if (result != WT_Result::Waiting_For_Data)
        _stage = -1;
    return result;
}

WT_Result WT_Block_Ref::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    WT_Result result = read_record(opcode, stream, false);
    // read_record answers Internal_Error for an opcode of neither extended form; callers of
    // materialize get Wrong_Opcode_Form for it.
    if (result == WT_Result::Internal_Error)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(result);
    // Each named format carries field 0, so its absence means that no format was set. 350 has no
    // fields at all and needs the exception.
    if (!has_field(_format, 0) && _format != 350)
        return WT_Result::Success; // an unknown ASCII format: nothing to record
    WT_RETURN_IF_FAILED(stream.add_to_directory(*this));
    // A WT_Result thrown while the desired rendition takes the copy is turned into a plain return
    // value, like the other failures here. The directory already has the record by then.
    try {
        stream.desired_rendition().block_ref() = *this;
    } catch (WT_Result thrown) {
        return thrown;
    }
    return WT_Result::Success;
}

WT_Result WT_Block_Ref::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    // A standalone record has no start offset: its size says how long it is.
    return wt_skip_extended_operand(opcode, stream);
}

// Reading has by then filled the directory and the desired rendition; the current rendition
// changes only if the action stores the record, as default_action does.
WT_Result WT_Block_Ref::process(WT_Stream& stream)
{
    return stream.block_ref_action(*this, stream);
}

WT_Result WT_Block_Ref::sync(WT_Stream& stream) const
{
    // Whether the record differs from the current one is a matter for operator==, which ignores
    // offset and block size.
    return wt_sync_attribute(*this, stream.rendition().block_ref(), stream);
}

WT_Result WT_Block_Ref::default_action(WT_Block_Ref& block_ref, WT_Stream& stream)
{
    // The assignment copies format and fields but no reading state, so block_ref can be used for
    // another read afterwards.
    stream.rendition().block_ref() = block_ref;
    return WT_Result::Success;
}
