/*
 * Checks a stream filter that overwrites repeated attributes in a tag with blanks, so that a
 * document with duplicates can still be parsed and the first value counts. Blanking in place keeps
 * the length of the data and the position of everything after it. The tests call the static
 * function on single strings, then run the filter inside a parse, and finally read a large
 * document through it in pieces.
 */
#include "PackageTestSupport.h"

#include "kvx/package/reader/DuplicateAttributeFilter.h"

using namespace KVXToolkit;

namespace {

// Takes the string by value because the filter works in place, so the caller's text stays
// available for comparison.
std::string filtered(std::string bytes)
{
    KVXDuplicateAttributeFilter::Filter(reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size());
    return bytes;
}

} // namespace

TEST(DuplicateAttributeFilterTest, BlanksRepeatedAttributes)
{
    // The expected blanks cover the repeat with the blank before it, so a="2" costs 6. In the
    // first case the blank after title="b" is counted too, giving 1 + 9 + 1 = 11. Blanking ends at
    // the first blank inside a value, which leaves y" behind in the "x y" case. A repeat is only
    // recognised when its name touches the equals sign.
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    } const cases[] = {
        {"repeat in the middle", "<Page title=\"a\" title=\"b\" name=\"c\">",
         "<Page title=\"a\"" + std::string(11, ' ') + "name=\"c\">"},
        {"repeat last, next tag untouched", "<P a=\"1\" a=\"2\"><Q a=\"3\"/></P>",
         "<P a=\"1\"" + std::string(6, ' ') + "><Q a=\"3\"/></P>"},
        // The slash of the empty-element form is kept, so the element stays empty.
        {"empty-element form", "<P a=\"1\" a=\"2\"/><Q/>", "<P a=\"1\"" + std::string(6, ' ') + "/><Q/>"},
        {"same name in two tags", "<A x=\"1\"><B x=\"2\"/></A>", "<A x=\"1\"><B x=\"2\"/></A>"},
        {"blanks around the equals sign", "<A x = \"1\" x = \"2\"/>", "<A x = \"1\" x = \"2\"/>"},
        {"prefixed and plain names differ", "<A kvx:n=\"1\" n=\"2\"/>", "<A kvx:n=\"1\" n=\"2\"/>"},
        {"case counts", "<A n=\"1\" N=\"2\"/>", "<A n=\"1\" N=\"2\"/>"},
        {"blank in the value ends the blanking", "<A n=\"1\" n=\"x y\" m=\"2\"/>",
         "<A n=\"1\"" + std::string(6, ' ') + "y\" m=\"2\"/>"},
        {"equals signs met while blanking stay", "<A n=\"1\" n=\"a=b\">",
         "<A n=\"1\"" + std::string(5, ' ') + "=" + std::string(2, ' ') + ">"},
        {"third occurrence", "<A n=\"1\" n=\"2\" n=\"3\"/>", "<A n=\"1\"" + std::string(12, ' ') + "/>"},
        {"slash not closing the tag", "<A n=\"1\" n=\"a/b\">", "<A n=\"1\"" + std::string(8, ' ') + ">"},
        {"text outside tags", "a=b <A/> n=1 n=2", "a=b <A/> n=1 n=2"},
    };
    for (const Case& c : cases) {
        std::string out = filtered(c.input);
        EXPECT_EQ(out, c.expected) << c.what;
        // The length must not change, since the filter has no way to tell its caller about a
        // shorter result.
        EXPECT_EQ(out.size(), c.input.size());
    }
}

TEST(DuplicateAttributeFilterTest, WholeNamesAreComparedByteForByte)
{
    const std::string longA(100, 'a');
    std::string longB = longA;
    // Differs from the first name only in byte 100, so comparing just a leading part of the names
    // would wrongly blank the second attribute.
    longB[99] = 'b';
    EXPECT_EQ(filtered("<E " + longA + "=\"1\" " + longB + "=\"2\"/>"), "<E " + longA + "=\"1\" " + longB + "=\"2\"/>");
    EXPECT_EQ(filtered("<E " + longA + "=\"1\" " + longA + "=\"2\"/>"),
              "<E " + longA + "=\"1\" " + std::string(longA.size() + 4, ' ') + "/>");
    // Two different byte strings that a lenient UTF-8 decoder would make equal.
    const std::string odd = "<E \xC3\xA9=\"1\" \xC3\xE9=\"2\"/>";
    EXPECT_EQ(filtered(odd), odd);
    // A name of 1048576 bytes shows that long names are neither cut short nor refused.
    const std::string huge(1 << 20, 'n');
    std::string doc = "<E " + huge + "=\"1\" " + huge + "=\"2\"/>";
    std::string out = filtered(doc);
    // The 8 extra bytes are <E and its blank, ="1" and the blank after it. From there on
    // everything is blanked up to the closing />, which is the last 2 bytes.
    EXPECT_EQ(out.substr(0, huge.size() + 8), doc.substr(0, huge.size() + 8));
    EXPECT_EQ(out.find_first_not_of(' ', huge.size() + 8), out.size() - 2);
}

TEST(DuplicateAttributeFilterTest, RetriedParseThroughTheFilterTakesTheFirstValues)
{
    const std::string doc = "<Page title=\"a\" title=\"b\" name=\"c\"><Item n=\"1\" n=\"2\"/></Page>";
    KVXRecordingCallback plain;
    // Without the filter the same text is refused, which proves that the filter makes the
    // difference below.
    EXPECT_KVX_THROW(kvxParse(doc, plain), KVXCore::KVXIOException, u"duplicate attribute [line: 1]");

    KVXRecordingCallback callback;
    callback.setStreamFilter(new KVXDuplicateAttributeFilter, true);
    kvxParse(doc, callback);
    ASSERT_NE(callback.first("Page"), nullptr);
    EXPECT_EQ(callback.first("Page")->attributes,
              (std::vector<std::pair<std::string, std::string>>{{"title", "a"}, {"name", "c"}}));
    EXPECT_EQ(callback.first("Item")->attributes, (std::vector<std::pair<std::string, std::string>>{{"n", "1"}}));
    // The filter no longer reads from the document once the parse is over.
    EXPECT_EQ(callback.streamFilter()->chained(), nullptr);
    char b;
    EXPECT_EQ(callback.streamFilter()->read(&b, 1), 0u);
}

TEST(DuplicateAttributeFilterTest, DocumentsWithoutRepeatsPassUnchanged)
{
    // Holds 3000 elements, far more than one 4096-byte read, so tags and names get split between
    // reads. The name value contains an equals sign and blanks, which must not be taken for
    // attributes.
    std::string doc = kvxSerialize([](KVXXMLSerializer& s) {
        s.startElement(u"Doc", u"rIrez:");
        for (int i = 0; i < 3000; ++i) {
            s.startElement(u"E");
            s.addAttribute(u"name", KVXCore::KVXString(u"n = \u00E9 <x>"));
            s.addAttribute(u"i", i);
            s.addAttribute(u"d", 0.25 * i);
            s.endElement();
        }
        s.endElement();
    });
    KVXCore::KVXBufferInputStream source(doc.data(), doc.size());
    KVXDuplicateAttributeFilter filter;
    filter.attach(&source, false);
    EXPECT_EQ(filter.available(), doc.size());
    std::string out;
    char piece[4096];
    // Ends only when available() drops to 0, so the filter has to count down exactly what it hands
    // out.
    while (filter.available() > 0)
        out.append(piece, filter.read(piece, sizeof piece));
    EXPECT_EQ(out, doc);
}
