#include "TestSupport.h"

#include "kvxcore/containers/TypeId.h"

#include <functional>
#include <thread>
#include <vector>

using namespace KVXCore;

TEST(ExceptionTest, MessageIsCopiedAndTruncatedAt511Units)
{
    std::u16string longText(600, u'x');
    KVXIOException tooLong(longText.c_str(), "f", u"file", 1);
    EXPECT_EQ(wide(tooLong.message()), std::u16string(511, u'x'));

    std::u16string exact(511, u'y');
    KVXIOException whole(exact.c_str(), "f", u"file", 1);
    EXPECT_EQ(wide(whole.message()), exact);

    KVXIOException none(nullptr, "f", u"file", 1);
    EXPECT_EQ(wide(none.message()), u"");

    // The message outlives the text it was built from.
    std::u16string transient = u"temporary";
    KVXIOException kept(transient.c_str(), "f", u"file", 1);
    transient.assign(u"changed!!");
    EXPECT_EQ(wide(kept.message()), u"temporary");
}

TEST(ExceptionTest, CopyKeepsLocationPointers)
{
    static const char kFunction[] = "KVXCore::Test::raise";
    static const KVXWChar kFile[] = u"kvxcore/Test";
    KVXMemoryException original(u"Failed to allocate buffer", kFunction, kFile, 42);
    KVXMemoryException copy(original);
    EXPECT_EQ(copy.function(), kFunction);
    EXPECT_EQ(copy.file(), kFile);
    EXPECT_EQ(copy.line(), 42);
    EXPECT_EQ(wide(copy.message()), u"Failed to allocate buffer");
}

TEST(ExceptionTest, EveryKindNamesItselfAndIsAKVXException)
{
    struct Case {
        std::function<void()> raise;
        std::u16string name;
    };
    const Case cases[] = {
        {[] { KVX_THROW(KVXMemoryException, u"m", "f"); }, u"KVXMemoryException"},
        {[] { KVX_THROW(KVXOverflowException, u"m", "f"); }, u"KVXOverflowException"},
        {[] { KVX_THROW(KVXUnexpectedException, u"m", "f"); }, u"KVXUnexpectedException"},
        {[] { KVX_THROW(KVXInvalidArgumentException, u"m", "f"); }, u"KVXInvalidArgumentException"},
        {[] { KVX_THROW(KVXNotImplementedException, u"m", "f"); }, u"KVXNotImplementedException"},
        {[] { KVX_THROW(KVXIOException, u"m", "f"); }, u"KVXIOException"},
        {[] { KVX_THROW(KVXStringException, u"m", "f"); }, u"KVXStringException"},
        {[] { KVX_THROW(KVXIllegalStateException, u"m", "f"); }, u"KVXIllegalStateException"},
        {[] { KVX_THROW(KVXDoesNotExistException, u"m", "f"); }, u"KVXDoesNotExistException"},
        {[] { KVX_THROW(KVXNullPointerException, u"m", "f"); }, u"KVXNullPointerException"},
        {[] { KVX_THROW(KVXTypeMismatchException, u"m", "f"); }, u"KVXTypeMismatchException"},
        {[] { KVX_THROW(KVXInvalidTypeException, u"m", "f"); }, u"KVXInvalidTypeException"},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << "nothing raised";
        } catch (const KVXException& e) {
            EXPECT_EQ(wide(e.type()), c.name);
            EXPECT_STREQ(e.function(), "f");
            EXPECT_GT(e.line(), 0);
            // Source paths are relative to the tree.
            EXPECT_EQ(wide(e.file()), u"tests/kvxcore/ExceptionTest.cpp");
        }
    }
}

TEST(TypeIdTest, PublishedFnv1a64Vectors)
{
    tKVXFNV1A64HashKernel<char> kernel;
    const uint64_t basis = 0xCBF29CE484222325ull;
    struct Case {
        const char* key;
        uint64_t hash;
    } const cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"b", 0xaf63df4c8601f1a5ull},
        {"foobar", 0x85944171f73967e8ull},
        {"\xff", 0xaf64724c8602eb6eull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kernel(c.key, basis), c.hash) << c.key;
    EXPECT_EQ(kernel(nullptr, 1234u), 1234u);
    EXPECT_EQ(kernel("", 77u), 77u);
    // The base's key-only call answers 1 for every key.
    const tKVXHashKernel<uint64_t, char>& base = kernel;
    EXPECT_EQ(base("anything"), 1u);
}

TEST(TypeIdTest, CacheIsFilledOnceAndReused)
{
    std::atomic<uint64_t> cache{0};
    uint64_t id = KVXClassTypeId(cache, "KVXAppSectionReadyMessage");
    tKVXFNV1A64HashKernel<char> kernel;
    EXPECT_EQ(id, kernel("KVXAppSectionReadyMessage", 0xCBF29CE484222325ull));
    EXPECT_EQ(cache.load(), id);
    // A filled cache is returned as it stands: no second computation.
    cache.store(42);
    EXPECT_EQ(KVXClassTypeId(cache, "KVXAppSectionReadyMessage"), 42u);
}

namespace {
struct SampleMessage {
    KVX_DECLARE_CLASS_TYPE()
};
KVX_DEFINE_CLASS_TYPE(SampleMessage, SampleMessage)
} // namespace

TEST(TypeIdTest, RacingThreadsSeeOneWholeValue)
{
    tKVXFNV1A64HashKernel<char> kernel;
    const uint64_t expected = kernel("SampleMessage", 0xCBF29CE484222325ull);
    std::vector<std::thread> threads;
    std::vector<uint64_t> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = SampleMessage::classType(); });
    for (auto& t : threads)
        t.join();
    for (uint64_t v : seen)
        EXPECT_EQ(v, expected);
}
