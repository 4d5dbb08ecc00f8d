/*
 * Turns table words into values and back, and reads and writes the attributes built on them in
 * ASCII and binary. Values pass through the table in both directions, so an unknown one becomes
 * the fallback on reading as well as on writing. The reader keeps its place in a stage owned by
 * the caller, which must start at 0 and be passed again unchanged after a wait.
 */
#include "y2d/text/TextWords.h"

#include "y2d/stream/OperandProtocol.h"

#include <cstring>

namespace {

// A word of 256 characters and the delimiter after it.
const size_t kMaxWord = 257;

// Stages: 0 the value, 1 the offset, 2 the end of the opcode.
enum Stage : int32_t { Value = 0, Offset = 1, Closing = 2 };

} // namespace

int32_t WT_Text_Words::value_of(const std::string& word) const
{
    // The first table word that begins the given word wins, with case respected. "Centered"
    // matches "Center", but "Cent" is too short and gives the fallback. A table word that begins
    // another one would have to stand after it.
    for (size_t i = 0; i < count; ++i)
        if (word.compare(0, std::strlen(words[i].word), words[i].word) == 0)
            return words[i].value;
    return fallback;
}

int32_t WT_Text_Words::known(int32_t value) const
{
    for (size_t i = 0; i < count; ++i)
        if (words[i].value == value)
            return value;
    return fallback;
}

const char* WT_Text_Words::word_of(int32_t value) const
{
    // After this step the search can fail only if the fallback itself has no word in the table.
    value = known(value);
    for (size_t i = 0; i < count; ++i)
        if (words[i].value == value)
            return words[i].word;
    return "";
}

WT_Result wt_write_text_words(WT_Stream& stream, const char* name, uint16_t code, const WT_Text_Words& words,
                              int32_t value, const int32_t* offset)
{
    // Both forms hold what the word says, so they read back alike.
    value = words.known(value);
    if (stream.options().allow_binary_data) {
        // The size counts the two-byte code, the value byte and the "}", 4 in all; the int32
        // offset makes it 8.
        WT_RETURN_IF_FAILED(wt_write_binary_opening(stream, offset ? 8 : 4, code));
        WT_RETURN_IF_FAILED(stream.write_byte(uint8_t(value)));
        if (offset)
            WT_RETURN_IF_FAILED(stream.write_int32(*offset));
        return stream.write_byte('}');
    }
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("("));
    WT_RETURN_IF_FAILED(stream.write_text(name));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_text(words.word_of(value)));
    if (offset) {
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_ascii_integer(*offset));
    }
    return stream.write_text(")");
}

WT_Result wt_read_text_words(const WT_Opcode& opcode, WT_Stream& stream, const WT_Text_Words& words, int32_t& stage,
                             int32_t& value, int32_t* offset)
{
    bool binary = opcode.type() == WT_Opcode::Extended_Binary;
    if (!binary && opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    for (;;) {
        WT_Result result = WT_Result::Success;
        switch (stage) {
        case Value:
            if (binary) {
                uint8_t byte = 0;
                result = stream.read_byte(byte);
                // The caller's value changes as soon as it is read, before the offset and the end
                // of the opcode are checked, so it counts only once the whole read has succeeded.
                if (result == WT_Result::Success)
                    value = words.known(byte);
            } else {
                std::string word;
                result = stream.read_ascii_token(word, kMaxWord);
                if (result == WT_Result::Success)
                    value = words.value_of(word);
            }
            // Each stage moves on only after success, so a resumed read never takes the same field
            // twice.
            if (result == WT_Result::Success)
                stage = offset ? Offset : Closing;
            break;
        case Offset:
            result = binary ? stream.read_int32(*offset) : stream.read_ascii_integer(*offset);
            if (result == WT_Result::Success)
                stage = Closing;
            break;
        case Closing:
            result = wt_read_operand_close(opcode, stream);
            if (result == WT_Result::Success) {
                // Back to the first stage, so that the same object can read another opcode.
                stage = Value;
                return result;
            }
            break;
        default:
            result = WT_Result::Internal_Error;
            break;
        }
        if (result != WT_Result::Success)
            return wt_reader_step(result, stage);
    }
}
