#ifndef PIXLORE_RESAMPLING_RESAMPLEDROWPROVIDERS_H
#define PIXLORE_RESAMPLING_RESAMPLEDROWPROVIDERS_H

#include "pixlore/models/RowProviderInterface.h"

namespace Pixlore {

// A nearest-neighbour Scale over the provider (taken).
RowProviderInterface* createScale(RowProviderInterface* provider, const Size& target);

// The provider's rows at the target size: plain scaling where a kernel would
// gain nothing (no kernel, small changes, sizes of 1, inputs smaller than
// the kernel), else a chain of Scale filters and resamplers that fits the
// model. reduceFirst scales large reductions down by a whole factor first.
// A no-data value asks for 32-bit floating-point data. Takes the provider;
// null (the provider deleted) for a model no resampler takes.
RowProviderInterface* createResampledProvider(RowProviderInterface* provider, const Size& target, int32_t kernel,
                                              bool reduceFirst, bool transparencyAware, bool keepColorModel,
                                              const float* noDataValue);

} // namespace Pixlore

#endif
