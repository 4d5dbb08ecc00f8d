#ifndef KVXCORE_FUNCTORS_H
#define KVXCORE_FUNCTORS_H

#include "kvxcore/base/CoreMemory.h"

#include <cstdint>
#include <type_traits>

namespace KVXCore {

// Key order of the comparison functors. Pointers compare at their full width
// so two distinct objects never compare equal; integers compare unsigned;
// every other type uses its own operators.
template <typename T, typename Enable = void>
struct tKVXKeyOrder {
    static bool Equal(const T& left, const T& right) { return left == right; }
    static bool Less(const T& left, const T& right) { return left < right; }
};

template <typename T>
struct tKVXKeyOrder<T, typename std::enable_if<std::is_pointer<T>::value>::type> {
    static bool Equal(const T& left, const T& right)
    {
        return reinterpret_cast<uintptr_t>(left) == reinterpret_cast<uintptr_t>(right);
    }
    static bool Less(const T& left, const T& right)
    {
        return reinterpret_cast<uintptr_t>(left) < reinterpret_cast<uintptr_t>(right);
    }
};

template <typename T>
struct tKVXKeyOrder<T, typename std::enable_if<(std::is_integral<T>::value && !std::is_same<T, bool>::value) ||
                                               std::is_enum<T>::value>::type> {
    typedef typename std::make_unsigned<
        typename std::conditional<std::is_enum<T>::value, std::underlying_type<T>, std::common_type<T>>::type::type>::type
        Unsigned;
    static bool Equal(const T& left, const T& right) { return Unsigned(left) == Unsigned(right); }
    static bool Less(const T& left, const T& right) { return Unsigned(left) < Unsigned(right); }
};

template <typename T>
struct tKVXCompareEqual {
    virtual bool operator()(const T& left, const T& right) const { return tKVXKeyOrder<T>::Equal(left, right); }
    virtual ~tKVXCompareEqual() = default;
};

template <typename T>
struct tKVXCompareLess {
    virtual bool operator()(const T& left, const T& right) const { return tKVXKeyOrder<T>::Less(left, right); }
    virtual ~tKVXCompareLess() = default;
};

// Wide texts by code unit. A null text counts as the empty text, since an
// empty KVXString hands out null.
inline int KVXWideCompareNullSafe(const KVXWChar* left, const KVXWChar* right)
{
    static const KVXWChar empty[1] = {0};
    return KVXWideCompare(left ? left : empty, right ? right : empty);
}

struct tKVXWCharCompareEqual : public tKVXCompareEqual<const KVXWChar*> {
    bool operator()(const KVXWChar* const& left, const KVXWChar* const& right) const override
    {
        return KVXWideCompareNullSafe(left, right) == 0;
    }
};

struct tKVXWCharCompareLess : public tKVXCompareLess<const KVXWChar*> {
    bool operator()(const KVXWChar* const& left, const KVXWChar* const& right) const override
    {
        return KVXWideCompareNullSafe(left, right) < 0;
    }
};

// The key of a header node: a zero key (null for pointers).
template <typename T>
struct tKVXDefinedEmpty {
    T operator()() const { return T(); }
};

} // namespace KVXCore

#endif
