/*
 * Provides the helpers through which consumers pull rows and runs from a provider without relying
 * on it to keep to its limits. A consumer fetches a row first and then collects the runs, which
 * belong to the row last delivered.
 */
#include "pixlore/models/RowProviderInterface.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

RowProviderInterface::~RowProviderInterface() = default;

uint8_t* prepareRow(DataBuffer& row, int32_t byteCount)
{
    if (row.size() < byteCount)
        row.resize(byteCount);
    return row.data();
}

uint8_t* fetchRow(RowProviderInterface& provider, DataBuffer& row, int32_t bytesNeeded)
{
    prepareRow(row, std::max(provider.getRowBytes(), bytesNeeded));
    provider.getNextRow(row);
    if (row.size() < bytesNeeded) {
        row.resize(bytesNeeded);
        // Growing may lose the content, so the whole row is cleared, not just the added part.
        std::memset(row.data(), 0, size_t(bytesNeeded));
    }
    return row.data();
}

void collectRuns(RowProviderInterface& provider, int32_t width, std::vector<PixelRun>& runs)
{
    runs.clear();
    int32_t count = provider.getRunCount();
    // A run holds a pixel at least: no more runs than pixels are taken.
    count = std::min(count, width);
    for (int32_t taken = 0; taken < count; ++taken) {
        int32_t start = 0, length = 0;
        if (!provider.getNextRun(start, length))
            break;
        // With width 100, start -5 and length 10 become start 0 and length 5; a run wholly outside
        // ends up empty and is dropped.
        int64_t first = std::max<int64_t>(start, 0);
        int64_t end = std::min<int64_t>(int64_t(start) + length, width);
        if (first < end)
            runs.push_back(PixelRun{int32_t(first), int32_t(end - first)});
    }
    // Providers may report runs in any order. Overlapping runs are sorted but not merged.
    std::sort(runs.begin(), runs.end(), [](const PixelRun& a, const PixelRun& b) { return a.start < b.start; });
}

} // namespace Pixlore
