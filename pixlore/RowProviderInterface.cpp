/*
 * Lets callers reuse one row buffer, which grows when too small and never shrinks.
 */
#include "pixlore/RowProviderInterface.h"

namespace Pixlore {

RowProviderInterface::~RowProviderInterface() = default;

uint8_t* prepareRow(DataBuffer& row, int32_t byteCount)
{
    if (row.size() < byteCount)
        row.resize(byteCount);
    return row.data();
}

} // namespace Pixlore
