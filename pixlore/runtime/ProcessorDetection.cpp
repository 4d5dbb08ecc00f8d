/*
 * Identifies the processor in two steps: the cpuid registers are read into a plain structure, then
 * decoded into feature bits, family, model, stepping and a name. Decoding uses only that structure
 * and never queries the processor itself. Where cpuid does not exist, reading fails and
 * detectProcessor returns 0 without touching the caller's info.
 */
#include "pixlore/runtime/ProcessorDetection.h"

#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define PIXLORE_HAVE_CPUID 1
#endif

namespace Pixlore {

namespace {

// A negative family matches every family, and with a negative firstModel the lastModel is not
// looked at.
struct NameRow {
    const char* vendor;
    int32_t family;
    int32_t firstModel; // -1: any model
    int32_t lastModel;
    const char* name;
};

const char kAmd[] = "AuthenticAMD";
const char kIntel[] = "GenuineIntel";

// Searched from the top, first match wins. Intel family 6 model 10 gives "INTEL Pentium-III",
// while model 9 has no row and stays "Unknown".
const NameRow kNames[] = {
    {kAmd, 4, -1, -1, "AMD Am486"},
    {kAmd, 5, 0, 3, "AMD K5"},
    {kAmd, 5, 6, 7, "AMD K6"},
    {kAmd, 5, 8, 8, "AMD K6-2"},
    {kAmd, 5, 9, 15, "AMD K6-3"},
    {kAmd, 6, -1, -1, "AMD ATHLON"},
    {kIntel, 4, 0, 1, "INTEL 486DX"},
    {kIntel, 4, 2, 2, "INTEL 486SX"},
    {kIntel, 4, 3, 3, "INTEL 486DX2"},
    {kIntel, 4, 4, 4, "INTEL 486SL"},
    {kIntel, 4, 5, 5, "INTEL 486SX2"},
    {kIntel, 4, 7, 7, "INTEL 486DX2E"},
    {kIntel, 4, 8, 8, "INTEL 486DX4"},
    {kIntel, 5, 1, 3, "INTEL Pentium"},
    {kIntel, 5, 4, 4, "INTEL Pentium-MMX"},
    {kIntel, 6, 1, 1, "INTEL Pentium-Pro"},
    {kIntel, 6, 3, 3, "INTEL Pentium-II"},
    {kIntel, 6, 5, 5, "INTEL Pentium-II"},
    {kIntel, 6, 6, 6, "INTEL Celeron"},
    {kIntel, 6, 7, 8, "INTEL Pentium-III"},
    {kIntel, 6, 10, 10, "INTEL Pentium-III"},
    {kIntel, 15, 0, 0, "INTEL Pentium-4"},
    {"CyrixInstead", -1, -1, -1, "Cyrix"},
    {"CentaurHauls", -1, -1, -1, "Centaur"},
};

bool bit(uint32_t word, int index)
{
    return (word >> index) & 1u;
}

} // namespace

bool isCpuidAvailable()
{
#ifdef PIXLORE_HAVE_CPUID
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
}

// 3DNow can be reported as found but never as usable.
bool isFeatureUsable(int32_t feature)
{
    return feature != kFeature3DNow;
}

bool readProcessorIdentification(ProcessorIdentification& identification)
{
    // Cleared first, so a leaf the processor lacks reads as no features.
    std::memset(&identification, 0, sizeof identification);
#ifdef PIXLORE_HAVE_CPUID
    if (!isCpuidAvailable())
        return false;
    unsigned a, b, c, d;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return false;
    // The vendor text comes in the register order b, d, c; stored that way, the twelve bytes read
    // as "GenuineIntel" or the like.
    identification.vendor[0] = b;
    identification.vendor[1] = d;
    identification.vendor[2] = c;
    // Leaf 0 left the highest basic leaf in a, which must be tested before leaf 1 overwrites it.
    if (a >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
        identification.version = a;
        identification.features = d;
        identification.features2 = c;
    }
    if (static_cast<unsigned>(__get_cpuid_max(0x80000000, nullptr)) >= 0x80000001u && __get_cpuid(0x80000001, &a, &b, &c, &d))
        identification.extendedFeatures = d;
    return true;
#else
    return false;
#endif
}

int32_t decodeProcessor(const ProcessorIdentification& identification, ProcessorInfo* info)
{
    int32_t found = 0;
    if (bit(identification.features, 23))
        found |= kFeatureMmx;
    if (bit(identification.extendedFeatures, 31))
        found |= kFeature3DNow;
    if (bit(identification.features, 25))
        found |= kFeatureSse;
    if (bit(identification.features, 26)) {
        found |= kFeatureSse2;
        // SSE3 counts only together with SSE2.
        if (bit(identification.features2, 0))
            found |= kFeatureSse3;
    }
    int32_t usable = 0;
    // SSE3 is not in this list, so it appears among the found features but not the usable ones.
    for (int32_t feature : {kFeatureMmx, kFeatureSse, kFeatureSse2, kFeature3DNow})
        if ((found & feature) && isFeatureUsable(feature))
            usable |= feature;
    if (info) {
        std::memset(info, 0, sizeof *info);
        info->featuresFound = found;
        info->featuresUsable = usable;
        uint32_t version = identification.version;
        int32_t baseFamily = static_cast<int32_t>((version >> 8) & 0xF);
        // The family and model the processor's makers define: the extended
        // fields count only for the base families that need them.
        info->family = baseFamily;
        // Version 0x00800F11 has base family 15 and extended family 8, giving family 23, model 1,
        // stepping 1.
        if (baseFamily == 15)
            info->family += static_cast<int32_t>((version >> 20) & 0xFF);
        info->model = static_cast<int32_t>((version >> 4) & 0xF);
        // Version 0x000306A9 has base family 6, model 10 and extended model 3, giving 10 + 48 =
        // 58.
        if (baseFamily == 6 || baseFamily == 15)
            info->model += static_cast<int32_t>((version >> 16) & 0xF) << 4;
        info->stepping = static_cast<int32_t>(version & 0xF);
        // The raw vendor text has no terminator, so one is added before nameProcessor gets it.
        std::memcpy(info->vendor, identification.vendor, 12);
        info->vendor[12] = 0;
        nameProcessor(info->family, info->model, info->vendor, info->name);
        info->fieldsFilled = 15;
    }
    return found;
}

int32_t detectProcessor(ProcessorInfo* info)
{
    ProcessorIdentification identification;
    // A failed read returns the same 0 as a processor with none of these features.
    if (!readProcessorIdentification(identification))
        return 0;
    return decodeProcessor(identification, info);
}

void nameProcessor(int32_t family, int32_t model, const char* vendor, char* name)
{
    const char* found = "Unknown";
    for (const NameRow& row : kNames) {
        // Without a vendor no row can match, and strncmp must not get a null.
        if (!vendor)
            break;
        if (std::strncmp(vendor, row.vendor, 12) != 0 || (row.family >= 0 && row.family != family))
            continue;
        if (row.firstModel >= 0 && (model < row.firstModel || model > row.lastModel))
            continue;
        found = row.name;
        break;
    }
    // The name buffer needs at least 31 bytes: strncpy writes 30, padding with zeros, and does not
    // terminate a text that fills them.
    std::strncpy(name, found, 30);
    name[30] = 0;
}

} // namespace Pixlore
