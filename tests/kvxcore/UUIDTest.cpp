/*
 * Checks KVXUUID and the two generators behind it, one fed by a system service and one portable.
 * The UUIDTest fixture swaps in a scripted service whose bytes, answer and call count are static,
 * so each test starts by resetting them and ends by putting the former service back. That makes it
 * possible to tell a fresh draw from an identifier counted up locally. The portable generator is
 * tested on chosen bytes, and the last tests use whatever service is installed by default.
 */
#include "TestSupport.h"

#include "kvxcore/base/Pointer.h"
#include "kvxcore/strings/UUID.h"

#include <cstdio>
#include <cstring>
#include <regex>
#include <set>
#include <string>

using namespace KVXCore;

namespace {

// A scripted system service: hands out the given bytes with the given answer.
struct ScriptedService {
    static uint8_t bytes[16];
    static KVXUUIDServiceStatus status;
    static int calls;
    // The bytes are handed out whatever the status is, so a test can check that a refused answer's
    // bytes were not used. The script lives in static members because a static function has no
    // object to read it from.
    static KVXUUIDServiceStatus Serve(uint8_t out[16])
    {
        ++calls;
        std::memcpy(out, bytes, 16);
        return status;
    }
};
uint8_t ScriptedService::bytes[16];
KVXUUIDServiceStatus ScriptedService::status = kKVXUUIDUnique;
int ScriptedService::calls = 0;

class UUIDTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScriptedService::calls = 0;
        ScriptedService::status = kKVXUUIDUnique;
        const uint8_t fixed[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                   0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
        std::memcpy(ScriptedService::bytes, fixed, 16);
        // The script is filled in before it is installed, and the service it displaces is kept for
        // TearDown; otherwise later tests would go on drawing scripted identifiers.
        _previous = KVXUUIDImpl_Win32::SetService(&ScriptedService::Serve);
    }
    void TearDown() override { KVXUUIDImpl_Win32::SetService(_previous); }

    // Writes the value most significant byte first, as the hyphenated form shows it: 0x12345678
    // becomes the bytes 12 34 56 78.
    static void setFirstField(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            ScriptedService::bytes[i] = uint8_t(value >> (24 - 8 * i));
    }

private:
    KVXUUIDService _previous = nullptr;
};

std::string text(const KVXString& s)
{
    return s.toUTF8<std::string>();
}

const std::regex kHyphenated("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
// Sixteen bytes are 128 bits, which at 6 bits a character need 22 characters once the base64
// padding is dropped.
const std::regex kSquashed("[A-Za-z0-9+_]{22}");

} // namespace

TEST_F(UUIDTest, SystemIdentifierInBothForms)
{
    KVXUUID generator;
    // No generator is chosen until the first identifier is asked for.
    EXPECT_EQ(generator.implementation(), nullptr);
    EXPECT_EQ(text(generator.uuid(false)), "00112233-4455-6677-8899-AABBCCDDEEFF");
    // The squashed bytes lie as the system structure does: fields least
    // significant byte first.
    EXPECT_EQ(text(generator.uuid(true)), "MyIRAFVEd2aImaq7zN3u_w");
    // Asking again, in either form, returns the identifier already held: three requests cost one
    // service call. In the squashed form the first field 00112233 is stored as 33 22 11 00, and 33
    // 22 11 encodes to "MyIR".
    EXPECT_EQ(text(generator.uuid(false)), "00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(ScriptedService::calls, 1);
    EXPECT_NE(dynamic_cast<const KVXUUIDImpl_Win32*>(generator.implementation()), nullptr);
}

TEST_F(UUIDTest, LocalOnlyIsAccepted)
{
    ScriptedService::status = kKVXUUIDLocalOnly;
    KVXUUID generator;
    EXPECT_EQ(text(generator.next(false)), "00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_NE(dynamic_cast<const KVXUUIDImpl_Win32*>(generator.implementation()), nullptr);
}

TEST_F(UUIDTest, NextCountsInTheFirstField)
{
    // Counting stops short of the top of the field: 0xFFFFFFED still goes up to 0xFFFFFFEE, but
    // from 0xFFFFFFEE on the next identifier is drawn from the service. The 0x0000FFFF row checks
    // that a carry crosses into the upper half.
    struct Case {
        uint32_t first;
        const char* afterNext; // null: a fresh identifier is drawn
    } cases[] = {
        {0x00000000u, "00000001-4455-6677-8899-AABBCCDDEEFF"},
        {0x0000FFFFu, "00010000-4455-6677-8899-AABBCCDDEEFF"},
        {0xFFFFFFECu, "FFFFFFED-4455-6677-8899-AABBCCDDEEFF"},
        {0xFFFFFFEDu, "FFFFFFEE-4455-6677-8899-AABBCCDDEEFF"},
        {0xFFFFFFEEu, nullptr},
        {0xFFFFFFFFu, nullptr},
    };
    for (const Case& c : cases) {
        setFirstField(c.first);
        ScriptedService::calls = 0;
        KVXUUID generator;
        // Makes the generator take its first identifier now, so that the script can change before
        // next() runs.
        generator.uuid(false);
        setFirstField(0x12345678u); // what a fresh draw would give
        std::string next = text(generator.next(false));
        if (c.afterNext) {
            EXPECT_EQ(next, c.afterNext);
            EXPECT_EQ(ScriptedService::calls, 1);
        } else {
            EXPECT_EQ(next, "12345678-4455-6677-8899-AABBCCDDEEFF") << std::hex << c.first;
            EXPECT_EQ(ScriptedService::calls, 2);
        }
    }
}

TEST_F(UUIDTest, FirstNextDrawsWithoutCounting)
{
    // With nothing held yet, next() has no identifier to count on from and returns the drawn one
    // as it is; the second call is the first to add one.
    KVXUUID generator;
    EXPECT_EQ(text(generator.next(false)), "00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(text(generator.next(false)), "00112234-4455-6677-8899-AABBCCDDEEFF");
}

TEST_F(UUIDTest, NoAddressSwitchesToThePortableGeneratorForGood)
{
    ScriptedService::status = kKVXUUIDNoAddress;
    KVXUUID generator;
    std::string first = text(generator.uuid(false));
    EXPECT_TRUE(std::regex_match(first, kHyphenated)) << first;
    EXPECT_NE(first, "00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(first[2], '1'); // the portable form's version nibble
    const KVXUUIDImpl_ANSI* portable = dynamic_cast<const KVXUUIDImpl_ANSI*>(generator.implementation());
    ASSERT_NE(portable, nullptr);
    // The service would answer properly from here on, yet the call count stays at 1 and the
    // implementation pointer stays the same, so the switch is not undone.
    ScriptedService::status = kKVXUUIDUnique;
    for (int i = 0; i < 5; ++i)
        generator.next(true);
    EXPECT_EQ(ScriptedService::calls, 1);
    EXPECT_EQ(generator.implementation(), portable);
}

TEST_F(UUIDTest, ClonesOfTheSystemGeneratorDrawAfresh)
{
    // A clone does not take over the identifier its original holds. The copy picks up the changed
    // script on its first request, while the original keeps what it drew earlier.
    KVXUUIDImpl_Win32 original;
    original.uuid(false);
    KVXPointer<KVXUUIDImpl> copy(original.clone());
    setFirstField(0xCAFEF00Du);
    EXPECT_EQ(text(copy->uuid(false)), "CAFEF00D-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(text(original.uuid(false)), "00112233-4455-6677-8899-AABBCCDDEEFF");
}

TEST(PortableUUIDTest, BaseIdentifierLayout)
{
    const uint16_t random[4] = {0x7FFF, 0x1234, 0x0ABC, 0x0001};
    uint8_t bytes[16];
    // The 64-bit value is laid out as little-endian pieces: 0x89AB has its top four bits replaced
    // by 1 and gives AB 19, 0xCDEF gives EF CD, and 0x01234567 gives 67 45 23 01. Random word 0
    // has its top two bits set to binary 10, so 0x7FFF gives FF BF; words 3, 2 and 1 follow
    // unchanged.
    KVXUUIDImpl_ANSI::BuildBase(0x89ABCDEF01234567ull, random, bytes);
    KVXUUIDImpl_ANSI generator(bytes);
    EXPECT_EQ(text(generator.uuid(false)), "AB19EFCD-6745-2301-FFBF-0100BC0A3412");
    EXPECT_EQ(text(generator.uuid(true)).size(), 22u);

    const uint8_t counting[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    KVXUUIDImpl_ANSI plain(counting);
    // Here the squashed form encodes the bytes in stored order, without the field reversal of the
    // system generator: 00 01 02 gives "AAEC".
    EXPECT_EQ(text(plain.uuid(true)), "AAECAwQFBgcICQoLDA0ODw");
}

TEST(PortableUUIDTest, NextCountsInTheFirstFourBytes)
{
    // The last of the four bytes that is not yet FF goes up by one, and the FF bytes after it stay
    // as they are: 20 10 10 FF becomes 20 10 11 FF, not 20 10 11 00.
    struct Case {
        uint8_t before[4];
        uint8_t after[4];
    } cases[] = {
        {{0x20, 0x10, 0x10, 0x05}, {0x20, 0x10, 0x10, 0x06}},
        {{0x20, 0x10, 0x10, 0xFF}, {0x20, 0x10, 0x11, 0xFF}},
        {{0x20, 0x10, 0xFF, 0xFF}, {0x20, 0x11, 0xFF, 0xFF}},
        {{0x20, 0xFF, 0xFF, 0xFF}, {0x21, 0xFF, 0xFF, 0xFF}},
        {{0xFD, 0xFF, 0xFF, 0xFF}, {0xFE, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        uint8_t bytes[16] = {};
        std::memcpy(bytes, c.before, 4);
        // Gives the other twelve bytes a nonzero value, so the check that they stay unchanged
        // would notice if they were cleared.
        bytes[9] = 0x80;
        KVXUUIDImpl_ANSI generator(bytes);
        generator.next(false);
        EXPECT_EQ(std::memcmp(generator.bytes(), c.after, 4), 0) << int(c.before[0]) << " " << int(c.before[3]);
        EXPECT_EQ(std::memcmp(generator.bytes() + 4, bytes + 4, 12), 0);
    }
    // At the top a new base identifier is drawn.
    uint8_t top[16] = {0xFE, 0xFF, 0xFF, 0xFF};
    KVXUUIDImpl_ANSI generator(top);
    generator.next(false);
    // The old bytes have FF at index 1 and 00 at index 9, so neither check could pass if the base
    // had been kept.
    EXPECT_EQ(generator.bytes()[1] & 0xF0, 0x10);
    EXPECT_EQ(generator.bytes()[9] & 0xC0, 0x80);
}

TEST(PortableUUIDTest, IdentifiersNeverRepeat)
{
    KVXUUIDImpl_ANSI generator;
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        std::string id = text(generator.next(true));
        ASSERT_TRUE(std::regex_match(id, kSquashed)) << id;
        EXPECT_TRUE(seen.insert(id).second) << id;
    }
    KVXPointer<KVXUUIDImpl> copy(generator.clone());
    // Unlike a clone of the system generator, this one carries the current identifier with it.
    EXPECT_EQ(text(copy->uuid(true)), text(generator.uuid(true)));
    // A clone counts on from where its original stands. The count is
    // started mid-way: at its top each would draw a base of its own.
    uint8_t bytes[16] = {0x20, 0x10, 0x10, 0x05};
    bytes[9] = 0x80;
    KVXUUIDImpl_ANSI counting(bytes);
    counting.next(true);
    KVXPointer<KVXUUIDImpl> counted(counting.clone());
    EXPECT_EQ(text(counted->uuid(true)), text(counting.uuid(true)));
    // Both step from the same count, 05 to 06 in the fourth byte, so an original and its clone
    // give the same next identifier.
    EXPECT_EQ(text(counted->next(true)), text(counting.next(true)));
}

TEST(SystemUUIDTest, RealServiceIdentifiers)
{
    KVXUUID generator;
    std::string squashed = text(generator.uuid(true));
    EXPECT_TRUE(std::regex_match(squashed, kSquashed)) << squashed;
    EXPECT_EQ(squashed.find('/'), std::string::npos);
    EXPECT_EQ(squashed.find('='), std::string::npos);
    std::set<std::string> seen{squashed};
    for (int i = 0; i < 500; ++i)
        EXPECT_TRUE(seen.insert(text(generator.next(true))).second);
    KVXUUID other;
    EXPECT_EQ(seen.count(text(other.uuid(true))), 0u);
}

TEST(SystemUUIDTest, FormsAgreeWithAnIndependentReader)
{
    // Python's uuid module reads the hyphenated form; its little-endian bytes
    // in base64 with the "+_" alphabet must be the squashed form.
    KVXUUID generator;
    std::string lines;
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        std::string hyphenated = text(i ? generator.next(false) : generator.uuid(false));
        ASSERT_TRUE(std::regex_match(hyphenated, kHyphenated)) << hyphenated;
        lines += hyphenated + " ";
        // uuid() returns the identifier just drawn in its other form, so each expected line
        // belongs to the argument added above it.
        expected += text(generator.uuid(true)) + "\n";
    }
    // The arguments need no quoting: the pattern check above lets through just hexadecimal digits
    // and hyphens.
    std::string command = "python3 -c \"import sys,uuid,base64\n"
                          "for h in sys.argv[1:]: print(base64.b64encode(uuid.UUID(h).bytes_le, b'+_')"
                          ".rstrip(b'=').decode())\" " +
                          lines + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        output.append(buffer, n);
    int status = pclose(pipe);
    // Skips when the command failed without printing anything; output from a run that failed later
    // is still compared.
    if (status != 0 && output.empty())
        GTEST_SKIP() << "python3 is not available";
    EXPECT_EQ(output, expected);
}
