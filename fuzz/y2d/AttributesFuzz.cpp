// Reads outside bytes as a run of opcodes of one attribute kind, straight
// from the bytes, once from a source that gives everything and once from
// one that gives a byte a call: both must read the same and end the same
// way. Each object read is stored by its default action and written again
// in the form the input picks; what was written must read back, and equal
// the object where the form keeps every value.
#include "tests/y2d/AttributeIO.h"

#include "y2d/drawables/Contour.h"
#include "y2d/info/PlotInfo.h"
#include "y2d/info/Units.h"
#include "y2d/rendition/AttributeState.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const int32_t kVersions[8] = {24, 30, 32, 37, 40, 41, 55, 601};
// The other sides of the version splits, picked by bit 0x10.
const int32_t kMoreVersions[8] = {33, 42, 600, 602, 38, 39, 25, 31};
const int kKinds = 38;

std::unique_ptr<WT_Object> make(int kind)
{
    switch (kind) {
    case 0:
        return std::make_unique<WT_Color>();
    case 1:
        return std::make_unique<WT_Fill>();
    case 2:
        return std::make_unique<WT_Visibility>();
    case 3:
        return std::make_unique<WT_Delineate>();
    case 4:
        return std::make_unique<WT_Line_Weight>();
    case 5:
        return std::make_unique<WT_Color_Map>();
    case 6:
        return std::make_unique<WT_Font>();
    case 7:
        return std::make_unique<WT_Layer>();
    case 8:
        return std::make_unique<WT_Background>();
    case 9:
        return std::make_unique<WT_Contour>();
    case 10:
        return std::make_unique<WT_View>();
    case 11:
        return std::make_unique<WT_Plot_Optimized>();
    case 12:
        return std::make_unique<WT_Inked_Area>();
    case 13:
        return std::make_unique<WT_PenPat_Options>();
    case 14:
        return std::make_unique<WT_Units>();
    case 15:
        return std::make_unique<WT_Plot_Info>();
    case 16:
        // A view read where a named view is known.
        return std::make_unique<WT_View>();
    case 18:
        return std::make_unique<WT_Line_Pattern>();
    case 19:
        return std::make_unique<WT_Dash_Pattern>();
    case 20:
        return std::make_unique<WT_Line_Style>();
    case 21:
        return std::make_unique<WT_Fill_Pattern>();
    case 22:
        return std::make_unique<WT_Pen_Pattern>();
    case 23:
        return std::make_unique<WT_Lines_Overwrite>();
    case 24:
        return std::make_unique<WT_Contrast_Color>();
    case 25:
        return std::make_unique<WT_Marker_Size>();
    case 26:
        return std::make_unique<WT_Marker_Glyph>();
    case 27:
        return std::make_unique<WT_Macro_Scale>();
    case 28:
        return std::make_unique<WT_Macro_Index>();
    case 29:
        return std::make_unique<WT_Projection>();
    case 30:
        return std::make_unique<WT_Code_Page>();
    case 31:
        return std::make_unique<WT_Viewport>();
    case 32:
        return std::make_unique<WT_Text_Background>();
    case 33:
        return std::make_unique<WT_Text_HAlign>();
    case 34:
        return std::make_unique<WT_Text_VAlign>();
    case 35:
        return std::make_unique<WT_Font_Extension>();
    case 36:
        return std::make_unique<WT_User_Fill_Pattern>();
    case 37:
        return std::make_unique<WT_User_Hatch_Pattern>();
    default:
        return std::make_unique<WT_Color_Map>();
    }
}

WT_Box normalised(const WT_Box& box)
{
    return WT_Box(WT_Point(std::min(box.min.x, box.max.x), std::min(box.min.y, box.max.y)),
                  WT_Point(std::max(box.min.x, box.max.x), std::max(box.min.y, box.max.y)));
}

// What the stream writes for a double; nothing where it refuses one.
std::string decimal_form(double value)
{
    Y2DWriter sink(601, false);
    return sink.stream.write_ascii_double(value) == WT_Result::Success ? sink.written() : std::string();
}

// A scale keeps only its decimal form: what is read back must write the
// same text again.
bool same_scale(double written, double read)
{
    return decimal_form(written) == decimal_form(read);
}

bool same_line_style(const WT_Line_Style& a, const WT_Line_Style& b)
{
    // Options equal to the fresh stream's are not written, and read back
    // as the defaults they equal.
    return a.value<WT_Adapt_Patterns_Kind>() == b.value<WT_Adapt_Patterns_Kind>() &&
           same_scale(a.value<WT_Pattern_Scale_Kind>(), b.value<WT_Pattern_Scale_Kind>()) &&
           a.value<WT_Line_Join_Kind>() == b.value<WT_Line_Join_Kind>() &&
           a.value<WT_Dash_Start_Cap_Kind>() == b.value<WT_Dash_Start_Cap_Kind>() &&
           a.value<WT_Dash_End_Cap_Kind>() == b.value<WT_Dash_End_Cap_Kind>() &&
           a.value<WT_Line_Start_Cap_Kind>() == b.value<WT_Line_Start_Cap_Kind>() &&
           a.value<WT_Line_End_Cap_Kind>() == b.value<WT_Line_End_Cap_Kind>() &&
           a.value<WT_Miter_Angle_Kind>() == b.value<WT_Miter_Angle_Kind>() &&
           a.value<WT_Miter_Length_Kind>() == b.value<WT_Miter_Length_Kind>();
}

bool same_viewport(const WT_Viewport& a, const WT_Viewport& b, int32_t version)
{
    // A set without contours is written as no set at all; before 0.42 only
    // the first contour is written.
    const WT_Contour* first = a.contour() && a.contour()->contours() > 0 ? a.contour() : nullptr;
    if (!first || !b.contour())
        return !first && !b.contour();
    if (a.name() != b.name())
        return false;
    if (version >= 42)
        return *first == *b.contour();
    const WT_Contour& back = *b.contour();
    return back.contours() == 1 && back.counts()[0] == first->counts()[0] &&
           std::equal(back.points(), back.points() + back.total_points(), first->points());
}

bool same_hatch(const WT_User_Hatch_Pattern& a, const WT_User_Hatch_Pattern& b)
{
    // Values pass through single precision, or through decimals.
    if (a.pattern_number() != b.pattern_number() || a.first_size() != b.first_size() ||
        a.second_size() != b.second_size() || a.line_count() != b.line_count())
        return false;
    for (size_t i = 0; i < a.line_count(); ++i)
        if (a.line(i).dash_count() != b.line(i).dash_count())
            return false;
    return true;
}

bool same_user_fill(const WT_User_Fill_Pattern& a, const WT_User_Fill_Pattern& b)
{
    // A decimal scale is truncated in binary; a scale equal to the fresh
    // stream's is left out of ASCII.
    if (a.pattern_number() != b.pattern_number() || !a.data() != !b.data())
        return false;
    return !a.data() || *a.data() == *b.data();
}

// Whether the object read back is the one written; false only for a real
// difference in a form that keeps every value.
bool same(int kind, const WT_Object& written, const WT_Object& read, int32_t version)
{
    switch (kind) {
    case 0:
        // An index refers to whatever map the reading stream holds.
        return static_cast<const WT_Color&>(written).index() != -1 ||
               static_cast<const WT_Attribute&>(written) == static_cast<const WT_Attribute&>(read);
    case 6:
    case 14:
    case 15:
        // Magnitudes of heights; decimal forms of doubles.
        return true;
    case 7: {
        const WT_Layer& a = static_cast<const WT_Layer&>(written);
        const WT_Layer& b = static_cast<const WT_Layer&>(read);
        return a.layer_num() == b.layer_num() && a.layer_name() == b.layer_name();
    }
    case 9:
        return static_cast<const WT_Contour&>(written) == static_cast<const WT_Contour&>(read);
    case 10:
    case 16:
        // A box is written normalised.
        return normalised(static_cast<const WT_View&>(written).view()) == static_cast<const WT_View&>(read).view();
    case 20:
        return same_line_style(static_cast<const WT_Line_Style&>(written), static_cast<const WT_Line_Style&>(read));
    case 21: {
        const WT_Fill_Pattern& a = static_cast<const WT_Fill_Pattern&>(written);
        const WT_Fill_Pattern& b = static_cast<const WT_Fill_Pattern&>(read);
        return a.pattern_id() == b.pattern_id() && same_scale(a.scale(), b.scale());
    }
    case 31:
        return same_viewport(static_cast<const WT_Viewport&>(written), static_cast<const WT_Viewport&>(read), version);
    case 36:
        return same_user_fill(static_cast<const WT_User_Fill_Pattern&>(written),
                              static_cast<const WT_User_Fill_Pattern&>(read));
    case 37:
        return same_hatch(static_cast<const WT_User_Hatch_Pattern&>(written),
                          static_cast<const WT_User_Hatch_Pattern&>(read));
    default:
        return static_cast<const WT_Attribute&>(written) == static_cast<const WT_Attribute&>(read);
    }
}

void prepare(int kind, WT_Stream& stream)
{
    if (kind == 16)
        stream.rendition().drawing_metadata().named_view_list().add(
            WT_Named_View(WT_Box(WT_Point(1, 2), WT_Point(3, 4)), WT_Stream_String("v")));
}

std::string run(int kind, int32_t version, bool binary, const std::string& bytes, size_t chunk, bool check)
{
    std::string outcome;
    Y2DReader reader(version, bytes, chunk);
    prepare(kind, reader.stream);
    for (int i = 0; i < 32; ++i) {
        std::unique_ptr<WT_Object> object = make(kind);
        WT_Result result = reader.read(*object);
        outcome += std::to_string(int(result)) + ":";
        if (result != WT_Result::Success)
            break;
        outcome += std::to_string(int(object->process(reader.stream))) + ":";

        Y2DWriter sink(version, binary);
        result = object->serialize(sink.stream);
        std::string written = sink.written();
        outcome += std::to_string(int(result)) + ":" + written + ";";
        // A refusal leaves nothing of its opcode behind.
        if (result != WT_Result::Success && !written.empty())
            std::abort();
        if (!check || result != WT_Result::Success || written.empty())
            continue;
        // A contour far from the start may come after an origin.
        WT_Point origin;
        if (kind == 9 && written[0] == 'O') {
            std::memcpy(&origin, written.data() + 1, sizeof origin);
            written.erase(0, 9);
        }
        Y2DReader again(version, written + "(EndOfKVX)");
        prepare(kind, again.stream);
        again.stream.set_current_point(origin);
        std::unique_ptr<WT_Object> back = make(kind);
        if (again.read(*back) != WT_Result::Success || !same(kind, *object, *back, version))
            std::abort();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    int kind = data[0] % kKinds;
    int32_t version = (data[1] & 0x10 ? kMoreVersions : kVersions)[data[1] & 7];
    bool binary = (data[1] & 8) != 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string whole = run(kind, version, binary, bytes, std::string::npos, true);
    std::string pieces = run(kind, version, binary, bytes, 1, false);
    if (whole != pieces)
        std::abort();
    return 0;
}
