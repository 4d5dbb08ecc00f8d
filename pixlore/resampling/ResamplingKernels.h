#ifndef PIXLORE_RESAMPLING_RESAMPLINGKERNELS_H
#define PIXLORE_RESAMPLING_RESAMPLINGKERNELS_H

#include <cstdint>
#include <memory>

namespace Pixlore {

// The kernels of filtered rescaling, by number.
enum ResamplingKernel : int32_t {
    kTriangleKernel = 1,
    kCubicKernel = 2,
    kBellKernel = 3,
    kBSplineKernel = 4,
    kLanczos3Kernel = 5,
    kMitchellKernel = 6,
};

// One weighted source pixel of a target pixel.
struct Contribution {
    float weight;
    int32_t pixel;
};

// The contributions of one target pixel, within a pool shared by all.
struct ContributionList {
    Contribution* first;
    int32_t count;
};

// A resampling kernel: its support and its weight function.
class Resampler {
public:
    Resampler() : _threshold(0.0001) {}
    virtual ~Resampler();
    virtual double support() const = 0;
    virtual double filter(double x) const = 0;
    // The weights of every target pixel of a row of targetSize made from
    // sourceSize, one list after another in pool, which holds at least
    // maxContributors x targetSize entries. Weights of at most epsilon are
    // dropped; source pixels outside the row are mirrored into it.
    virtual void computeContributions(const double& scale, int sourceSize, int targetSize, ContributionList* lists,
                                      Contribution* pool) const;
    virtual double epsilon() const { return _threshold; }

    // The weights of target pixel index alone into pool; their count.
    int contributionsOf(double scale, int sourceSize, int index, Contribution* pool) const;

private:
    double _threshold;
};

class TriangleResampler : public Resampler {
public:
    double support() const override { return 1.0; }
    double filter(double x) const override;
};

class CubicResampler : public Resampler {
public:
    double support() const override { return 1.0; }
    double filter(double x) const override;
};

class BellResampler : public Resampler {
public:
    double support() const override { return 1.5; }
    double filter(double x) const override;
};

class BSplineResampler : public Resampler {
public:
    double support() const override { return 2.0; }
    double filter(double x) const override;
};

class Lanczos3Resampler : public Resampler {
public:
    double support() const override { return 3.0; }
    double filter(double x) const override;
};

class MitchellResampler : public Resampler {
public:
    double support() const override { return 2.0; }
    double filter(double x) const override;
};

// The kernel of the number; null for any other number.
std::unique_ptr<Resampler> createResampler(int32_t kernel);

// The most source pixels one target pixel takes.
int maxContributors(int sourceSize, int targetSize, int kernel);

} // namespace Pixlore

#endif
