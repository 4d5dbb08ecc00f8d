#ifndef PIXLORE_RUNTIME_PROCESSORDETECTION_H
#define PIXLORE_RUNTIME_PROCESSORDETECTION_H

#include <cstdint>

namespace Pixlore {

enum ProcessorFeature : int32_t {
    kFeatureMmx = 1,
    kFeatureSse = 2,
    kFeatureSse2 = 4,
    kFeature3DNow = 8,
    kFeatureSse3 = 16,
};

struct ProcessorInfo {
    char vendor[13]; // as the processor reports it, zero-terminated
    char name[31];
    int32_t family;
    int32_t model;
    int32_t stepping;
    int32_t featuresFound;
    int32_t featuresUsable; // found, and usable on this system
    int32_t fieldsFilled;   // always 15
};

// The identification words that detection reads from the processor.
struct ProcessorIdentification {
    uint32_t vendor[3];        // leaf 0: the registers in the order that spells the vendor text
    uint32_t version;          // leaf 1, first register
    uint32_t features;         // leaf 1, fourth register
    uint32_t features2;        // leaf 1, third register
    uint32_t extendedFeatures; // leaf 0x80000001, fourth register; 0 when that leaf is missing
};

bool isCpuidAvailable();
// False for 3DNow!, which is not used; true for every other feature.
bool isFeatureUsable(int32_t feature);
// Reads the identification; false when the processor cannot be identified.
bool readProcessorIdentification(ProcessorIdentification& identification);
// Fills info (when given) from the identification; answers the features found.
int32_t decodeProcessor(const ProcessorIdentification& identification, ProcessorInfo* info);
// Identifies this processor; answers the features found, 0 when it cannot be identified.
int32_t detectProcessor(ProcessorInfo* info);
// Stores the readable name (at most 30 characters and the terminator) of a
// processor of that vendor (compared over 12 characters), family and model.
void nameProcessor(int32_t family, int32_t model, const char* vendor, char* name);

} // namespace Pixlore

#endif
