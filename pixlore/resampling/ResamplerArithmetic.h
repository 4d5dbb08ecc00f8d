/*
 * Turns the weighted contributors of one output pixel into its value, for gray bytes, 16-bit data,
 * floats and packed 32-bit colour. A resampler calls combine with a callback that reads
 * contributor k, so the same code serves contributors along a row or down a column. The integer
 * kinds start their sums at a half and truncate at the end, which rounds to nearest; floats are
 * not rounded but kept within the range of their contributors.
 */
#ifndef PIXLORE_RESAMPLING_RESAMPLERARITHMETIC_H
#define PIXLORE_RESAMPLING_RESAMPLERARITHMETIC_H

#include "pixlore/resampling/ResamplingKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Pixlore {

// The arithmetic of one kind of pixel: how the weighted contributors of an
// output pixel make its value. fetch(k) is the value of contributor k.
struct GrayArithmetic {
    using Sample = uint8_t;
    template <class Fetch>
    Sample combine(const Contribution* c, int n, Fetch fetch) const;
};

struct Data16Arithmetic {
    using Sample = uint16_t;
    // Upper limit of a result; the resamplers lower it for data that uses fewer than 16 bits.
    uint32_t maximum = 0xFFFF;
    template <class Fetch>
    Sample combine(const Contribution* c, int n, Fetch fetch) const;
};

struct Float32Arithmetic {
    using Sample = float;
    // noData is compared with samples only while this is set.
    bool hasNoData = false;
    float noData = 0.0f;
    template <class Fetch>
    Sample combine(const Contribution* c, int n, Fetch fetch) const;
};

struct RgbArithmetic {
    using Sample = uint32_t;
    // When set, a top byte of zero marks a pixel as transparent; otherwise that byte is averaged
    // like the others.
    bool alpha = false;
    template <class Fetch>
    Sample combine(const Contribution* c, int n, Fetch fetch) const;
};

namespace ResamplerMath {

// The weighted sum as the gray and data arithmetic forms it: the first
// product plus a half, then each further product added, each value made a
// float first.
template <class Fetch>
inline double roundedSum(const Contribution* c, int n, Fetch fetch)
{
    if (n <= 0)
        return 0.0;
    // Weights 0.25 and 0.75 on 10 and 20 give 0.5 + 2.5 + 15 = 18, which is 17.5 rounded.
    double x = double(c[0].weight) * double(float(fetch(0))) + 0.5;
    for (int k = 1; k < n; ++k)
        x = double(float(fetch(k))) * double(c[k].weight) + x;
    return x;
}

inline uint32_t clampTo(double x, uint32_t maximum)
{
    // Written as a negation so that NaN also gives 0; converting NaN or a negative double to an
    // unsigned integer is undefined.
    if (!(x > 0.0))
        return 0;
    double t = std::trunc(x);
    // The comparison is made in double, before a cast that a large sum would overflow.
    return t >= double(maximum) ? maximum : uint32_t(t);
}

inline uint32_t channel(uint32_t pixel, int c)
{
    return (pixel >> (8 * c)) & 0xFF;
}

} // namespace ResamplerMath

template <class Fetch>
inline uint8_t GrayArithmetic::combine(const Contribution* c, int n, Fetch fetch) const
{
    return uint8_t(ResamplerMath::clampTo(ResamplerMath::roundedSum(c, n, fetch), 255));
}

template <class Fetch>
inline uint16_t Data16Arithmetic::combine(const Contribution* c, int n, Fetch fetch) const
{
    return uint16_t(ResamplerMath::clampTo(ResamplerMath::roundedSum(c, n, fetch), maximum));
}

template <class Fetch>
inline float Float32Arithmetic::combine(const Contribution* c, int n, Fetch fetch) const
{
    if (n <= 0)
        return 0.0f;
    double sum = 0.0, noDataWeight = 0.0, total = 0.0, heaviest = -1e300;
    double lo = 1e300, hi = -1e300, heaviestValue = 0.0;
    int others = 0;
    for (int k = 0; k < n; ++k) {
        const float v = fetch(k);
        total += c[k].weight;
        if (hasNoData && v == noData) {
            noDataWeight += c[k].weight;
            continue;
        }
        ++others;
        sum += double(c[k].weight) * double(v);
        lo = std::min(lo, double(v));
        hi = std::max(hi, double(v));
        // The strict comparison keeps the first of several equal weights.
        if (double(c[k].weight) > heaviest) {
            heaviest = c[k].weight;
            heaviestValue = v;
        }
    }
    if (others == 0)
        return noData;
    if (others < n) {
        // No-data wins with more than half the weight. Otherwise its weight goes to the heaviest
        // real value: 10 at 0.25, 20 at 0.5 and no-data at 0.25 give 12.5 + 5 = 17.5.
        if (2.0 * noDataWeight > total)
            return noData;
        sum += noDataWeight * heaviestValue;
    }
    // Negative weights can push the sum past its contributors; this pulls it back.
    return float(std::min(std::max(sum, lo), hi));
}

template <class Fetch>
inline uint32_t RgbArithmetic::combine(const Contribution* c, int n, Fetch fetch) const
{
    if (n <= 0)
        return 0;
    bool anyTransparent = false, anyOpaque = false;
    if (alpha)
        for (int k = 0; k < n; ++k)
            (ResamplerMath::channel(fetch(k), 3) ? anyOpaque : anyTransparent) = true;
    if (!anyTransparent) {
        uint32_t out = 0;
        for (int b = 0; b < 4; ++b)
            out |= ResamplerMath::clampTo(ResamplerMath::roundedSum(c, n, [&](int k) { return ResamplerMath::channel(fetch(k), b); }), 255) << (8 * b);
        return out;
    }
    // With no opaque contributor, the first one's colour is kept at alpha 0.
    if (!anyOpaque)
        return fetch(0) & 0x00FFFFFF;
    // The halves in a and t cancel when the two are compared; those in sums do the rounding.
    double a = 0.5, t = 0.5, sums[3] = {0.5, 0.5, 0.5};
    int lastTransparent = 0;
    for (int k = 0; k < n; ++k) {
        const uint32_t pixel = fetch(k);
        const double w = c[k].weight;
        if (ResamplerMath::channel(pixel, 3)) {
            a += w;
            for (int b = 0; b < 3; ++b)
                sums[b] += w * ResamplerMath::channel(pixel, b);
            continue;
        }
        t += w;
        lastTransparent = k;
        // The colour of the nearest opaque neighbour in the list.
        int found = -1;
        // Searches outward one step at a time, trying the later neighbour before the earlier one
        // at equal distance.
        for (int d = 1; d < n && found < 0; ++d) {
            if (k + d < n && ResamplerMath::channel(fetch(k + d), 3))
                found = k + d;
            else if (k - d >= 0 && ResamplerMath::channel(fetch(k - d), 3))
                found = k - d;
        }
        if (found < 0) {
            a -= w;
            continue;
        }
        const uint32_t borrowed = fetch(found);
        // Borrowing keeps the weights complete, so edges do not darken: 200 at 0.75 beside a
        // transparent pixel at 0.25 stays 200 instead of falling to 150.
        for (int b = 0; b < 3; ++b)
            sums[b] += w * ResamplerMath::channel(borrowed, b);
    }
    // The result is fully opaque or fully transparent, never in between, and a tie goes to
    // transparent.
    if (a > t)
        return ResamplerMath::clampTo(sums[0], 255) | ResamplerMath::clampTo(sums[1], 255) << 8 | ResamplerMath::clampTo(sums[2], 255) << 16 | 0xFF000000u;
    return fetch(lastTransparent) & 0x00FFFFFF;
}

} // namespace Pixlore

#endif
