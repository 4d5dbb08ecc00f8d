// The data accumulator: windows, pending bytes, and zlib in both directions.
#include "tests/presentation3d/Y3DTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string zlibCompress(const std::string& plain, int level = Z_DEFAULT_COMPRESSION)
{
    // compressBound gives the worst case for this length, so compress2 cannot run out of room. The
    // variable holds the capacity going in and the real length coming out, to which the string is
    // then cut.
    uLongf size = compressBound(uLong(plain.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(plain.data()),
                        uLong(plain.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

std::string zlibInflate(const std::string& compressed, size_t expected)
{
    // One byte more than expected, so that a stream with a single byte too many shows as a longer
    // string; a still longer one gives a zlib error. It also keeps the buffer from being empty
    // when expected is 0.
    std::string out(expected + 1, '\0');
    uLongf size = uLongf(out.size());
    int rc = uncompress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                        uLong(compressed.size()));
    // Returned as text, so the caller's comparison fails with the zlib code in its message.
    if (rc != Z_OK)
        return "<zlib error " + std::to_string(rc) + ">";
    out.resize(size);
    return out;
}

// Text with repeats and noise, so deflate has work of both kinds.
std::string payload(size_t size, unsigned seed)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size) {
        if (random() % 3 == 0)
            out += "cutting plane colour matrix ";
        else
            out += char(random() & 0xFF);
    }
    // The phrase is 28 characters long and may run past the wanted size by up to 27, which are cut
    // off here.
    out.resize(size);
    return out;
}

TEST(Accumulator, TenBytesIntoAFourByteWindow)
{
    Y3DDataAccumulator accumulator;
    unsigned char window[4];
    accumulator.setWindow(window, sizeof window);
    // Four bytes fill the window and the other six are kept as pending. The write still counts as
    // complete, and the total includes the pending bytes.
    ASSERT_EQ(accumulator.write("0123456789", 10), TK_Complete);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(window), 4), "0123");
    EXPECT_EQ(accumulator.windowRemaining(), 0u);
    EXPECT_EQ(accumulator.pendingLength(), 6u);
    EXPECT_EQ(accumulator.totalWritten(), 10u);
    // While bytes are pending, a new write is refused as a whole: "x" is not stored, the pending
    // length stays 6, and the caller has to repeat the write.
    EXPECT_EQ(accumulator.write("x", 1), TK_Pending);
    EXPECT_EQ(accumulator.pendingLength(), 6u);

    unsigned char next[8];
    accumulator.setWindow(next, sizeof next);
    // The six pending bytes must go out before "x" to keep the order; they leave two of the eight
    // places free.
    ASSERT_EQ(accumulator.flushPending(), TK_Complete);
    ASSERT_EQ(accumulator.write("x", 1), TK_Complete);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(next), 7), "456789x");
    // 10 and 1: flushing bytes that were counted when written does not count them again.
    EXPECT_EQ(accumulator.totalWritten(), 11u);
}

TEST(Accumulator, ReadOfMoreThanPendingAndWindowConsumesNothing)
{
    // A zlib stream of three bytes, then two uncompressed ones.
    std::string input = zlibCompress("abc") + "de";
    Y3DStreamToolkit tk;
    ASSERT_EQ(tk.StartDecompression(), TK_Complete);
    tk.SupplyInput(input.data(), input.size());
    char out[8];
    // Only 3 inflated and 2 raw bytes exist for a request of 8. The 3 wait as pending, the 2 stay
    // in the input, and the caller's buffer is not to be used yet.
    EXPECT_EQ(tk.GetAccumulator().read(out, 8), TK_Pending);
    EXPECT_EQ(tk.GetAccumulator().neededLength(), 8u);
    EXPECT_EQ(tk.GetAccumulator().pendingLength(), 3u);
    EXPECT_EQ(tk.InputLeft(), 2u);
    EXPECT_FALSE(tk.GetAccumulator().compressed());

    // Supplied while "de" is still unread. The result needs "abc", "de" and "fgh" in turn, so the
    // new input must not push out the old.
    tk.SupplyInput("fgh", 3);
    ASSERT_EQ(tk.GetAccumulator().read(out, 8), TK_Complete);
    EXPECT_EQ(std::string(out, 8), "abcdefgh");
}

TEST(Accumulator, CompressedReadsOfChangingSizesDeliverEveryByteInOrder)
{
    // Requests change size after a pending answer, so the pending bytes are
    // often read from the middle of the buffer and topped up behind.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const std::string plain = payload(3000, seed);
        // The levels run from 0 to 9 over the seeds; seeds 10 and 20 give level 0, where zlib
        // stores the data without compressing it.
        const std::string compressed = zlibCompress(plain, int(seed % 10));
        std::mt19937 random(seed);
        Y3DStreamToolkit tk;
        ASSERT_EQ(tk.StartDecompression(), TK_Complete);
        std::string delivered;
        size_t fed = 0;
        size_t request = 1 + random() % 64;
        std::vector<char> buffer(64);
        while (delivered.size() < plain.size()) {
            // Never asks for more than is left, or the last request would stay pending for good.
            request = std::min(request, plain.size() - delivered.size());
            int status = tk.GetAccumulator().read(buffer.data(), request);
            if (status == TK_Complete) {
                delivered.append(buffer.data(), request);
                request = 1 + random() % 64;
                continue;
            }
            ASSERT_EQ(status, TK_Pending) << "seed " << seed;
            // A pending answer after all input was fed would mean that bytes were lost. Stopping
            // here also keeps the loop from running forever.
            ASSERT_LT(fed, compressed.size()) << "seed " << seed;
            size_t n = std::min<size_t>(1 + random() % 5, compressed.size() - fed);
            tk.SupplyInput(compressed.data() + fed, n);
            fed += n;
            if (random() % 2)
                request = 1 + random() % 64;
        }
        EXPECT_EQ(delivered, plain) << "seed " << seed;
    }
}

TEST(Accumulator, CompressedWritingDeflatesWhatWaitsAtTheNextWindow)
{
    // Noise, so that zlib takes the input only as fast as it can put it out.
    std::mt19937 random(7);
    std::string plain(200000, '\0');
    for (char& c : plain)
        c = char(random() & 0xFF);
    Y3DStreamToolkit tk;
    unsigned char window[16];
    std::string out;
    tk.SupplyOutput(window, sizeof window);
    ASSERT_EQ(tk.StartCompression(), TK_Complete);
    // Complete although the window has only 16 bytes: what does not fit is kept and deflated as
    // new windows come.
    ASSERT_EQ(tk.GetAccumulator().write(plain.data(), plain.size()), TK_Complete);
    EXPECT_GT(tk.GetAccumulator().pendingLength(), 0u);
    int status;
    do {
        // Collects the used part of the window before the same buffer is supplied again and
        // overwritten. The last window is collected after the loop.
        out.append(reinterpret_cast<char*>(window), sizeof window - tk.OutputRoom());
        ASSERT_EQ(tk.SupplyOutput(window, sizeof window), TK_Complete);
        status = tk.EndCompression();
    } while (status == TK_Pending);
    ASSERT_EQ(status, TK_Complete);
    out.append(reinterpret_cast<char*>(window), sizeof window - tk.OutputRoom());
    // While compressing, the total counts the compressed bytes put out, not the plain bytes taken
    // in.
    EXPECT_EQ(tk.GetAccumulator().totalWritten(), out.size());
    EXPECT_EQ(zlibInflate(out, plain.size()), plain);
}

TEST(Accumulator, BrokenZlibInputIsAnError)
{
    std::string compressed = zlibCompress(payload(500, 3));
    compressed[compressed.size() / 2] ^= 0x55;
    // A zlib stream starts with a two-byte header, so index 2 is the first byte of the deflate
    // data. The header stays valid and the error has to come from the data itself.
    compressed[2] ^= 0xFF;
    Y3DStreamToolkit tk;
    ASSERT_EQ(tk.StartDecompression(), TK_Complete);
    tk.SupplyInput(compressed.data(), compressed.size());
    char out[500];
    int status = tk.GetAccumulator().read(out, sizeof out);
    EXPECT_EQ(status, TK_Error);

    Y3DStreamToolkit notZlib;
    ASSERT_EQ(notZlib.StartDecompression(), TK_Complete);
    // Fails at the header: the low four bits of 'n', 0x6E, are 14, and zlib accepts only 8 there,
    // for deflate.
    notZlib.SupplyInput("not a zlib stream", 17);
    EXPECT_EQ(notZlib.GetAccumulator().read(out, 4), TK_Error);
}

TEST(Accumulator, CompressionStartsOnlyOnceRawBytesHaveLeft)
{
    Y3DStreamToolkit tk;
    unsigned char window[2];
    tk.SupplyOutput(window, sizeof window);
    ASSERT_EQ(tk.GetAccumulator().write("raw", 3), TK_Complete);
    // "ra" fills the window and "w" is pending. Starting now would put a raw byte among the
    // compressed ones, so the start is put off until it has left.
    EXPECT_EQ(tk.StartCompression(), TK_Pending);
    unsigned char more[64];
    tk.SupplyOutput(more, sizeof more);
    ASSERT_EQ(tk.StartCompression(), TK_Complete);
    EXPECT_EQ(more[0], 'w');
    ASSERT_EQ(tk.GetAccumulator().write("zipped", 6), TK_Complete);
    ASSERT_EQ(tk.EndCompression(), TK_Complete);
    // The first byte is the raw 'w', so the zlib stream starts at index 1 and is 63 bytes less the
    // room left over.
    std::string zipped(reinterpret_cast<char*>(more) + 1, sizeof more - 1 - tk.OutputRoom());
    EXPECT_EQ(zlibInflate(zipped, 6), "zipped");
}

} // namespace
