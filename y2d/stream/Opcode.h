#ifndef Y2D_OPCODE_H
#define Y2D_OPCODE_H

#include "y2d/stream/Result.h"

#include <cstdint>
#include <cstring>

class WT_Attribute_State;
class WT_Object;
class WT_Stream;

// Reads and frames one opcode (FRAMING.md states the rules every reader and
// writer of the toolkit keeps). The three forms on the wire:
//   single byte:      the byte, then an operand its class reads;
//   extended ASCII:   "(" and a name of up to 39 more characters, an ASCII
//                     operand and the ")" that matches the "(";
//   extended binary:  "{", an int32 size counting the code, the operand and
//                     the closing "}", a uint16 code, the operand, "}".
// Reading is resumable: a read that lacks bytes returns Waiting_For_Data and
// the next call continues at the stage reached.
class WT_Opcode {
public:
    enum Type : int32_t {
        Single_Byte = 0,
        Extended_ASCII = 1,
        Extended_Binary = 2,
        Option_Word = 3,   // a bare word inside a compound opcode
        Closing_Paren = 4, // the ")" that ends a compound opcode
    };

    static constexpr int32_t Token_Capacity = 44;
    // "(" and 39 name characters.
    static constexpr int32_t Max_Name_Size = 40;

    WT_Opcode();
    virtual ~WT_Opcode();

    virtual int32_t start_depth() const { return _start_depth; }
    // Token bytes read: 1 for single-byte and extended binary opcodes, the
    // length with "(" for extended ASCII, 6 for the stream header.
    virtual int32_t size() const { return _size; }
    // Single byte: the byte; extended ASCII: "(" and the name; extended
    // binary: "{", the 4 size bytes and the 2 code bytes; all zero-terminated
    // but the binary form.
    virtual const char* token() const { return _token; }
    virtual Type type() const { return _type; }
    // Passes over the rest of an extended ASCII operand, up to the ")" that
    // closes this opcode.
    virtual WT_Result skip_past_matching_paren(WT_Stream& stream) const;

    // Reads the next opcode; with option words allowed also a bare word or
    // the closing ")" of a compound opcode (which is left in the stream).
    WT_Result get_opcode(WT_Stream& stream, bool allow_option_words = false);

    // Makes the not yet materialized object of this opcode, or none.
    WT_Object* object_factory(WT_Attribute_State& rendition, WT_Result& result, WT_Stream& stream) const;

    // Extended binary: the size field and the code.
    int32_t binary_size() const;
    uint16_t binary_code() const;
    // The operand bytes an extended binary opcode holds after its code, the
    // closing "}" included: Corrupt_Data for a negative size, Unusable_Data
    // for one below 2.
    WT_Result binary_remainder(int64_t& remaining) const;
    // The whole token equals the text (terminator included). The first
    // byte settles most comparisons without a library call.
    bool token_is(const char* text) const { return _token[0] == text[0] && std::strcmp(_token, text) == 0; }
    // Whether the opcode read is a single byte, as type() answers it.
    bool is_single_byte() const { return _type == Single_Byte; }
    // The first byte of a single-byte opcode.
    uint8_t byte() const { return uint8_t(_token[0]); }

    // A fresh reader: the next call starts a new opcode.
    bool at_opcode_start() const { return _stage <= 1; }
    void reset();

private:
    WT_Result get_opcode_in_stages(WT_Stream& stream, bool allow_option_words);

    Type _type;
    char _token[Token_Capacity];
    int32_t _size;
    int32_t _stage;
    int32_t _start_depth;
};

// Reads the option words of a compound ASCII opcode; each subclass maps an
// option's token to its id.
class WT_Optioncode : public WT_Opcode {
public:
    WT_Result get_optioncode(WT_Stream& stream);
    // The id of the option just read, looked up once per token.
    int32_t option_id();

protected:
    virtual int32_t option_id_from_token() const = 0;

private:
    int32_t _option_id = -1;
};

#endif
