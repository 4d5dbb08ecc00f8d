#ifndef Y2D_TEXTOPTIONS_H
#define Y2D_TEXTOPTIONS_H

#include "y2d/attributes/Option.h"
#include "y2d/stream/Opcode.h"
#include "y2d/stream/StreamOptions.h"
#include "y2d/stream/Values.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether a text and its options take their binary form. Below version
// 0.32 the binary text opcodes have other operands, which are only ever
// read: such a stream carries its texts in the ASCII form, which every
// version reads alike.
inline bool wt_text_is_binary(const WT_Stream_Options& options)
{
    return options.allow_binary_data && options.target_version >= 32;
}

// Maps the option words inside "(Text" to their ids, 0 for any other word.
class WT_Text_Optioncode : public WT_Optioncode {
public:
    enum Option : int32_t { Unknown = 0, Overscore = 1, Underscore = 2, Bounds = 3, Charpos = 4 };

protected:
    int32_t option_id_from_token() const override;
};

// A list of character positions of a text. Binary: count + 1 and each
// position + 1, in the count form, always present in the text's long form;
// ASCII: " (Word (count p,p,p))", nothing for an empty list.
class WT_Text_Option_Position_List : public WT_Option {
public:
    static constexpr size_t Max_Count = 65535;

    const std::vector<uint16_t>& positions() const { return _positions; }
    uint16_t count() const { return uint16_t(_positions.size()); }
    // At most Max_Count positions are kept.
    void set(const std::vector<uint16_t>& positions);

    using WT_Option::materialize;
    using WT_Option::serialize;
    // Binary when the option reader holds no option word.
    WT_Result materialize(WT_Object& owner, WT_Optioncode& optioncode, WT_Stream& stream) override;
    WT_Result serialize(const WT_Object& owner, WT_Stream& stream) const override;
    // The option word, "(" included.
    virtual const char* name() const = 0;

private:
    WT_Result materialize_binary(WT_Stream& stream);
    WT_Result materialize_ascii(WT_Optioncode& optioncode, WT_Stream& stream);

    std::vector<uint16_t> _positions;
    int32_t _stage = 0;
    size_t _index = 0;
};

// The characters drawn with a bar above or below.
class WT_Text_Option_Scoring : public WT_Text_Option_Position_List {};

class WT_Text_Option_Overscore : public WT_Text_Option_Scoring {
public:
    static constexpr int32_t Object_Id = 81;
    int32_t object_id() const override { return Object_Id; }
    const char* name() const override { return "(Overscore"; }
};

class WT_Text_Option_Underscore : public WT_Text_Option_Scoring {
public:
    static constexpr int32_t Object_Id = 82;
    int32_t object_id() const override { return Object_Id; }
    const char* name() const override { return "(Underscore"; }
};

// Where each character stands; written for target versions from 6.00 on.
class WT_Text_Option_Charpos : public WT_Text_Option_Position_List {
public:
    static constexpr int32_t Object_Id = 84;
    int32_t object_id() const override { return Object_Id; }
    const char* name() const override { return "(CharPos"; }
};

// The outline of a text: four corners, or none. Binary: the four points;
// ASCII: " (Bounds x,y x,y x,y x,y)", nothing without corners.
class WT_Text_Option_Bounds : public WT_Option {
public:
    static constexpr int32_t Object_Id = 83;

    bool has_points() const { return _has_points; }
    // The four corners; meaningful only with has_points.
    const WT_Point* points() const { return _points; }
    // Four corners, or none to clear them.
    void set_bounds(const WT_Point* corners);

    // Each does to the corners, in order, what the text does to its position.
    void transform(const WT_Transform& transform);
    void relativize(WT_Stream& stream);
    void de_relativize(WT_Stream& stream);

    int32_t object_id() const override { return Object_Id; }
    using WT_Option::materialize;
    using WT_Option::serialize;
    WT_Result materialize(WT_Object& owner, WT_Optioncode& optioncode, WT_Stream& stream) override;
    // Not_Valid_Here in binary output without corners.
    WT_Result serialize(const WT_Object& owner, WT_Stream& stream) const override;

private:
    bool _has_points = false;
    WT_Point _points[4];
    // Corners read so far in ASCII.
    int32_t _stage = 0;
    WT_Point _reading[4];
};

#endif
