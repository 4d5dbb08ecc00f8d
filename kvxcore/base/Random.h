#ifndef KVXCORE_RANDOM_H
#define KVXCORE_RANDOM_H

#include <cstdint>

namespace KVXCore {

// A small generator of 15-bit numbers (0 to 32767), the range the level rule
// of the skip lists and the portable UUIDs are written for, whatever the C
// library's RAND_MAX. Not for secrets.
class KVXRandom15 {
public:
    static const uint16_t kMaximum = 0x7FFF;

    explicit KVXRandom15(uint64_t seed = 0) : _state(seed) {}
    void seed(uint64_t seed) { _state = seed; }

    uint16_t next()
    {
        // splitmix64; the top 15 bits of each output.
        uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return uint16_t(z >> 49);
    }

private:
    uint64_t _state;
};

} // namespace KVXCore

#endif
