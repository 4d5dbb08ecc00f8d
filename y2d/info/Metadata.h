#ifndef Y2D_METADATA_H
#define Y2D_METADATA_H

#include "y2d/stream/Object.h"
#include "y2d/values/StreamString.h"

#include <cstdint>

class WT_Drawing_Metadata;

// The metadata opcodes: nine informational texts, "(Author 'J. Doe')", and
// four time stamps, "(Created 1234 'a date' 'an identifier')". ASCII only.
// Each row: class, object id, bit in the metadata's defined fields, the
// name written, the stream action, the member of the drawing metadata.
#define WT_METADATA_TEXT_KINDS(X)                                                            \
    X(WT_Author, 2, 0x2, "Author", author_action, author)                                    \
    X(WT_Comments, 7, 0x4, "Comments", comments_action, comments)                            \
    X(WT_Copyright, 10, 0x800, "Copyright", copyright_action, copyright)                     \
    X(WT_Creator, 11, 0x8, "Creator", creator_action, creator)                               \
    X(WT_Description, 14, 0x1, "Description", description_action, description)              \
    X(WT_Keywords, 27, 0x1000, "Keywords", keywords_action, keywords)                        \
    X(WT_Source_Filename, 57, 0x40, "SourceFilename", source_filename_action, source_filename) \
    X(WT_Subject, 59, 0x4000, "Subject", subject_action, subject)                            \
    X(WT_Title, 61, 0x2000, "Title", title_action, title)
#define WT_METADATA_TIME_KINDS(X)                                                            \
    X(WT_Created, 12, 0x10, "Created", created_action, created)                              \
    X(WT_Modified, 41, 0x20, "Modified", modified_action, modified)                          \
    X(WT_Source_Created, 56, 0x80, "SourceCreated", source_created_action, source_created)   \
    X(WT_Source_Modified, 58, 0x100, "SourceModified", source_modified_action, source_modified)

// An informational text: "(" name " " text ")"; nothing when it is empty.
class WT_Metadata_Text : public WT_Object {
public:
    WT_Object_Type object_type() const override { return WT_Object_Type::Informational_Text; }
    const WT_Stream_String& string() const { return _text; }
    void set_string(const WT_Stream_String& text) { _text = text; }

    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    // The name written after "(".
    virtual const char* name() const = 0;

private:
    WT_Stream_String _text;
    int32_t _stage = 0;
};

// A time stamp: "(" name " " time " " first text " " second text ")",
// written also when all three are empty. What the three mean is the
// writer's; they are carried unchanged.
class WT_Metadata_Time : public WT_Object {
public:
    WT_Object_Type object_type() const override { return WT_Object_Type::Drawing_Info; }
    int32_t time() const { return _time; }
    const WT_Stream_String& first_text() const { return _first; }
    const WT_Stream_String& second_text() const { return _second; }
    void set(int32_t time, const WT_Stream_String& first, const WT_Stream_String& second);
    // The time value and both texts of another time stamp.
    void set(const WT_Metadata_Time& other) { set(other._time, other._first, other._second); }

    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    virtual const char* name() const = 0;

private:
    WT_Stream_String _first;
    int32_t _time = 0;
    WT_Stream_String _second;
    int32_t _stage = 0;
};

// What the kinds of one base share but their id and bit: the default
// action stores the object in its member of the current rendition's drawing
// metadata and marks the member defined.
template <typename Kind, typename Base, int32_t Id, uint32_t Field>
class WT_Metadata_Kind : public Base {
public:
    static constexpr int32_t Object_Id = Id;
    static constexpr uint32_t Field_Bit = Field;

    int32_t object_id() const override { return Id; }
    static WT_Result default_action(Kind& object, WT_Stream& stream);
};

#define WT_DECLARE_METADATA_KIND(Kind, Base, Id, Field, Word, action, member)                 \
    class Kind : public WT_Metadata_Kind<Kind, Base, Id, Field> {                             \
    public:                                                                                    \
        const char* name() const override { return Word; }                                    \
        WT_Result process(WT_Stream& stream) override;                                        \
        static Kind& member_of(WT_Drawing_Metadata& metadata);                                \
    };
#define WT_DECLARE_METADATA_TEXT_KIND(Kind, Id, Field, Word, action, member) \
    WT_DECLARE_METADATA_KIND(Kind, WT_Metadata_Text, Id, Field, Word, action, member)
#define WT_DECLARE_METADATA_TIME_KIND(Kind, Id, Field, Word, action, member) \
    WT_DECLARE_METADATA_KIND(Kind, WT_Metadata_Time, Id, Field, Word, action, member)
WT_METADATA_TEXT_KINDS(WT_DECLARE_METADATA_TEXT_KIND)
WT_METADATA_TIME_KINDS(WT_DECLARE_METADATA_TIME_KIND)
#undef WT_DECLARE_METADATA_TEXT_KIND
#undef WT_DECLARE_METADATA_TIME_KIND
#undef WT_DECLARE_METADATA_KIND

// Whether a creator text names one of the old writers whose plot infos give
// their paper in inches whatever units they state. A wide text is narrowed
// in code page 1252, whatever the process locale.
bool wt_is_legacy_creator(const WT_Stream_String& creator);

#endif
