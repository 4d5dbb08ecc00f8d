// Reads outside bytes as a run of opcodes of one drawable kind, straight
// from the bytes (or, in the last mode, of any drawable kind as the
// factory picks them), once from a source that gives everything and once
// from one that gives a byte a call: both must read the same and end the
// same way. Each object read is processed and written again in the form
// the input picks; what was written must read back, and equal the object
// where the form keeps every value.
#include "tests/y2d/DrawableFactory.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const int32_t kVersions[8] = {24, 30, 32, 55, 600, 601, 601, 700};
const int kKinds = 15;
const int kAnyKind = 14;

std::unique_ptr<WT_Object> make(int kind)
{
    switch (kind) {
    case 0:
        return std::make_unique<WT_Polyline>();
    case 1:
        return std::make_unique<WT_Polygon>();
    case 2:
        return std::make_unique<WT_Triangle_Strip>();
    case 3:
        return std::make_unique<WT_Polymarker>();
    case 4:
        return std::make_unique<WT_Macro_Draw>();
    case 5:
        return std::make_unique<WT_Filled_Ellipse>();
    case 6:
        return std::make_unique<WT_Outline_Ellipse>();
    case 7:
        return std::make_unique<WT_Image>();
    case 8:
        return std::make_unique<WT_Group4_PNG_Image>();
    case 9:
        return std::make_unique<WT_Gouraud_Triangle_Strip>();
    case 10:
        return std::make_unique<WT_Gouraud_Polyline>();
    case 11:
        return std::make_unique<WT_Origin>();
    case 12:
        return std::make_unique<Y2DFactoryGroup<WT_Macro>>();
    default:
        return std::make_unique<Y2DFactoryGroup<WT_Overpost>>();
    }
}

template <typename Item>
bool same_items(int32_t count, const Item* a, const Item* b)
{
    for (int32_t i = 0; i < count; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The angles of an arc as far as every form keeps them: a whole turn is a
// whole turn wherever it starts; the circular forms fold the tilt in.
bool same_arc(const WT_Ellipse& a, const WT_Ellipse& b)
{
    if (a.position() != b.position() || a.major() != b.major() || a.minor() != b.minor())
        return false;
    if ((a.major() == a.minor() && a.tilt() != 0) || a.end() < a.start() || a.end() - a.start() > 0x10000)
        return true;
    if (a.end() - a.start() == 0x10000)
        return b.end() - b.start() == 0x10000 && (a.major() == a.minor() || a.tilt() == b.tilt());
    return a.start() == b.start() && a.end() == b.end() && a.tilt() == b.tilt();
}

bool same(const WT_Object& written, const WT_Object& read, int32_t version)
{
    if (written.object_id() != read.object_id())
        return false;
    if (auto* a = dynamic_cast<const WT_Point_Set_Drawable*>(&written)) {
        auto& b = static_cast<const WT_Point_Set_Drawable&>(read);
        return a->count() == b.count() && same_items(a->count(), a->points(), b.points());
    }
    if (auto* a = dynamic_cast<const WT_Gouraud_Drawable*>(&written)) {
        auto& b = static_cast<const WT_Gouraud_Drawable&>(read);
        return a->count() == b.count() && same_items(a->count(), a->points(), b.points()) &&
               same_items(a->count(), a->colors(), b.colors());
    }
    if (auto* a = dynamic_cast<const WT_Ellipse*>(&written))
        // The oldest streams complete the angles read.
        return version <= 30 || same_arc(*a, static_cast<const WT_Ellipse&>(read));
    if (auto* a = dynamic_cast<const WT_Image_Base*>(&written)) {
        auto& b = static_cast<const WT_Image_Base&>(read);
        if (a->format() != b.format() || a->rows() != b.rows() || a->columns() != b.columns() ||
            a->identifier() != b.identifier() || a->min_corner() != b.min_corner() ||
            a->max_corner() != b.max_corner() || a->data_size() != b.data_size() ||
            !same_items(a->data_size(), a->data(), b.data()) || !a->color_map() != !b.color_map())
            return false;
        return !a->color_map() || (a->color_map()->size() == b.color_map()->size() &&
                                   same_items(a->color_map()->size(), a->color_map()->entries(),
                                              b.color_map()->entries()));
    }
    if (auto* a = dynamic_cast<const WT_Origin*>(&written))
        return a->origin() == static_cast<const WT_Origin&>(read).origin();
    if (auto* a = dynamic_cast<const WT_Macro*>(&written)) {
        auto& b = static_cast<const WT_Macro&>(read);
        return a->index() == b.index() && a->scale() == b.scale();
    }
    if (auto* a = dynamic_cast<const WT_Overpost*>(&written)) {
        auto& b = static_cast<const WT_Overpost&>(read);
        return a->mode() == b.mode() && a->first_option() == b.first_option() &&
               a->second_option() == b.second_option();
    }
    return true;
}

// Reads what a sink holds back; the object is the first of the kind.
void check_reads_back(const WT_Object& object, int32_t version, const std::string& written)
{
    Y2DReader again(version, written + "(EndOfKVX)");
    for (int i = 0; i < 64; ++i) {
        WT_Result result;
        std::unique_ptr<WT_Object> back = y2dReadObject(again, result);
        if (!back || result != WT_Result::Success)
            std::abort();
        if (back->object_id() == object.object_id()) {
            if (!same(object, *back, version))
                std::abort();
            return;
        }
    }
    std::abort();
}

std::string run(int kind, int32_t version, bool binary, const std::string& bytes, size_t chunk, bool check)
{
    std::string outcome;
    Y2DReader reader(version, bytes, chunk);
    for (int i = 0; i < 32; ++i) {
        WT_Result result;
        std::unique_ptr<WT_Object> object;
        if (kind == kAnyKind) {
            object = y2dReadObject(reader, result, false);
        } else {
            object = make(kind);
            result = reader.read(*object);
        }
        outcome += std::to_string(int(result)) + ":";
        if (!object || result != WT_Result::Success)
            break;
        outcome += std::to_string(int(object->process(reader.stream))) + ":";
        if (auto* geometry = dynamic_cast<WT_Geometry*>(object.get())) {
            WT_Box box = geometry->bounds(&reader.stream);
            outcome += std::to_string(box.min.x) + "," + std::to_string(box.max.y) + ":";
        }

        Y2DWriter sink(version, binary);
        result = object->serialize(sink.stream);
        if (result == WT_Result::Success)
            result = sink.stream.flush_pending_drawable();
        std::string written = sink.written();
        outcome += std::to_string(int(result)) + ":" + written + ";";
        // A refusal leaves nothing of its opcode behind.
        if (result != WT_Result::Success && !written.empty())
            std::abort();
        // Of the kinds the factory makes besides, only the drawables and
        // groups are checked here.
        bool drawable = dynamic_cast<WT_Geometry*>(object.get()) || dynamic_cast<WT_Origin*>(object.get()) ||
                        dynamic_cast<WT_Object_List*>(object.get());
        if (check && drawable && result == WT_Result::Success && !written.empty())
            check_reads_back(*object, version, written);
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
