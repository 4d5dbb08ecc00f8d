/*
 * Reads, writes and stores the paper settings of a plot. Reading goes through numbered stages
 * whose progress is kept in the object, so a read that ran out of data can go on in a later call.
 * The stream's version decides the form of the rotation, and the writer makes the same choice from
 * the target version. Once read, the object goes to the stream's action; the default one stores it
 * in the rendition and may then convert the object itself.
 */
#include "y2d/info/PlotInfo.h"

#include "y2d/stream/OperandProtocol.h"
#include "y2d/stream/Values.h"

#include <algorithm>
#include <cmath>

namespace {

// The versions whose plot info carries no rotation.
bool without_rotation(int32_t version)
{
    // Both ends are included: 36 and 40 still have a rotation, read as a word, and from 41 on it
    // is a number.
    return version >= 37 && version <= 39;
}

} // namespace

WT_Plot_Info::WT_Plot_Info(const WT_Plot_Info& other) : WT_Object(other)
{
    *this = other;
}

WT_Plot_Info& WT_Plot_Info::operator=(const WT_Plot_Info& other)
{
    WT_Object::operator=(other);
    paper_width = other.paper_width;
    paper_height = other.paper_height;
    printable_min_x = other.printable_min_x;
    printable_min_y = other.printable_min_y;
    printable_max_x = other.printable_max_x;
    printable_max_y = other.printable_max_y;
    paper_transform = other.paper_transform;
    paper_units = other.paper_units;
    show = other.show;
    rotation = other.rotation;
    // Progress of a read is not copied, so the next materialize on this object starts at stage 0.
    _stage = 0;
    return *this;
}

// Stages: 0 white space, 1 the show word, 2 the rotation (none in some
// versions), 3 the units word, 4 to 9 the six paper values, 10 the matrix,
// 11 the rest up to ")".
WT_Result WT_Plot_Info::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    // The order is that of the operands in the file, and serialize writes the same order. Stage 4
    // fills paper_width and stage 9 fills printable_max_y through the index stage - 4.
    double* values[6] = {&paper_width,     &paper_height,    &printable_min_x,
                         &printable_min_y, &printable_max_x, &printable_max_y};
    int32_t version = stream.decimal_revision();
    WT_RETURN_IF_FAILED(wt_read_in_stages(_stage, 12, [&](int32_t stage) {
        WT_Result result = WT_Result::Success;
        switch (stage) {
        case 0:
            return stream.skip_whitespace();
        case 1:
            result = _word.materialize(stream);
            // Set even when the word is not complete yet; the stage then runs again and sets it
            // anew. A word other than "show" means hidden.
            show = _word.equals("show");
            return result;
        case 2:
            if (without_rotation(version))
                return WT_Result::Success;
            if (version >= 41) {
                int32_t degrees = 0;
                result = stream.read_ascii_integer(degrees);
                // Rounds to a quarter turn: 100 gives 1.61, cut to 1, so 90; 140 gives 2.06, cut
                // to 2, so 180.
                rotation = int32_t(std::trunc(double(degrees) / 90.0 + 0.5)) * 90;
            } else {
                result = _word.materialize(stream);
                rotation = _word.equals("flipped") ? 90 : 0;
            }
            return result;
        case 3:
            result = _word.materialize(stream);
            // Words other than "mm" count as inches.
            paper_units = _word.equals("mm") ? Millimeters : Inches;
            return result;
        case 10:
            return paper_transform.materialize(stream);
        case 11:
            return opcode.skip_past_matching_paren(stream);
        default:
            return stream.read_ascii_double(*values[stage - 4]);
        }
    }));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Plot_Info::process(WT_Stream& stream)
{
    return stream.plot_info_action(*this, stream);
}

WT_Result WT_Plot_Info::serialize(WT_Stream& stream) const
{
    const double values[6] = {paper_width,     paper_height,    printable_min_x,
                              printable_min_y, printable_max_x, printable_max_y};
    // Checked before the opcode is begun: an infinite or undefined value
    // has no decimal form.
    bool finite = std::all_of(values, values + 6, wt_decimal_writable);
    if ((paper_units != Millimeters && paper_units != Inches) || !finite || !paper_transform.writable())
        return WT_Result::Internal_Error;
    // A plot info does not push the held-back drawable out.
    WT_Attribute_State& desired = stream.desired_rendition();
    desired.block_ref();
    WT_RETURN_IF_FAILED(desired.sync(stream, WT_Attribute_State::Block_Ref_Bit));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text(show ? "(PlotInfo show " : "(PlotInfo hide "));
    int32_t version = stream.options().target_version;
    // The rotation written is the stream's, not the member that materialize filled.
    int32_t rotation = stream.options().transform.rotation;
    if (version < 41 && !without_rotation(version) && rotation == 90) {
        // Readers of those versions take a word, and only this one turns.
        WT_RETURN_IF_FAILED(stream.write_text("flipped "));
    } else if (!without_rotation(version)) {
        WT_RETURN_IF_FAILED(stream.write_ascii_integer(rotation));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
    }
    WT_RETURN_IF_FAILED(stream.write_text(paper_units == Millimeters ? "mm " : "in "));
    // Each value is followed by a space, which also parts the last one from the matrix.
    for (double value : values) {
        WT_RETURN_IF_FAILED(stream.write_ascii_double(value));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
    }
    WT_RETURN_IF_FAILED(paper_transform.serialize(stream));
    return stream.write_text(")");
}

// Keeps the right and top margins while the paper grows by 25.4, and grows
// the transform's scale by as much as the larger printable extent.
void WT_Plot_Info::convert_legacy_units()
{
    double* matrix = paper_transform.elements();
    double old_extent = std::max(printable_max_x - printable_min_x, printable_max_y - printable_min_y) * 1.1;
    // The extent per unit of scale, taken before the paper changes. The factor 1.1 is in both
    // extents and cancels out, so the new scale is the old one times new extent over old extent.
    double ratio = old_extent / matrix[0];
    double margin = paper_width - printable_max_x;
    paper_width *= 25.4;
    // With a width of 10 and a maximum of 9 the margin is 1; the width becomes 254 and the maximum
    // 253. The minimum corner stays where it is.
    printable_max_x = paper_width - margin;
    margin = paper_height - printable_max_y;
    paper_height *= 25.4;
    printable_max_y = paper_height - margin;
    double new_extent = std::max(printable_max_x - printable_min_x, printable_max_y - printable_min_y) * 1.1;
    // Both diagonal scales get the same value, worked out from the first one alone.
    matrix[0] = matrix[4] = new_extent / ratio;
}

WT_Result WT_Plot_Info::default_action(WT_Plot_Info& plot_info, WT_Stream& stream)
{
    // Stored before the conversion, so the rendition keeps the values as read. The conversion
    // leaves paper_units alone, so another call with the same object would enlarge the paper
    // again.
    stream.rendition().plot_info() = plot_info;
    if (stream.legacy_plot_units() && plot_info.paper_units != Inches)
        plot_info.convert_legacy_units();
    return WT_Result::Success;
}
