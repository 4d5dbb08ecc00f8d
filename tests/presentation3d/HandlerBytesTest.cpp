// The operand bytes of the four opcode handlers, read back and written again.
#include "tests/presentation3d/Y3DTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Reads one handler's operands (the opcode byte already taken) in pieces.
int readOperands(BBaseOpcodeHandler& handler, const std::string& operands, size_t piece = 1, int version = 1550)
{
    Y3DStreamReader reader(operands, piece);
    reader.tk.SetReadVersion(version);
    int status = reader.read(handler);
    // Completion with operands left over becomes -1, so a check for TK_Complete also proves that
    // the handler consumed every byte it was given.
    return status == TK_Complete && !reader.exhausted() ? -1 : status;
}

TEST(ColourBytes, GeometryMaskCarriesItsContinuationBits)
{
    TK_Color colour;
    // Bit 7 of a mask byte says that another byte follows, and SetMask sets it when higher bits
    // are present: in 0x1234 the low byte 0x34 becomes 0xB4, and GetMask returns the changed
    // value. The final 00 written is the empty channel mask.
    colour.SetMask(0x1234);
    EXPECT_EQ(colour.GetMask(), 0x12B4);
    EXPECT_EQ(hexOf(y3dBytes(colour)), "22 B4 12 00");

    TK_Color back;
    ASSERT_EQ(readOperands(back, bytesOf({0xB4, 0x12, 0x00})), TK_Complete);
    EXPECT_EQ(back.GetMask(), 0x12B4);

    // Three bytes need two continuation bits: 0x78 becomes F8 and 0x56 becomes D6, while 0x34
    // stays as it is because nothing follows it.
    colour.SetMask(0x345678);
    EXPECT_EQ(colour.GetMask(), 0x34D6F8);
    EXPECT_EQ(hexOf(y3dBytes(colour)), "22 F8 D6 34 00");
}

TEST(ColourBytes, DiffuseColour)
{
    TK_Color colour;
    colour.SetChannelRGB(*colour.GetChannel(TK_Color::TKO_Channel_Diffuse), 0.5f, 0.0f, 1.0f,
                         TK_Color::TKO_Channel_Diffuse);
    // After the opcode come geometry mask 00, channel mask 01, a zero name length and the three
    // colour bytes. 0.5 * 255 = 127.5 is cut down to 7F, so the value read back is 127/255 and not
    // 0.5.
    EXPECT_EQ(hexOf(y3dBytes(colour)), "22 00 01 00 7F 00 FF");

    TK_Color back;
    ASSERT_EQ(readOperands(back, bytesOf({0x00, 0x01, 0x00, 0x7F, 0x00, 0xFF})), TK_Complete);
    const TK_Color::channel* diffuse = back.GetChannel(TK_Color::TKO_Channel_Diffuse);
    EXPECT_EQ(diffuse->m_rgb[0], 127.0f * (1.0f / 255.0f));
    EXPECT_EQ(diffuse->m_rgb[1], 0.0f);
    EXPECT_EQ(diffuse->m_rgb[2], 1.0f);
    EXPECT_EQ(diffuse->m_name, nullptr);
}

TEST(ColourBytes, ComponentsOutsideTheUnitRangeAreClamped)
{
    TK_Color colour;
    // Values above 1, infinity included, become FF; negative ones and NaN become 00. Channels 1
    // and 2 make the mask 06, and each has its own zero name length ahead of its colour.
    colour.SetChannelRGB(*colour.GetChannel(1), 1.5f, -0.25f, std::numeric_limits<float>::quiet_NaN(), 1);
    colour.SetChannelRGB(*colour.GetChannel(2), 1e30f, -1e30f, std::numeric_limits<float>::infinity(), 2);
    EXPECT_EQ(hexOf(y3dBytes(colour)), "22 00 06 00 FF 00 00 00 FF 00 FF");
}

TEST(ColourBytes, EnvironmentNameComesLast)
{
    TK_Color colour;
    colour.SetEnvironmentName("sky");
    // The environment channel is bit 8, so the mask needs a second byte and bit 7 is set too:
    // 0x100 becomes 0x180. Diffuse adds bit 0, and 0x181 goes out low byte first as 81 01.
    EXPECT_EQ(colour.GetChannels(), 0x180);
    colour.SetDiffuseName("wood");
    // A named channel writes its length and name in place of a colour. Channels follow their bit
    // order, so "wood" precedes "sky" although "sky" was set first.
    EXPECT_EQ(hexOf(y3dBytes(colour)), "22 00 81 01 04 77 6F 6F 64 03 73 6B 79");

    TK_Color back;
    std::string written = y3dBytes(colour);
    ASSERT_EQ(readOperands(back, written.substr(1)), TK_Complete);
    EXPECT_STREQ(back.GetChannel(TK_Color::TKO_Channel_Diffuse)->m_name, "wood");
    EXPECT_STREQ(back.GetChannel(TK_Color::TKO_Channel_Environment)->m_name, "sky");
    EXPECT_EQ(back.GetChannels(), 0x181);
}

TEST(ColourBytes, EmptyNameIsNoName)
{
    TK_Color colour;
    colour.SetBumpName("bumps");
    // An empty string withdraws the earlier name and clears the channel's mask bit; otherwise the
    // mask would announce a channel that has nothing to write.
    colour.SetBumpName("");
    EXPECT_EQ(colour.GetChannels() & 0x200, 0);
    EXPECT_EQ(colour.GetChannel(TK_Color::TKO_Channel_Bump)->m_name, nullptr);
}

TEST(ColourBytes, NameTooLongForItsLengthByteIsRefused)
{
    TK_Color colour;
    // 256 is one more than a length byte can hold. The refusal comes before any output, so not
    // even the opcode appears in the bytes.
    colour.SetSpecularName(std::string(256, 'n').c_str());
    Y3DStreamWriter writer(64);
    EXPECT_EQ(writer.write(colour), TK_Error);
    EXPECT_EQ(writer.tk.GetLastError(), "Texture name longer than 255 bytes");
    EXPECT_EQ(writer.bytes, "");

    colour.SetSpecularName(std::string(255, 'n').c_str());
    // The sum is opcode, geometry mask, channel mask, length byte and the name itself.
    EXPECT_EQ(y3dBytes(colour).size(), 1u + 1 + 1 + 1 + 255);
}

TEST(VisibilityBytes, MaskBitsZeroAndTwentyFour)
{
    TK_Visibility visibility;
    // Mask and value alternate in groups of one, two and one bytes. Bit 7 announces the second
    // group and bit 23 the third, so bit 24 brings both in: 0x01000001 becomes 0x01800081. The
    // pairs written are 81 with 56, 00 80 with 34 12, and 01 with 7B.
    visibility.SetMask(0x01000001);
    EXPECT_EQ(visibility.GetMask(), 0x01800081);
    visibility.SetValue(0x7B123456);
    EXPECT_EQ(hexOf(y3dBytes(visibility)), "56 81 56 00 80 34 12 01 7B");

    TK_Visibility back;
    ASSERT_EQ(readOperands(back, bytesOf({0x81, 0x56, 0x00, 0x80, 0x34, 0x12, 0x01, 0x7B})), TK_Complete);
    EXPECT_EQ(back.GetMask(), 0x01800081);
    EXPECT_EQ(back.GetValue(), 0x7B123456);

    TK_Visibility low;
    // With no mask bit above bit 6, one mask byte and one value byte are the whole operand.
    low.SetMask(0x12);
    low.SetValue(0x10);
    EXPECT_EQ(hexOf(y3dBytes(low)), "56 12 10");
}

TEST(CuttingPlaneBytes, CountOnlyFromVersion1305)
{
    const float planes[12] = {1, 0, 0, -1, 0, 1, 0, 2.5f, 0, 0, 1, 0};
    TK_Cutting_Plane cut;
    cut.SetPlanes(3, planes);

    // From 1305 on a four-byte count, low byte first, precedes the planes of four floats each: 4 +
    // 3 * 16 bytes.
    std::string current = y3dBytes(cut, 1305);
    ASSERT_EQ(current.size(), 1u + 4 + 48);
    EXPECT_EQ(hexOf(current.substr(0, 5)), "2F 03 00 00 00");
    EXPECT_EQ(std::memcmp(current.data() + 5, planes, 48), 0);

    // Without a count field only the first plane can be written, and the reader below takes
    // exactly one.
    std::string old = y3dBytes(cut, 1304);
    ASSERT_EQ(old.size(), 1u + 16);
    EXPECT_EQ(std::memcmp(old.data() + 1, planes, 16), 0);

    TK_Cutting_Plane back;
    // Pieces of 5 bytes split the floats, so the handler has to resume in the middle of a plane.
    ASSERT_EQ(readOperands(back, current.substr(1), 5, 1305), TK_Complete);
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(std::memcmp(back.GetPlanes(), planes, 48), 0);
    TK_Cutting_Plane single;
    ASSERT_EQ(readOperands(single, old.substr(1), 3, 1304), TK_Complete);
    ASSERT_EQ(single.GetCount(), 1);
    EXPECT_EQ(std::memcmp(single.GetPlanes(), planes, 16), 0);
}

TEST(CuttingPlaneBytes, WritingRaisesTheNeededVersion)
{
    TK_Cutting_Plane cut;
    cut.SetPlanes(1);
    Y3DStreamWriter writer(64);
    writer.tk.SetWriteVersion(1400);
    ASSERT_EQ(writer.write(cut), TK_Complete);
    // The count field sets the needed version, even for a single plane; the write version of 1400
    // does not raise it further.
    EXPECT_EQ(cut.NeededVersion(), 1305);
}

TEST(CuttingPlaneBytes, NoPlanesBelow1305IsAnError)
{
    TK_Cutting_Plane cut;
    Y3DStreamWriter writer(64);
    writer.tk.SetWriteVersion(1200);
    EXPECT_EQ(writer.write(cut), TK_Error);
    EXPECT_EQ(writer.tk.GetErrorCount(), 1);
    EXPECT_EQ(writer.bytes, "");

    // From 1305 on no planes is a count of 0.
    EXPECT_EQ(hexOf(y3dBytes(cut, 1305)), "2F 00 00 00 00");
}

TEST(CuttingPlaneBytes, HostileCountsAreRefused)
{
    const float kept[4] = {1, 2, 3, 4};
    // The first two counts are negative as signed 32-bit integers. The others overflow as sizes:
    // 0x08000000 planes of 16 bytes make 2^31. An error must leave the planes already held
    // untouched.
    for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0x08000000u, 0x7FFFFFFFu}) {
        TK_Cutting_Plane cut;
        cut.SetPlanes(1, kept);
        std::string operands = bytesOf({int(count & 0xFF), int((count >> 8) & 0xFF), int((count >> 16) & 0xFF),
                                        int(count >> 24)});
        // Bytes follow the count so that the error can only come from the count, not from input
        // running out.
        operands += std::string(64, '\0');
        Y3DStreamReader reader(operands, 7);
        EXPECT_EQ(reader.read(cut), TK_Error) << count;
        EXPECT_EQ(reader.tk.GetLastError(), "Cutting plane count out of range");
        ASSERT_EQ(cut.GetCount(), 1);
        EXPECT_EQ(std::memcmp(cut.GetPlanes(), kept, sizeof kept), 0);
    }
}

TEST(CuttingPlaneBytes, LargeCountIsTrustedOnlyAsFarAsPlanesArrive)
{
    // The largest count whose size is sound, followed by two planes.
    TK_Cutting_Plane cut;
    std::string operands = bytesOf({0xFF, 0xFF, 0xFF, 0x07}) + std::string(32, '\x01');
    Y3DStreamReader reader(operands, 4096);
    // 0x07FFFFFF planes would take 0x7FFFFFF0 bytes. Neither the plane array nor the accumulator
    // may be sized from that number; both have to stay small until the data really comes.
    EXPECT_EQ(reader.read(cut), TK_Pending);
    EXPECT_LT(cut.GetCount(), 256);
    EXPECT_LE(reader.tk.GetAccumulator().neededLength(), 4096u);
}

TEST(MatrixBytes, StartsAsTheIdentity)
{
    TK_Matrix matrix(0x25);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix.GetMatrix()[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    std::string bytes = y3dBytes(matrix);
    ASSERT_EQ(bytes.size(), 1u + 48);
    EXPECT_EQ(uint8_t(bytes[0]), 0x25);
    // Only three floats of each row are written; the fourth column, at indices 3, 7, 11 and 15, is
    // left out.
    const float rows[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + 1, rows, 48), 0);
}

TEST(MatrixBytes, ReadingSetsTheFourthColumn)
{
    TK_Matrix matrix(0x24);
    // Filling the matrix with nines first makes a fourth column that reading failed to set show up
    // as 9.
    float nines[16];
    for (float& v : nines)
        v = 9.0f;
    matrix.SetMatrix(nines);
    float operands[12];
    for (int i = 0; i < 12; ++i)
        operands[i] = float(i + 1);
    ASSERT_EQ(readOperands(matrix, std::string(reinterpret_cast<const char*>(operands), 48), 5), TK_Complete);
    const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
    EXPECT_EQ(std::memcmp(matrix.GetMatrix(), expected, sizeof expected), 0);
}

TEST(HandlerStages, CompletedHandlerAnswersAnErrorUntilReset)
{
    TK_Visibility visibility;
    visibility.SetMask(3);
    Y3DStreamWriter writer(64);
    ASSERT_EQ(writer.write(visibility), TK_Complete);
    // Stage -1 marks a finished handler. Using it again is an error without a text, and Reset
    // restarts the stages but keeps the mask, as the repeated 03 shows.
    EXPECT_EQ(visibility.Stage(), -1);
    EXPECT_EQ(writer.write(visibility), TK_Error);
    EXPECT_EQ(writer.tk.GetErrorCount(), 1);
    EXPECT_EQ(writer.tk.GetLastError(), "");
    visibility.Reset();
    ASSERT_EQ(writer.write(visibility), TK_Complete);
    EXPECT_EQ(hexOf(writer.bytes), "56 03 00 56 03 00");

    Y3DStreamReader reader(bytesOf({3, 0}), 1);
    TK_Visibility back;
    ASSERT_EQ(reader.read(back), TK_Complete);
    EXPECT_EQ(reader.read(back), TK_Error);
}

TEST(HandlerStages, PendingOutputResumesWhereItStopped)
{
    // A full window answers 4; the handler repeats that item on the next call.
    TK_Visibility visibility;
    visibility.SetMask(0x1FF);
    Y3DStreamToolkit tk;
    unsigned char window[2];
    // Two bytes hold the opcode and the first mask byte, so the handler stops at stage 2, the
    // first value byte, and must not repeat the earlier items.
    tk.SupplyOutput(window, 2);
    EXPECT_EQ(visibility.Write(tk), TK_Pending);
    EXPECT_EQ(visibility.Stage(), 2);
    std::string bytes(reinterpret_cast<char*>(window), 2);
    unsigned char more[16];
    ASSERT_EQ(tk.SupplyOutput(more, sizeof more), TK_Complete);
    ASSERT_EQ(visibility.Write(tk), TK_Complete);
    // The size less the room left is the number of bytes written, here 5.
    bytes.append(reinterpret_cast<char*>(more), sizeof more - tk.OutputRoom());
    EXPECT_EQ(hexOf(bytes), "56 FF 00 01 00 00 00");

    TK_Color colour;
    colour.SetMask(0x300);
    Y3DStreamToolkit full;
    // With no room at all even the opcode stays unwritten, so the stage remains 0.
    full.SupplyOutput(nullptr, 0);
    EXPECT_EQ(colour.Write(full), TK_Pending);
    EXPECT_EQ(colour.Stage(), 0);
}

TEST(HandlerStages, NoteWrittenItemOnlyWithItsFlag)
{
    TK_Cutting_Plane cut;
    cut.SetPlanes(2);
    Y3DStreamWriter plain(64);
    ASSERT_EQ(plain.write(cut), TK_Complete);
    EXPECT_EQ(plain.tk.GetWrittenItemCount(), 0);

    // The copy starts at the first stage although its source has already finished; otherwise this
    // write would be an error.
    TK_Cutting_Plane again(cut);
    Y3DStreamWriter noting(64);
    noting.tk.SetWriteFlags(Y3DWriteNoteItems);
    ASSERT_EQ(noting.write(again), TK_Complete);
    EXPECT_EQ(noting.tk.GetWrittenItemCount(), 1);
}

} // namespace
