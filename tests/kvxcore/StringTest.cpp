/*
 * Checks the string class from outside: where its text is stored, how it is copied, moved and
 * appended to, and how it converts to and from UTF-8, Base64, XML and numbers. Small helpers turn
 * bytes into hex and run the raw UTF-8 coders, and a shared table of malformed sequences feeds
 * several decoding tests. Much of the rest is tables of input and expected output, or loops that
 * put an odd byte at every position or cross every pair of storage forms. Sizes need care
 * throughout: some calls count bytes, others 16-bit units, and a returned length leaves out the
 * terminator.
 */
#include "TestSupport.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace KVXCore;

namespace {

std::string hexOf(const char* bytes, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            out += ' ';
        // Where char is signed, a byte such as 0xC3 is negative and its shift would give a
        // negative index. As unsigned it splits into 12 and 3, which prints "C3".
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string utf8Hex(const std::u16string& text)
{
    // Four bytes per unit is more than enough: a single unit takes at most three bytes and a
    // surrogate pair four for its two units. The extra byte is for the terminator.
    std::vector<char> buffer(text.size() * 4 + 1);
    // The input length is passed in bytes, hence the doubling, while the result is the number of
    // UTF-8 bytes written without the terminator.
    size_t n = KVXString::EncodeUTF8(text.c_str(), text.size() * 2, buffer.data(), buffer.size());
    return hexOf(buffer.data(), n);
}

std::u16string decoded(const std::string& bytes)
{
    // Decoding never yields more units than there are input bytes: a stray byte gives one U+FFFD
    // and a four-byte sequence gives two units. That leaves room for the terminator.
    std::vector<KVXWChar> buffer(bytes.size() + 2);
    // Both the buffer size and the result are in bytes. "ab" returns 4, which the next line halves
    // to two units.
    size_t n = KVXString::DecodeUTF8(bytes.data(), bytes.size(), buffer.data(), buffer.size() * 2);
    return std::u16string(buffer.data(), n / 2);
}

struct MalformedCase {
    const char* name;
    std::string bytes;
    // The units wanted, with one U+FFFD for each longest start of a valid sequence. E2 82 before
    // 'A' is such a start and gives one, while in E0 80 AF the 80 cannot follow E0, so the three
    // bytes give three.
    std::u16string expected;
};

// Multi-byte and malformed sequences, each with ASCII or not around it.
const MalformedCase kMalformed[] = {
    {"lead before a folder separator", "d\xe9/a/b.kvx", u"d\ufffd/a/b.kvx"},
    {"lead at the end of a name", "caf\xe9.kvx", u"caf\ufffd.kvx"},
    {"two-byte lead before ASCII", "\xc3" "A", u"\ufffdA"},
    {"three-byte lead, one good continuation", "\xe2\x82" "A", u"\ufffdA"},
    {"four-byte lead, two good continuations", "\xf0\x9f\x98!", u"\ufffd!"},
    {"stray continuation bytes", "\x80\xbfx", u"\ufffd\ufffdx"},
    {"overlong two-byte form", "\xc0\xaf", u"\ufffd\ufffd"},
    {"overlong three-byte form", "\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},
    {"overlong four-byte form", "\xf0\x8f\xbf\xbf", u"\ufffd\ufffd\ufffd\ufffd"},
    {"bytes that never lead", "\xf5\xff\xfe", u"\ufffd\ufffd\ufffd"},
    {"lead followed by a lead", "\xe9\xc3\xa9", u"\ufffd\u00e9"},
    {"highest code point", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
    {"lone surrogate of an older file", "\xed\xa0\x80", std::u16string(1, char16_t(0xD800))},
    {"surrogate pair of an older file", "\xed\xa0\xbd\xed\xb8\x80", u"\U0001F600"},
};

// ASCII text of the given length from filler (position to byte), with the
// odd bytes placed before position at (nowhere when at > length), and the
// units it decodes to.
template <typename Filler>
std::pair<std::string, std::u16string> asciiAround(size_t length, size_t at, const char* odd,
                                                   const std::u16string& oddUnits, Filler filler)
{
    std::pair<std::string, std::u16string> made;
    // The loop runs one step past the last filler byte so that the odd bytes can also go at the
    // very end. With length 3, at 1 and C3 A9 as the odd bytes, filler a b c becomes a C3 A9 b c,
    // expected as the units a, U+00E9, b, c.
    for (size_t i = 0; i <= length; ++i) {
        if (i == at) {
            made.first += odd;
            made.second += oddUnits;
        }
        if (i < length) {
            made.first += filler(i);
            made.second += char16_t(static_cast<unsigned char>(filler(i)));
        }
    }
    return made;
}

} // namespace

// Whether it is built from "", u"", a null pointer or nothing, an empty string holds no buffer:
// its pointer is null and its capacity 0, and it still counts as being on the heap.
TEST(StringTest, EmptyStrings)
{
    KVXString fromNarrow(""), fromWide(u""), plain, fromNull(static_cast<const char*>(nullptr));
    for (KVXString* s : {&fromNarrow, &fromWide, &plain, &fromNull}) {
        EXPECT_EQ(static_cast<const KVXWChar*>(*s), nullptr);
        EXPECT_EQ(s->chars(), 0u);
        EXPECT_TRUE(s->onHeap());
        EXPECT_EQ(s->capacity(), 0u);
    }
    // Comparison with a raw pointer tells null from zero-length text, so an empty string equals a
    // null pointer but not u"". Two empty string objects are equal, even when one was built from
    // u"".
    EXPECT_FALSE(plain == u"");
    EXPECT_TRUE(plain == static_cast<const KVXWChar*>(nullptr));
    EXPECT_TRUE(plain == fromWide);
    EXPECT_FALSE(KVXString(u"a") == static_cast<const KVXWChar*>(nullptr));
}

// Capacity counts the terminator. Fifteen units and their zero fill the 16 inline places exactly,
// and sixteen units need a heap buffer of 17.
TEST(StringTest, StorageRuleInlineAndHeap)
{
    std::u16string fifteen(15, u'a'), sixteen(16, u'b');
    KVXString inlineText(fifteen.c_str());
    EXPECT_FALSE(inlineText.onHeap());
    EXPECT_EQ(inlineText.capacity(), 16u);
    EXPECT_EQ(wide(inlineText), fifteen);

    KVXString heapText(sixteen.c_str());
    EXPECT_TRUE(heapText.onHeap());
    EXPECT_EQ(heapText.capacity(), 17u);
    EXPECT_EQ(wide(heapText), sixteen);

    // A buffer above 64 units is never kept for shorter text.
    KVXString big(std::u16string(100, u'x').c_str());
    // The old buffer has 101 units, so it is given up for one of exactly 3. The text does not move
    // inline although it would fit there.
    big = u"hi";
    EXPECT_TRUE(big.onHeap());
    EXPECT_EQ(big.capacity(), 3u);
    EXPECT_EQ(wide(big), u"hi");

    // A buffer of at most 64 units is reused; the text stays on the heap.
    KVXString medium(std::u16string(40, u'x').c_str());
    medium = u"hi";
    EXPECT_TRUE(medium.onHeap());
    EXPECT_EQ(medium.capacity(), 41u);
    EXPECT_EQ(wide(medium), u"hi");

    // Clearing gives up even a buffer that a store would have reused.
    medium.clear();
    EXPECT_EQ(static_cast<const KVXWChar*>(medium), nullptr);
    EXPECT_EQ(medium.capacity(), 0u);
}

TEST(StringTest, AssignmentCopyAndSelfStore)
{
    KVXString a(u"hello world, a longer text");
    KVXString b(a);
    EXPECT_TRUE(a == b);
    KVXString& same = a;
    // Going through the reference makes this a store of the string into itself, which must not
    // release the text before reading it.
    a = same;
    EXPECT_EQ(wide(a), u"hello world, a longer text");
    // Text taken from the string's own buffer survives the store.
    a = static_cast<const KVXWChar*>(a) + 6;
    EXPECT_EQ(wide(a), u"world, a longer text");
    // The count limits what is read, so only "abc" is taken.
    a.assign("abcdef", 3);
    EXPECT_EQ(wide(a), u"abc");
    // A null source gives an empty string even with a count of 3; the count must not lead to a
    // read.
    a.assign(nullptr, 3);
    EXPECT_TRUE(a.isEmpty());
    KVXString moved(std::move(b));
    EXPECT_EQ(wide(moved), u"hello world, a longer text");
    // The class promises more than the usual unspecified state after a move: the source is empty
    // and can still be queried.
    EXPECT_TRUE(b.isEmpty());
}

// Starts inline at 4 units and crosses to the heap. The bytes C3 A9 add one unit, not two, so the
// text has 5 units, then 25 with the twenty z, then 50 when appended to itself.
TEST(StringTest, AppendInPlaceAndGrowing)
{
    KVXString s(u"ab");
    s.append(u"cd");
    EXPECT_FALSE(s.onHeap());
    s.append("\xc3\xa9");
    EXPECT_EQ(wide(s), u"abcd\u00e9");
    s.append(KVXString(std::u16string(20, u'z').c_str()));
    EXPECT_EQ(wide(s), u"abcd\u00e9" + std::u16string(20, u'z'));
    // Source and destination are the same object here, so the length has to be taken before the
    // text grows and the old text must outlive any change of buffer.
    s.append(s);
    EXPECT_EQ(s.chars(), 50u);
    KVXString empty;
    empty.append(u"x");
    EXPECT_EQ(wide(empty), u"x");
}

// A run of appends moves the text a number of times that grows with the
// logarithm of its length, not with the number of appends; what was
// appended reads back whole, in every form it can come in.
TEST(StringTest, AppendsGrowTheBufferGeometrically)
{
    KVXString s(u"start");
    std::u16string expected(u"start");
    int moves = 0;
    for (int i = 0; i < 1000; ++i) {
        // A changed capacity stands for one move of the text, since the buffer's address is not
        // compared.
        const uint32_t before = s.capacity();
        switch (i % 4) {
        case 0:
            s.append(u"w");
            expected += u"w";
            break;
        case 1:
            s.append("n\xc3\xa9");
            expected += u"n\u00e9";
            break;
        case 2:
            s.append(KVXString(u"sx"));
            expected += u"sx";
            break;
        default:
            // Text inside the string's own buffer.
            s.append(static_cast<const KVXWChar*>(s) + s.chars() - 1);
            expected += expected.back();
            break;
        }
        moves += s.capacity() != before;
    }
    EXPECT_EQ(wide(s), expected);
    // Four appends add 6 units, so the text ends at 5 + 250 * 6 = 1505 units. Doubling from 16
    // passes that in 7 moves and growth by half in about 12, while a fixed step per append would
    // take hundreds.
    EXPECT_LE(moves, 12);
    s.append(s);
    EXPECT_EQ(wide(s), expected + expected);
    // A store afterwards still follows the storage rule.
    s = u"hi";
    // The long buffer is above 64 units, so it is replaced by one for two units and the
    // terminator, without the slack that appends leave.
    EXPECT_EQ(s.capacity(), 3u);
    EXPECT_EQ(wide(s), u"hi");
}

// Only what the text and its terminator need is written: shorter text
// stored over longer text, or into a reused buffer, ends where it should.
TEST(StringTest, StoresEndTheirTextWhateverTheBufferHeld)
{
    KVXString s(std::u16string(40, u'x').c_str());
    s = u"abc";
    // Counts up to the first zero instead of asking for the stored length. If the terminator were
    // missing, the count would run on into the x units left from the earlier text.
    EXPECT_EQ(KVXWideLength(static_cast<const KVXWChar*>(s)), 3u);
    // Fills the inline room to its last text unit, so the shorter text stored after the clear has
    // to write its own terminator there.
    KVXString t(u"fifteen units..");
    t.clear();
    t = "ab";
    EXPECT_EQ(KVXWideLength(static_cast<const KVXWChar*>(t)), 2u);
    std::unique_ptr<KVXString> fixed(KVXString::BuildFixedASCIIString("abc"));
    EXPECT_EQ(std::string(fixed->fixedASCIIBytes()), "abc");
    EXPECT_EQ(wide(KVXString(u"abcdef").substring(2, 2)), u"cd");
}

// An embedded zero ends the text for the ordering, as wcscmp reads it.
TEST(StringTest, OrderingStopsAtAZeroUnit)
{
    KVXString a;
    // The explicit count carries the zero into the string, which then has 3 units although its
    // ordering sees only "a".
    a.assign("a\0b", 3);
    ASSERT_EQ(a.chars(), 3u);
    const KVXString justA(u"a"), ab(u"ab");
    // Neither is less than the other, so the ordering treats them as equivalent despite their
    // different lengths. A sorted container using this ordering would take them for one key.
    EXPECT_FALSE(a < justA);
    EXPECT_FALSE(justA < a);
    EXPECT_TRUE(a < ab);
    EXPECT_FALSE(ab < a);
    EXPECT_TRUE(justA < ab);
}

// Covers each encoded width and its limits: U+07FF is the last code point in two bytes, U+0800 the
// first in three. U+20AC, for example, splits into the bits 0010, 000010 and 101100, which gives
// E2 82 AC.
TEST(StringTest, Utf8MatchesPythonCodecs)
{
    // Byte values produced by Python's str.encode('utf-8').
    struct Case {
        std::u16string text;
        const char* hex;
    } const cases[] = {
        {u"A", "41"},
        {u"\u00e9", "C3 A9"},
        {u"\u20ac", "E2 82 AC"},
        {u"A\u00e9\u20ac", "41 C3 A9 E2 82 AC"},
        {u"\U0001F600", "F0 9F 98 80"},
        {u"x\U00010348y", "78 F0 90 8D 88 79"},
        {u"\u07ff\u0800\uffff", "DF BF E0 A0 80 EF BF BF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8Hex(c.text), c.hex);
        // And back again.
        KVXString s(c.text.c_str());
        char* bytes = nullptr;
        // This form of getUTF8 allocates the buffer and hands it to the caller, who must free it
        // with delete[].
        size_t n = s.getUTF8(&bytes);
        EXPECT_EQ(wide(KVXString(std::string(bytes, n).c_str())), c.text);
        delete[] bytes;
    }
}

TEST(StringTest, Utf8DecodeRules)
{
    EXPECT_EQ(decoded("\xc3\xa9"), u"\u00e9");
    EXPECT_EQ(decoded("\xf0\x9f\x98\x80"), u"\U0001F600");
    // Older files hold a pair of 3-byte surrogate sequences.
    EXPECT_EQ(decoded("\xed\xa0\xbd\xed\xb8\x80"), u"\U0001F600");
    // Cut-off sequences never read past the input.
    EXPECT_EQ(decoded(std::string("a\xe2\x82", 3)), u"a\ufffd");
    EXPECT_EQ(decoded(std::string("\xf0\x9f", 2)), u"\ufffd");
    EXPECT_EQ(decoded(std::string("\xc3", 1)), u"\ufffd");
    // Beyond U+10FFFF: the lead cannot start a sequence with that second
    // byte, and each continuation byte left over stands alone.
    EXPECT_EQ(decoded("\xf4\x90\x80\x80"), u"\ufffd\ufffd\ufffd\ufffd");
    EXPECT_EQ(decoded(""), u"");
}

TEST(StringTest, Utf8DecodeChecksEveryContinuationByte)
{
    // A bad byte ends the sequence as one U+FFFD and starts anew: nothing
    // that follows is swallowed.
    for (const MalformedCase& c : kMalformed)
        EXPECT_EQ(decoded(c.bytes), c.expected) << c.name;
    // The constructor from narrow text decodes the same way.
    EXPECT_EQ(wide(KVXString("d\xe9/a/b.kvx")), u"d\ufffd/a/b.kvx");
}

// A buffer must also hold the terminator, which the returned length leaves out. The text takes 1 +
// 2 + 3 = 6 bytes, so 6 is refused and 7 is enough.
TEST(StringTest, Utf8BufferLimits)
{
    const std::u16string text = u"A\u00e9\u20ac";
    char six[6], seven[7];
    EXPECT_KVX_THROW(KVXString::EncodeUTF8(text.c_str(), 6, six, sizeof six), KVXOverflowException,
                     u"Buffer too small");
    EXPECT_EQ(KVXString::EncodeUTF8(text.c_str(), 6, seven, sizeof seven), 6u);
    EXPECT_EQ(seven[6], 0);
    // With a null buffer the call only measures, so a caller can size the buffer first and add one
    // for the terminator.
    EXPECT_EQ(KVXString::EncodeUTF8(text.c_str(), 6, nullptr, 0), 6u);
    // Stops at a zero unit.
    const KVXWChar withZero[] = {u'a', 0, u'b'};
    // The input size of 6 bytes covers three units, but counting ends at the zero after the first.
    EXPECT_EQ(KVXString::EncodeUTF8(withZero, 6, nullptr, 0), 1u);
    char one[1], three8[3], four[4];
    EXPECT_KVX_THROW(KVXString::EncodeUTF8(u"abc", 6, one, sizeof one), KVXOverflowException, u"Buffer too small");
    EXPECT_KVX_THROW(KVXString::EncodeUTF8(u"abc", 6, three8, sizeof three8), KVXOverflowException,
                     u"Buffer too small");
    EXPECT_EQ(KVXString::EncodeUTF8(u"abc", 6, four, sizeof four), 3u);
    EXPECT_EQ(std::string(four), "abc");
    // The text takes 4 bytes with the two-byte last character, so it fills the buffer and leaves
    // no place for the terminator.
    EXPECT_KVX_THROW(KVXString::EncodeUTF8(u"ab\u00e9", 6, four, sizeof four), KVXOverflowException,
                     u"Buffer too small");
    EXPECT_EQ(KVXString::EncodeUTF8(u"ab\u00e9c", 8, nullptr, 0), 5u);
    EXPECT_EQ(utf8Hex(u"ab\u00e9c"), "61 62 C3 A9 63");

    KVXWChar units[2];
    // Two units would fill the buffer exactly. The terminator makes three necessary, as the next
    // call shows.
    EXPECT_KVX_THROW(KVXString::DecodeUTF8("ab", 2, units, sizeof units), KVXOverflowException,
                     u"Buffer too small.");
    KVXWChar three[3];
    EXPECT_EQ(KVXString::DecodeUTF8("ab", 2, three, sizeof three), 4u);
    // The last argument is 4 bytes, room for the two halves of the surrogate pair but not for the
    // zero after them.
    EXPECT_KVX_THROW(KVXString::DecodeUTF8("\xf0\x9f\x98\x80", 4, three, 4), KVXOverflowException,
                     u"Buffer too small.");
}

// Text of every length up to past the inline size, with one non-ASCII or
// invalid byte at every position: ASCII runs on either side widen unit for
// unit and the odd byte decodes as on its own.
TEST(StringTest, DecodesAsciiRunsAroundOtherBytesAtEveryPosition)
{
    const struct {
        const char* bytes;
        char16_t unit;
    } odd[] = {{"\xc3\xa9", u'\u00e9'}, {"\xff", u'\ufffd'}};
    for (const auto& c : odd) {
        for (size_t length = 0; length <= 40; ++length) {
            // at == length + 1: no odd byte at all
            for (size_t at = 0; at <= length + 1; ++at) {
                const auto [text, expected] = asciiAround(length, at, c.bytes, std::u16string(1, c.unit),
                                                          [](size_t i) { return char('a' + i % 26); });
                // Construction and assignment are both covered, since each takes narrow text into
                // a string.
                KVXString built(text.c_str());
                KVXString assigned;
                assigned = text.c_str();
                for (const KVXString* s : {&built, &assigned}) {
                    ASSERT_EQ(s->chars(), expected.size()) << length << " " << at;
                    const KVXWChar* units = *s;
                    // With length 0 and no odd byte the string is empty and its pointer null, so
                    // it must not be used to build the comparison text.
                    EXPECT_EQ(units ? std::u16string(units, s->chars()) : std::u16string(), expected)
                        << length << " " << at;
                }
            }
        }
    }
    // A buffer short of a long ASCII run takes the units that fit before it fails.
    KVXWChar ten[10] = {};
    EXPECT_KVX_THROW(KVXString::DecodeUTF8("abcdefghijklmnopqrst", 20, ten, sizeof ten), KVXOverflowException,
                     u"Buffer too small.");
    // Nine units and not ten, because the last place is kept for the terminator.
    EXPECT_EQ(std::u16string(ten, 9), u"abcdefghi");
}

// Long ASCII runs, with bytes next to the high-bit boundary, around one
// multi-byte or malformed sequence at every offset: each side widens unit for
// unit whatever the chunk it falls in, and the sequence decodes as on its own.
TEST(StringTest, DecodesLongAsciiRunsAroundMalformedSequencesAtEveryOffset)
{
    // 0x7F and 0x01 sit at the ends of the ASCII range.
    auto filler = [](size_t i) { return char(i % 3 == 0 ? 0x7F : i % 3 == 1 ? 0x01 : 'a' + i % 26); };
    for (const MalformedCase& c : kMalformed) {
        for (size_t length = 0; length <= 72; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                // The text is passed on as a C string below, so neither the filler nor the
                // sequences may contain a zero byte. This is why the filler's lowest value is
                // 0x01.
                const auto [text, expected] = asciiAround(length, at, c.bytes.c_str(), c.expected, filler);
                // The exact buffer, then each way a string takes narrow text.
                std::vector<KVXWChar> exact(expected.size() + 1);
                // The buffer holds the expected units and the terminator with nothing to spare, so
                // a decoder that asked for more room than the text needs would throw here.
                const size_t bytes = KVXString::DecodeUTF8(text.data(), text.size(), exact.data(), exact.size() * 2);
                ASSERT_EQ(std::u16string(exact.data(), bytes / 2), expected) << c.name << " " << length << " " << at;
                KVXString built(text.c_str());
                // The leading x shifts the destination by one unit, so the same bytes are also
                // widened to a different offset.
                KVXString appended("x");
                appended.append(text.c_str());
                EXPECT_EQ(wide(built), expected) << c.name << " " << length << " " << at;
                EXPECT_EQ(wide(appended), u"x" + expected) << c.name << " " << length << " " << at;
            }
        }
    }
    // Sequences packed between short runs of every width.
    for (size_t run = 1; run <= 20; ++run) {
        std::string text;
        std::u16string expected;
        for (size_t i = 0; i < 200; ++i) {
            // A run of 1 puts a sequence before every ASCII byte, a run of 20 before every
            // twentieth. The index i also selects the sequence, so neighbours usually differ.
            if (i % run == 0) {
                text += kMalformed[i % std::size(kMalformed)].bytes;
                expected += kMalformed[i % std::size(kMalformed)].expected;
            }
            // The ASCII byte after each sequence keeps an unfinished one, or a lone surrogate,
            // from joining with the sequence that follows.
            text += filler(i);
            expected += char16_t(static_cast<unsigned char>(filler(i)));
        }
        EXPECT_EQ(decoded(text), expected) << run;
        EXPECT_EQ(wide(KVXString(text.c_str())), expected) << run;
    }
}

TEST(StringTest, GetUtf8)
{
    KVXString empty;
    // An empty string accepts a missing buffer and returns 0. Text that has something to write
    // throws instead, so unlike EncodeUTF8 this call cannot be used to measure.
    EXPECT_EQ(empty.getUTF8(nullptr, 0), 0u);
    KVXString s(u"\u00e9t\u00e9");
    EXPECT_KVX_THROW(s.getUTF8(nullptr, 4), KVXInvalidArgumentException, u"No output buffer provided");
    // The cast picks the overload that allocates its result; there the null is the place for the
    // returned pointer.
    EXPECT_KVX_THROW(s.getUTF8(static_cast<char**>(nullptr)), KVXInvalidArgumentException,
                     u"No output buffer provided");
    char buffer[16];
    // Two accented letters of two bytes and one plain letter make 5 bytes.
    EXPECT_EQ(s.getUTF8(buffer, sizeof buffer), 5u);
    EXPECT_EQ(hexOf(buffer, 5), "C3 A9 74 C3 A9");
    EXPECT_EQ(s.toUTF8<std::string>(), "\xc3\xa9t\xc3\xa9");
}

TEST(StringTest, ToUtf8GivesTheBytesOfGetUtf8)
{
    // Three-byte units, a surrogate pair (each half on its own), a lone
    // surrogate, heap text of units that all take three bytes, and the
    // fixed-ASCII form.
    const KVXWChar units[] = {u'a', 0x20AC, 0xD83D, 0xDE00, 0xDC00, u'z', 0};
    std::unique_ptr<KVXString> fixed(KVXString::BuildFixedASCIIString("\x80pass\xff"));
    for (const KVXString* text : {new KVXString(units), new KVXString(std::u16string(40, 0xFFFF).c_str()),
                                  new KVXString(*fixed)}) {
        // Takes ownership at the start of each turn. The checks below are EXPECTs, which do not
        // leave the loop, so the strings still waiting in the list get their turn to be freed.
        std::unique_ptr<const KVXString> held(text);
        char* bytes = nullptr;
        const size_t n = text->getUTF8(&bytes);
        // The two conversions are compared with each other and not with fixed bytes, so this test
        // shows that they agree, not that either is right.
        EXPECT_EQ(text->toUTF8<std::string>(), std::string(bytes, n));
        delete[] bytes;
    }
    EXPECT_EQ(KVXString().toUTF8<std::string>(), "");
}

// Every group of three bytes gives four characters, and a remainder of one or two bytes gives two
// or three, filled up with '=' only in the padded form. The bytes FB FF FE split into 62, 63, 63,
// 62, so the unpadded form changes the two middle characters and keeps '+'.
TEST(StringTest, Base64MatchesPython)
{
    // Padded values from Python's base64.b64encode; unpadded ones use '_' for '/'.
    struct Case {
        std::vector<uint8_t> data;
        const char* padded;
        const char* unpadded;
    } const cases[] = {
        {{}, "", ""},
        {{'f'}, "Zg==", "Zg"},
        {{'f', 'o'}, "Zm8=", "Zm8"},
        {{'f', 'o', 'o'}, "Zm9v", "Zm9v"},
        {{'f', 'o', 'o', 'b'}, "Zm9vYg==", "Zm9vYg"},
        {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy", "Zm9vYmFy"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, "AAECAwQFBgcICQoLDA0ODw==",
         "AAECAwQFBgcICQoLDA0ODw"},
        {{0xfb, 0xff, 0xfe}, "+//+", "+__+"},
    };
    for (const Case& c : cases) {
        for (bool padded : {true, false}) {
            const std::string expected = padded ? c.padded : c.unpadded;
            // A null buffer asks for the length only. In the first case the data is empty too, and
            // its pointer may be null.
            EXPECT_EQ(KVXString::EncodeBase64(c.data.data(), c.data.size(), nullptr, 0, padded), expected.size());
            std::vector<char> out(expected.size() + 1, 0);
            size_t n = KVXString::EncodeBase64(c.data.data(), c.data.size(), out.data(), out.size(), padded);
            EXPECT_EQ(std::string(out.data(), n), expected);
        }
    }
    const uint8_t sixteen[16] = {};
    // Sixteen bytes without padding give 5 * 4 + 2 = 22 characters, so 21 is too small even before
    // the terminator.
    char shortBuffer[21];
    EXPECT_KVX_THROW(KVXString::EncodeBase64(sixteen, 16, shortBuffer, sizeof shortBuffer, false),
                     KVXOverflowException, u"Buffer too small");
}

// This overload works byte by byte: C3 A9 becomes two references, not one for U+00E9, and a zero
// byte inside the given length is dropped.
TEST(StringTest, NarrowXmlEscaping)
{
    struct Case {
        std::string in;
        std::string out;
    } const cases[] = {
        {"a<b", "a&lt;b"},
        {"x\ny", "x&#x0A;y"},
        {"&\"'>", "&amp;&quot;&apos;&gt;"},
        {std::string("a\0b", 3), "ab"},
        {"\xc3\xa9", "&#xC3;&#xA9;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KVXString::EncodeXML(c.in.data(), c.in.size(), nullptr, 0), c.out.size());
        std::vector<char> buffer(c.out.size() + 1);
        EXPECT_EQ(KVXString::EncodeXML(c.in.data(), c.in.size(), buffer.data(), buffer.size()), c.out.size());
        // Reading the buffer as a C string, without the returned length, also checks the
        // terminator.
        EXPECT_EQ(std::string(buffer.data()), c.out);
    }
    char buffer[6];
    // The escaped text "a&lt;b" has 6 characters and needs a seventh place for its terminator.
    EXPECT_KVX_THROW(KVXString::EncodeXML("a<b", 3, buffer, 6), KVXOverflowException,
                     u"XML buffer provided is too small");
    EXPECT_KVX_THROW(KVXString::EncodeXML("abc", 3, buffer, 2), KVXOverflowException,
                     u"XML buffer provided is too small");
    EXPECT_KVX_THROW(KVXString::EncodeXML(nullptr, 3, buffer, 6), KVXInvalidArgumentException, u"Invalid argument");
    // A length of 0 is refused like a null pointer, where the Base64 encoder accepts empty input.
    EXPECT_KVX_THROW(KVXString::EncodeXML("a", 0, buffer, 6), KVXInvalidArgumentException, u"Invalid argument");
}

// The flag changes the spelling as well as the range. Without it a newline becomes the short
// lower-case "&#xa;"; with it, the four-digit "&#x000A;", and a surrogate pair becomes one
// reference of eight digits. A lone low surrogate is written as it stands.
TEST(StringTest, WideXmlEscaping)
{
    struct Case {
        std::u16string in;
        bool escapeNonASCII;
        std::u16string out;
    } const cases[] = {
        {u"\u00e9", false, u"\u00e9"},
        {u"a\nb\r", false, u"a&#xa;b&#xd;"},
        {u"<&>\"'", false, u"&lt;&amp;&gt;&quot;&apos;"},
        {u"\u00e9", true, u"&#x00E9;"},
        {u"\n", true, u"&#x000A;"},
        {u"\U0001F600", true, u"&#x0001F600;"},
        {u"\xDE00", true, u"&#xDE00;"},
        {u"\x01", false, u"\x01"},
    };
    for (const Case& c : cases) {
        // The input length is in units here, while the result and the output size are in bytes.
        // Mixing them up would halve or double a buffer.
        size_t bytes = KVXString::EncodeXML(c.in.c_str(), c.in.size(), nullptr, 0, c.escapeNonASCII);
        EXPECT_EQ(bytes, c.out.size() * 2);
        std::vector<KVXWChar> buffer(c.out.size() + 1);
        KVXString::EncodeXML(c.in.c_str(), c.in.size(), buffer.data(), buffer.size() * 2, c.escapeNonASCII);
        EXPECT_EQ(wide(buffer.data()), c.out);
    }
    // The literal is split because 'a' is a hex digit and would otherwise be read as part of the
    // escape. It puts an ordinary letter after a high surrogate, where a low one is required, and
    // even the measuring call throws.
    const std::u16string lone = u"\xD83D" u"a";
    EXPECT_KVX_THROW(KVXString::EncodeXML(lone.c_str(), lone.size(), nullptr, 0, true), KVXInvalidArgumentException,
                     u"Not a valid Unicode string");
    KVXWChar small[4]; // "&lt;" and its terminator need 5 units
    EXPECT_KVX_THROW(KVXString::EncodeXML(u"<", 1, small, sizeof small, false), KVXOverflowException,
                     u"XML buffer provided is too small");
}

TEST(StringTest, FindCharacterAndSubstring)
{
    struct Case {
        const KVXWChar* text;
        std::u16string needle;
        // Counted from the start when searching forward and from the end when searching in
        // reverse. In "abcabc" a reverse search for c with offset 1 leaves out the last unit and
        // finds the c at 2.
        int offset;
        bool reverse;
        int expected;
    } const cases[] = {
        {u"abcabc", u"c", 0, true, 5},   {u"abcabc", u"c", 1, true, 2},   {u"abc", u"a", 3, false, -1},
        {u"abcabc", u"b", 2, false, 4},  {u"abcabc", u"bc", 0, false, 1}, {u"abcabc", u"bc", 2, false, 4},
        {u"abcabc", u"bc", 0, true, 4},  {u"abcabc", u"bc", 2, true, 1},  {u"abcabc", u"ca", 0, false, 2},
        {u"abcabc", u"cx", 0, false, -1}, {u"abcab", u"abc", 1, false, -1}, {u"abcabc", u"c", 0, false, 2},
        {nullptr, u"a", 0, false, -1},   {u"", u"a", 0, false, -1},
    };
    for (const Case& c : cases) {
        // Needles of one unit go to the single-character overload and longer ones to the text
        // overload, so one table covers both.
        int got = c.needle.size() == 1 ? KVXString::Find(c.text, c.needle[0], c.offset, c.reverse)
                                       : KVXString::Find(c.text, c.needle.c_str(), c.offset, c.reverse);
        EXPECT_EQ(got, c.expected) << narrow(wide(c.text)) << " / " << narrow(c.needle) << " @" << c.offset;
    }
    EXPECT_EQ(KVXString::Find(u"abc", static_cast<const KVXWChar*>(nullptr), 0, false), -1);
    // An offset at or past the end just finds nothing, but a negative one is an error in both
    // overloads.
    EXPECT_KVX_THROW(KVXString::Find(u"abc", u'a', -1, false), KVXInvalidArgumentException,
                     u"iOffset must be greater than or equal to zero.");
    EXPECT_KVX_THROW(KVXString::Find(u"abc", u"a", -1, true), KVXInvalidArgumentException,
                     u"iOffset must be greater than or equal to zero.");
    KVXString s(u"a\\b\\c");
    EXPECT_EQ(s.findLast(u'\\'), 3);
    EXPECT_EQ(s.find(u"b\\", 0, false), 2);
    EXPECT_EQ(KVXString().findLast(u'x'), -1);
}

// A count past the end is cut to what is left. A start equal to the length is refused and does not
// give an empty piece, so an empty string has no valid start at all.
TEST(StringTest, Substring)
{
    KVXString s(u"abcdef");
    EXPECT_EQ(wide(s.substring(2, 3)), u"cde");
    EXPECT_EQ(wide(s.substring(2, 10)), u"cdef");
    EXPECT_EQ(wide(s.substring(2, KVXString::kAllChars)), u"cdef");
    EXPECT_KVX_THROW(s.substring(6, 1), KVXInvalidArgumentException, u"Invalid starting position");
    EXPECT_KVX_THROW(KVXString().substring(0, 1), KVXInvalidArgumentException, u"Invalid starting position");
}

// Copies and cuts keep the text, its terminator and the form the storage
// rule gives such text: inline below 16 units, on the heap from 16.
TEST(StringTest, CopiesAndCutsKeepTheTextAndItsForm)
{
    // This string has two units but sits in its old heap buffer of 41. The table expects its copy
    // to be inline: a copy follows the length of the text, not the storage of its source.
    KVXString reused(std::u16string(40, u'x').c_str());
    reused = u"hi";
    std::unique_ptr<KVXString> ascii(KVXString::BuildFixedASCIIString("abc"));
    std::unique_ptr<KVXString> asciiLong(KVXString::BuildFixedASCIIString(std::string(30, 'w').c_str()));
    const KVXString empty, one(u"a"), fifteen(std::u16string(15, u'f').c_str()),
        sixteen(std::u16string(16, u's').c_str());
    // The onHeap field is what the copy must report, which can differ from the source.
    struct Case {
        const KVXString* source;
        bool onHeap;
    } cases[] = {{&empty, true},  {&one, false},    {&fifteen, false},  {&sixteen, true},
                 {&reused, false}, {ascii.get(), false}, {asciiLong.get(), false}};
    for (const Case& c : cases) {
        const KVXString& source = *c.source;
        SCOPED_TRACE(std::to_string(source.chars()) + (source.isFixedASCII() ? " narrow" : " wide"));
        KVXString copy(source);
        EXPECT_TRUE(copy == source);
        EXPECT_EQ(copy.chars(), source.chars());
        EXPECT_EQ(copy.isFixedASCII(), source.isFixedASCII());
        EXPECT_EQ(copy.onHeap(), c.onHeap);
        if (source.isFixedASCII()) {
            // The fixed form throws when asked for wide text, so its bytes are compared through
            // its own accessor.
            EXPECT_EQ(std::string(copy.fixedASCIIBytes()), std::string(source.fixedASCIIBytes()));
        } else if (!source.isEmpty()) {
            EXPECT_EQ(static_cast<const KVXWChar*>(copy)[copy.chars()], 0);
        }
        KVXString moved(std::move(copy));
        EXPECT_TRUE(moved == source);
        EXPECT_TRUE(copy.isEmpty());
    }
    const std::u16string text = u"abcdefghijklmnopqrst";
    const KVXString whole(text.c_str());
    for (uint32_t start = 0; start < text.size(); ++start) {
        // Takes every non-empty piece of the 20-unit text, so the lengths pass from 15, still
        // inline, to 16, the first on the heap.
        for (uint32_t count = 1; start + count <= text.size(); ++count) {
            SCOPED_TRACE(std::to_string(start) + "+" + std::to_string(count));
            const KVXString cut = whole.substring(start, count);
            EXPECT_EQ(wide(cut), text.substr(start, count));
            EXPECT_EQ(cut.chars(), count);
            EXPECT_EQ(cut.onHeap(), count >= KVXString::kInlineUnits);
            EXPECT_EQ(static_cast<const KVXWChar*>(cut)[count], 0);
            EXPECT_TRUE(cut == KVXString(text.substr(start, count).c_str()));
        }
    }
}

// An exponent counts only with a sign: "1e5" stops at the e and gives 1, while "1.5e+02" gives
// 150. A comma serves as the decimal point, leading blanks are skipped, and reading stops quietly
// at the first character that does not fit.
TEST(StringTest, ParseDouble)
{
    struct Case {
        const char* text;
        double value;
    } const cases[] = {
        {"-12.5", -12.5}, {"3,25", 3.25}, {"1.5e+02", 150}, {"2e-1", 0.2}, {"1e5", 1},
        {"+5", 5},        {"  7.5", 7.5}, {"\t-2", -2},     {"", 0},      {"12", 12},
        {"1.5.3", 1.5},   {"1e", 1},      {"0.125", 0.125}, {"1E+3x", 1000},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(KVXString::ParseDouble(c.text), c.value) << c.text;
    EXPECT_EQ(KVXString::ParseDouble(nullptr), 0.0);
    // Exponents from outside input are bounded: these return at once.
    EXPECT_TRUE(std::isinf(KVXString::ParseDouble("1e+9999999999")));
    EXPECT_EQ(KVXString::ParseDouble("1e-9999999999999999999999"), 0.0);
    EXPECT_TRUE(std::isinf(KVXString::ParseDouble("-1e+400")));
    EXPECT_LT(KVXString::ParseDouble("-1e+400"), 0);
    // Long digit runs must reach the limits without an exponent too: this is 1e-401, which
    // underflows to 0, and the next line is 1e400, which overflows to infinity.
    EXPECT_EQ(KVXString::ParseDouble(("0." + std::string(400, '0') + "1").c_str()), 0.0);
    EXPECT_TRUE(std::isinf(KVXString::ParseDouble(("1" + std::string(400, '0')).c_str())));
    EXPECT_EQ(KVXString::ParseDouble("1e-400"), 0.0);
    // Negative and positive zero compare equal, so the sign of the result is not checked.
    EXPECT_EQ(KVXString::ParseDouble("-0.0"), 0.0);
}

// Seventeen significant digits identify any double. The list includes the smallest normal and the
// largest finite value, and 2^53 + 1, which the literal itself already rounds to 2^53. The
// exponents printed by "%g" carry a sign, as ParseDouble requires.
TEST(StringTest, ParseDoubleReadsBackEveryWrittenValue)
{
    // Values written with "%.17g" come back bit for bit.
    const double values[] = {0.1, 1.0 / 3.0, 2.2250738585072014e-308, 1.7976931348623157e+308, 123456.789e-12,
                             -9007199254740993.0, 6.02214076e23, 1e-5};
    for (double v : values) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", v);
        EXPECT_EQ(KVXString::ParseDouble(text), v) << text;
    }
}

// Short decimals, read the quick way, come out as the exact conversion of
// the same digits gives them, bit for bit.
TEST(StringTest, ParseDoubleReadsShortDecimalsExactly)
{
    // With a fixed seed this generator gives the same numbers everywhere, so a failing text comes
    // back on the next run.
    std::mt19937_64 random(59);
    for (int i = 0; i < 20000; ++i) {
        // Gives 1 to 15 digits. Such a number is below 2^53 and powers of ten up to 10^22 are
        // exact doubles, so a single division already rounds correctly.
        const int digits = 1 + int(random() % 15);
        std::string text;
        for (int d = 0; d < digits; ++d)
            text += char('0' + random() % 10);
        // Position 0 gives text such as ".25", and the position after the last digit means no
        // point at all. A point is therefore followed by at least one digit.
        const size_t point = random() % (text.size() + 1);
        if (point < text.size())
            text.insert(point, ".");
        if (random() % 4 == 0)
            text.insert(0, "-");
        double expected = 0;
        // The sign is left out here and applied after the conversion. Negation is exact, so this
        // cannot change the rounding.
        const char* from = text.c_str() + (text[0] == '-');
        std::string canonical = *from == '.' ? "0" + std::string(from) : std::string(from);
        std::from_chars(canonical.data(), canonical.data() + canonical.size(), expected);
        if (text[0] == '-')
            expected = -expected;
        // Compares exactly, where the table test above allows a few units in the last place.
        ASSERT_EQ(KVXString::ParseDouble(text.c_str()), expected) << text;
    }
}

// A separator is replaced only between digits and only once per number: "1,2,3" becomes "1.2,3"
// and "7," stays. A no-break space counts as a separator, an ordinary space does not.
TEST(StringTest, NormalizeDecimalPoint)
{
    struct Case {
        std::u16string in;
        std::u16string out;
    } const cases[] = {
        {u"1,5 2,75", u"1.5 2.75"},
        {u"12 34", u"12 34"},
        {u"1,2,3", u"1.2,3"},
        {u"1\u00a0000", u"1.000"},
        {u"1\x7f" u"2", u"1\x7f" u"2"},
        {u"a,b", u"a,b"},
        {u"7,", u"7,"},
    };
    for (const Case& c : cases) {
        // The function rewrites the text where it lies, so it needs a writable copy of the table
        // entry.
        std::u16string text = c.in;
        KVXString::NormalizeDecimalPoint(&text[0]);
        EXPECT_EQ(text, c.out);
    }
    EXPECT_EQ(KVXString::NormalizeDecimalPoint(nullptr), nullptr);
}

// This form keeps narrow bytes undecoded: E4 stays one byte and counts as one character. It equals
// only text of its own form, and calls that need wide text throw.
TEST(StringTest, FixedAsciiForm)
{
    std::unique_ptr<KVXString> a(KVXString::BuildFixedASCIIString("p\xe4ss"));
    std::unique_ptr<KVXString> b(KVXString::BuildFixedASCIIString("p\xe4ss"));
    EXPECT_TRUE(a->isFixedASCII());
    EXPECT_EQ(a->chars(), 4u);
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a == KVXString(u"p\u00e4ss"));
    EXPECT_FALSE(*a == u"pass");
    EXPECT_KVX_THROW((void)static_cast<const KVXWChar*>(*a), KVXNotImplementedException,
                     u"This method is not available for fixed ASCII strings.");
    EXPECT_KVX_THROW(a->append(u"x"), KVXNotImplementedException,
                     u"This method is not available for fixed ASCII strings.");
    EXPECT_KVX_THROW(a->substring(0, 1), KVXNotImplementedException,
                     u"This method is not available for fixed ASCII strings.");
    char bytes[3];
    // Copies as many raw bytes as the buffer holds, 3 of the 4, and adds no terminator. The wide
    // form would throw for a buffer this short.
    EXPECT_EQ(a->getUTF8(bytes, sizeof bytes), 3u);
    EXPECT_EQ(hexOf(bytes, 3), "70 E4 73");
    KVXString copy(*a);
    EXPECT_TRUE(copy.isFixedASCII());
    EXPECT_TRUE(copy == *a);
    // 30 bytes still fit inline; 31 go to the heap.
    std::unique_ptr<KVXString> thirty(KVXString::BuildFixedASCIIString(std::string(30, 'k').c_str()));
    EXPECT_FALSE(thirty->onHeap());
    // For this form capacity counts bytes, so the inline room of 16 two-byte units reads as 32.
    EXPECT_EQ(thirty->capacity(), 32u);
    std::unique_ptr<KVXString> more(KVXString::BuildFixedASCIIString(std::string(31, 'k').c_str()));
    EXPECT_TRUE(more->onHeap());
    EXPECT_EQ(std::string(more->fixedASCIIBytes()), std::string(31, 'k'));
    // Clearing also ends the fixed form, leaving an ordinary empty string.
    copy.clear();
    EXPECT_FALSE(copy.isFixedASCII());
}

// An empty string comes before any text, and a text before its own extension. Units compare as
// unsigned numbers, so U+FFFF stands after 'a'.
TEST(StringTest, Ordering)
{
    EXPECT_TRUE(KVXString() < KVXString(u"a"));
    EXPECT_FALSE(KVXString(u"a") < KVXString());
    EXPECT_TRUE(KVXString(u"abc") < KVXString(u"abd"));
    EXPECT_TRUE(KVXString(u"ab") < KVXString(u"abc"));
    EXPECT_FALSE(KVXString(u"\uffff") < KVXString(u"a"));
    std::unique_ptr<KVXString> fixed(KVXString::BuildFixedASCIIString("a"));
    // The side matters: a fixed string on the left gives false, but on the right it throws.
    // Sorting the two forms together could therefore fail partway.
    EXPECT_FALSE(*fixed < KVXString(u"b"));
    EXPECT_KVX_THROW((void)(KVXString(u"b") < *fixed), KVXNotImplementedException,
                     u"This method is not available for fixed ASCII strings.");
}

// The inline text and the heap buffer share their room: every way of
// storing into a string of one form from a text of another must leave the
// text, its length and its form as a fresh string of that text has them,
// and a moved-from string empty.
TEST(StringTest, StoresBetweenTheInlineAndTheHeapFormKeepTheText)
{
    // The lengths stand for the storage cases: empty, short inline, the longest inline, the
    // shortest on the heap, a buffer small enough to be reused, and one too large to be kept.
    const std::u16string forms[] = {u"", u"abc", std::u16string(15, u'q'), std::u16string(16, u'h'),
                                    std::u16string(40, u'm'), std::u16string(100, u'l')};
    enum Op { kCopy, kMove, kMoveBuild, kWide, kNarrow, kAppend, kAppendOwn, kSwapThrough };
    for (const std::u16string& before : forms) {
        for (const std::u16string& after : forms) {
            // Counts with an int because a plain enum has no increment. Each of the 36 pairs of
            // forms goes through all eight operations with fresh strings.
            for (int op = kCopy; op <= kSwapThrough; ++op) {
                SCOPED_TRACE(std::to_string(before.size()) + " <- " + std::to_string(after.size()) + " op " +
                             std::to_string(op));
                KVXString target(before.c_str());
                KVXString source(after.c_str());
                std::u16string expected = after;
                switch (op) {
                case kCopy:
                    target = source;
                    break;
                case kMove:
                    target = std::move(source);
                    EXPECT_TRUE(source.isEmpty());
                    EXPECT_EQ(static_cast<const KVXWChar*>(source), nullptr);
                    break;
                case kMoveBuild: {
                    // Moves the text out and back in, so the target must pass through the empty
                    // state and still end with what it held before.
                    KVXString built(std::move(target));
                    EXPECT_TRUE(target.isEmpty());
                    EXPECT_TRUE(target.onHeap());
                    EXPECT_EQ(target.capacity(), 0u);
                    EXPECT_EQ(wide(built), before);
                    target = std::move(built);
                    expected = before;
                    break;
                }
                case kWide:
                    target = after.c_str();
                    break;
                case kNarrow:
                    // Narrowing unit by unit loses nothing because the forms hold only ASCII.
                    target = std::string(after.begin(), after.end()).c_str();
                    break;
                case kAppend:
                    target.append(source);
                    expected = before + after;
                    break;
                case kAppendOwn:
                    target.append(source);
                    target.append(target);
                    expected = (before + after) + (before + after);
                    break;
                case kSwapThrough: {
                    // Three moves exchange the strings as std::swap would, so the text from before
                    // ends up in source and the new text in target.
                    KVXString held(std::move(target));
                    target = std::move(source);
                    source = std::move(held);
                    EXPECT_EQ(wide(source), before);
                    break;
                }
                }
                EXPECT_EQ(wide(target), expected);
                EXPECT_EQ(target.chars(), expected.size());
                const KVXString fresh(expected.c_str());
                // The form is compared only when the old and new text both fit inline. A target
                // that had a heap buffer may keep it for short text, and appends are not held to a
                // fresh string's form.
                if (op != kAppend && op != kAppendOwn && expected.size() < KVXString::kInlineUnits &&
                    before.size() < KVXString::kInlineUnits) {
                    EXPECT_EQ(target.onHeap(), fresh.onHeap());
                }
                EXPECT_TRUE(target == fresh);
                // Text needs room for its terminator as well, while an empty string may have no
                // room at all.
                EXPECT_GE(target.capacity(), expected.empty() ? 0u : target.chars() + 1);
                // The string stays usable after the store.
                target.append(u"!");
                EXPECT_EQ(wide(target), expected + u"!");
                target.clear();
                EXPECT_EQ(target.capacity(), 0u);
                // The clear gave the buffer up, so short text goes inline again whatever the
                // string held earlier.
                target = u"z";
                EXPECT_FALSE(target.onHeap());
            }
        }
    }
}

// Narrow text around the inline limit, with a two-byte sequence or a stray
// byte at every position, stored into strings of each form: the text is the
// decoded one, terminated, and kept where a fresh string of it would be.
TEST(StringTest, NarrowStoresNearTheInlineLimitKeepEveryByte)
{
    struct Odd {
        const char* bytes;
        std::u16string units;
    };
    const Odd odds[] = {{"", u""}, {"\xc3\xa9", u"\u00e9"}, {"\x80", u"\ufffd"}};
    const std::u16string targets[] = {u"", u"abc", std::u16string(15, u'q'), std::u16string(40, u'm')};
    // Seventeen filler bytes and one odd unit make 18 units, which covers both sides of the step
    // from 15 to 16.
    for (size_t length = 0; length <= 17; ++length) {
        for (const Odd& odd : odds) {
            // Without odd bytes the position makes no difference, so one round is enough.
            for (size_t at = 0; at <= (*odd.bytes ? length : 0); ++at) {
                const auto made = asciiAround(length, at, odd.bytes, odd.units,
                                              [](size_t i) { return char('a' + i % 26); });
                // The form must follow the decoded units, not the bytes: 14 letters and C3 A9 are
                // 16 bytes but 15 units, which still fit inline.
                const KVXString fresh(made.second.c_str());
                for (const std::u16string& before : targets) {
                    for (int built = 0; built < 2; ++built) {
                        SCOPED_TRACE(std::to_string(length) + " at " + std::to_string(at) + " into " +
                                     std::to_string(before.size()) + (built ? " built" : " assigned"));
                        KVXString target(before.c_str());
                        if (built)
                            target = KVXString(made.first.c_str());
                        else
                            target = made.first.c_str();
                        ASSERT_EQ(wide(target), made.second);
                        ASSERT_EQ(target.chars(), made.second.size());
                        EXPECT_TRUE(target == fresh);
                        // Equal texts must also be equivalent in the ordering, whichever side each
                        // stands on.
                        EXPECT_FALSE(target < fresh || fresh < target);
                        // An empty string has a null pointer, so there is no terminator to read.
                        if (!made.second.empty()) {
                            EXPECT_EQ(static_cast<const KVXWChar*>(target)[target.chars()], 0);
                            // The 40-unit target is left out because its buffer may be reused,
                            // which keeps short text on the heap.
                            if (before.size() < KVXString::kInlineUnits) {
                                EXPECT_EQ(target.onHeap(), fresh.onHeap());
                            }
                        }
                    }
                }
            }
        }
    }
}
