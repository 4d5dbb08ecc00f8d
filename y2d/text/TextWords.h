#ifndef Y2D_TEXTWORDS_H
#define Y2D_TEXTWORDS_H

// The forms that the text background and the two text alignments share:
// a word from a small table (and the background's offset), in ASCII
// "(Name word[ offset])", in binary "{", size, code, the value byte[, the
// int32 offset], "}".
#include "y2d/stream/Opcode.h"
#include "y2d/stream/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>

class WT_Stream;

struct WT_Text_Word {
    const char* word;
    int32_t value;
};

// The words of one attribute, and the value taken for anything else.
struct WT_Text_Words {
    const WT_Text_Word* words;
    size_t count;
    int32_t fallback;

    // A word that begins with a table word is that word ("Centered" is
    // "Center"); anything else is the fallback.
    int32_t value_of(const std::string& word) const;
    // A value that has no word is taken as the fallback.
    int32_t known(int32_t value) const;
    const char* word_of(int32_t value) const;
};

// The opcode's form as the stream writes, after the attribute preamble. With
// an offset, its binary form holds it after the value.
WT_Result wt_write_text_words(WT_Stream& stream, const char* name, uint16_t code, const WT_Text_Words& words,
                              int32_t value, const int32_t* offset);

// Reads either extended form, resumably at stage; a single byte is
// Wrong_Opcode_Form, a binary form not closed by "}" corrupt data.
WT_Result wt_read_text_words(const WT_Opcode& opcode, WT_Stream& stream, const WT_Text_Words& words, int32_t& stage,
                             int32_t& value, int32_t* offset);

#endif
