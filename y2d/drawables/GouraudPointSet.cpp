/*
 * Keeps an owned or borrowed array of colours in step with the points of the base point set, and
 * codes both as one list. Writing picks binary or ASCII and puts each colour right after its
 * point. Reading is a resumable loop: the stage, the half-read vertex and the lists being filled
 * are members, so a call that stopped for want of data can be repeated, and the finished lists
 * replace the current ones only at the end.
 */
#include "y2d/drawables/GouraudPointSet.h"

#include "y2d/stream/OperandProtocol.h"

#include <algorithm>
#include <new>

WT_Gouraud_Point_Set_Data::WT_Gouraud_Point_Set_Data(int32_t count, const WT_Point* points,
                                                     const WT_Color_Value* colors, bool copy)
{
    set(count, points, colors, copy);
}

// The copy owns its colours even when the other set only borrows them, and takes over nothing of a
// read in progress there.
WT_Gouraud_Point_Set_Data::WT_Gouraud_Point_Set_Data(const WT_Gouraud_Point_Set_Data& other)
    : WT_Point_Set_Data()
{
    set(other.count(), other.points(), other._colors, true);
}

WT_Gouraud_Point_Set_Data& WT_Gouraud_Point_Set_Data::operator=(const WT_Gouraud_Point_Set_Data& other)
{
    if (this != &other)
        set(other.count(), other.points(), other._colors, true);
    return *this;
}

void WT_Gouraud_Point_Set_Data::set(int32_t count, const WT_Point* points, const WT_Color_Value* colors, bool copy)
{
    // Without colours the set becomes empty, whatever count was passed, since every point needs
    // one.
    if (!colors)
        count = 0;
    // The points go first because the colour copy below takes its length from count(). Resetting
    // the stage makes the next read start at a count.
    WT_Point_Set_Data::set(count, points, copy);
    _stage = 0;
    // Colours of the set's own would go with the vector they stand in.
    if (!copy && wt_lies_within(colors, _owned_colors.data(), _owned_colors.size()))
        copy = true;
    // Borrowed colours must stay alive for as long as the set uses them; its own storage is
    // released.
    if (!copy) {
        std::vector<WT_Color_Value>().swap(_owned_colors);
        _colors = colors;
        return;
    }
    try {
        // The copy is complete before the swap, as the source may lie in _owned_colors itself.
        std::vector<WT_Color_Value> owned(colors, colors + this->count());
        _owned_colors.swap(owned);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    _colors = _owned_colors.data();
}

WT_Result WT_Gouraud_Point_Set_Data::serialize(WT_Stream& stream, const char* name, uint8_t opcode_32,
                                               uint8_t opcode_16) const
{
    int32_t total = count();
    if (total < 1)
        return WT_Result::Internal_Error;
    std::vector<WT_Point> points;
    WT_RETURN_IF_FAILED(working_points(stream, false, points));

    // A list longer than Max_Binary_Count goes out as ASCII even where binary is allowed.
    if (stream.options().allow_binary_data && total <= Max_Binary_Count) {
        bool short_form = false;
        WT_RETURN_IF_FAILED(write_binary_start(stream, points.data(), points.size(), opcode_32, opcode_16, short_form));
        // Colours go blue first for the readers of version 0.32 and before.
        bool blue_first = stream.options().target_version <= 32;
        std::vector<uint8_t> bytes;
        // Two coordinates plus four colour bytes make 4 + 4 = 8 bytes a vertex in the short form
        // and 8 + 4 = 12 in the long one.
        bytes.reserve(points.size() * (short_form ? 8 : 12));
        for (size_t i = 0; i < points.size(); ++i) {
            put_point(bytes, points[i], short_form);
            const WT_Color_Value& color = _colors[i];
            bytes.push_back(blue_first ? color.blue() : color.red());
            bytes.push_back(color.green());
            bytes.push_back(blue_first ? color.red() : color.blue());
            bytes.push_back(color.alpha());
        }
        return stream.write(bytes.size(), bytes.data());
    }

    WT_RETURN_IF_FAILED(stream.write_continuation_line());
    WT_RETURN_IF_FAILED(stream.write_text("("));
    WT_RETURN_IF_FAILED(stream.write_text(name));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(total));
    // Three vertices to a line.
    for (size_t i = 0; i < points.size(); ++i) {
        if (i % 3 == 0) {
            WT_RETURN_IF_FAILED(stream.write_continuation_line());
            WT_RETURN_IF_FAILED(stream.write_text("    "));
        } else {
            WT_RETURN_IF_FAILED(stream.write_text(" "));
        }
        WT_RETURN_IF_FAILED(stream.write_ascii_point(points[i]));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_ascii_rgba(_colors[i]));
    }
    return stream.write_text(")");
}

WT_Result WT_Gouraud_Point_Set_Data::read_point(WT_Stream& stream, Form form)
{
    switch (form) {
    case Bits_32:
        return stream.read_points(1, &_point);
    case Bits_16: {
        int16_t values[2];
        WT_RETURN_IF_FAILED(stream.read_int16s(2, values));
        _point = WT_Point(values[0], values[1]);
        return WT_Result::Success;
    }
    default:
        return stream.read_ascii_point(_point);
    }
}

// Stages: 0 the count, 1 a vertex's point, 2 its colour. Vertices are kept
// as they arrive, so memory follows what the file holds, not what its count
// claims, and a resumed read continues at the vertex it stopped at.
WT_Result WT_Gouraud_Point_Set_Data::read(WT_Stream& stream, Form form, bool skipping)
{
    return guarded_read(_stage, [&]() -> WT_Result {
        if (_stage == 0) {
            int32_t total = 0;
            if (form == ASCII) {
                WT_RETURN_IF_FAILED(stream.read_ascii_integer(total));
                if (total < 1)
                    return WT_Result::Corrupt_Data;
            } else {
                WT_RETURN_IF_FAILED(stream.read_count(total));
                // Binary vertices have a fixed size, so ten 16-bit ones are passed with one skip
                // of 80 bytes. The product is 64 bits wide because 178,956,971 vertices of 12
                // bytes would already overflow an int32_t. ASCII vertices vary in length and are
                // walked through below.
                if (skipping)
                    return stream.skip(int64_t(total) * (form == Bits_16 ? 8 : 12));
            }
            _read_count = total;
            _skipped = 0;
            _read_points.clear();
            _read_colors.clear();
            if (!skipping) {
                // The reservation is capped; push_back grows the lists further if more vertices
                // really arrive.
                size_t expected = size_t(std::min(total, Max_Binary_Count));
                _read_points.reserve(expected);
                _read_colors.reserve(expected);
            }
            _stage = 1;
        }
        for (;;) {
            int32_t done = skipping ? _skipped : int32_t(_read_colors.size());
            if (done >= _read_count)
                break;
            if (_stage == 1) {
                WT_RETURN_IF_FAILED(wt_reader_step(read_point(stream, form), _stage));
                // The point is held in a member, so a wait for the colour resumes at stage 2
                // without reading the point again.
                _stage = 2;
            }
            if (_stage != 2) {
                _stage = 0;
                return WT_Result::Internal_Error;
            }
            WT_Color_Value color;
            WT_RETURN_IF_FAILED(
                wt_reader_step(form == ASCII ? stream.read_ascii_rgba(color) : stream.read_rgba(color), _stage));
            _stage = 1;
            if (skipping) {
                ++_skipped;
            } else {
                // Both lists grow only once the colour is in, so the size of _read_colors is the
                // number of whole vertices, which the loop takes as its progress.
                _read_points.push_back(_point);
                _read_colors.push_back(color);
            }
        }
        _stage = 0;
        if (skipping)
            return WT_Result::Success;
        // The previous colours stay in place until here. The swap leaves _read_colors empty, so
        // vertex_index() is back at 0 after a finished read.
        std::vector<WT_Color_Value>().swap(_owned_colors);
        _owned_colors.swap(_read_colors);
        _colors = _owned_colors.data();
        adopt_read_points(_read_points, stream, form != ASCII);
        return WT_Result::Success;
    });
}
