/*
 * Reads, writes and stores the informational texts and time stamps. materialize moves through
 * numbered stages, so that a read that stopped can go on from there; process then hands the object
 * to the stream's action for its kind, and default_action copies it into the current rendition's
 * drawing metadata and sets its bit. serialize checks that the texts fit before it writes the
 * first byte. Storing a creator text can also switch on the stream's legacy plot units. The macros
 * at the end generate the code of each kind from the row lists in the header.
 */
#include "y2d/info/Metadata.h"

#include "y2d/stream/OperandProtocol.h"

#include <string>

namespace {

// Time stamps read: 0 white space, 1 the time, 2 white space, 3 the first
// text, 4 white space, 5 the second text, 6 the rest up to ")". Texts
// read: 0 white space, 1 the text, 2 the rest.
enum Time_Stage : int32_t {
    Time_Start = 0,
    Time_Value = 1,
    Before_First = 2,
    First_Text = 3,
    Before_Second = 4,
    Second_Text = 5,
    Time_Closing = 6,
};
enum Text_Stage : int32_t { Text_Start = 0, Text_Value = 1, Text_Closing = 2 };

// The characters 128 to 159 of code page 1252; 0 where it has none.
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Characters below 0x80 and from 0xA0 to 0xFF have the same value in the code page and pass
// unchanged. Others are searched in the table, whose index is the offset from 0x80: 0x2019 stands
// at index 18 and becomes 0x92. Whatever isn't found, such as 0x81 or half of a surrogate pair,
// becomes a question mark, so the length in characters stays the same.
char narrow_cp1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c && c != 0)
            return char(0x80 + i);
    return '?';
}

std::string narrow_text(const WT_Stream_String& text)
{
    if (text.is_ascii())
        return std::string(text.ascii(), size_t(text.length()));
    std::string narrow;
    if (text.length() > 0) {
        const char16_t* wide = text.unicode();
        narrow.reserve(size_t(text.length()));
        for (int32_t i = 0; i < text.length(); ++i)
            narrow += narrow_cp1252(wide[i]);
    }
    return narrow;
}

WT_Result write_opening(WT_Stream& stream, const char* name)
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("("));
    WT_RETURN_IF_FAILED(stream.write_text(name));
    return stream.write_text(" ");
}

// default_action picks between the two store overloads by the base class of the kind. Only this
// one, for texts, touches the stream: it marks metadata as seen and looks at the creator.
void store(WT_Metadata_Text& member, const WT_Metadata_Text& object, WT_Stream& stream)
{
    member.set_string(object.string());
    stream.options().metadata_seen = true;
    // The creator also tells whether the plot infos that follow need their
    // units corrected; the flag stays for the rest of the stream.
    if (object.object_id() == WT_Creator::Object_Id && wt_is_legacy_creator(object.string()))
        stream.set_legacy_plot_units(true);
}

void store(WT_Metadata_Time& member, const WT_Metadata_Time& object, WT_Stream&)
{
    // Copies just the time value and the two texts; the member keeps its own reading stage.
    member.set(object);
}

} // namespace

bool wt_is_legacy_creator(const WT_Stream_String& creator)
{
    // The entries break off in mid-text and are searched for anywhere in the creator, so whatever
    // stands before or after them is accepted. The second entry, ending in 15.0, thus matches
    // 15.01 as well as 15.05, while the first needs 15.05.
    static const char* const kOldWriters[4] = {"Genuine Draftmere 2000i (15.05", "Genuine Draftmere 2000 (15.0",
                                               "Genuine Draftmere 2000i (U", "Genuine Draftmere 2000 (T"};
    if (creator.length() == 0)
        return false;
    std::string text;
    try {
        text = narrow_text(creator);
    } catch (...) {
        // An exception while narrowing, such as failed allocation, counts as no match, so it
        // doesn't reach the caller.
        return false;
    }
    for (const char* writer : kOldWriters)
        if (text.find(writer) != std::string::npos)
            return true;
    return false;
}

WT_Result WT_Metadata_Text::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    // A fresh object starts at the first case and falls through to the last. Each stage number is
    // advanced only after its step succeeded, so a resumed call enters at the step that is still
    // open and keeps the text already read.
    switch (_stage) {
    case Text_Start:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.skip_whitespace(), _stage));
        _stage = Text_Value;
        // fall through
    case Text_Value:
        WT_RETURN_IF_FAILED(wt_reader_step(_text.materialize(stream), _stage));
        _stage = Text_Closing;
        // fall through
    case Text_Closing:
        WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), _stage));
        break;
    default:
        break;
    }
    // Back to the first stage, so that the same object can read another opcode.
    _stage = Text_Start;
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Metadata_Text::serialize(WT_Stream& stream) const
{
    // An empty text is a success and not an error, because WT_Drawing_Metadata::sync stops at the
    // first failure and would leave the members after it unwritten.
    if (_text.length() == 0)
        return WT_Result::Success;
    if (!_text.fits_one_operand(stream.options().allow_binary_data))
        return WT_Result::Not_Valid_Here;
    WT_RETURN_IF_FAILED(write_opening(stream, name()));
    WT_RETURN_IF_FAILED(_text.serialize(stream));
    return stream.write_text(")");
}

WT_Result WT_Metadata_Text::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return opcode.skip_past_matching_paren(stream);
}

void WT_Metadata_Time::set(int32_t time, const WT_Stream_String& first, const WT_Stream_String& second)
{
    _time = time;
    _first = first;
    _second = second;
}

WT_Result WT_Metadata_Time::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    // Works like the text reader, with a stage for each gap and operand. The time and the first
    // text are kept in the object, so resuming at the second text doesn't read them twice.
    switch (_stage) {
    case Time_Start:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.skip_whitespace(), _stage));
        _stage = Time_Value;
        // fall through
    case Time_Value:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_integer(_time), _stage));
        _stage = Before_First;
        // fall through
    case Before_First:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.skip_whitespace(), _stage));
        _stage = First_Text;
        // fall through
    case First_Text:
        WT_RETURN_IF_FAILED(wt_reader_step(_first.materialize(stream), _stage));
        _stage = Before_Second;
        // fall through
    case Before_Second:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.skip_whitespace(), _stage));
        _stage = Second_Text;
        // fall through
    case Second_Text:
        WT_RETURN_IF_FAILED(wt_reader_step(_second.materialize(stream), _stage));
        _stage = Time_Closing;
        // fall through
    case Time_Closing:
        WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), _stage));
        break;
    default:
        break;
    }
    _stage = Time_Start;
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Metadata_Time::serialize(WT_Stream& stream) const
{
    const bool binary_data = stream.options().allow_binary_data;
    // Both texts are tested up front; finding out at the second one would leave an opened
    // parenthesis, the time and the first text in the stream.
    if (!_first.fits_one_operand(binary_data) || !_second.fits_one_operand(binary_data))
        return WT_Result::Not_Valid_Here;
    WT_RETURN_IF_FAILED(write_opening(stream, name()));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_time));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(_first.serialize(stream));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(_second.serialize(stream));
    return stream.write_text(")");
}

WT_Result WT_Metadata_Time::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return opcode.skip_past_matching_paren(stream);
}

template <typename Kind, typename Base, int32_t Id, uint32_t Field>
WT_Result WT_Metadata_Kind<Kind, Base, Id, Field>::default_action(Kind& object, WT_Stream& stream)
{
    WT_Drawing_Metadata& metadata = stream.rendition().drawing_metadata();
    // The bit is added to those already set, so an author (0x2) followed by a creation time (0x10)
    // gives 0x12. sync later tests these bits to choose what to write.
    metadata.set_fields_defined(metadata.fields_defined() | Field);
    try {
        store(Kind::member_of(metadata), object, stream);
    } catch (WT_Result thrown) {
        // store reports failure by throwing a result, which is turned into a return value here.
        return thrown;
    }
    return WT_Result::Success;
}

// The body of default_action is visible only in this source file, so each kind has to be
// instantiated explicitly here for other files to link against it.
#define WT_DEFINE_METADATA_KIND(Kind, Base, Id, Field, Word, action, member)                  \
    template class WT_Metadata_Kind<Kind, Base, Id, Field>;                                    \
    WT_Result Kind::process(WT_Stream& stream) { return stream.action(*this, stream); }       \
    Kind& Kind::member_of(WT_Drawing_Metadata& metadata) { return metadata.member(); }
#define WT_DEFINE_METADATA_TEXT_KIND(Kind, Id, Field, Word, action, member) \
    WT_DEFINE_METADATA_KIND(Kind, WT_Metadata_Text, Id, Field, Word, action, member)
#define WT_DEFINE_METADATA_TIME_KIND(Kind, Id, Field, Word, action, member) \
    WT_DEFINE_METADATA_KIND(Kind, WT_Metadata_Time, Id, Field, Word, action, member)
// A new row in the header's lists yields the class, its member and accessors, and the definitions
// here. The Field enumeration and the order table in WT_Drawing_Metadata::sync are kept by hand
// and need their own entry, or the new member is never written by sync.
WT_METADATA_TEXT_KINDS(WT_DEFINE_METADATA_TEXT_KIND)
WT_METADATA_TIME_KINDS(WT_DEFINE_METADATA_TIME_KIND)
