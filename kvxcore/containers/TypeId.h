#ifndef KVXCORE_TYPEID_H
#define KVXCORE_TYPEID_H

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace KVXCore {

// Base of hash kernels: the key-only call maps every key to 1.
template <typename Result, typename Char>
struct tKVXHashKernel {
    virtual Result operator()(const Char* /*key*/) const { return 1; }
    virtual ~tKVXHashKernel() = default;
};

template <typename Char>
struct tKVXFNV1A64HashKernel : public tKVXHashKernel<uint64_t, Char> {
    using tKVXHashKernel<uint64_t, Char>::operator();

    static const uint64_t kOffsetBasis = 0xCBF29CE484222325ull;
    static const uint64_t kPrime = 0x100000001B3ull;

    // FNV-1a 64 of the zero-terminated key; a null key gives the seed.
    uint64_t operator()(const Char* key, uint64_t seed) const
    {
        uint64_t h = seed;
        if (!key)
            return h;
        for (; *key; ++key) {
            h ^= uint64_t(static_cast<typename std::make_unsigned<Char>::type>(*key));
            h *= kPrime;
        }
        return h;
    }
};

// Type id of a class from its bare name, cached in the class's own cache.
// The cache is published whole; racing threads compute the same value.
inline uint64_t KVXClassTypeId(std::atomic<uint64_t>& cache, const char* className)
{
    uint64_t id = cache.load(std::memory_order_acquire);
    if (id == 0) {
        tKVXFNV1A64HashKernel<char> kernel;
        id = kernel(className, tKVXFNV1A64HashKernel<char>::kOffsetBasis);
        cache.store(id, std::memory_order_release);
    }
    return id;
}

} // namespace KVXCore

// Declares and defines the static classType of a class by its bare name.
#define KVX_DECLARE_CLASS_TYPE() static uint64_t classType();
#define KVX_DEFINE_CLASS_TYPE(Qualified, BareName)                                                \
    uint64_t Qualified::classType()                                                              \
    {                                                                                            \
        static std::atomic<uint64_t> cache{0};                                                   \
        return KVXCore::KVXClassTypeId(cache, #BareName);                                        \
    }

#endif
