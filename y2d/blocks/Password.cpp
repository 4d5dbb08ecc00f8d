/*
 * Holds, compares, reads and writes a fixed 32-byte password as raw bytes. materialize moves
 * through _stage on a separate path for each form and stores the bytes through set(). Copies are
 * wiped when they are done with: the read buffer right after its use, and each object in its
 * destructor, which covers the temporary in write_form too.
 */
#include "y2d/blocks/Password.h"

#include "y2d/stream/OperandProtocol.h"

#include <cstring>
#include <string.h>

WT_Password::WT_Password()
{
    std::memset(_bytes, 0, sizeof _bytes);
}

WT_Password::WT_Password(const uint8_t* bytes)
{
    set(bytes);
}

WT_Password::WT_Password(const WT_Password& other) : WT_Block_Property(other)
{
    set(other._bytes);
}

WT_Password& WT_Password::operator=(const WT_Password& other)
{
    WT_Block_Property::operator=(other);
    set(other._bytes);
    return *this;
}

WT_Password::~WT_Password()
{
    // A plain memset here could be dropped as a dead store, since nothing reads the bytes
    // afterwards; explicit_bzero is kept.
    explicit_bzero(_bytes, sizeof _bytes);
}

void WT_Password::set(const uint8_t* bytes)
{
    std::memcpy(_bytes, bytes, sizeof _bytes);
}

bool WT_Password::operator==(const WT_Password& other) const
{
    return std::memcmp(_bytes, other._bytes, sizeof _bytes) == 0;
}

bool WT_Password::same_value(const WT_Block_Property& other) const
{
    return other.object_id() == Object_Id && *this == static_cast<const WT_Password&>(other);
}

// ASCII stages: 0 the opening apostrophe after white space, 1 the bytes,
// 2 the closing apostrophe, 3 the rest up to ")"; binary: 1 the bytes, then
// 4 the "}".
WT_Result WT_Password::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    bool binary = opcode.type() == WT_Opcode::Extended_Binary;
    if (!binary && opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    auto apostrophe = [&stream]() {
        uint8_t byte = 0;
        WT_RETURN_IF_FAILED(stream.read_byte(byte));
        return byte == '\'' ? WT_Result::Success : WT_Result::Corrupt_Data;
    };
    for (;;) {
        WT_Result result = WT_Result::Success;
        switch (_stage) {
        case 0:
            result = binary ? WT_Result::Success : stream.skip_whitespace();
            if (result == WT_Result::Success && !binary)
                result = apostrophe();
            break;
        case 1: {
            uint8_t read[Size];
            // The bytes go to a local buffer first, so a read that waits or fails leaves the
            // password held as it was.
            result = stream.read(Size, read);
            if (result == WT_Result::Success)
                set(read);
            // Runs on every result, so this buffer is cleared also when the read has to wait and
            // is tried again later.
            explicit_bzero(read, sizeof read);
            break;
        }
        case 2:
            result = apostrophe();
            break;
        case 3:
            result = opcode.skip_past_matching_paren(stream);
            break;
        default:
            result = wt_read_closing_brace(stream);
            break;
        }
        WT_RETURN_IF_FAILED(wt_reader_step(result, _stage));
        if (_stage == 3 || _stage == 4)
            break;
        // ASCII goes through stages 0, 1, 2, 3 and binary through 0, 1, 4; stage 0 reads nothing
        // in binary, which has no apostrophes.
        _stage = binary && _stage == 1 ? 4 : _stage + 1;
    }
    _stage = 0;
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Password::process(WT_Stream& stream)
{
    return stream.password_action(*this, stream);
}

WT_Result WT_Password::write_form(WT_Stream& stream) const
{
    // The zeroing works on a copy because this object is const and must keep its value: bytes 0,
    // 7, 7 and so on go out as 32 zeros.
    WT_Password written(*this);
    if (written._bytes[0] == 0)
        std::memset(written._bytes, 0, sizeof written._bytes);
    if (stream.options().allow_binary_data)
        return write_binary(stream, written._bytes);
    WT_RETURN_IF_FAILED(begin_ascii(stream));
    WT_RETURN_IF_FAILED(stream.write_text("'"));
    WT_RETURN_IF_FAILED(stream.write(Size, written._bytes));
    return stream.write_text("')");
}

// An ASCII skip runs materialize, so on success it replaces the password held and marks the object
// materialized.
WT_Result WT_Password::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() == WT_Opcode::Extended_Binary)
        return WT_Block_Property::skip_operand(opcode, stream);
    // The bytes may hold ")" and quotes: the operand is read, not scanned.
    return materialize(opcode, stream);
}
