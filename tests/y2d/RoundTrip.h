#ifndef KVX_TESTS_Y2D_ROUNDTRIP_H
#define KVX_TESTS_Y2D_ROUNDTRIP_H

#include "AttributeIO.h"

#include <gtest/gtest.h>

#include <string>

// Writes the object at a target version in one form and reads it back from
// a source that gives one byte a call, so that every stage of the reader is
// resumed; the trailer follows, as in a real stream.
template <typename Kind>
Kind y2dRoundTrip(const Kind& object, int32_t version, bool binary, std::string* written = nullptr)
{
    Y2DWriter out(version, binary);
    EXPECT_EQ(object.serialize(out.stream), WT_Result::Success);
    std::string bytes = out.written();
    if (written)
        *written = bytes;
    Y2DReader in(version, bytes + "(EndOfKVX)", 1);
    EXPECT_EQ(in.header_result, WT_Result::Success);
    Kind back;
    EXPECT_EQ(in.read(back), WT_Result::Success) << bytes;
    return back;
}

#endif
