/*
 * Drives an XML serializer and compares the bytes that reach its output stream with the text
 * expected. Some tests write through kvxSerialize and see a finished document; those about
 * buffering and call order attach a stream themselves, and the last bytes arrive there only after
 * releaseStream or a second attach. Where a fixed table is not enough, random input from fixed
 * seeds is parsed back, given to xmllint or compared with the core encoding streams, so a failure
 * repeats on the next run.
 */
#include "PackageTestSupport.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <random>

#include "kvxcore/strings/UUID.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Keeps the size of every write apart from the joined bytes, so a test can tell what is still
// buffered from what was passed on. It reports the full count as written, so short writes are not
// covered.
struct RecordingStream : KVXCore::KVXOutputStream {
    std::vector<size_t> writes;
    std::string bytes;
    int flushes = 0;
    void flush() override { ++flushes; }
    size_t write(const void* data, size_t count) override
    {
        writes.push_back(count);
        bytes.append(static_cast<const char*>(data), count);
        return count;
    }
};

} // namespace

TEST(XMLSerializerTest, ElementForms)
{
    using Writer = std::function<void(KVXXMLSerializer&)>;
    struct Case {
        const char* what;
        Writer write;
        std::string expected;
    } const cases[] = {
        {"empty element", [](KVXXMLSerializer& s) { s.startElement(u"Foo", u""); s.endElement(); }, "<Foo/>"},
        {"prefix, attribute and child",
         [](KVXXMLSerializer& s) {
             // The prefix is passed with its colon. The start tag stays open after this call,
             // which is what lets the attribute join it; the child's startElement then writes the
             // closing bracket.
             s.startElement(u"A", u"kvx:");
             s.addAttribute(u"id", KVXString(u"x"));
             s.startElement(u"B");
             s.endElement();
             s.endElement();
         },
         "<kvx:A id=\"x\"><B/></kvx:A>"},
        {"siblings",
         [](KVXXMLSerializer& s) {
             s.startElement(u"P");
             for (const char16_t* child : {u"A", u"B", u"C"}) {
                 s.startElement(child);
                 s.endElement();
             }
             s.endElement();
         },
         "<P><A/><B/><C/></P>"},
        {"nesting",
         [](KVXXMLSerializer& s) {
             s.startElement(u"a");
             s.startElement(u"b", u"rIrez:");
             s.addAttribute(u"n", 1);
             s.startElement(u"c");
             // With neither child nor text, c ends as an empty-element tag. The next endElement
             // closes b and has to repeat its prefix, although it is given no name: the serializer
             // remembers the open elements.
             s.endElement();
             s.endElement();
             s.startElement(u"d");
             s.endElement();
             s.endElement();
         },
         "<a><rIrez:b n=\"1\"><c/></rIrez:b><d/></a>"},
        {"prefixed attribute and empty value",
         [](KVXXMLSerializer& s) {
             s.startElement(u"E");
             s.addAttribute(u"id", KVXString(u"x"), u"kvx:");
             // A default-constructed string and an empty one are treated alike: the attribute is
             // left out altogether, not written with an empty value.
             s.addAttribute(u"gone", KVXString());
             s.addAttribute(u"also", KVXString(u""));
             s.endElement();
         },
         "<E kvx:id=\"x\"/>"},
        {"name above 127", [](KVXXMLSerializer& s) { s.startElement(u"\u00E9l"); s.endElement(); },
         "<&#x00E9;l/>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvxSerialize(c.write), c.expected) << c.what;
}

TEST(XMLSerializerTest, EscapingOfStringValues)
{
    struct Case {
        std::u16string value;
        // References take four hex digits, or eight for a surrogate pair: D83D DE00 gives 0x10000
        // + 0x3D * 0x400 + 0x200 = 0x1F600, written as 0001F600. The unit 0x7F passes unescaped.
        std::string expected;
    } const cases[] = {
        {u"a<b & 'c'", "a&lt;b &amp; &apos;c&apos;"},
        {u"\"q\">", "&quot;q&quot;&gt;"},
        {u"line\nfeed", "line&#x000A;feed"},
        {u"\t\r\u007F", "&#x0009;&#x000D;\u007F"},
        {u"\u00E9\u20AC", "&#x00E9;&#x20AC;"},
        {u"\U0001F600", "&#x0001F600;"},
        // Characters no XML document may hold: controls dropped, the rest replaced.
        {u"a\u0001b\u001Fc\u0000d", "abc"},
        {u"x\xD83Dy", "x&#xFFFD;y"},
        {u"\xDE00z", "&#xFFFD;z"},
        {u"\xFFFF\xFFFE\xFFFD", "&#xFFFD;&#xFFFD;&#xFFFD;"},
        {u"end\xD83D", "end&#xFFFD;"},
    };
    for (const Case& c : cases) {
        std::string doc = kvxSerialize([&](KVXXMLSerializer& s) {
            s.startElement(u"V");
            s.addAttribute(u"v", KVXString(c.value.c_str()));
            s.endElement();
        });
        EXPECT_EQ(doc, "<V v=\"" + c.expected + "\"/>") << narrow(c.value);
    }
}

TEST(XMLSerializerTest, NumberForms)
{
    using Writer = std::function<void(KVXXMLSerializer&)>;
    const int ints[] = {1, -2, 30};
    const float floats[] = {0.1f, 2.0f};
    struct Case {
        Writer add;
        // Doubles appear with up to 17 significant digits and no trailing zeros, enough to read
        // any double back exactly. That is why 0.1 ends in a 1, and why 0.1f, widened to double
        // first, shows the digits of the float's true value.
        std::string expected;
    } const cases[] = {
        {[](KVXXMLSerializer& s) { s.addAttribute(u"n", 0); }, "0"},
        {[](KVXXMLSerializer& s) { s.addAttribute(u"n", INT32_MIN); }, "-2147483648"},
        {[&](KVXXMLSerializer& s) { s.addAttribute(u"n", ints, 3); }, "1 -2 30"},
        {[](KVXXMLSerializer& s) { s.addAttribute(u"n", 2.0); }, "2"},
        {[](KVXXMLSerializer& s) { s.addAttribute(u"n", 1.5); }, "1.5"},
        {[](KVXXMLSerializer& s) { s.addAttribute(u"n", 0.1f); }, "0.10000000149011612"},
        {[](KVXXMLSerializer& s) { s.addAttribute(u"n", 0.1); }, "0.10000000000000001"},
        {[&](KVXXMLSerializer& s) { s.addAttribute(u"n", floats, 2); }, "0.10000000149011612 2"},
        {[](KVXXMLSerializer& s) { s.addAttribute(u"n", 1e21); }, "1e+21"},
        {[](KVXXMLSerializer& s) { s.addAttribute(u"n", -2.5e-300); }, "-2.5e-300"},
        {[](KVXXMLSerializer& s) { s.addAttribute(u"n", 1.0 / 3.0 * 1e-300); }, "3.3333333333333334e-301"},
        {[](KVXXMLSerializer& s) { s.addAttribute(u"n", -0.0); }, "-0"},
    };
    // Any locale with a decimal comma the machine has; the output must not change.
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string the pointer refers to.
    std::string restore = saved ? saved : "C";
    // Stops at the first locale that can be set. The C locale exists everywhere, so on a machine
    // without the others the numbers are still compared, just not against a decimal comma.
    for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C"})
        if (std::setlocale(LC_NUMERIC, locale))
            break;
    for (const Case& c : cases) {
        std::string doc = kvxSerialize([&](KVXXMLSerializer& s) {
            s.startElement(u"N");
            c.add(s);
            s.endElement();
        });
        EXPECT_EQ(doc, "<N n=\"" + c.expected + "\"/>");
    }
    // The locale belongs to the whole process and would leak into later tests. The checks above
    // are EXPECTs, which do not return, so a mismatch still gets here.
    std::setlocale(LC_NUMERIC, restore.c_str());
}

TEST(XMLSerializerTest, NumberArraysBeyondTheNumberBufferAreWrittenWhole)
{
    std::mt19937_64 random(7);
    std::vector<double> values(300);
    // The shift leaves 53 random bits, as many as a double's significand holds, and the scaling by
    // 2^-40 keeps the magnitude below 2^13 = 8192. The values thus have long fractions and need
    // nearly all 17 digits.
    for (double& v : values)
        v = std::ldexp(double(random() >> 11), -40) * (random() & 1 ? -1 : 1);
    // The remainder is made signed before the subtraction, so the values run from -2000000000 to
    // 1999999999 and fit an int.
    std::vector<int> ints(400);
    for (int& v : ints)
        v = int(int64_t(random() % 4000000000ull) - 2000000000);

    KVXCore::KVXBufferOutputStream out(16384, 0);
    KVXXMLSerializer s(nullptr);
    s.attach(&out);
    s.startElement(u"N");
    s.addAttribute(u"d", values.data(), values.size());
    // At about 19 characters a number, separator included, the 300 doubles come to nearly 6000
    // characters, which a buffer of 8192 holds in one go.
    EXPECT_EQ(s.numberCapacity(), 8192u);
    s.addAttribute(u"i", ints.data(), ints.size());
    s.endElement();
    // The stream's buffer may be read only after this, since the serializer keeps its last bytes
    // to itself until then.
    s.releaseStream();
    std::string doc(reinterpret_cast<const char*>(out.buffer()), out.bytes());

    KVXRecordingCallback parsed;
    kvxParse(doc, parsed);
    ASSERT_EQ(parsed.events.size(), 2u);
    const auto& attributes = parsed.events[0].attributes;
    ASSERT_EQ(attributes.size(), 2u);
    const char* p = attributes[0].second.c_str();
    // strtod skips the leading space and leaves end behind the number, which is where the next one
    // starts. Comparing for equality is right here because 17 digits bring back the same double.
    for (double v : values) {
        char* end = nullptr;
        EXPECT_EQ(std::strtod(p, &end), v);
        // An end that has not moved means no number was found; going on would read the same place
        // again and again.
        ASSERT_NE(end, p);
        p = end;
    }
    EXPECT_EQ(*p, '\0');
    p = attributes[1].second.c_str();
    for (int v : ints) {
        char* end = nullptr;
        EXPECT_EQ(std::strtol(p, &end, 10), v);
        p = end;
    }
    EXPECT_EQ(*p, '\0');
    // Together with the next line this pins the separator: one space between numbers and none
    // behind the last.
    EXPECT_EQ(attributes[1].second.find("  "), std::string::npos);
    EXPECT_NE(attributes[1].second.back(), ' ');
}

TEST(XMLSerializerTest, CallsWithoutAStreamAndCallerErrors)
{
    KVXXMLSerializer s(nullptr);
    const int one = 1;
    // Releasing with nothing attached has to be harmless; it does not throw and leaves the
    // serializer without a stream.
    s.releaseStream();
    EXPECT_KVX_THROW(s.startElement(u"a"), KVXCore::KVXUnexpectedException, u"No output stream attached");
    EXPECT_KVX_THROW(s.addAttribute(u"a", KVXString(u"x")), KVXCore::KVXUnexpectedException,
                     u"No output stream attached");
    EXPECT_KVX_THROW(s.addAttribute(u"a", 1.0), KVXCore::KVXUnexpectedException, u"No output stream attached");
    EXPECT_KVX_THROW(s.endElement(), KVXCore::KVXUnexpectedException, u"No output stream attached");

    RecordingStream target;
    s.attach(&target);
    s.startElement(u"a");
    // A null array and a count of zero are refused before anything is written: the final bytes
    // show no trace of the attribute n.
    EXPECT_KVX_THROW(s.addAttribute(u"n", static_cast<const int*>(nullptr), 3), KVXCore::KVXInvalidArgumentException,
                     u"No values provided for attribute");
    EXPECT_KVX_THROW(s.addAttribute(u"n", &one, 0), KVXCore::KVXInvalidArgumentException,
                     u"No values provided for attribute");
    s.startElement(u"b");
    s.endElement();
    // Behind a child an attribute would corrupt the document: refused.
    EXPECT_KVX_THROW(s.addAttribute(u"late", KVXString(u"x")), KVXCore::KVXIllegalStateException,
                     u"No start tag is open for the attribute");
    EXPECT_KVX_THROW(s.addAttribute(u"late", 1), KVXCore::KVXIllegalStateException,
                     u"No start tag is open for the attribute");
    s.endElement();
    // The refused attributes left the nesting alone, so the endElement before this one closed a
    // and nothing is open any more.
    EXPECT_KVX_THROW(s.endElement(), KVXCore::KVXIllegalStateException, u"No element is open");
    s.releaseStream();
    EXPECT_EQ(target.bytes, "<a><b/></a>");
    // The flush comes from releaseStream; starting and ending elements causes none.
    EXPECT_EQ(target.flushes, 1);
    EXPECT_KVX_THROW(s.startElement(u"c"), KVXCore::KVXUnexpectedException, u"No output stream attached");
}

TEST(XMLSerializerTest, OutputIsBufferedAndASecondAttachFlushesTheFirst)
{
    RecordingStream first, second;
    KVXXMLSerializer s(nullptr);
    s.attach(&first);
    s.startElement(u"doc");
    // An item takes 12 bytes and the digits of its number: 24000 + 6890 = 30890 bytes in all. That
    // is more than 16384, so at least one write must have happened by the end of the loop.
    for (int i = 0; i < 2000; ++i) {
        s.startElement(u"item");
        s.addAttribute(u"n", i);
        s.endElement();
    }
    // Only whole buffers have gone out so far.
    ASSERT_FALSE(first.writes.empty());
    for (size_t n : first.writes)
        EXPECT_LE(n, 16384u);
    EXPECT_EQ(first.flushes, 0);
    s.endElement();
    // The end tag is still in the serializer's buffer at this point. Attaching the second stream
    // has to send it to the first one, or it would be lost or land in the wrong document.
    size_t before = first.bytes.size();
    s.attach(&second);
    EXPECT_GT(first.bytes.size(), before);
    EXPECT_EQ(first.flushes, 1);
    EXPECT_EQ(first.bytes.substr(first.bytes.size() - 6), "</doc>");
    s.startElement(u"next");
    s.endElement();
    EXPECT_TRUE(second.bytes.empty());
    s.releaseStream();
    EXPECT_EQ(second.bytes, "<next/>");
}

TEST(XMLSerializerTest, HostileTextReadsBackThroughExpatAndXmllint)
{
    // Every unit value, surrogates and controls included, in random strings.
    std::mt19937 random(11);
    std::vector<std::u16string> values;
    for (int i = 0; i < 200; ++i) {
        std::u16string v;
        size_t length = random() % 40;
        for (size_t k = 0; k < length; ++k) {
            // Three draws in ten give ASCII with zero included, two give a surrogate, mostly
            // unpaired, and five give any unit from 1 to 0xFFFF.
            uint32_t pick = random() % 10;
            v += pick < 3 ? char16_t(random() % 0x80) : pick < 5 ? char16_t(0xD800 + random() % 0x800)
                                                               : char16_t(1 + random() % 0xFFFF);
        }
        values.push_back(v);
    }
    std::string doc = kvxSerialize([&](KVXXMLSerializer& s) {
        s.startElement(u"values");
        for (const std::u16string& v : values) {
            s.startElement(u"v");
            s.addAttribute(u"t", KVXString(v.c_str()));
            s.endElement();
        }
        s.endElement();
    });
    // Controls and everything above 127 have to leave as references, so the document is plain
    // ASCII whatever the values hold.
    for (unsigned char c : doc)
        ASSERT_TRUE(c >= 0x20 && c < 0x80) << int(c);

    KVXRecordingCallback parsed;
    kvxParse(doc, parsed);
    size_t k = 0;
    for (const KVXXMLEvent& e : parsed.events) {
        if (e.what != "+v")
            continue;
        ASSERT_LT(k, values.size());
        // What comes back is the text with the unreadable units dropped or replaced.
        std::u16string expected;
        // The index moves on here, so the failure message below counts the values from 1.
        const std::u16string& v = values[k++];
        // The value was handed over as a zero-terminated string, so what follows its first zero
        // was never written.
        size_t end = v.find(u'\0');
        for (size_t i = 0; i < (end == std::u16string::npos ? v.size() : end); ++i) {
            char16_t u = v[i];
            // Tab, line feed and carriage return are kept: written as references, they escape the
            // parser's turning of white space in attributes into blanks.
            if (u < 0x20 && u != 9 && u != 10 && u != 13)
                continue;
            // The bound is the full size and not the cut at the zero. No pair can reach across the
            // cut, since the unit there is zero and no low surrogate.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < v.size() && v[i + 1] >= 0xDC00 && v[i + 1] <= 0xDFFF) {
                expected += u;
                expected += v[++i];
            } else if ((u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE) {
                expected += u'\xFFFD';
            } else {
                expected += u;
            }
        }
        // A value with nothing to write leaves its element without the attribute, which counts as
        // empty text here.
        std::string value = e.attributes.empty() ? std::string() : e.attributes[0].second;
        EXPECT_EQ(wide(KVXString(value.c_str())), expected) << k;
    }
    EXPECT_EQ(k, values.size());

    KVXTestTempDir dir;
    kvxWriteFile(dir.file("doc.xml"), doc);
    std::string command = "xmllint --noout " + dir.file("doc.xml") + " 2>&1";
    // With --noout xmllint prints errors alone, and its exit status is zero for a well-formed
    // document. The command must be installed for this to pass.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(XMLSerializerTest, EscapingMatchesTheEncodingStreamChain)
{
    // For every text XML can hold, the serializer's escaping gives exactly the
    // bytes of the core XML-encoding stream (wide mode) followed by the UTF-8 stream.
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        std::u16string text;
        size_t length = 1 + random() % 30;
        while (text.size() < length) {
            uint32_t pick = random() % 6;
            char16_t u = pick < 2 ? char16_t(0x20 + random() % 0x60) : char16_t(random() % 0x10000);
            // Units the serializer would drop or replace are drawn again, as the comparison covers
            // valid text only.
            if (u == 0 || (u < 0x20 && u != 9 && u != 10 && u != 13) || u >= 0xFFFE)
                continue;
            // Any surrogate drawn is swapped for a fresh, valid pair. Two units are added at once,
            // so the text may end one unit longer than length.
            if (u >= 0xD800 && u <= 0xDFFF) {
                text += char16_t(0xD800 + random() % 0x400);
                text += char16_t(0xDC00 + random() % 0x400);
                continue;
            }
            text += u;
        }
        KVXCore::KVXBufferOutputStream chained(64, 0);
        KVXCore::KVXUTF8EncodingOutputStream utf8(&chained, false);
        KVXCore::KVXXMLEncodingOutputStream xml(&utf8, false, true);
        // The stream counts bytes, two for each unit, while Escape below counts units.
        xml.write(text.data(), text.size() * 2);
        std::string expected(reinterpret_cast<const char*>(chained.buffer()), chained.bytes());

        std::string escaped;
        KVXXMLSerializer::XMLOutputStream::Escape(text.data(), text.size(), escaped);
        ASSERT_EQ(escaped, expected) << narrow(text);
    }
}

TEST(XMLSerializerTest, NewObjectIdsComeFromTheProvider)
{
    KVXCore::KVXUUID ids;
    KVXXMLSerializer s(&ids);
    // An id of 128 bits takes 22 characters at six bits each, as 21 would carry just 126; the long
    // form has 32 hex digits and 4 hyphens.
    KVXString squashed = s.newObjectId(true);
    KVXString next = s.newObjectId(true);
    EXPECT_EQ(squashed.chars(), 22u);
    EXPECT_NE(squashed, next);
    EXPECT_EQ(s.newObjectId(false).chars(), 36u);
    // A serializer may be built without a provider, as other tests here do; asking it for an id is
    // what fails.
    KVXXMLSerializer without(nullptr);
    EXPECT_KVX_THROW(without.newObjectId(true), KVXCore::KVXNullPointerException, u"No object id provider");
}
