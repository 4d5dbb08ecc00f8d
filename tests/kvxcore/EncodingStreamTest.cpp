#include "TestSupport.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/streams/EncodingStream.h"
#include "kvxcore/streams/TempFile.h"

#include <memory>

using namespace KVXCore;

namespace {

std::string held(const KVXBufferOutputStream& out)
{
    return std::string(reinterpret_cast<const char*>(out.buffer()), out.bytes());
}

// The wide units in a byte string, as written by the XML stream in wide mode.
std::u16string heldWide(const KVXBufferOutputStream& out)
{
    return std::u16string(reinterpret_cast<const char16_t*>(out.buffer()), out.bytes() / 2);
}

size_t bytesOf(const std::u16string& text)
{
    return text.size() * sizeof(char16_t);
}

struct Deleted : KVXOutputStream {
    bool* flag;
    explicit Deleted(bool* f) : flag(f) {}
    ~Deleted() override { *flag = true; }
    void flush() override {}
    size_t write(const void*, size_t count) override { return count; }
};

} // namespace

TEST(UTF8EncodingStreamTest, EncodesWideTextAndCountsBytes)
{
    KVXBufferOutputStream buffer(16, 0);
    KVXUTF8EncodingOutputStream utf8(&buffer, false);
    const std::u16string text = u"A\u00E9\u20AC";
    EXPECT_EQ(utf8.write(text.data(), bytesOf(text)), 6u);
    EXPECT_EQ(held(buffer), "A\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(utf8.total(), 6u);

    // The count bounds the text; a zero unit ends it early.
    const std::u16string more = u"xyz";
    EXPECT_EQ(utf8.write(more.data(), 4), 2u);
    const char16_t stop[] = {u'q', 0, u'r'};
    EXPECT_EQ(utf8.write(stop, sizeof stop), 1u);
    EXPECT_EQ(utf8.write(more.data(), 1), 0u);
    EXPECT_EQ(held(buffer), "A\xC3\xA9\xE2\x82\xACxyq");
    EXPECT_EQ(utf8.total(), 9u);

    // Many writes of growing size reuse one work buffer and lose nothing.
    std::u16string longText(5000, u'\u0416');
    EXPECT_EQ(utf8.write(longText.data(), bytesOf(longText)), 10000u);
    EXPECT_EQ(buffer.bytes(), 10009u);
}

TEST(XMLEncodingStreamTest, WideModeEscapesToNumericReferences)
{
    struct Case {
        std::u16string input;
        std::u16string expected;
    } const cases[] = {
        {u"A&\u00E9", u"A&amp;&#x00E9;"},
        {u"<a b=\"'\"/>", u"&lt;a b=&quot;&apos;&quot;/&gt;"},
        {u"\t\n\r\u007F", u"&#x0009;&#x000A;&#x000D;\u007F"},
        {u"\U0001F600!", u"&#x0001F600;!"},
        {u"\xDC00", u"&#xDC00;"},
    };
    for (const Case& c : cases) {
        KVXBufferOutputStream buffer(16, 0);
        KVXXMLEncodingOutputStream xml(&buffer, false, true);
        EXPECT_EQ(xml.write(c.input.data(), bytesOf(c.input)), bytesOf(c.expected));
        EXPECT_EQ(heldWide(buffer), c.expected) << narrow(c.input);
        EXPECT_EQ(xml.total(), bytesOf(c.expected));
    }
}

TEST(XMLEncodingStreamTest, WideModeReadsNoFurtherThanTheCount)
{
    // An exact-size heap block without a terminator: the stream must stop at its end.
    std::unique_ptr<char16_t[]> text(new char16_t[3]{u'a', u'<', u'b'});
    KVXBufferOutputStream buffer(16, 0);
    KVXXMLEncodingOutputStream xml(&buffer, false, true);
    xml.write(text.get(), 2 * sizeof(char16_t));
    xml.write(text.get(), 3 * sizeof(char16_t));
    EXPECT_EQ(heldWide(buffer), u"a&lt;a&lt;b");

    // A pair cut by the count leaves a lone high surrogate, which is refused.
    const std::u16string pair = u"\U0001F600";
    EXPECT_KVX_THROW(xml.write(pair.data(), 2), KVXInvalidArgumentException, u"Not a valid Unicode string");
    EXPECT_EQ(heldWide(buffer), u"a&lt;a&lt;b");
}

TEST(XMLEncodingStreamTest, NarrowModeEscapesBytes)
{
    struct Case {
        std::string input;
        std::string expected;
    } const cases[] = {
        {"a<b", "a&lt;b"},
        {"x\ny", "x&#x0A;y"},
        {std::string("n\0ul", 4), "nul"},
        {"\xC3\xA9&\"", "&#xC3;&#xA9;&amp;&quot;"},
    };
    for (const Case& c : cases) {
        KVXBufferOutputStream buffer(16, 0);
        KVXXMLEncodingOutputStream xml(&buffer, false, false);
        EXPECT_EQ(xml.write(c.input.data(), c.input.size()), c.expected.size());
        EXPECT_EQ(held(buffer), c.expected);
    }
}

TEST(EncodingStreamTest, TargetsAndOwnership)
{
    KVXUTF8EncodingOutputStream utf8(nullptr, false);
    KVXXMLEncodingOutputStream xml(nullptr, false, true);
    for (KVXEncodingOutputStream* s : {static_cast<KVXEncodingOutputStream*>(&utf8),
                                       static_cast<KVXEncodingOutputStream*>(&xml)}) {
        EXPECT_KVX_THROW(s->write(u"a", 2), KVXNullPointerException, u"No stream to write to");
        EXPECT_KVX_THROW(s->flush(), KVXNullPointerException, u"No stream to flush");
    }

    bool firstGone = false, secondGone = false;
    KVXBufferOutputStream buffer(16, 0);
    utf8.attach(new Deleted(&firstGone), true);
    utf8.write(u"abc", 6);
    EXPECT_EQ(utf8.total(), 3u);
    utf8.attach(&buffer, false);
    EXPECT_TRUE(firstGone);
    EXPECT_EQ(utf8.total(), 0u);
    utf8.write(u"d", 2);
    EXPECT_EQ(held(buffer), "d");
    {
        KVXXMLEncodingOutputStream owner(new Deleted(&secondGone), true, false);
    }
    EXPECT_TRUE(secondGone);
}

TEST(EncodingStreamTest, XMLThroughUTF8IntoABufferAndATempFile)
{
    KVXTestTempDir dir;
    setenv("TMPDIR", dir.path().c_str(), 1);
    std::unique_ptr<KVXTempFile> temp(KVXTempFile::Create(KVXString(u"QWV"), true));
    unsetenv("TMPDIR");

    const std::u16string text = u"<r a=\"\u00E9 & \U0001F600\"/>";
    const std::string expected = "&lt;r a=&quot;&#x00E9; &amp; &#x0001F600;&quot;/&gt;";
    KVXBufferOutputStream memory(16384, 0);
    KVXBufferOutputStream fileBuffer(temp->getOutputStream(), false, 16);
    for (KVXOutputStream* sink : {static_cast<KVXOutputStream*>(&memory), static_cast<KVXOutputStream*>(&fileBuffer)}) {
        KVXUTF8EncodingOutputStream utf8(sink, false);
        KVXXMLEncodingOutputStream xml(&utf8, false, true);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(xml.write(text.data(), bytesOf(text)), expected.size());
        xml.flush();
    }
    EXPECT_EQ(held(memory), expected + expected + expected);

    std::unique_ptr<KVXFileInputStream> in(temp->getInputStream());
    ASSERT_EQ(in->available(), 3 * expected.size());
    std::string back(3 * expected.size(), '\0');
    EXPECT_EQ(in->read(&back[0], back.size()), back.size());
    EXPECT_EQ(back, expected + expected + expected);
}
