#ifndef KVX_TESTS_Y2D_ATTRIBUTEFORMS_H
#define KVX_TESTS_Y2D_ATTRIBUTEFORMS_H

// The bytes an attribute writes, and an attribute read from bytes.
#include "AttributeIO.h"

#include <gtest/gtest.h>

#include <string>

// Bytes that may hold zeros.
inline std::string y2dBytes(const char* text, size_t size)
{
    return std::string(text, size);
}

// What the object writes after the header of a fresh stream.
template <typename Kind>
std::string y2dWrittenBy(const Kind& object, int32_t version, bool binary)
{
    Y2DWriter out(version, binary);
    EXPECT_EQ(object.serialize(out.stream), WT_Result::Success);
    return out.written();
}

// Reads the object from the bytes, one byte a call, so that every stage
// of its reader is resumed.
template <typename Kind>
WT_Result y2dReadFrom(const std::string& text, Kind& object, int32_t version = 601)
{
    Y2DReader in(version, text + "(EndOfKVX)", 1);
    return in.read(object);
}

#endif
