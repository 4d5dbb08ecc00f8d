// Streams of opcodes written and read back through windows and pieces of
// every size, plain and compressed; the compressed form checked against
// Python's zlib in both directions.
#include "tests/presentation3d/Y3DTestSupport.h"
#include "tests/kvxcore/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The handlers are owned through their base class. Their order in the vector is the order of their
// opcodes in the stream, and expectSample pairs the two sides by index.
typedef std::vector<std::unique_ptr<BBaseOpcodeHandler>> Handlers;

// One of each kind, with every optional part present somewhere, and one
// cutting plane large enough to spill through many windows.
Handlers sampleHandlers()
{
    Handlers out;
    auto colour = std::make_unique<TK_Color>();
    colour->SetMask(0x345678);
    colour->SetChannelRGB(*colour->GetChannel(0), 0.25f, 0.5f, 0.75f, 0);
    colour->SetSpecularName("brushed-steel");
    colour->SetChannelRGB(*colour->GetChannel(2), 1.0f, 0.0f, 0.5f, 2);
    colour->SetGloss(12.5f);
    colour->SetIndex(3.0f);
    colour->SetEnvironmentName("sky");
    colour->SetBumpName("grain");
    out.push_back(std::move(colour));

    auto plain = std::make_unique<TK_Color>();
    plain->SetMask(0x01);
    plain->SetChannelRGB(*plain->GetChannel(4), 0.1f, 0.2f, 0.3f, 4);
    out.push_back(std::move(plain));

    const float three[12] = {1, 0, 0, -1, 0, 1, 0, 2.5f, 0, 0, 1, 0};
    auto cut = std::make_unique<TK_Cutting_Plane>();
    cut->SetPlanes(3, three);
    out.push_back(std::move(cut));

    // The fixed seed gives the same floats on every call. expectSample builds the samples anew, so
    // a varying seed would make them differ from what writeStream wrote.
    std::mt19937 random(5);
    std::vector<float> many(4 * 3000);
    // The remainder runs from 0 to 19999, so the values run from -100 to 99.99; 12345 becomes
    // 23.45.
    for (float& v : many)
        v = float(random() % 20000) / 100.0f - 100.0f;
    auto large = std::make_unique<TK_Cutting_Plane>();
    large->SetPlanes(3000, many.data());
    out.push_back(std::move(large));

    float values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = float(i) * 1.5f - 4.0f;
    auto modelling = std::make_unique<TK_Matrix>(0x25);
    modelling->SetMatrix(values);
    out.push_back(std::move(modelling));
    // Opcodes 0x24 and 0x25 share one class, told apart by the constructor's argument. This one
    // gets no matrix, so the state of a new handler makes the round trip too.
    out.push_back(std::make_unique<TK_Matrix>(0x24));

    auto visibility = std::make_unique<TK_Visibility>();
    visibility->SetMask(0x01000001);
    visibility->SetValue(0x7B123456);
    out.push_back(std::move(visibility));
    return out;
}

// A compressed stream opens its section before the first handler and closes it after the last, so
// no opcode lies outside it. The checks are EXPECT because ASSERT returns without a value, which a
// function returning a string can't do.
std::string writeStream(size_t window, bool compressed)
{
    Y3DStreamWriter writer(window);
    Handlers handlers = sampleHandlers();
    if (compressed) {
        EXPECT_EQ(writer.startCompression(), TK_Complete);
    }
    for (auto& handler : handlers)
        EXPECT_EQ(writer.write(*handler), TK_Complete);
    if (compressed) {
        EXPECT_EQ(writer.endCompression(), TK_Complete);
    }
    // Bytes the accumulator still holds are moved out here, so this has to come before the string
    // is returned.
    EXPECT_EQ(writer.finish(), TK_Complete);
    // Seven handlers count as seven opcodes, compressed or not: starting and ending the
    // compression adds nothing to the count.
    EXPECT_EQ(writer.tk.GetOpcodeCount(), int(handlers.size()));
    return writer.bytes;
}

// Every opcode of the stream, read into a handler of its kind.
Handlers readStream(const std::string& bytes, size_t piece, bool compressed)
{
    Handlers out;
    Y3DStreamReader reader(bytes, piece);
    if (compressed) {
        // The toolkit is set to inflate before it sees a byte: the reader supplies its first piece
        // only when a step returns TK_Pending.
        EXPECT_EQ(reader.tk.StartDecompression(), TK_Complete);
    }
    for (;;) {
        unsigned char opcode = 0;
        int status = reader.readOpcode(opcode);
        // The stream ends where an opcode is asked for and nothing is left in the string or the
        // toolkit. TK_Pending with bytes left over falls through to the checks below and fails
        // there.
        if (status == TK_Pending && reader.exhausted())
            break;
        EXPECT_EQ(status, TK_Complete);
        std::unique_ptr<BBaseOpcodeHandler> handler = y3dHandlerFor(opcode);
        if (status != TK_Complete || !handler) {
            ADD_FAILURE() << "opcode " << int(opcode);
            break;
        }
        EXPECT_EQ(reader.read(*handler), TK_Complete);
        out.push_back(std::move(handler));
    }
    EXPECT_EQ(reader.tk.GetErrorCount(), 0);
    return out;
}

// Both sides are compared by the bytes they write again, uncompressed. The size is asserted first
// because the loop indexes both vectors. That ASSERT leaves only this function; the calling test
// goes on with its next size.
void expectSample(const Handlers& read, const std::string& context)
{
    Handlers expected = sampleHandlers();
    ASSERT_EQ(read.size(), expected.size()) << context;
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(hexOf(y3dBytesOf(*read[i])), hexOf(y3dBytesOf(*expected[i]))) << context << ", opcode " << i;
}

TEST(StreamRoundTrip, EveryWindowAndPieceSize)
{
    std::string reference;
    for (size_t window : {1, 2, 3, 5, 16, 1000, 1 << 20}) {
        for (bool compressed : {false, true}) {
            const std::string bytes = writeStream(window, compressed);
            // Where the windows fall changes nothing in the bytes.
            if (!compressed) {
                // The plain stream of window 1 becomes the reference for the larger windows.
                // Compressed streams aren't compared with each other here, only read back.
                if (reference.empty())
                    reference = bytes;
                EXPECT_EQ(bytes, reference) << "window " << window;
            }
            for (size_t piece : {1, 7, 4096})
                expectSample(readStream(bytes, piece, compressed),
                             "window " + std::to_string(window) + ", piece " + std::to_string(piece) +
                                 (compressed ? ", compressed" : ""));
        }
    }
}

TEST(StreamRoundTrip, CompressedSectionFollowedByPlainBytes)
{
    TK_Color colour;
    colour.SetDiffuseName("wood");
    TK_Visibility visibility;
    visibility.SetMask(0x0F);
    visibility.SetValue(0x05);
    Y3DStreamWriter writer(3);
    ASSERT_EQ(writer.startCompression(), TK_Complete);
    ASSERT_EQ(writer.write(colour), TK_Complete);
    ASSERT_EQ(writer.endCompression(), TK_Complete);
    ASSERT_EQ(writer.write(visibility), TK_Complete);
    ASSERT_EQ(writer.finish(), TK_Complete);
    // The visibility comes out uncompressed after the section: opcode 0x56, mask 0x0F and value
    // 0x05, one byte each.
    EXPECT_EQ(hexOf(writer.bytes.substr(writer.bytes.size() - 3)), "56 0F 05");

    // A piece of 64 can carry the end of the compressed section together with the plain bytes
    // after it, and these must be neither lost nor inflated; a piece of 1 brings them separately.
    for (size_t piece : {1, 2, 64}) {
        Y3DStreamReader reader(writer.bytes, piece);
        ASSERT_EQ(reader.tk.StartDecompression(), TK_Complete);
        unsigned char opcode = 0;
        ASSERT_EQ(reader.readOpcode(opcode), TK_Complete);
        ASSERT_EQ(opcode, 0x22);
        TK_Color colourBack;
        ASSERT_EQ(reader.read(colourBack), TK_Complete);
        EXPECT_STREQ(colourBack.GetChannel(0)->m_name, "wood");
        // This read crosses the end of the section. The toolkit has to find that end by itself,
        // since the test makes no call to stop inflating.
        ASSERT_EQ(reader.readOpcode(opcode), TK_Complete) << piece;
        ASSERT_EQ(opcode, 0x56);
        TK_Visibility visibilityBack;
        ASSERT_EQ(reader.read(visibilityBack), TK_Complete);
        EXPECT_EQ(visibilityBack.GetValue(), 5);
        EXPECT_FALSE(reader.tk.GetAccumulator().compressed());
    }
}

// Runs Python's zlib over a file: "decompress" writes the inflated bytes,
// "compress N" the bytes deflated at level N.
bool pythonZlib(const std::string& mode, const std::string& in, const std::string& out)
{
    const std::string script = "import sys, zlib\n"
                               "data = open(sys.argv[2], 'rb').read()\n"
                               "if sys.argv[1] == 'decompress':\n"
                               "    result = zlib.decompress(data)\n"
                               "else:\n"
                               "    result = zlib.compress(data, int(sys.argv[3]))\n"
                               "open(sys.argv[4], 'wb').write(result)\n";
    KVXTestTempDir dir;
    kvxWriteFile(dir.file("zlib.py"), script);
    // "compress " is nine characters, so substr(9) of "compress 6" is "6". Decompressing passes a
    // 0 the script doesn't read, which keeps the output path at argv[4].
    std::string level = mode == "decompress" ? "0" : mode.substr(9);
    std::string command = "python3 '" + dir.file("zlib.py") + "' " + mode.substr(0, mode.find(' ')) + " '" + in +
                          "' " + level + " '" + out + "'";
    return std::system(command.c_str()) == 0;
}

TEST(StreamRoundTrip, CompressedBytesAgreeWithPythonZlib)
{
    if (std::system("python3 -c 'import zlib' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with zlib is not available";
    KVXTestTempDir dir;
    const std::string plain = writeStream(1 << 20, false);

    // What we deflate, Python inflates to the plain stream.
    for (size_t window : {1, 5, 4096}) {
        kvxWriteFile(dir.file("ours.z"), writeStream(window, true));
        ASSERT_TRUE(pythonZlib("decompress", dir.file("ours.z"), dir.file("ours.plain")));
        EXPECT_EQ(kvxReadFile(dir.file("ours.plain")), plain) << "window " << window;
    }

    // What Python deflates, we read as the same opcodes.
    kvxWriteFile(dir.file("plain"), plain);
    // Level 0 stores the data without compressing it and 9 compresses hardest, so the reader meets
    // different kinds of deflate blocks.
    for (int level : {0, 1, 6, 9}) {
        ASSERT_TRUE(pythonZlib("compress " + std::to_string(level), dir.file("plain"), dir.file("theirs.z")));
        const std::string theirs = kvxReadFile(dir.file("theirs.z"));
        for (size_t piece : {1, 300})
            expectSample(readStream(theirs, piece, true),
                         "level " + std::to_string(level) + ", piece " + std::to_string(piece));
    }
}

} // namespace
