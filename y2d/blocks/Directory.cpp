#include "y2d/blocks/Directory.h"

#include "y2d/stream/OperandProtocol.h"

#include <new>

namespace {

// The smallest record in directory form, the Null one.
constexpr int64_t kSmallestRecord = 18;

} // namespace

WT_Directory& WT_Directory::operator=(const WT_Directory& other)
{
    if (this != &other) {
        WT_Object::operator=(other);
        _blocks = other._blocks;
        _file_offset = other._file_offset;
    }
    return *this;
}

void WT_Directory::add(const WT_Block_Ref& block)
{
    try {
        _blocks.push_back(block);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

WT_Result WT_Directory::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    auto check = [&](int32_t count, bool binary) {
        if (count < 0)
            return WT_Result::Corrupt_Data;
        if (binary) {
            // Every record must fit what the opcode holds.
            int64_t remaining = 0;
            WT_RETURN_IF_FAILED(opcode.binary_remainder(remaining));
            if (int64_t(count) * kSmallestRecord > remaining)
                return WT_Result::Corrupt_Data;
        }
        _blocks.clear();
        return WT_Result::Success;
    };
    auto begin = [this](const WT_Opcode& nested) {
        if (nested.type() == WT_Opcode::Extended_Binary) {
            uint16_t code = nested.binary_code();
            if (code < 335 || code > 350)
                return WT_Result::Corrupt_Data;
            _entry = WT_Block_Ref(code);
            _entry.set_format(code);
        } else if (nested.type() == WT_Opcode::Extended_ASCII && nested.token_is("(BlockRef")) {
            _entry = WT_Block_Ref(WT_Block_Ref::No_Format);
        } else {
            return WT_Result::Corrupt_Data;
        }
        return WT_Result::Success;
    };
    // After the records, the directory's own offset.
    auto offset = [&](bool binary) {
        return binary ? stream.read_int32(_file_offset) : stream.read_ascii_unsigned(_file_offset);
    };
    WT_RETURN_IF_FAILED(_reader.read(
        opcode, stream, check, [this] { return int32_t(_blocks.size()); }, begin,
        [&](const WT_Opcode& nested) { return _entry.read_record(nested, stream, true); }, [this] { add(_entry); },
        offset));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Directory::process(WT_Stream& stream)
{
    return stream.directory_action(*this, stream);
}

WT_Result WT_Directory::serialize(WT_Stream& stream) const
{
    if (stream.options().target_version >= 600 || stream.holding_writes())
        return WT_Result::Not_Valid_Here;
    // Whatever can refuse is checked before the first byte.
    int64_t size = 11;
    for (const WT_Block_Ref& block : _blocks) {
        if (!block.writable(stream))
            return WT_Result::Internal_Error;
        size += block.binary_operand_size(true) + 5;
    }
    if (size > INT32_MAX || _blocks.size() > size_t(INT32_MAX))
        return WT_Result::Internal_Error;
    bool compression = stream.options().compression_enabled;
    stream.options().compression_enabled = false;
    WT_Directory written(*this);
    auto write = [&]() {
        WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
        int32_t count = int32_t(_blocks.size());
        int64_t position = -1;
        if (stream.options().allow_binary_data) {
            WT_RETURN_IF_FAILED(stream.write_byte('{'));
            WT_RETURN_IF_FAILED(stream.stream_tell_action(stream, position));
            if (position < 1)
                return WT_Result::Internal_Error;
            written._file_offset = uint32_t(position - 1);
            WT_RETURN_IF_FAILED(stream.write_int32(int32_t(size)));
            WT_RETURN_IF_FAILED(stream.write_int16(Binary_Code));
            WT_RETURN_IF_FAILED(stream.write_int32(count));
            if (count)
                WT_RETURN_IF_FAILED(stream.update_last_block_size(written._file_offset));
            for (const WT_Block_Ref& block : _blocks)
                WT_RETURN_IF_FAILED(block.write_record(stream, true, false));
            WT_RETURN_IF_FAILED(stream.write_int32(int32_t(written._file_offset)));
            return stream.write_byte('}');
        }
        WT_RETURN_IF_FAILED(stream.write_new_line());
        WT_RETURN_IF_FAILED(stream.stream_tell_action(stream, position));
        position -= 2 + stream.tab_level();
        if (position < 0)
            return WT_Result::Internal_Error;
        written._file_offset = uint32_t(position);
        WT_RETURN_IF_FAILED(stream.write_text("(Directory "));
        WT_RETURN_IF_FAILED(stream.write_ascii_padded_integer(count));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        if (count)
            WT_RETURN_IF_FAILED(stream.update_last_block_size(written._file_offset));
        for (const WT_Block_Ref& block : _blocks) {
            WT_RETURN_IF_FAILED(block.write_record(stream, true, false));
            WT_RETURN_IF_FAILED(stream.write_text(" "));
        }
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_ascii_padded_unsigned(written._file_offset));
        return stream.write_text(")");
    };
    WT_Result result = write();
    stream.options().compression_enabled = compression;
    if (result == WT_Result::Success && &stream.directory() == this)
        stream.directory()._file_offset = written._file_offset;
    return result;
}

WT_Result WT_Directory::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}

WT_Result WT_Directory::default_action(WT_Directory& directory, WT_Stream& stream)
{
    try {
        stream.directory() = directory;
    } catch (WT_Result thrown) {
        return thrown;
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    }
    return WT_Result::Success;
}
