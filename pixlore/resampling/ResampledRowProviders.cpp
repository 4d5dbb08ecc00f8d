/*
 * Builds the filter chain that brings a provider's rows to a target size. Requests a kernel would
 * not help become one nearest-neighbour Scale; for the rest the colour model picks a pair of
 * resamplers, with a Scale before them when the size is reduced first and one after them when the
 * kernel stops short of the target. Each stage takes over the one below it, so the pointer
 * returned owns the whole chain.
 */
#include "pixlore/resampling/ResampledRowProviders.h"

#include "pixlore/models/ColorModel.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/resampling/Resamplers.h"
#include "pixlore/resampling/Scale.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace Pixlore {

RowProviderInterface* createScale(RowProviderInterface* provider, const Size& target)
{
    return new Scale(provider, target);
}

namespace {

// The reduced size of one axis before the kernel, and the kernel's target.
void reduceAxis(double factor, int32_t source, int32_t target, int32_t& reduced, int32_t& kernelTarget)
{
    // Between 0.3 and 3 the Scale does the whole axis. Going from 4000 to 200 (0.05) the kernel
    // starts from 2000, and from 10000 to 200 (0.02) it starts from 2500. Going from 100 to 2000
    // (20) the kernel stops at 1000 and a closing Scale doubles that. Other factors leave both
    // sizes as they were.
    if (factor > 0.3 && factor < 3.0)
        reduced = target;
    else if (factor < 0.1)
        reduced = factor < 0.025 ? source / 4 : source / 2;
    else if (factor > 15.0)
        kernelTarget = target / 2;
}

bool hasPartialGrayAlpha(const DataModel& model)
{
    const RgbGrayModel* gray = dynamic_cast<const RgbGrayModel*>(&model);
    if (!gray)
        return false;
    // One level that is not fully opaque is enough; a model of another class counts as opaque.
    for (int level = 0; level < 256; ++level)
        if (gray->alpha(level) != 255)
            return true;
    return false;
}

// The two resamplers in order: vertical first when yFirst.
template <class X, class Y, class... Extra>
RowProviderInterface* chain(RowProviderInterface* rows, bool needX, bool needY, bool yFirst, int32_t kx, int32_t ky,
                            int32_t kernel, Extra... extra)
{
    // needY is not tested here because the caller sets yFirst only when the height changes.
    if (yFirst) {
        rows = new Y(rows, ky, kernel, extra...);
        if (needX)
            rows = new X(rows, kx, kernel, extra...);
        return rows;
    }
    // With X below Y, the vertical resampler can recognise its input and pass over rows it does
    // not need.
    if (needX)
        rows = new X(rows, kx, kernel, extra...);
    if (needY)
        rows = new Y(rows, ky, kernel, extra...);
    return rows;
}

} // namespace

RowProviderInterface* createResampledProvider(RowProviderInterface* provider, const Size& target, int32_t kernel,
                                              bool reduceFirst, bool transparencyAware, bool, const float* noDataValue)
{
    // Holds the provider so that the early null returns delete it.
    std::unique_ptr<RowProviderInterface> rows(provider);
    if (!provider || !provider->getDataModel() || target.width < 1 || target.height < 1)
        return nullptr;
    const DataModel& model = *provider->getDataModel();
    if (noDataValue &&
        (model.colorModelKind() != 0 || model.dataType() != kThirtyTwoBit || model.sampleFormat() != 3))
        return nullptr;
    const Size source = provider->getSize();
    const int32_t sw = source.width, sh = source.height, tw = target.width, th = target.height;
    const bool needX = tw != sw, needY = th != sh;
    if (!needX && !needY)
        return rows.release();
    auto plain = [&]() { return createScale(rows.release(), target); };
    if (kernel == 0 || sw < 1 || sh < 1)
        return plain();
    if (sw < maxContributors(sw, tw, kernel) || sh < maxContributors(sh, th, kernel) || tw == 1 || th == 1)
        return plain();
    // Both axes must change by less than a tenth: 1000x1000 to 1050x1050 is scaled plainly, to
    // 1050x1200 it is not.
    if (std::abs(tw - sw) / double(sw) < 0.1 && std::abs(th - sh) / double(sh) < 0.1)
        return plain();
    const double sx = double(tw) / sw, sy = double(th) / sh;
    // px and py are the size entering the kernel, kx and ky the size leaving it.
    int32_t px = sw, py = sh, kx = tw, ky = th;
    if (reduceFirst) {
        reduceAxis(sx, sw, tw, px, kx);
        reduceAxis(sy, sh, th, py, ky);
    }
    // From here the chain is a bare pointer, so a branch that gives up must delete it.
    RowProviderInterface* built = rows.release();
    if (px != sw || py != sh) {
        built = createScale(built, Size{px, py});
        if (px == tw && py == th)
            return built;
    }
    // The width after the pre-scale decides the order.
    const bool chainX = needX, chainY = needY;
    // When rows get wider, working vertically first handles the narrower ones: 100 pixels a row
    // instead of 400 when widening 100 to 400.
    const bool yFirst = chainY && px < kx;
    switch (model.colorModelKind()) {
    // The horizontal step turns bits into gray, so it comes first whatever yFirst says.
    case kBitonalKind:
        if (chainX)
            built = new BitonalXResampler(built, kx, kernel);
        if (chainY)
            built = new GrayYResampler(built, ky, kernel);
        break;
    case kGrayKind:
        // Gray levels with alpha need the colour resamplers; passing false makes them weigh the
        // alpha byte like any other channel.
        if (transparencyAware && hasPartialGrayAlpha(model))
            built = chain<RgbXResampler, RgbYResampler>(built, chainX, chainY, yFirst, kx, ky, kernel, false);
        else
            built = chain<GrayXResampler, GrayYResampler>(built, chainX, chainY, yFirst, kx, ky, kernel);
        break;
    case kRgbKind:
    case kPaletteKind:
        built = chain<RgbXResampler, RgbYResampler>(built, chainX, chainY, yFirst, kx, ky, kernel,
                                                    transparencyAware);
        break;
    case 0:
        if (model.dataType() == kSixteenBit && model.sampleFormat() == 1)
            built = chain<Data16XResampler, Data16YResampler>(built, chainX, chainY, yFirst, kx, ky, kernel);
        else if (model.dataType() == kThirtyTwoBit && model.sampleFormat() == 3)
            built = chain<Float32XResampler, Float32YResampler>(built, chainX, chainY, yFirst, kx, ky, kernel,
                                                                noDataValue);
        else if (model.dataType() == kOneBit || model.dataType() == kEightBit)
            built = chain<GrayXResampler, GrayYResampler>(built, chainX, chainY, yFirst, kx, ky, kernel);
        else {
            delete built;
            return nullptr;
        }
        break;
    default:
        delete built;
        return nullptr;
    }
    if (kx == tw && ky == th)
        return built;
    return createScale(built, target);
}

} // namespace Pixlore
