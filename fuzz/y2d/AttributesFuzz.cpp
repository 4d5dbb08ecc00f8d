// Reads outside bytes as a run of opcodes of one attribute kind, straight
// from the bytes, once from a source that gives everything and once from
// one that gives a byte a call: both must read the same and end the same
// way. Each object read is stored by its default action and written again
// in the form the input picks; what was written must read back, and equal
// the object where the form keeps every value.
#include "tests/y2d/AttributeIO.h"

#include "y2d/AttributeState.h"
#include "y2d/Contour.h"
#include "y2d/PlotInfo.h"
#include "y2d/Units.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const int32_t kVersions[8] = {24, 30, 32, 37, 40, 41, 55, 601};
const int kKinds = 18;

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
    default:
        return std::make_unique<WT_Color_Map>();
    }
}

WT_Box normalised(const WT_Box& box)
{
    return WT_Box(WT_Point(std::min(box.min.x, box.max.x), std::min(box.min.y, box.max.y)),
                  WT_Point(std::max(box.min.x, box.max.x), std::max(box.min.y, box.max.y)));
}

// Whether the object read back is the one written; false only for a real
// difference in a form that keeps every value.
bool same(int kind, const WT_Object& written, const WT_Object& read)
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
        if (again.read(*back) != WT_Result::Success || !same(kind, *object, *back))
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
    int32_t version = kVersions[data[1] & 7];
    bool binary = (data[1] & 8) != 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string whole = run(kind, version, binary, bytes, std::string::npos, true);
    std::string pieces = run(kind, version, binary, bytes, 1, false);
    if (whole != pieces)
        std::abort();
    return 0;
}
