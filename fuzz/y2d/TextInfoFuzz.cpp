// Reads outside bytes as a run of opcodes of one of the kinds that carry
// texts and information (texts, metadata, URLs, nodes, user data, fonts and
// embeds, unknown opcodes), straight from the bytes, once from a source
// that gives everything and once from one that gives a byte a call: both
// must read the same and end the same way. Each object read is processed
// and written again; what was written must read back and, written once
// more, give the same bytes. One input in two skips the operands instead,
// and what follows must still read.
#include "tests/y2d/AttributeIO.h"

#include "y2d/info/Metadata.h"
#include "y2d/info/UnrecognisedOpcode.h"
#include "y2d/info/UserData.h"
#include "y2d/rendition/AttributeState.h"
#include "y2d/text/Embed.h"
#include "y2d/text/EmbeddedFont.h"
#include "y2d/text/FontMetrics.h"
#include "y2d/text/Text.h"
#include "y2d/text/TrustedFontList.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const int32_t kVersions[8] = {24, 30, 31, 32, 36, 37, 599, 601};

// Measures every character as half an em, so that bounds are exercised
// without the system's fonts.
struct Half_Em_Metrics : WT_Font_Metrics {
    bool available() override { return true; }
    bool em_square(const WT_Font_Request&, int32_t& em) override
    {
        em = 2048;
        return true;
    }
    bool text_extent(const WT_Font_Request& request, const char16_t*, int32_t length, int32_t& width,
                     int32_t& height) override
    {
        width = int32_t(int64_t(length) * request.height / 2);
        height = request.height;
        return true;
    }
};

#define WT_METADATA_MAKER(Kind, Id, Field, Word, action, member) []() -> WT_Object* { return new Kind; },
WT_Object* (*const kMetadata[])() = {WT_METADATA_TEXT_KINDS(WT_METADATA_MAKER)
                                         WT_METADATA_TIME_KINDS(WT_METADATA_MAKER)};
#undef WT_METADATA_MAKER
const int kKinds = 9 + int(sizeof kMetadata / sizeof kMetadata[0]);

std::unique_ptr<WT_Object> make(int kind)
{
    switch (kind) {
    case 0:
        return std::make_unique<WT_Text>();
    case 1:
        return std::make_unique<WT_User_Data>();
    case 2:
        return std::make_unique<WT_Trusted_Font_List>();
    case 3:
        return std::make_unique<WT_URL>();
    case 4:
        return std::make_unique<WT_Attribute_URL>();
    case 5:
        return std::make_unique<WT_Node>();
    case 6:
        return std::make_unique<WT_Embedded_Font>();
    case 7:
        return std::make_unique<WT_Embed>();
    case 8:
        return std::make_unique<WT_Unrecognised_Opcode>();
    default:
        return std::unique_ptr<WT_Object>(kMetadata[kind - 9]());
    }
}

// Whether the form written at this version is the one read at it.
bool round_trips(int kind, int32_t version)
{
    return kind != 0 || version >= 32;
}

std::string written(const WT_Object& object, int32_t version, bool binary, WT_Result& result)
{
    Y2DWriter sink(version, binary);
    // Old versions start with different fonts in the two renditions; a text
    // would write the font first.
    sink.stream.desired_rendition().font() = sink.stream.rendition().font();
    result = object.serialize(sink.stream);
    return sink.written();
}

std::string run(int kind, int32_t version, bool binary, bool skip, const std::string& bytes, size_t chunk,
                bool check)
{
    std::string outcome;
    Y2DReader reader(version, bytes, chunk);
    reader.stream.set_font_metrics(std::make_shared<Half_Em_Metrics>());
    for (int i = 0; i < 32; ++i) {
        std::unique_ptr<WT_Object> object = make(kind);
        WT_Result result;
        if (skip) {
            WT_Opcode opcode;
            result = y2dUntilDone([&] { return opcode.get_opcode(reader.stream); });
            if (result == WT_Result::Success)
                result = y2dUntilDone([&] { return object->skip_operand(opcode, reader.stream); });
            outcome += std::to_string(int(result)) + ";";
            if (result != WT_Result::Success)
                break;
            continue;
        }
        result = reader.read(*object);
        outcome += std::to_string(int(result)) + ":";
        if (result != WT_Result::Success)
            break;
        if (kind == 0) {
            WT_Text& text = static_cast<WT_Text&>(*object);
            text.update_bounds(&reader.stream);
        }
        outcome += std::to_string(int(object->process(reader.stream))) + ":";

        std::string first = written(*object, version, binary, result);
        outcome += std::to_string(int(result)) + ":" + first + ";";
        // A refusal leaves nothing of its opcode behind.
        if (result != WT_Result::Success && !first.empty())
            std::abort();
        if (!check || result != WT_Result::Success || first.empty() || !round_trips(kind, version))
            continue;
        Y2DReader again(version, first + "(EndOfKVX)");
        std::unique_ptr<WT_Object> back = make(kind);
        if (again.read(*back) != WT_Result::Success)
            std::abort();
        WT_Result second_result;
        if (written(*back, version, binary, second_result) != first || second_result != WT_Result::Success)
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
    bool skip = (data[1] & 16) != 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string whole = run(kind, version, binary, skip, bytes, std::string::npos, true);
    std::string pieces = run(kind, version, binary, skip, bytes, 1, false);
    if (whole != pieces)
        std::abort();
    return 0;
}
