/*
 * Checks the reading side of the XML code: the choice of prefixes, namespace declarations, the
 * helpers for attributes and number lists, who owns a stream filter, and the driver that parses a
 * document. The driver reads a stream in pieces, feeds them to the parser and reports to a
 * callback that records events as +name, #text and -name, which the tests address by position.
 * Streams that miscount, stall or trickle show that what available claims is treated as a hint.
 * Failures arrive as exceptions, those from the parser with a line number.
 */
#include "PackageTestSupport.h"

#include <algorithm>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// The smallest concrete form of the serializable base, so that its prefix rules can be called
// without writing any XML.
struct Plain : KVXXMLSerializable {
    using KVXXMLSerializable::KVXXMLSerializable;
    void serializeXML(KVXXMLSerializer&, uint32_t) override {}
};

struct ProbeFilter : KVXCore::KVXBufferInputStream {
    // Points at a flag owned by the test, which must outlive the filter because the destructor
    // writes to it.
    bool* gone;
    explicit ProbeFilter(bool* flag) : gone(flag) {}
    ~ProbeFilter() override { *gone = true; }
};

// Counts the reads of a document, and may claim fewer bytes than it holds.
struct Counting : KVXCore::KVXBufferInputStream {
    size_t reads = 0;
    // Zero stands for no false claim, so the true count is reported.
    uint64_t claim = 0;
    Counting(const std::string& bytes, uint64_t claimed = 0) : KVXBufferInputStream(bytes.data(), bytes.size()), claim(claimed) {}
    uint64_t available() override
    {
        const uint64_t left = KVXBufferInputStream::available();
        // Once the bytes are used up the claim is dropped and zero reported, so a reader that asks
        // for what is left comes to an end.
        return claim && left ? claim : left;
    }
    size_t read(void* buffer, size_t count) override
    {
        // Counted before the call is passed on, so reads that deliver nothing are included.
        ++reads;
        return KVXBufferInputStream::read(buffer, count);
    }
};

// Claims bytes forever and never delivers any.
struct Stuck : KVXCore::KVXInputStream {
    uint64_t available() override { return 1000; }
    size_t read(void*, size_t) override { return 0; }
    int64_t seek(int, int64_t) override { return 0; }
};

} // namespace

TEST(XMLTest, NamespacePrefixFollowsTheFlags)
{
    struct Case {
        uint32_t flags;
        // Used when none of the bits 0x01, 0x02 and 0x08 is set; if it is empty too, the rows
        // expect kvx:. Among the bits 0x01 goes before 0x02 (0x43 gives rIrez:) and 0x02 before
        // 0x08 (0x4A gives zArezi:). A set bit also beats a default prefix, as the last row shows.
        const char16_t* defaultPrefix;
        const char16_t* expected;
    } const cases[] = {
        {0x41, u"", u"rIrez:"},        {0x43, u"", u"rIrez:"},       {0x42, u"", u"zArezi:"},
        {0x4A, u"", u"zArezi:"},       {0x48, u"", u"Data:"},        {0x40, u"", u"kvx:"},
        {0x44, u"", u"kvx:"},          {0x40, u"kvxNotate:", u"kvxNotate:"},
        {0x01, u"kvxNotate:", u"rIrez:"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wide(Plain(KVXString(c.defaultPrefix)).namespacePrefix(c.flags)), c.expected) << c.flags;

    Plain p;
    p.setDefaultNamespace(u"mine:");
    EXPECT_EQ(wide(p.namespacePrefix(0x10)), u"mine:");
    EXPECT_KVX_THROW(p.addNamespace(u"x", u"urn:x"), KVXCore::KVXNotImplementedException,
                     u"This serializable entity does not support additional namespaces.");
}

TEST(XMLTest, NamespaceDeclarations)
{
    for (const char16_t* known : {u"kvx:", u"rIrez:", u"zArezi:", u"Data:", u"dEvaziz:"})
        EXPECT_KVX_THROW(KVXXMLNamespace(known, u"urn:x"), KVXCore::KVXInvalidArgumentException,
                         u"Cannot provide a known KVX namespace to this method.");
    EXPECT_KVX_THROW(KVXXMLNamespace(u"", u"urn:x"), KVXCore::KVXInvalidArgumentException,
                     u"The full namespace definition must be provided.");
    EXPECT_KVX_THROW(KVXXMLNamespace(u"p", u""), KVXCore::KVXInvalidArgumentException,
                     u"The full namespace definition must be provided.");
    // Accepted although Data: is on the refused list above: the comparison includes the colon.
    KVXXMLNamespace data(u"Data", u"urn:data");
    KVXXMLNamespace copy(data);
    EXPECT_EQ(wide(copy.prefix()), u"Data");
    EXPECT_EQ(wide(copy.uri()), u"urn:data");
    // The default constructor is exempt from the rule that both parts must be given.
    EXPECT_TRUE(KVXXMLNamespace().prefix().isEmpty());
}

TEST(XMLTest, AttributeReadingRules)
{
    struct Strip {
        const char* name;
        // A mask of the prefixes that may be removed. At most one goes, so kvx:dEvaziz:x keeps its
        // second, and Data: stays even with all of them allowed. The colon is part of the match:
        // kvx alone is left as it is.
        unsigned prefixes;
        const char* expected;
    } const strips[] = {
        {"rIrez:Object", kKVXPrefixesAll, "Object"}, {"Data:Object", kKVXPrefixesAll, "Data:Object"},
        {"kvx:dEvaziz:x", kKVXPrefixesAll, "dEvaziz:x"}, {"zArezi:t", kKVXPrefixesAll, "t"},
        {"dEvaziz:t", kKVXPrefixesAll, "t"},           {"rIrez:name", kKVXPrefixKVX, "rIrez:name"},
        {"kvx:", kKVXPrefixesAll, ""},                  {"kvx", kKVXPrefixesAll, "kvx"},
    };
    for (const Strip& s : strips)
        EXPECT_STREQ(KVXXMLStripPrefix(s.name, s.prefixes), s.expected);

    // The first character decides, as t0 counts as true. Leading blanks are not skipped, and on is
    // false because o is not among the accepted letters.
    for (const char* yes : {"1", "true", "True", "Yes", "y", "t0"})
        EXPECT_TRUE(KVXXMLIsTrue(yes)) << yes;
    for (const char* no : {"0", "false", "", " true", "on", "N"})
        EXPECT_FALSE(KVXXMLIsTrue(no)) << no;
    EXPECT_FALSE(KVXXMLIsTrue(nullptr));

    // Each name at its first occurrence, prefixed or not; unknown names ignored.
    KVXAttributeList list{"kvx:a", "1", "a", "2", "other", "x", "b", "3", "zArezi:b", "4"};
    // Pairs of an index into names and the value taken. With all prefixes removed, kvx:a is the
    // first a and gives 1, so the plain a with 2 is passed over; b gives 3 and the later zArezi:b
    // is ignored.
    std::vector<std::pair<size_t, std::string>> taken;
    static const char* const names[] = {"a", "b"};
    KVXXMLReadAttributes(list, kKVXPrefixesAll, names, 2,
                         [&](size_t which, const char* value) { taken.emplace_back(which, value); });
    EXPECT_EQ(taken, (std::vector<std::pair<size_t, std::string>>{{0, "1"}, {1, "3"}}));
    // A reader that strips nothing takes a prefixed name as no name of its own.
    taken.clear();
    // With a mask of zero kvx:a is an unknown name, so the plain a is now the first occurrence and
    // gives 2.
    KVXXMLReadAttributes(list, 0, names, 2, [&](size_t which, const char* value) { taken.emplace_back(which, value); });
    EXPECT_EQ(taken, (std::vector<std::pair<size_t, std::string>>{{0, "2"}, {1, "3"}}));

    struct Near {
        const char* name;
        bool same;
    } const nears[] = {{"units", true}, {"unit", false}, {"unitss", false}, {"Units", false}, {"", false},
                       {"uniTs", false}};
    // The match is exact in length and case: a shorter name, a longer one and one with a single
    // capital all fail.
    for (const Near& n : nears)
        EXPECT_EQ(KVXXMLIsName(n.name, "units"), n.same) << n.name;
    EXPECT_KVX_THROW(KVXXMLRequireAttributes(nullptr, "f"), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
}

TEST(XMLTest, NumberListsShorterThanTheirCountReadAsZero)
{
    struct Case {
        const char* text;
        std::vector<double> expected;
    } const cases[] = {
        {"1 2.5 -3 4e+1", {1, 2.5, -3, 40}}, {"  7   8  ", {7, 8, 0, 0}}, {"", {0, 0, 0, 0}},
        {"1,5 2", {1.5, 2, 0, 0}},          {"1 2 3 4 5", {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // Prefilled with 9 so that an entry the parser fails to write cannot pass for a zero. The
        // last row has five numbers for four places; the fifth is dropped. A comma is read as a
        // decimal point, so 1,5 gives 1.5.
        double values[4] = {9, 9, 9, 9};
        KVXXMLParseDoubles(c.text, values, 4);
        EXPECT_EQ(std::vector<double>(values, values + 4), c.expected) << c.text;
    }
    int32_t ints[3] = {9, 9, 9};
    KVXXMLParseIntegers("300 -1", ints, 3);
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 3), (std::vector<int32_t>{300, -1, 0}));
    // A number too large keeps its low 32 bits: 99999999999 - 23 * 4294967296 = 1215752191. A word
    // that is no number gives 0 and does not end the list, so the third entry is still read as 5.
    KVXXMLParseIntegers("99999999999 x +5", ints, 3);
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 3), (std::vector<int32_t>{int32_t(99999999999 & 0xFFFFFFFF), 0, 5}));
    // Null text reads like an empty list and overwrites what the earlier call left.
    KVXXMLParseIntegers(nullptr, ints, 3);
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 3), (std::vector<int32_t>{0, 0, 0}));
}

TEST(XMLTest, StreamFilterOwnership)
{
    bool firstGone = false, secondGone = false, keptGone = false;
    {
        KVXRecordingCallback callback;
        // True hands the filter over to the callback: it is deleted when another replaces it, or
        // else when the callback goes.
        callback.setStreamFilter(new ProbeFilter(&firstGone), true);
        callback.setStreamFilter(new ProbeFilter(&secondGone), true);
        EXPECT_TRUE(firstGone);
        EXPECT_FALSE(secondGone);
    }
    EXPECT_TRUE(secondGone);
    // Lives on the stack and is passed with false, so the callback must not delete it. The flag is
    // checked while the filter is still in scope; if it were set, the callback would have done it.
    ProbeFilter kept(&keptGone);
    {
        KVXRecordingCallback callback;
        callback.setStreamFilter(&kept, false);
        EXPECT_EQ(callback.streamFilter(), &kept);
    }
    EXPECT_FALSE(keptGone);
}

TEST(XMLParseDriverTest, EventsPiecesAndErrors)
{
    KVXRecordingCallback callback;
    kvxParse("<a x=\"1\"><b/>t</a>", callback);
    // The five are +a, +b, -b, #t and -a; an empty element reports both its start and its end.
    ASSERT_EQ(callback.events.size(), 5u);
    EXPECT_EQ(callback.events[0].what, "+a");
    EXPECT_EQ(callback.events[0].attributes, (std::vector<std::pair<std::string, std::string>>{{"x", "1"}}));
    EXPECT_EQ(callback.events[1].what, "+b");
    EXPECT_EQ(callback.events[3].what, "#t");
    EXPECT_EQ(callback.events[4].what, "-a");
    EXPECT_EQ(callback.depth(), 0);

    struct Case {
        // The rows with a zero byte give the length explicitly, since a plain literal would be cut
        // at the zero: three bytes, the zero and four more make 8.
        std::string document;
        const char16_t* message;
    } const cases[] = {
        {"<a>\n<b></a>", u"mismatched tag [line: 2]"},
        {"<a x=\"1\" x=\"2\"/>", u"duplicate attribute [line: 1]"},
        {"<a>", u"no element found [line: 1]"},
        {"", u"no element found [line: 1]"},
        {std::string("<a>\0</a>", 8), u"not well-formed (invalid token) [line: 1]"},
        // A zero byte is never dropped, not even as the last byte.
        {std::string("<a/>\0", 5), u"not well-formed (invalid token) [line: 1]"},
    };
    for (const Case& c : cases) {
        KVXRecordingCallback failing;
        EXPECT_KVX_THROW(kvxParse(c.document, failing), KVXCore::KVXIOException, c.message);
    }

    // A document bigger than one piece, read through several.
    std::string big = "<r>";
    for (int i = 0; i < 5000; ++i)
        big += "<e n=\"" + std::to_string(i) + "\"/>";
    big += "</r>";
    KVXRecordingCallback many;
    // The 5000 elements give a start and an end each, and the root adds two: 10002.
    kvxParse(big, many);
    EXPECT_EQ(many.events.size(), 10002u);

    // A stream that delivers nothing in spite of its claim is taken as ended, with the same
    // message as an empty document. A loop that trusted available would never finish.
    Stuck stuck;
    KVXRecordingCallback none;
    EXPECT_KVX_THROW(KVXXMLParseDocument(stuck, none), KVXCore::KVXIOException, u"no element found [line: 1]");
}

TEST(XMLParseDriverTest, AZeroByteAnywhereIsAnError)
{
    // Offsets that once ended a read piece, where a zero byte was dropped.
    for (size_t at : {size_t(16383), size_t(32767), size_t(1 << 20) - 1, size_t(40000), size_t(960 << 10) - 1,
                      size_t(960 << 10), size_t(2 << 20)}) {
        // The root tag takes 3 bytes, so at - 3 blanks put the zero exactly at offset at. The long
        // run behind it keeps it away from the end of the document.
        std::string document = "<r>" + std::string(at - 3, ' ') + '\0' + std::string(70000, ' ') + "</r>";
        ASSERT_EQ(document[at], '\0');
        KVXRecordingCallback callback;
        EXPECT_THROW(kvxParse(document, callback), KVXCore::KVXIOException) << at;
    }
}

TEST(XMLParseDriverTest, PiecesAreLargeAndGrowWithALongToken)
{
    // Many small elements: 1 MiB pieces, not 16 KiB ones.
    std::string many = "<r>";
    while (many.size() < (size_t(4) << 20))
        many += "<e n=\"12345\"/>";
    many += "</r>";
    Counting small(many);
    KVXRecordingCallback events;
    KVXXMLParseDocument(small, events);
    // The document is a little over 4 MiB: five pieces of 1 MiB, and one more read that may find
    // the end. Pieces of 16 KiB would take more than 256 reads.
    EXPECT_LE(small.reads, 6u);

    // One attribute of 16 MiB: the parser reads an open token from its start
    // again on every piece, so the pieces grow with the token.
    std::string big = "<r a=\"" + std::string(size_t(16) << 20, 'x') + "\"/>";
    Counting one(big);
    KVXRecordingCallback attribute;
    KVXXMLParseDocument(one, attribute);
    ASSERT_EQ(attribute.events.size(), 2u);
    EXPECT_EQ(attribute.events[0].attributes[0].second.size(), size_t(16) << 20);
    // In steady pieces of 1 MiB these 16 MiB and 9 bytes would take 17 reads, so the bound holds
    // only if the pieces grow.
    EXPECT_LE(one.reads, 8u);
}

TEST(XMLParseDriverTest, ALargeDocumentIsParsedAsItIsRead)
{
    // About 18 MiB on one element a line, past the size parsed whole: the
    // parser sees the first elements long before the stream has handed out
    // the whole, and no read asks for more than 1 MiB.
    struct Watched : Counting {
        size_t handedOut = 0;
        size_t largestRead = 0;
        using Counting::Counting;
        size_t read(void* buffer, size_t count) override
        {
            // Records the size asked for, not the size delivered, because the limit under test is
            // on the request.
            largestRead = std::max(largestRead, count);
            const size_t n = Counting::read(buffer, count);
            handedOut += n;
            return n;
        }
    };
    // A line takes 186 bytes: 6 digits, 170 blanks and 10 for the markup and line break. That
    // makes 18.6 million bytes, above the 16 MiB checked below. Numbers start at 100000 so that
    // all have six digits.
    const int lines = 100000;
    const std::string padding(170, ' ');
    std::string document = "<r>\n";
    for (int i = 0; i < lines; ++i)
        document += "<e n=\"" + std::to_string(100000 + i) + "\"" + padding + "/>\n";
    const std::string whole = document + "</r>";
    ASSERT_GT(whole.size(), size_t(16) << 20);
    Watched stream(whole);
    size_t handedOutAtFirst = 0;
    KVXRecordingCallback events;
    // Notes how much the stream had given out when the first e arrived; zero means that none has
    // been seen yet.
    events.onStart = [&](const char* name, KVXXMLAttributes) {
        if (std::string(name) == "e" && handedOutAtFirst == 0)
            handedOutAtFirst = stream.handedOut;
    };
    KVXXMLParseDocument(stream, events);
    // Each element comes with its end and the line break after it.
    ASSERT_EQ(events.events.size(), size_t(lines) * 3 + 3);
    EXPECT_EQ(events.events.back().what, "-r");
    // Event 0 is the root's start and event 1 the line break after it, so element i starts at 3 *
    // i + 2, the last one at 299999.
    const KVXXMLEvent& last = events.events[size_t(lines - 1) * 3 + 2];
    ASSERT_EQ(last.what, "+e");
    EXPECT_EQ(last.attributes[0].second, std::to_string(100000 + lines - 1));
    EXPECT_GT(handedOutAtFirst, 0u);
    EXPECT_LE(handedOutAtFirst, size_t(1) << 20);
    EXPECT_LE(stream.largestRead, size_t(1) << 20);

    // Errors past the first pieces name their own line; a stream claiming
    // less than it gives is parsed the same way.
    struct Case {
        std::string document;
        uint64_t claim;
        const char16_t* message;
    } const cases[] = {
        {document + "<b></r>", 0, u"mismatched tag [line: 100002]"},
        {document + "<b></r>", 100, u"mismatched tag [line: 100002]"},
        {document, 0, u"no element found [line: 100002]"},
        {document + std::string(1, '\0') + "</r>", 0, u"not well-formed (invalid token) [line: 100002]"},
    };
    for (const Case& c : cases) {
        Counting failing(c.document, c.claim);
        KVXRecordingCallback callback;
        EXPECT_KVX_THROW(KVXXMLParseDocument(failing, callback), KVXCore::KVXIOException, c.message);
    }

    // A stream that stops giving bytes partway fails as it does at the start.
    struct Stopping : Counting {
        using Counting::Counting;
        size_t read(void* buffer, size_t count) override
        {
            // The first two reads go through and are counted by the base; from the third on
            // nothing is delivered, though available still reports bytes left.
            return reads >= 2 ? (++reads, 0) : Counting::read(buffer, count);
        }
    };
    Stopping stopping(whole);
    // The guard turns this early stop into a read failure. Without it, a stream that gives nothing
    // is taken as ended, as the Stuck case above shows.
    KVXXMLReadGuard guarded(stopping, "test");
    KVXRecordingCallback cut;
    EXPECT_KVX_THROW(KVXXMLParseDocument(guarded, cut), KVXCore::KVXIOException, u"Failed to read the document");
}

TEST(XMLParseDriverTest, ADocumentBeyondTheLimitIsRefused)
{
    const std::string document = "<r>" + std::string(5000, ' ') + "</r>";
    KVXRecordingCallback callback;
    Counting claimed(document);
    EXPECT_KVX_THROW(KVXXMLParseDocument(claimed, callback, 4096), KVXCore::KVXIOException, u"Document too large");
    EXPECT_EQ(claimed.reads, 0u) << "refused before anything is read";
    // A stream that claims less than it gives is stopped once past the limit.
    Counting understated(document, 100);
    EXPECT_KVX_THROW(KVXXMLParseDocument(understated, callback, 4096), KVXCore::KVXIOException,
                     u"Document too large");
    Counting fits(document);
    // The limit is inclusive: a document of exactly that size, 5007 bytes here, is parsed.
    KVXXMLParseDocument(fits, callback, document.size());
    EXPECT_EQ(kKVXMaxXMLDocumentBytes, uint64_t(256) << 20);
}

TEST(XMLParseDriverTest, EveryByteIsParsedWhateverTheStreamClaims)
{
    // The parser's buffer is made at the claimed size: a stream that claims
    // less than it gives, or more, or hands its bytes out a few at a time,
    // still has every element parsed once, in order.
    std::string document = "<r>";
    for (int i = 0; i < 3000; ++i)
        document += "<e n=\"" + std::to_string(i) + "\"/>";
    document += "</r>";
    struct Trickle : Counting {
        using Counting::Counting;
        // Hands out at most 7 bytes a read, less than one element, so tags are split across reads
        // all the time.
        size_t read(void* buffer, size_t count) override { return Counting::read(buffer, count < 7 ? count : 7); }
    };
    Counting under(document, 100);
    Counting over(document, document.size() * 4);
    Trickle trickle(document);
    // The cast gives the braced list a single element type; with a Trickle pointer among Counting
    // pointers none could be deduced.
    for (Counting* stream : {&under, &over, static_cast<Counting*>(&trickle)}) {
        KVXRecordingCallback events;
        KVXXMLParseDocument(*stream, events);
        ASSERT_EQ(events.events.size(), 6002u);
        EXPECT_EQ(events.events[1].attributes[0].second, "0");
        // Element i starts at event 1 + 2 * i, so number 2999 is at 5999 of the 6002.
        EXPECT_EQ(events.events[5999].attributes[0].second, "2999");
    }
    Counting understated(document, 100);
    KVXRecordingCallback failing;
    // One byte under the true size is enough for a refusal, and the claim of 100 means this comes
    // out only while reading.
    EXPECT_KVX_THROW(KVXXMLParseDocument(understated, failing, document.size() - 1), KVXCore::KVXIOException,
                     u"Document too large");
}

TEST(XMLParseDriverTest, CallbackExceptionsStopTheParseAndPassThrough)
{
    KVXRecordingCallback callback;
    callback.onStart = [](const char* name, KVXXMLAttributes) {
        if (std::string(name) == "bad")
            KVX_THROW(KVXCore::KVXInvalidArgumentException, u"No attributes provided", "test");
    };
    EXPECT_KVX_THROW(kvxParse("<a><bad/><after/></a>", callback), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
    // The two are +a and +bad: a start is recorded before onStart runs, and nothing follows once
    // it has thrown, not even the end of bad.
    EXPECT_EQ(callback.events.size(), 2u);
    EXPECT_EQ(callback.first("after"), nullptr);
}

TEST(XMLParseDriverTest, EachDocumentStartsAfreshWhateverTheOneBeforeDid)
{
    // A document stopped by its callback, one failing on line 3, and one
    // parsed from inside another's callback leave nothing to the next.
    KVXRecordingCallback stopping;
    stopping.onStart = [](const char* name, KVXXMLAttributes) {
        if (std::string(name) == "stop")
            KVX_THROW(KVXCore::KVXInvalidArgumentException, u"stopped", "test");
    };
    // The document is also unfinished, yet the callback's own exception comes out and not a parse
    // error about the missing end.
    EXPECT_KVX_THROW(kvxParse("<a>\n<stop>", stopping), KVXCore::KVXInvalidArgumentException, u"stopped");
    KVXRecordingCallback failing;
    EXPECT_KVX_THROW(kvxParse("<a>\n\n<b></a>", failing), KVXCore::KVXIOException, u"mismatched tag [line: 3]");

    // The inner parse runs while the outer one is waiting in its callback, so the two must not
    // share any parser state. The outer events go on with -b and then +c at index 3.
    KVXRecordingCallback inner, outer;
    outer.onStart = [&](const char* name, KVXXMLAttributes) {
        if (std::string(name) == "b")
            kvxParse("<x><y/></x>", inner);
    };
    kvxParse("<a><b/><c/></a>", outer);
    EXPECT_EQ(inner.events.size(), 4u);
    ASSERT_EQ(outer.events.size(), 6u);
    EXPECT_EQ(outer.events[3].what, "+c");

    KVXRecordingCallback after;
    EXPECT_KVX_THROW(kvxParse("<a>\n<a x=\"1\" x=\"2\"/></a>", after), KVXCore::KVXIOException,
                     u"duplicate attribute [line: 2]");
    KVXRecordingCallback clean;
    kvxParse("<r><s/></r>", clean);
    EXPECT_EQ(clean.events.size(), 4u);
    EXPECT_EQ(clean.depth(), 0);
}

TEST(XMLParseDriverTest, AParseFromACallbackLeavesTheOuterParseItsMemory)
{
    // The inner documents are large enough to take blocks of every kind; the
    // outer one meets many new names and long texts after each, so that its
    // parser grows its own tables and pools once the inner ones are gone.
    std::string inner = "<i>";
    // The 2000 different names fill the parser's name tables, and the values run from 0 to 96
    // characters, so blocks of many sizes are taken.
    for (int i = 0; i < 2000; ++i)
        inner += "<n" + std::to_string(i) + " v=\"" + std::string(size_t(i % 97), 'q') + "\"/>";
    inner += "</i>";
    std::string outer = "<o>";
    // Each pass starts a nested parse and then brings a new element name, a new attribute name and
    // a longer value, up to 299 * 13 = 3887 characters.
    for (int i = 0; i < 300; ++i)
        outer += "<nest/><m" + std::to_string(i) + " a" + std::to_string(i) + "=\"" + std::string(size_t(i * 13), 'z') +
                 "\">" + std::string(size_t(i), 't') + "</m" + std::to_string(i) + ">";
    outer += "</o>";
    size_t innerEvents = 0;
    KVXRecordingCallback events;
    events.onStart = [&](const char* name, KVXXMLAttributes) {
        if (std::string(name) != "nest")
            return;
        // Local to the call, so the events of one inner parse are gone before the outer parser
        // carries on; only their number is kept.
        KVXRecordingCallback nested;
        kvxParse(inner, nested);
        innerEvents += nested.events.size();
    };
    kvxParse(outer, events);
    // An inner document gives 2 * 2000 + 2 = 4002 events, and it is parsed once for each of the
    // 300 nest elements.
    EXPECT_EQ(innerEvents, size_t(300) * 4002);
    ASSERT_EQ(events.events.back().what, "-o");
    // The last element with the longest value comes after all 300 nested parses, so memory they
    // had overwritten or given back would show in its name or text.
    const KVXXMLEvent* last = events.first("m299");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->attributes, (std::vector<std::pair<std::string, std::string>>{{"a299", std::string(299 * 13, 'z')}}));
}
