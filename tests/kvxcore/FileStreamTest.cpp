#include "TestSupport.h"

#include "kvxcore/streams/FileStream.h"
#include "kvxcore/streams/StreamFileDescriptor.h"

#include <functional>
#include <memory>

using namespace KVXCore;

namespace {

KVXString name(const std::string& path)
{
    return KVXString(path.c_str());
}

struct HundredByteFile : ::testing::Test {
    KVXTestTempDir dir;
    std::string path = dir.file("data.bin");
    void SetUp() override
    {
        std::string bytes;
        for (int i = 0; i < 100; ++i)
            bytes += char(i);
        kvxWriteFile(path, bytes);
    }
    std::unique_ptr<KVXFileInputStream> openStream()
    {
        auto* descriptor = new KVXStreamFileDescriptor(KVXFile(name(path)), KVXString(u"rb"));
        descriptor->open();
        return std::make_unique<KVXFileInputStream>(descriptor, true);
    }
};

} // namespace

TEST_F(HundredByteFile, AvailableFollowsReadsAndSeeks)
{
    auto in = openStream();
    EXPECT_EQ(in->available(), 100u);
    char buffer[128];
    EXPECT_EQ(in->read(buffer, 30), 30u);
    EXPECT_EQ(in->available(), 70u);

    struct Step {
        int origin;
        int64_t offset;
        int64_t before;
        uint64_t available;
    } const steps[] = {
        {kKVXSeekSet, 10, 30, 90},
        {kKVXSeekCurrent, -5, 10, 95},
        {kKVXSeekEnd, -20, 5, 20},
        // Past the end: nothing is left, the count does not wrap.
        {kKVXSeekSet, 150, 80, 0},
        {kKVXSeekEnd, 5, 150, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(in->seek(s.origin, s.offset), s.before);
        EXPECT_EQ(in->available(), s.available);
    }
    unsigned char b = 0;
    EXPECT_EQ(in->read(&b, 1), 0u);
    in->seek(kKVXSeekCurrent, -100);
    EXPECT_EQ(in->available(), 95u);
    EXPECT_EQ(in->read(&b, 1), 1u);
    EXPECT_EQ(b, 5);
}

TEST_F(HundredByteFile, ReadingPastTheEndReturnsWhatIsLeft)
{
    auto in = openStream();
    char buffer[256];
    EXPECT_EQ(in->read(buffer, 90), 90u);
    EXPECT_EQ(in->read(buffer, 50), 10u);
    EXPECT_EQ(in->available(), 0u);
    EXPECT_EQ(in->read(buffer, 50), 0u);
    EXPECT_EQ(in->available(), 0u);
}

TEST_F(HundredByteFile, DescriptorErrors)
{
    KVXStreamFileDescriptor missing(KVXFile(name(dir.file("missing.bin"))), KVXString(u"rb"));
    EXPECT_KVX_THROW(missing.open(), KVXIOException, u"Failed to open file: No such file or directory");
    EXPECT_FALSE(missing.isOpen());
    char b;
    EXPECT_KVX_THROW(missing.read(&b, 1), KVXIOException, u"No file currently open");
    EXPECT_KVX_THROW(missing.size(), KVXIOException, u"No file currently open");
    EXPECT_KVX_THROW(missing.seek(0, 0), KVXIOException, u"No file currently open");
    EXPECT_KVX_THROW(missing.write(&b, 1), KVXIOException, u"No file currently open");
    EXPECT_KVX_THROW(missing.flush(), KVXIOException, u"No file currently open");

    KVXStreamFileDescriptor present(KVXFile(name(path)), KVXString(u"rb"));
    present.open();
    EXPECT_EQ(present.size(), 100u);
    EXPECT_KVX_THROW(present.open(), KVXIOException, u"File already open");
    EXPECT_KVX_THROW(present.seek(kKVXSeekSet, -1), KVXIOException, u"Failed to seek");
    EXPECT_KVX_THROW(present.seek(3, 0), KVXIOException, u"Failed to seek");
    EXPECT_KVX_THROW(present.adopt(stdin), KVXIOException, u"File already open");
    present.close();
    present.close();
    EXPECT_FALSE(present.isOpen());

    KVXFileInputStream unattached;
    EXPECT_KVX_THROW(unattached.read(&b, 1), KVXInvalidArgumentException, u"No file currently attached");
    EXPECT_KVX_THROW(unattached.attach(nullptr, false), KVXInvalidArgumentException, u"No file provided");
    KVXFileOutputStream unattachedOut;
    EXPECT_KVX_THROW(unattachedOut.write(&b, 1), KVXInvalidArgumentException, u"No file currently attached");
}

TEST(FileStreamTest, BaseDescriptorRefusesWhatItCannotDo)
{
    struct Bare : KVXFileDescriptor {
        Bare() : KVXFileDescriptor(KVXFile("x")) {}
        void open() override {}
        void close() override {}
        uint64_t size() override { return 0; }
    } bare;
    char b;
    EXPECT_KVX_THROW(bare.read(&b, 1), KVXNotImplementedException, u"Read operation not implemented for this descriptor");
    EXPECT_KVX_THROW(bare.seek(0, 0), KVXNotImplementedException, u"Seek operation not implemented for this descriptor");
    EXPECT_KVX_THROW(bare.write(&b, 1), KVXNotImplementedException,
                     u"Write operation not implemented for this descriptor");
    EXPECT_KVX_THROW(bare.flush(), KVXNotImplementedException, u"Flush operation not implemented for this descriptor");
}

TEST(FileStreamTest, OutputStreamOwnershipDecidesWhoCloses)
{
    KVXTestTempDir dir;
    // A UTF-8 file name with a character outside the Basic Multilingual Plane.
    const std::string path = dir.file("out \xf0\x9f\x98\x80.bin");
    auto* owned = new KVXStreamFileDescriptor(KVXFile(KVXString(path.c_str())), KVXString(u"wb"));
    owned->open();
    {
        KVXFileOutputStream out(owned, true);
        EXPECT_EQ(out.write("hello", 5), 5u);
    }
    EXPECT_EQ(kvxReadFile(path), "hello");

    KVXStreamFileDescriptor kept(KVXFile(KVXString(path.c_str())), KVXString(u"ab"));
    kept.open();
    {
        KVXFileOutputStream out(&kept, false);
        out.write(" world", 6);
        out.flush();
    }
    EXPECT_TRUE(kept.isOpen());
    kept.write("!", 1);
    kept.close();
    EXPECT_EQ(kvxReadFile(path), "hello world!");
}

TEST(FileStreamTest, FailuresNameTheSystemsReason)
{
    // /dev/full accepts the open and fails every write that reaches it; a folder opens for reading and
    // fails every read.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    KVXTestTempDir dir;
    const std::string block(1 << 16, 'x');
    struct Case {
        const char* what;
        std::string path;
        const char16_t* mode;
        std::function<void(KVXStreamFileDescriptor&)> act;
        std::u16string message;
    } cases[] = {
        {"large write", "/dev/full", u"wb", [&](KVXStreamFileDescriptor& d) { d.write(block.data(), block.size()); },
         u"File write error: No space left on device"},
        {"flush", "/dev/full", u"wb", [](KVXStreamFileDescriptor& d) { d.write("x", 1), d.flush(); },
         u"File flush error: No space left on device"},
        {"close", "/dev/full", u"wb", [](KVXStreamFileDescriptor& d) { d.write("x", 1), d.close(); },
         u"File write error: No space left on device"},
        {"read", dir.path().string(), u"rb", [](KVXStreamFileDescriptor& d) { char b[4]; d.read(b, sizeof b); },
         u"File read error: Is a directory"},
        {"open", dir.file("missing/a.bin"), u"wb", [](KVXStreamFileDescriptor&) {},
         u"Failed to open file: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KVXStreamFileDescriptor d(KVXFile(name(c.path)), KVXString(c.mode));
        EXPECT_KVX_THROW(d.open(); c.act(d), KVXIOException, c.message);
    }
}
