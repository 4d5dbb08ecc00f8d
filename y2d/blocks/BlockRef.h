#ifndef Y2D_BLOCKREF_H
#define Y2D_BLOCKREF_H

#include "y2d/blocks/BlockEnumerations.h"
#include "y2d/blocks/FileTime.h"
#include "y2d/blocks/Guid.h"
#include "y2d/blocks/Password.h"
#include "y2d/stream/Object.h"
#include "y2d/stream/Opcode.h"
#include "y2d/stream/Values.h"
#include "y2d/values/Matrices.h"

#include <cstdint>

// The record that announces a block of a stream below version 6.00: where
// it starts, how long it is, and what the block holds. Its format (the
// extended binary code, 335 to 350) decides which of the 36 fields it
// carries. Written where the block begins (standalone) and again in the
// stream's directory (directory form, with the start offset); close
// rewrites each standalone record in place with the block's final size.
// It is also the rendition's attribute for what is written next.
class WT_Block_Ref : public WT_Item, public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 96;
    static constexpr int32_t Null_Format = 346;
    // Made from "(BlockRef", before the name gives the format.
    static constexpr int32_t No_Format = 0;
    static constexpr int32_t Field_Count = 36;

    explicit WT_Block_Ref(int32_t format = Null_Format) : _format(format) {}
    WT_Block_Ref(const WT_Block_Ref& other);
    WT_Block_Ref& operator=(const WT_Block_Ref& other);

    int32_t format() const { return _format; }
    // Also sets the binary size of the directory form.
    void set_format(int32_t format);
    // The ASCII name of a format; none for 350 and unknown codes.
    static const char* format_name(int32_t format);
    static bool has_field(int32_t format, int32_t field);
    // The value of the size field of the binary form.
    int32_t binary_operand_size(bool directory_form) const;
    int32_t binary_size() const { return _binary_size; }
    // The indentation an ASCII record was written at, so that its rewrite
    // in place has the same length.
    int32_t indent() const { return _indent; }

    uint32_t file_offset() const { return _file_offset; }
    void set_file_offset(uint32_t offset) { _file_offset = offset; }
    uint32_t block_size() const { return _block_size; }
    void set_block_size(uint32_t size) { _block_size = size; }

    WT_Guid& block_guid() { return _block_guid; }
    const WT_Guid& block_guid() const { return _block_guid; }
    WT_FileTime& creation_time() { return _creation_time; }
    const WT_FileTime& creation_time() const { return _creation_time; }
    WT_FileTime& modification_time() { return _modification_time; }
    const WT_FileTime& modification_time() const { return _modification_time; }
    WT_Encryption& encryption() { return _encryption; }
    const WT_Encryption& encryption() const { return _encryption; }
    WT_Block_Meaning& block_meaning() { return _block_meaning; }
    const WT_Block_Meaning& block_meaning() const { return _block_meaning; }
    WT_Orientation& orientation() { return _orientation; }
    const WT_Orientation& orientation() const { return _orientation; }
    WT_Alignment& alignment() { return _alignment; }
    const WT_Alignment& alignment() const { return _alignment; }
    // Never logged or shown.
    WT_Password& password() { return _password; }
    const WT_Password& password() const { return _password; }
    WT_Guid& related_guid() { return _guids[4]; }
    const WT_Guid& related_guid() const { return _guids[4]; }
    WT_Transform_4x4& matrix() { return _matrix; }
    const WT_Transform_4x4& matrix() const { return _matrix; }
    // The fields whose meaning the toolkit leaves to the application; they
    // travel unchanged.
    bool flag(int32_t which) const { return _flags[which - 1]; }
    void set_flag(int32_t which, bool value) { _flags[which - 1] = value; }
    int32_t int_1() const { return _int_1; }
    void set_int_1(int32_t value) { _int_1 = value; }
    int32_t int_2() const { return _int_2; }
    void set_int_2(int32_t value) { _int_2 = value; }
    double real_1() const { return _real_1; }
    void set_real_1(double value) { _real_1 = value; }
    const double* real_pair_1() const { return _real_pair_1; }
    void set_real_pair_1(double first, double second)
    {
        _real_pair_1[0] = first;
        _real_pair_1[1] = second;
    }
    const int32_t* int_triple() const { return _int_triple; }
    void set_int_triple(int32_t first, int32_t second, int32_t third)
    {
        _int_triple[0] = first;
        _int_triple[1] = second;
        _int_triple[2] = third;
    }

    int32_t object_id() const override { return Object_Id; }
    // The standalone form; a standalone record read joins the directory.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Not_Valid_Here for target versions of 6.00 and later.
    WT_Result serialize(WT_Stream& stream) const override;
    // By the binary size field, or up to the matching ")".
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    // Format and the fields 2 to 35 the format carries.
    bool operator==(const WT_Attribute& other) const override;

    // The writer behind serialize, the directory and close: standalone
    // records take their position and join the stream's directory; a
    // rewrite in place does neither. Not_Valid_Here inside a hold of the
    // stream's writes, which would misplace the record; Internal_Error,
    // before any byte, for what the stream's form cannot hold.
    WT_Result write_record(WT_Stream& stream, bool directory_form, bool in_place) const;
    // Whether the stream's form holds the record: the ASCII form needs the
    // format's name and a decimal form of every double.
    bool writable(const WT_Stream& stream) const;
    WT_Result read_record(const WT_Opcode& opcode, WT_Stream& stream, bool directory_form);

    static WT_Result default_action(WT_Block_Ref& block_ref, WT_Stream& stream);

private:
    WT_Result write_binary_field(WT_Stream& stream, int32_t field) const;
    WT_Result write_ascii_field(WT_Stream& stream, int32_t field) const;
    WT_Result read_field(WT_Stream& stream, int32_t field, bool binary);
    // The nested object of an object-valued field, or none.
    WT_Block_Property* nested_field(int32_t field);
    const WT_Block_Property* nested_field(int32_t field) const
    {
        return const_cast<WT_Block_Ref*>(this)->nested_field(field);
    }
    void copy_fields(const WT_Block_Ref& other);
    // Passes over a record of a format no reader knows.
    WT_Result skip_unknown(const WT_Opcode& opcode, WT_Stream& stream);
    static constexpr int32_t Skipping = -2;

    int32_t _format;
    int32_t _binary_size = 0;
    int32_t _indent = 0;
    uint32_t _file_offset = 0;
    uint32_t _block_size = 0;
    WT_Guid _block_guid;
    WT_FileTime _creation_time;
    WT_FileTime _modification_time;
    WT_Encryption _encryption;
    WT_Block_Meaning _block_meaning;
    // guid_2, guid_3, guid_4, guid_5 and the related GUID.
    WT_Guid _guids[5];
    // time_3 to time_7.
    WT_FileTime _times[5];
    bool _flags[6] = {};
    int32_t _int_1 = 0;
    int32_t _int_2 = 0;
    double _real_1 = 0;
    WT_Orientation _orientation;
    int16_t _short_1 = 0;
    WT_Alignment _alignment;
    double _real_pair_1[2] = {0, 0};
    int16_t _short_2 = 0;
    double _real_pair_2[2] = {0, 0};
    WT_Point _point_pair[2];
    WT_Password _password;
    int32_t _int_triple[3] = {0, 0, 0};
    WT_Transform_4x4 _matrix;

    // Reading: the field reached, within it the part, and a nested opcode.
    int32_t _stage = -1;
    int32_t _part = 0;
    bool _nested_read = false;
    WT_Opcode _nested_opcode;
};

#endif
