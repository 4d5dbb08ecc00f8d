// Reads outside bytes with one of the stream's value readers, again and
// again, once from a source that gives everything and once from one that
// gives a byte a call: both must read the same values and fail the same
// way. Toolkit strings that were read are written in both output forms and
// must read back equal.
#include "tests/y2d/MemoryFile.h"

#include "y2d/stream/Stream.h"
#include "y2d/values/StreamString.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Raw : Y2DMemoryStream {
    Raw(const std::string& bytes, size_t chunk) : Y2DMemoryStream(bytes, chunk) { stream.set_stream_handle(&file); }
};

std::string text_of(double value)
{
    if (std::isnan(value))
        return "nan";
    std::string out(sizeof value, '\0');
    std::memcpy(&out[0], &value, sizeof value);
    return out;
}

void check_string_round_trip(const WT_Stream_String& text)
{
    for (bool binary : {true, false}) {
        Raw out(std::string(), std::string::npos);
        out.stream.options().allow_binary_data = binary;
        WT_Result written = text.serialize(out.stream);
        // Text longer than the readers take is refused whole, never mangled.
        if (written == WT_Result::Not_Valid_Here && !text.fits_one_operand(binary) && out.file.data.empty())
            continue;
        if (written != WT_Result::Success)
            std::abort();
        Raw in(out.file.data + " ", std::string::npos);
        WT_Stream_String back;
        WT_Result result = back.materialize(in.stream);
        if (result != WT_Result::Success || !(back == text))
            std::abort();
    }
}

// Resumed with the same value and buffers until it stops waiting; each call
// from the one-byte source takes at least one byte, so this ends.
template <typename Operation>
WT_Result until_done(Operation operation)
{
    return y2dUntilDone(operation, 1 << 20);
}

// One value read with the reader the selector names, as text.
WT_Result read_one(WT_Stream& stream, uint8_t selector, uint8_t parameter, std::string& value)
{
    WT_Result result = WT_Result::Internal_Error;
    switch (selector % 13) {
    case 0: {
        int32_t v = 0;
        result = until_done([&] { return stream.read_ascii_integer(v); });
        value = std::to_string(v);
        break;
    }
    case 1: {
        uint32_t v = 0;
        result = until_done([&] { return stream.read_ascii_unsigned(v); });
        value = std::to_string(v);
        break;
    }
    case 2: {
        double v = 0;
        result = until_done([&] { return stream.read_ascii_double(v); });
        value = text_of(v);
        break;
    }
    case 3: {
        WT_Point v;
        result = until_done([&] { return stream.read_ascii_point(v); });
        value = std::to_string(v.x) + "," + std::to_string(v.y);
        break;
    }
    case 4: {
        WT_Box v;
        result = until_done([&] { return stream.read_ascii_box(v); });
        value = std::to_string(v.min.x) + "," + std::to_string(v.max.y);
        break;
    }
    case 5: {
        WT_Color_Value v;
        int32_t index = 0;
        result = until_done([&] { return stream.read_ascii_color(v, index, parameter & 1); });
        value = std::to_string(v.argb()) + "#" + std::to_string(index);
        break;
    }
    case 6: {
        uint8_t bytes[16] = {};
        size_t count = parameter % 16 + 1;
        result = until_done([&] { return stream.read_hex(count, bytes); });
        value.assign(reinterpret_cast<char*>(bytes), count);
        break;
    }
    case 7:
        result = until_done([&] { return stream.read_ascii_token(value, size_t(parameter) + 1, parameter & 1); });
        break;
    case 8: {
        WT_Stream_String text;
        result = until_done([&] { return text.materialize(stream); });
        if (result == WT_Result::Success)
            check_string_round_trip(text);
        value = text.is_ascii() ? std::string(text.ascii(), size_t(text.length()))
                                : std::string(reinterpret_cast<const char*>(text.unicode()), 2 * size_t(text.length()));
        break;
    }
    case 9: {
        int32_t v = 0;
        result = until_done([&] { return stream.read_count(v); });
        value = std::to_string(v);
        break;
    }
    case 10: {
        WT_Color_Value colors[4];
        result = until_done([&] { return stream.read_rgbas(parameter % 4 + 1, colors); });
        value = std::to_string(colors[0].argb());
        break;
    }
    case 11: {
        uint16_t v = 0;
        result = until_done([&] { return stream.read_ascii_uint16(v); });
        value = std::to_string(v);
        break;
    }
    default: {
        int16_t v = 0;
        result = until_done([&] { return stream.read_ascii_int16(v); });
        value = std::to_string(v);
        break;
    }
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t selector = data[0];
    uint8_t parameter = data[1];
    std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::string outcomes[2];
    for (int run = 0; run < 2; ++run) {
        Raw raw(bytes, run == 0 ? std::string::npos : 1);
        for (int i = 0; i < 64; ++i) {
            std::string value;
            WT_Result result = read_one(raw.stream, selector, parameter, value);
            outcomes[run] += std::to_string(int(result)) + ":";
            if (result != WT_Result::Success)
                break;
            outcomes[run] += value + ";";
        }
    }
    if (outcomes[0] != outcomes[1])
        std::abort();
    return 0;
}
