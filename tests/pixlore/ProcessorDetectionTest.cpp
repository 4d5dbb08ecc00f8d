/*
 * Checks processor detection in two ways: against the kernel's own view in /proc/cpuinfo on the
 * machine at hand, and against hand-made identification words with known results. The first way
 * depends on the hardware and skips where there are no x86 entries; the second does not, since
 * identification builds the input that decodeProcessor is given. The last test changes the
 * process-wide flags that record missing features, so it holds a FlagsGuard to hand them back
 * unchanged to whatever runs next.
 */
#include "PixloreTestSupport.h"

#include "pixlore/runtime/BlockCopy.h"
#include "pixlore/runtime/ProcessorDetection.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace Pixlore;

namespace {

// The first processor's entries of /proc/cpuinfo and its flag words.
struct CpuInfo {
    std::map<std::string, std::string> fields;
    std::set<std::string> flags;
};

CpuInfo readCpuInfo()
{
    CpuInfo info;
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    // A blank line closes the first processor's block, so later processors cannot overwrite its
    // fields. If the file cannot be opened the loop body never runs and both containers stay
    // empty, which makes the caller skip its test.
    while (std::getline(in, line) && !line.empty()) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Keys are padded with tabs before the colon. For "cpu family", a tab and the colon at
        // index 11, the last character that is no blank sits at 9, so the key is the first 10
        // characters.
        std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
        // Skips the colon and the space after it. A line that ends at its colon gets an empty
        // value, because substr would throw for a start beyond the end.
        std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
        info.fields[key] = value;
        if (key == "flags") {
            std::istringstream words(value);
            for (std::string word; words >> word;)
                info.flags.insert(word);
        }
    }
    return info;
}

ProcessorIdentification identification(const char* vendor, uint32_t version, uint32_t features,
                                       uint32_t features2 = 0, uint32_t extended = 0)
{
    ProcessorIdentification id{};
    // Exactly 12 bytes are copied, without a terminator, so the vendor passed in must have at
    // least 12 characters.
    std::memcpy(id.vendor, vendor, 12);
    id.version = version;
    id.features = features;
    id.features2 = features2;
    id.extendedFeatures = extended;
    return id;
}

const uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;

// Keeps the process-wide flags as they were.
class FlagsGuard {
public:
    FlagsGuard() : _mmx(processorLacksMmx), _sse(processorLacksSse), _sse2(processorLacksSse2) {}
    ~FlagsGuard()
    {
        processorLacksMmx = _mmx;
        processorLacksSse = _sse;
        processorLacksSse2 = _sse2;
    }

private:
    int _mmx, _sse, _sse2;
};

} // namespace

TEST(ProcessorDetection, AgreesWithProcCpuinfo)
{
    CpuInfo cpu = readCpuInfo();
    if (cpu.fields.count("vendor_id") == 0)
        GTEST_SKIP() << "no x86 processor entries in /proc/cpuinfo";
    ProcessorInfo info;
    int32_t found = detectProcessor(&info);
    EXPECT_EQ(found, info.featuresFound);
    EXPECT_EQ(detectProcessor(nullptr), found);
    EXPECT_EQ(bool(found & kFeatureMmx), cpu.flags.count("mmx") == 1);
    EXPECT_EQ(bool(found & kFeatureSse), cpu.flags.count("sse") == 1);
    EXPECT_EQ(bool(found & kFeatureSse2), cpu.flags.count("sse2") == 1);
    EXPECT_EQ(bool(found & kFeature3DNow), cpu.flags.count("3dnow") == 1);
    // The kernel lists SSE3 as pni. The detector looks at it only when SSE2 is present, so the
    // expectation needs both flags.
    EXPECT_EQ(bool(found & kFeatureSse3), cpu.flags.count("sse2") == 1 && cpu.flags.count("pni") == 1);
    EXPECT_EQ(info.featuresUsable, found & (kFeatureMmx | kFeatureSse | kFeatureSse2));
    EXPECT_EQ(info.vendor, cpu.fields["vendor_id"]);
    EXPECT_EQ(std::to_string(info.family), cpu.fields["cpu family"]);
    EXPECT_EQ(std::to_string(info.model), cpu.fields["model"]);
    EXPECT_EQ(std::to_string(info.stepping), cpu.fields["stepping"]);
    EXPECT_EQ(info.fieldsFilled, 15);
    EXPECT_TRUE(isCpuidAvailable());
}

TEST(ProcessorDetection, DecodesFeatureWords)
{
    // The found mask adds 1 for MMX, 2 for SSE, 4 for SSE2, 8 for bit 31 of the extended word and
    // 16 for bit 0 of features2. The third row therefore gives 7 + 16 = 23, and the fifth 1 + 8 =
    // 9.
    struct Case {
        uint32_t features, features2, extended;
        int32_t found, usable;
    } cases[] = {
        {kMmx | kSse | kSse2, 0, 0, 7, 7},
        {kMmx | kSse | kSse2, 0, 1u << 31, 15, 7},
        {kMmx | kSse | kSse2, 1, 0, 23, 7}, // SSE3 is found, never marked usable
        {kMmx | kSse, 1, 0, 3, 3},          // SSE3 is only looked at with SSE2
        {kMmx, 0, 1u << 31, 9, 1},
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ProcessorInfo info;
        ProcessorIdentification id = identification("GenuineIntel", 0x0673, c.features, c.features2, c.extended);
        EXPECT_EQ(decodeProcessor(id, &info), c.found);
        EXPECT_EQ(info.featuresUsable, c.usable);
        EXPECT_EQ(decodeProcessor(id, nullptr), c.found);
    }
    // This answer is separate from featuresUsable: SSE3 counts as usable here although decoding
    // leaves it out of the usable mask.
    EXPECT_FALSE(isFeatureUsable(kFeature3DNow));
    EXPECT_TRUE(isFeatureUsable(kFeatureSse3));
}

// Family and model as the makers define them: the extended family adds to
// base family 15, the extended model sits above the base model for families 6 and 15.
TEST(ProcessorDetection, DecodesVersionWordAndNamesTheProcessor)
{
    // From the low end, the version word holds four bits each of stepping, model and family; the
    // extended model starts at bit 16 and the extended family at bit 20. So 0x00B00F21 has family
    // 15 + 11 = 26, model 2 and stepping 1.
    struct Case {
        const char* vendor;
        uint32_t version;
        int32_t family, model, stepping;
        const char* name;
    } cases[] = {
        {"GenuineIntel", 0x0000'0683, 6, 8, 3, "INTEL Pentium-III"},
        {"GenuineIntel", 0x0000'0652, 6, 5, 2, "INTEL Pentium-II"},
        {"GenuineIntel", 0x0005'0654, 6, 0x55, 4, "Unknown"},  // a modern part is no Pentium-II
        {"GenuineIntel", 0x0000'0F12, 15, 1, 2, "Unknown"},
        {"GenuineIntel", 0x0000'0F07, 15, 0, 7, "INTEL Pentium-4"},
        {"GenuineIntel", 0x0010'0F00, 16, 0, 0, "Unknown"},   // base family 15, extended 1
        {"AuthenticAMD", 0x00B0'0F21, 26, 2, 1, "Unknown"},
        {"AuthenticAMD", 0x0000'0580, 5, 8, 0, "AMD K6-2"},
        {"AuthenticAMD", 0x0000'0640, 6, 4, 0, "AMD ATHLON"},
        {"CentaurHauls", 0x0000'0699, 6, 9, 9, "Centaur"},
    };
    for (const Case& c : cases) {
        ProcessorInfo info;
        decodeProcessor(identification(c.vendor, c.version, kMmx), &info);
        EXPECT_STREQ(info.vendor, c.vendor);
        EXPECT_EQ(info.family, c.family) << std::hex << c.version;
        EXPECT_EQ(info.model, c.model) << std::hex << c.version;
        EXPECT_EQ(info.stepping, c.stepping);
        EXPECT_STREQ(info.name, c.name) << std::hex << c.version;
        EXPECT_EQ(info.fieldsFilled, 15);
    }
}

TEST(ProcessorDetection, NameTable)
{
    struct Case {
        int32_t family, model;
        const char* vendor;
        const char* name;
    } cases[] = {
        {4, 9, "AuthenticAMD", "AMD Am486"},   {5, 3, "AuthenticAMD", "AMD K5"},
        {5, 4, "AuthenticAMD", "Unknown"},     {5, 7, "AuthenticAMD", "AMD K6"},
        {5, 15, "AuthenticAMD", "AMD K6-3"},   {4, 1, "GenuineIntel", "INTEL 486DX"},
        {4, 6, "GenuineIntel", "Unknown"},     {4, 8, "GenuineIntel", "INTEL 486DX4"},
        {5, 4, "GenuineIntel", "INTEL Pentium-MMX"}, {6, 6, "GenuineIntel", "INTEL Celeron"},
        {6, 10, "GenuineIntel", "INTEL Pentium-III"}, {6, 9, "GenuineIntel", "Unknown"},
        {15, 1, "GenuineIntel", "Unknown"},    {31, 0, "GenuineIntel", "Unknown"},
        {3, 0, "CyrixInstead", "Cyrix"},       {6, 1, "GenuineIntex", "Unknown"},
    };
    for (const Case& c : cases) {
        // The buffer starts uninitialised, so the comparison relies on nameProcessor writing the
        // terminator, for unknown processors too.
        char name[31];
        nameProcessor(c.family, c.model, c.vendor, name);
        EXPECT_STREQ(name, c.name) << c.vendor << " " << c.family << " " << c.model;
    }
    char name[31];
    nameProcessor(6, 1, nullptr, name);
    EXPECT_STREQ(name, "Unknown");
}

TEST(ProcessorFlags, DetectedOnceAndLeftAloneAfterwards)
{
    FlagsGuard guard;
    // A flag of 2 means not decided yet; detection turns it into 0 when the feature is usable and
    // 1 when it is lacking.
    processorLacksMmx = processorLacksSse = processorLacksSse2 = 2;
    detectProcessorFeatures();
    ProcessorInfo info;
    int32_t usable = detectProcessor(&info) ? info.featuresUsable : 0;
    EXPECT_EQ(processorLacksMmx, usable & kFeatureMmx ? 0 : 1);
    EXPECT_EQ(processorLacksSse, usable & kFeatureSse ? 0 : 1);
    EXPECT_EQ(processorLacksSse2, usable & kFeatureSse2 ? 0 : 1);

    // On a machine with SSE, a second detection would put this back to 0 if it looked at flags
    // that are already decided.
    processorLacksSse = 1;
    detectProcessorFeatures();
    EXPECT_EQ(processorLacksSse, 1);

    // Each flag is decided by itself: the MMX flag is filled in again, while the two that hold 1
    // stay as they are.
    processorLacksMmx = 2;
    processorLacksSse2 = 1;
    detectProcessorFeatures();
    EXPECT_EQ(processorLacksMmx, usable & kFeatureMmx ? 0 : 1);
    EXPECT_EQ(processorLacksSse, 1);
    EXPECT_EQ(processorLacksSse2, 1);
}
