#ifndef KVX_TESTS_Y2D_ATTRIBUTEIO_H
#define KVX_TESTS_Y2D_ATTRIBUTEIO_H

// Writing objects into a memory stream of a given version and form, and
// reading one object back from bytes that follow a stream header.
#include "MemoryFile.h"

#include "y2d/stream/Opcode.h"
#include "y2d/stream/Stream.h"

#include <string>

// The header of a stream of that version, as the stream writes it.
inline std::string y2dHeader(int32_t version)
{
    std::string text = version >= 600 ? "(Y2D V" : "(KVX V";
    text += char('0' + version / 1000);
    text += char('0' + version / 100 % 10);
    text += '.';
    text += char('0' + version / 10 % 10);
    text += char('0' + version % 10);
    return text + ")";
}

// A stream open for writing at a target version, binary or ASCII.
struct Y2DWriter : Y2DMemoryStream {
    Y2DWriter(int32_t version, bool binary)
    {
        stream.options().set_target_version(version, &stream);
        stream.options().allow_binary_data = binary;
        openForWrite();
    }
    // What was written after the header.
    std::string written() const { return file.data.substr(12); }
};

// A stream open for reading the bytes after a header of the version; the
// header is read already. A chunk limits the bytes each read call gets.
struct Y2DReader : Y2DMemoryStream {
    Y2DReader(int32_t version, const std::string& bytes, size_t chunk = std::string::npos)
        : Y2DMemoryStream(y2dHeader(version) + bytes, chunk)
    {
        openForRead();
        header_result = y2dUntilDone([this] { return stream.fetch_next_object(); });
    }

    // Reads the next opcode and has the object materialize it.
    template <typename Object>
    WT_Result read(Object& object)
    {
        WT_Result result = y2dUntilDone([this] { return opcode.get_opcode(stream); });
        if (result != WT_Result::Success)
            return result;
        return y2dUntilDone([&] { return object.materialize(opcode, stream); });
    }

    WT_Opcode opcode;
    WT_Result header_result = WT_Result::Internal_Error;
};

#endif
