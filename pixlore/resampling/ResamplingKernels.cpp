/*
 * Turns the number of a filter kernel into lists of weighted source pixels, one list for each
 * target pixel of a row. A caller gets the kernel from createResampler, sizes a pool with
 * maxContributors, and has computeContributions fill it. For each target pixel, contributionsOf
 * finds the span of source positions under the kernel, asks the virtual filter for each weight,
 * and mirrors positions that fall outside the row.
 */
#include "pixlore/resampling/ResamplingKernels.h"

#include <algorithm>
#include <cmath>

namespace Pixlore {

namespace {

const double kPi = 3.141592653589793;

double sinc(double u)
{
    // The limit at zero, where the division below would be 0 / 0.
    if (u == 0.0)
        return 1.0;
    u *= kPi;
    return std::sin(u) / u;
}

// Mirrored at the edges, and held inside the row whatever the kernel's reach.
int32_t mirrored(int64_t j, int sourceSize)
{
    if (j < 0)
        j = -j;
    else if (j >= sourceSize)
        j = 2 * int64_t(sourceSize) - j - 1;
    // One reflection may still land outside a very short row: with sourceSize 2, j = -3 becomes 3
    // and is held at 1.
    return int32_t(std::min<int64_t>(std::max<int64_t>(j, 0), sourceSize - 1));
}

} // namespace

Resampler::~Resampler() = default;

double TriangleResampler::filter(double x) const
{
    double t = std::fabs(x);
    return t < 1.0 ? 1.0 - t : 0.0;
}

double CubicResampler::filter(double x) const
{
    double t = std::fabs(x);
    return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
}

double BellResampler::filter(double x) const
{
    double t = std::fabs(x);
    if (t < 0.5)
        return 0.75 - t * t;
    if (t < 1.5) {
        t -= 1.5;
        return t * t / 2.0;
    }
    return 0.0;
}

double BSplineResampler::filter(double x) const
{
    double t = std::fabs(x);
    if (t < 1.0)
        return t * t * t / 2.0 - t * t + 0.6666666666666666;
    // Both pieces give 1/6 at t = 1, so the curve has no step there.
    if (t < 2.0) {
        t = 2.0 - t;
        return t * t * t * 0.16666666666666666;
    }
    return 0.0;
}

double Lanczos3Resampler::filter(double x) const
{
    double t = std::fabs(x);
    return t < 3.0 ? sinc(t) * sinc(t / 3.0) : 0.0;
}

double MitchellResampler::filter(double x) const
{
    double t = std::fabs(x);
    if (t < 1.0)
        return (7.0 * t * t * t - 12.0 * t * t + 5.333333333333333) / 6.0;
    // This outer piece goes below zero, about -0.035 at t = 1.5.
    if (t < 2.0)
        return (-2.3333333333333335 * t * t * t + 12.0 * t * t - 20.0 * t + 10.666666666666666) / 6.0;
    return 0.0;
}

int Resampler::contributionsOf(double scale, int sourceSize, int index, Contribution* pool) const
{
    const double w = std::min(support(), double(sourceSize));
    const double centre = index / scale;
    double width = w, fscale = 1.0;
    // When reducing, the kernel is stretched over 1 / scale source pixels and its weights shrink
    // by the same factor, which keeps their sum. Triangle, scale 0.5, index 3: centre 6, span 5 to
    // 8, weights 0.25, 0.5, 0.25 and a dropped 0.
    if (scale < 1.0) {
        width = w / scale;
        fscale = 1.0 / scale;
    }
    const int64_t left = int64_t(centre - width + 1.0);
    const int64_t right = int64_t(centre + width);
    int count = 0;
    for (int64_t j = left; j <= right; ++j) {
        double weight = scale < 1.0 ? filter((centre - double(j)) / fscale) / fscale : filter(centre - double(j));
        // Compares the magnitude, so that the negative lobes of Lanczos and Mitchell are kept.
        if (std::fabs(weight) <= epsilon())
            continue;
        pool[count].weight = float(weight);
        pool[count].pixel = mirrored(j, sourceSize);
        ++count;
    }
    return count;
}

void Resampler::computeContributions(const double& scale, int sourceSize, int targetSize, ContributionList* lists,
                                     Contribution* pool) const
{
    // Lists are packed by their actual counts and point into the pool, so the pool must outlive
    // them.
    Contribution* next = pool;
    for (int i = 0; i < targetSize; ++i) {
        lists[i].first = next;
        lists[i].count = contributionsOf(scale, sourceSize, i, next);
        next += lists[i].count;
    }
}

std::unique_ptr<Resampler> createResampler(int32_t kernel)
{
    switch (kernel) {
    case kTriangleKernel:
        return std::unique_ptr<Resampler>(new TriangleResampler);
    case kCubicKernel:
        return std::unique_ptr<Resampler>(new CubicResampler);
    case kBellKernel:
        return std::unique_ptr<Resampler>(new BellResampler);
    case kBSplineKernel:
        return std::unique_ptr<Resampler>(new BSplineResampler);
    case kLanczos3Kernel:
        return std::unique_ptr<Resampler>(new Lanczos3Resampler);
    case kMitchellKernel:
        return std::unique_ptr<Resampler>(new MitchellResampler);
    default:
        return nullptr;
    }
}

int maxContributors(int sourceSize, int targetSize, int kernel)
{
    // These values must agree with support() of the classes, since the pool is sized from them.
    // Any other kernel number gets the widest, 3.
    double support = 3.0;
    if (kernel == kTriangleKernel || kernel == kCubicKernel)
        support = 1.0;
    else if (kernel == kBellKernel)
        support = 1.5;
    else if (kernel == kBSplineKernel || kernel == kMitchellKernel)
        support = 2.0;
    const double ratio = double(targetSize) / double(sourceSize);
    // The stretched kernel reaches further: triangle at ratio 0.5 gives 1 / 0.5 * 2 + 1 = 5.
    if (ratio < 1.0)
        return int(support / ratio * 2.0 + 1.0);
    return int(support) * 2 + 1;
}

} // namespace Pixlore
