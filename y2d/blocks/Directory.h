#ifndef Y2D_DIRECTORY_H
#define Y2D_DIRECTORY_H

#include "y2d/blocks/BlockRef.h"
#include "y2d/blocks/NestedListReader.h"
#include "y2d/stream/Object.h"
#include "y2d/stream/Opcode.h"

#include <cstdint>
#include <vector>

// The block directory near the end of a stream below version 6.00: every
// block record in directory form and the directory's own offset, which the
// stream's tail repeats so that a reader finds it from the end.
class WT_Directory : public WT_Object {
public:
    static constexpr int32_t Object_Id = 97;
    static constexpr uint16_t Binary_Code = 352;

    WT_Directory() = default;
    // The records and the offset; a copy has no read under way.
    WT_Directory(const WT_Directory& other) : WT_Object(other), _blocks(other._blocks), _file_offset(other._file_offset) {}
    WT_Directory& operator=(const WT_Directory& other);

    // Appends a copy. Throws Out_Of_Memory.
    void add(const WT_Block_Ref& block);
    const std::vector<WT_Block_Ref>& blocks() const { return _blocks; }
    std::vector<WT_Block_Ref>& blocks() { return _blocks; }
    bool empty() const { return _blocks.empty(); }
    void clear() { _blocks.clear(); }
    uint32_t file_offset() const { return _file_offset; }
    void set_file_offset(uint32_t offset) { _file_offset = offset; }

    WT_Object_Type object_type() const override { return WT_Object_Type::Stream_Structure; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Not_Valid_Here for target versions of 6.00 and later. Takes its own
    // position and closes the last block's size.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

    // Replaces the stream's directory by the one read.
    static WT_Result default_action(WT_Directory& directory, WT_Stream& stream);

private:
    std::vector<WT_Block_Ref> _blocks;
    uint32_t _file_offset = 0;
    WT_Nested_List_Reader _reader;
    WT_Block_Ref _entry;
};

#endif
