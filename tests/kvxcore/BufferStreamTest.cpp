/*
 * Exercises the in-memory input and output streams in their different forms: over a caller's
 * block, over a growable block, and in front of a chained stream. A flag decides whether the
 * wrapper deletes the chained stream, and the helper types record writes and destruction so that
 * this can be seen. In the buffering form, bytes reach the chained stream when the block would
 * overflow or on flush, but not from the destructor.
 */
#include "TestSupport.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/streams/FileStream.h"
#include "kvxcore/streams/StreamFileDescriptor.h"

#include <memory>
#include <vector>

using namespace KVXCore;

namespace {

// Records every write and flush; can accept fewer bytes than offered.
struct RecordingStream : KVXOutputStream {
    std::vector<std::string> writes;
    int flushes = 0;
    // A limit for each single write, not a total; SIZE_MAX accepts everything.
    size_t accept = SIZE_MAX;
    bool* destroyed = nullptr;
    ~RecordingStream() override
    {
        if (destroyed)
            *destroyed = true;
    }
    void flush() override { ++flushes; }
    // Keeps the accepted front part and returns its length, so a short write is reported by its
    // count and not by an exception.
    size_t write(const void* data, size_t count) override
    {
        size_t n = count < accept ? count : accept;
        writes.emplace_back(static_cast<const char*>(data), n);
        return n;
    }
    std::string all() const
    {
        std::string out;
        for (const std::string& w : writes)
            out += w;
        return out;
    }
};

// The destructor writes through the flag, so the flag has to outlive the stream.
struct ProbeInput : KVXBufferInputStream {
    bool* destroyed;
    ProbeInput(const void* block, size_t size, bool* flag) : KVXBufferInputStream(block, size), destroyed(flag) {}
    ~ProbeInput() override { *destroyed = true; }
};

// The letters repeat every 26 bytes, so bytes lost or swapped inside a long write change the text,
// not just its length.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + i % 26);
    return s;
}

} // namespace

TEST(BufferInputStreamTest, SeeksStayInsideTheBlock)
{
    const char block[] = "0123456789";
    // The array has 11 bytes with its terminator; passing 10 leaves that out of the stream.
    KVXBufferInputStream in(block, 10);
    EXPECT_EQ(in.available(), 10u);

    // A seek returns the position it started from, so the rows depend on their order: each before
    // is 10 minus the available of the row above. The target is held between 0 and 10: from the
    // end, -4 lands on 6 and leaves 4, while 25 from the start lands on 10 and leaves 0.
    struct Step {
        int origin;
        int64_t offset;
        int64_t before;
        uint64_t available;
    } const steps[] = {
        {kKVXSeekEnd, -4, 0, 4},
        {kKVXSeekSet, -3, 6, 10},
        {kKVXSeekCurrent, 7, 0, 3},
        {kKVXSeekCurrent, -100, 7, 10},
        {kKVXSeekSet, 25, 0, 0},
        {kKVXSeekEnd, 5, 10, 0},
        {kKVXSeekEnd, -11, 10, 10},
        {kKVXSeekCurrent, INT64_MAX, 0, 0},
        {kKVXSeekCurrent, INT64_MIN, 10, 10},
        {kKVXSeekSet, 2, 0, 8},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.origin << " " << s.offset);
        EXPECT_EQ(in.seek(s.origin, s.offset), s.before);
        EXPECT_EQ(in.available(), s.available);
    }
    char out[16] = {};
    // The last seek left the position at 2. Three bytes bring it to 5, the next read gets the 5
    // that remain although 16 were asked for, and at the end a read returns 0 and does not throw.
    EXPECT_EQ(in.read(out, 3), 3u);
    EXPECT_EQ(std::string(out, 3), "234");
    EXPECT_EQ(in.read(out, 16), 5u);
    EXPECT_EQ(std::string(out, 5), "56789");
    EXPECT_EQ(in.read(out, 16), 0u);

    in.seek(kKVXSeekEnd, -4);
    EXPECT_EQ(in.read(out, 16), 4u);
    EXPECT_EQ(std::string(out, 4), "6789");
}

TEST(BufferInputStreamTest, ChainedStreamIsPassedThroughAndOwned)
{
    KVXTestTempDir dir;
    kvxWriteFile(dir.file("in.bin"), "file bytes");
    auto* descriptor = new KVXStreamFileDescriptor(KVXFile(dir.file("in.bin").c_str()), KVXString(u"rb"));
    descriptor->open();
    bool firstGone = false;
    const char block[] = "xyz";
    {
        KVXBufferInputStream in(new ProbeInput(block, 3, &firstGone), true);
        EXPECT_EQ(in.available(), 3u);
        // Replacing an owned chained stream deletes it.
        in.attach(new KVXFileInputStream(descriptor, true), true);
        EXPECT_TRUE(firstGone);
        EXPECT_EQ(in.available(), 10u);
        char out[16];
        EXPECT_EQ(in.read(out, 4), 4u);
        EXPECT_EQ(std::string(out, 4), "file");
        // Four bytes were read, so the old position is 4; five back from the end of 10 is 5, where
        // "bytes" begins.
        EXPECT_EQ(in.seek(kKVXSeekEnd, -5), 4);
        EXPECT_EQ(in.read(out, 16), 5u);
        EXPECT_EQ(std::string(out, 5), "bytes");
    }
    bool kept = false;
    // A stack object that the wrapper must not delete, which is what the false flag below says.
    ProbeInput notOwned(block, 3, &kept);
    {
        KVXBufferInputStream in(&notOwned, false);
        EXPECT_EQ(in.available(), 3u);
    }
    EXPECT_FALSE(kept);

    // Without a source there is nothing to read.
    KVXBufferInputStream empty;
    char b;
    EXPECT_EQ(empty.available(), 0u);
    EXPECT_EQ(empty.read(&b, 1), 0u);
}

TEST(BufferOutputStreamTest, GrowthFigures)
{
    // A write that does not fit grows the block to twice the bytes held plus the new ones: 16384
    // held and 1 more give 2 * 16385 = 32770. A write that fits leaves the capacity alone, as with
    // 100 and 100. A maximum of 0 or -1 sets no limit, and growing to exactly the maximum is
    // allowed, as in the last row.
    struct Case {
        size_t initial;
        int64_t maximum;
        std::vector<size_t> writes;
        size_t capacity;
    } const cases[] = {
        {16384, 0, {20000}, 40000},
        {16384, 0, {16384, 16385}, 65538},
        {16384, 0, {16384, 1}, 32770},
        {16384, 0, {100, 100}, 16384},
        {16, -1, {10, 10}, 40},
        {262144, 0, {262144, 262144, 1}, 1048576},
        {16384, 40000, {20000}, 40000},
    };
    for (const Case& c : cases) {
        KVXBufferOutputStream out(c.initial, c.maximum);
        // The block is not allocated until the first write.
        EXPECT_EQ(out.buffer(), nullptr);
        std::string expected;
        for (size_t n : c.writes) {
            std::string data = pattern(n);
            EXPECT_EQ(out.write(data.data(), n), n);
            expected += data;
        }
        EXPECT_EQ(out.capacity(), c.capacity) << c.initial << " " << c.writes.size();
        ASSERT_EQ(out.bytes(), expected.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.buffer()), out.bytes()), expected);
        // Flushing a growable stream keeps everything.
        out.flush();
        EXPECT_EQ(out.bytes(), expected.size());
    }
}

TEST(BufferOutputStreamTest, MaximumAndOverflowRefuseGrowthAndKeepTheBytes)
{
    std::string block = pattern(16384);
    KVXBufferOutputStream bounded(16384, 20000);
    EXPECT_EQ(bounded.write(block.data(), block.size()), block.size());
    // The limit applies to the doubled size, not to the bytes needed: 16385 would fit in 20000,
    // but 32770 does not. The refused write leaves bytes and capacity as they were.
    EXPECT_KVX_THROW(bounded.write("x", 1), KVXIOException, u"Cannot resize stream buffer - exceeded requested maximum");
    EXPECT_EQ(bounded.bytes(), 16384u);
    EXPECT_EQ(bounded.capacity(), 16384u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bounded.buffer()), 16384), block);

    // Counts whose doubled size cannot be represented never reach the allocator.
    KVXBufferOutputStream huge(16, 0);
    huge.write("abc", 3);
    // With 3 bytes held, SIZE_MAX already wraps the sum, and the other two counts wrap when
    // doubled. The source is a tiny literal, so the refusal must come before any copying.
    for (size_t count : {SIZE_MAX, SIZE_MAX - 3, SIZE_MAX / 2 + 1})
        EXPECT_KVX_THROW(huge.write("x", count), KVXMemoryException, u"Failed to resize buffer");
    KVXBufferOutputStream hugeBounded(16, 1 << 20);
    // This count can still be doubled, so here the maximum refuses it, with a different exception
    // type.
    EXPECT_KVX_THROW(hugeBounded.write("x", SIZE_MAX / 4), KVXIOException,
                     u"Cannot resize stream buffer - exceeded requested maximum");
    EXPECT_EQ(huge.bytes(), 3u);
}

TEST(BufferOutputStreamTest, BufferingFormPassesBytesOnInOneWrite)
{
    RecordingStream target;
    KVXBufferOutputStream out(&target, false, 16);
    EXPECT_EQ(out.write("0123456789ab", 12), 12u);
    EXPECT_TRUE(target.writes.empty());
    // 12 held and 8 new exceed 16, so the 12 are passed on in one write and the 8 take their
    // place. The 4 that follow fit beside them.
    EXPECT_EQ(out.write("ABCDEFGH", 8), 8u);
    ASSERT_EQ(target.writes.size(), 1u);
    EXPECT_EQ(target.writes[0], "0123456789ab");
    EXPECT_EQ(out.bytes(), 8u);
    EXPECT_EQ(out.write("1234", 4), 4u);
    EXPECT_EQ(target.writes.size(), 1u);

    out.flush();
    ASSERT_EQ(target.writes.size(), 2u);
    EXPECT_EQ(target.writes[1], "ABCDEFGH1234");
    EXPECT_EQ(target.flushes, 1);
    EXPECT_EQ(out.bytes(), 0u);
    // The passed-on part of the block is cleared.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.buffer()), 12), std::string(12, '\0'));

    // A piece larger than the empty block grows it rather than being split.
    std::string big = pattern(40);
    // The growth rule of the plain buffer applies here too: 2 * 40 = 80. Nothing is passed on
    // until the flush.
    EXPECT_EQ(out.write(big.data(), big.size()), 40u);
    EXPECT_EQ(out.capacity(), 80u);
    EXPECT_EQ(target.writes.size(), 2u);
    out.flush();
    EXPECT_EQ(target.all(), "0123456789abABCDEFGH1234" + big);

    // Bytes still held are not passed on by the destructor.
    {
        KVXBufferOutputStream unflushed(&target, false, 16);
        unflushed.write("lost", 4);
    }
    EXPECT_EQ(target.writes.size(), 3u);
}

TEST(BufferOutputStreamTest, ShortWriteOfTheChainedStreamIsReportedAndLosesNothing)
{
    RecordingStream target;
    target.accept = 5;
    KVXBufferOutputStream out(&target, false, 16);
    out.write("0123456789", 10);
    // The target takes 5 of the 10 bytes. The exception reports it, and the other 5 stay in the
    // block, so the next flush sends just those and repeats nothing.
    EXPECT_KVX_THROW(out.flush(), KVXIOException, u"Buffered bytes could not be passed on");
    EXPECT_EQ(out.bytes(), 5u);
    target.accept = SIZE_MAX;
    out.flush();
    EXPECT_EQ(target.all(), "0123456789");
}

TEST(BufferOutputStreamTest, BufferingIntoAFile)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("out.bin");
    auto* descriptor = new KVXStreamFileDescriptor(KVXFile(path.c_str()), KVXString(u"wb"));
    descriptor->open();
    bool ownedGone = false;
    std::string expected;
    {
        KVXBufferOutputStream out(new KVXFileOutputStream(descriptor, true), true, 64);
        for (int i = 0; i < 100; ++i) {
            // Pieces of 1 to 13 bytes, 682 in all, do not line up with the 64-byte block, so it
            // fills up at varying points.
            std::string piece = pattern(size_t(i % 13) + 1);
            out.write(piece.data(), piece.size());
            expected += piece;
        }
        out.flush();
        // The file is read while both streams are still open, so the flush must have carried the
        // bytes all the way through.
        EXPECT_EQ(kvxReadFile(path), expected);
        auto* probe = new RecordingStream;
        probe->destroyed = &ownedGone;
        KVXBufferOutputStream owner(probe, true, 8);
    }
    EXPECT_TRUE(ownedGone);
}

TEST(BufferOutputStreamTest, FixedBlockAndMissingBlock)
{
    char block[8];
    KVXBufferOutputStream fixed(block, sizeof block);
    EXPECT_EQ(fixed.write("abcde", 5), 5u);
    // A caller's block cannot grow: 3 bytes are left, so 3 of the 5 are taken and the count says
    // so. Once it is full, a further byte throws, while a write of 0 bytes still returns 0.
    EXPECT_EQ(fixed.write("fghij", 5), 3u);
    EXPECT_KVX_THROW(fixed.write("k", 1), KVXIOException, u"Buffer full");
    EXPECT_EQ(std::string(block, 8), "abcdefgh");
    EXPECT_EQ(fixed.write("k", 0), 0u);

    // The cast to size_t selects the form with an initial size; a bare 0 could also be taken as a
    // null pointer.
    for (KVXBufferOutputStream* none : {new KVXBufferOutputStream(size_t(0), 0),
                                        new KVXBufferOutputStream(nullptr, 0)}) {
        EXPECT_KVX_THROW(none->write("a", 1), KVXNullPointerException, u"No buffer provided");
        delete none;
    }
}

TEST(BufferOutputStreamTest, CopiesOfTheBlock)
{
    KVXBufferOutputStream out(16, 0);
    // Starts as a non-null value that is never dereferenced, so finding null afterwards proves
    // that the call wrote it.
    uint8_t* copy = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(out.buffer(&copy), 0u);
    EXPECT_EQ(copy, nullptr);
    EXPECT_KVX_THROW(out.buffer(nullptr), KVXInvalidArgumentException, u"No buffer provided");

    out.write("copy me", 7);
    EXPECT_EQ(out.buffer(&copy), 7u);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, out.buffer());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy), 7), "copy me");
    // The copy is separate from the stream's block and belongs to the caller, who frees it with
    // delete[].
    delete[] copy;
}
