/*
 * Checks two value types: FileSpecifier, a type number with a path, and DataBuffer, a block of
 * bytes that owns its memory. Specifiers are equal only when type, path bytes and path encoding
 * all agree. Copies of either type are independent, which the tests show by changing one side or
 * comparing addresses.
 */
#include "PixloreTestSupport.h"

#include "pixlore/runtime/DataBuffer.h"
#include "pixlore/runtime/FileSpecifier.h"

using namespace Pixlore;
using PixloreTest::narrowText;
using PixloreTest::unitsOf;

TEST(FileSpecifier, DefaultIsAnEmptyPathOfType1)
{
    FileSpecifier first;
    EXPECT_EQ(first.type(), 1);
    EXPECT_EQ(first.path().byteLength(), 0);
    EXPECT_TRUE(first == FileSpecifier());

    FileSpecifier wideEmpty(StringBuffer(0, nullptr, StringBuffer::kUtf16), 1);
    EXPECT_FALSE(first == wideEmpty); // the path encodings differ
    EXPECT_TRUE(first != wideEmpty);
}

TEST(FileSpecifier, ComparesTypeAndPathBytes)
{
    FileSpecifier a(narrowText("/data/a.tif"), 0);
    EXPECT_EQ(a, FileSpecifier(narrowText("/data/a.tif"), 0));
    EXPECT_NE(a, FileSpecifier(narrowText("/data/a.tif"), 2));
    EXPECT_NE(a, FileSpecifier(narrowText("/data/b.tif"), 0));

    FileSpecifier copy;
    copy = a;
    EXPECT_EQ(copy, a);
    // Changing the copy must leave a with its type 0.
    copy.set(narrowText("other"), 3);
    EXPECT_EQ(copy.type(), 3);
    EXPECT_EQ(a.type(), 0);

    FileSpecifier wide(u"/data/\u00e9.tif");
    EXPECT_EQ(wide.type(), FileSpecifier::kFileSystemPath);
    EXPECT_EQ(wide.path().encoding(), StringBuffer::kUtf16);
    // The length is given because the terminator counts: 11 characters and one null make 12 units.
    EXPECT_EQ(unitsOf(wide.path()), std::u16string(u"/data/\u00e9.tif\0", 12));
}

TEST(DataBuffer, ResizeDiscardsAndAssignmentCopies)
{
    DataBuffer buffer;
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_EQ(buffer.data(), nullptr);
    buffer.resize(16);
    EXPECT_EQ(buffer.size(), 16);
    ASSERT_NE(buffer.data(), nullptr);
    for (int i = 0; i < 16; ++i)
        buffer.data()[i] = static_cast<uint8_t>(i * 7);

    DataBuffer copy;
    copy = buffer;
    EXPECT_EQ(copy.size(), 16);
    // Different addresses show that the bytes were copied, not shared.
    EXPECT_NE(copy.data(), buffer.data());
    EXPECT_EQ(std::memcmp(copy.data(), buffer.data(), 16), 0);
    DataBuffer constructed(buffer);
    EXPECT_EQ(std::memcmp(constructed.data(), buffer.data(), 16), 0);

    // Self-assignment through a reference must keep the 16 bytes, not release them before copying.
    DataBuffer& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.size(), 16);
    copy = DataBuffer();
    EXPECT_EQ(copy.size(), 0);
    EXPECT_EQ(copy.data(), nullptr);

    buffer.resize(0);
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_EQ(buffer.data(), nullptr);
    // A negative size counts as empty; it must not turn into a huge unsigned length.
    buffer.resize(-3);
    EXPECT_EQ(buffer.size(), 0);
}
