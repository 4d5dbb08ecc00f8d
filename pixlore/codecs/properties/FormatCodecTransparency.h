#ifndef PIXLORE_CODECS_PROPERTIES_FORMATCODECTRANSPARENCY_H
#define PIXLORE_CODECS_PROPERTIES_FORMATCODECTRANSPARENCY_H

#include "pixlore/codecs/properties/FormatCodecPropertyInterface.h"

#include <cstdint>
#include <vector>

namespace Pixlore {

// Which pixels are see-through (id 6): an alpha channel in the pixels, a
// table of 256 opacities per palette index or per gray level (255 opaque,
// 0 transparent), or key colours of 16, 24, 32 or 64 bits each.
class FormatCodecTransparency : public FormatCodecPropertyInterface {
public:
    enum Kind : int32_t { kAlphaChannel = 0, kIndexTable = 1, kGrayTable = 2, kKeyColors = 3 };
    static constexpr int32_t kTableSize = 256;

    explicit FormatCodecTransparency(int32_t kind);

    FormatCodecPropertyInterface* clone() const override;
    virtual int32_t getKind() const;
    virtual int32_t getCount() const;
    virtual int32_t getBitsPerEntry() const;
    // The key getters copy every key into keys, which holds getCount of
    // them, and answer true only for key colours of their width.
    virtual bool getKeys64(uint64_t* keys) const;
    virtual bool getKeys32(uint32_t* keys) const;
    virtual bool getKeys16(uint16_t* keys) const;
    // 24-bit keys widened to four bytes each, the fourth 0; true also without keys.
    virtual bool getKeys24As32(uint32_t* keys) const;
    // Three bytes per key.
    virtual bool getKeys24(uint8_t* keys) const;
    // The key setters replace the keys of a key-colour transparency; other
    // kinds, a negative count and counts beyond the 32-bit byte range change nothing.
    virtual void setKeys64(int32_t count, const void* keys);
    virtual void setKeys32(int32_t count, const void* keys);
    virtual void setKeys16(int32_t count, const void* keys);
    virtual void setKeys24(int32_t count, const void* keys);
    // The tables hold 256 bytes; each works only for its kind.
    virtual bool getIndexTable(uint8_t* table) const;
    virtual void setIndexTable(const uint8_t* table);
    virtual bool getGrayTable(uint8_t* table) const;
    virtual void setGrayTable(const uint8_t* table);

protected:
    bool _getKeys(int32_t bits, void* keys) const;
    void _setKeys(int32_t bits, int32_t count, const void* keys);
    bool _getTable(int32_t kind, uint8_t* table) const;
    void _setTable(int32_t kind, const uint8_t* table);

    int32_t _kind;
    int32_t _count;
    int32_t _byteLength;
    int32_t _bitsPerEntry;
    std::vector<uint8_t> _data;
};

} // namespace Pixlore

#endif
