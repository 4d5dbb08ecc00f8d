/*
 * Turns a single transparent colour index into a 256-entry opacity table that the transparency
 * base class holds.
 */
#include "pixlore/codecs/gif/GifProperties.h"

#include "pixlore/codecs/CodecText.h"

#include <cstring>

namespace Pixlore {

GifTransparency::GifTransparency(int32_t transparentIndex) : FormatCodecTransparency(kIndexTable)
{
    uint8_t table[kTableSize];
    std::memset(table, 255, sizeof table);
    // The mask keeps the write inside the table. Index 3 gives opacity 0 at entry 3 and 255 at the
    // other 255 entries.
    table[transparentIndex & 255] = 0;
    _setTable(kIndexTable, table);
    // The table is the value: no entries of a key list.
    _count = 0;
    _flagA = false;
    _flagB = true;
    _accessMode = kReportedOnly;
    _status = kHasValue;
    loadCodecString(GifTextIds::kTransparencyName, _name);
    loadCodecString(GifTextIds::kTransparencyDescription, _description);
}

FormatCodecPropertyInterface* GifTransparency::clone() const
{
    return new GifTransparency(*this);
}

} // namespace Pixlore
