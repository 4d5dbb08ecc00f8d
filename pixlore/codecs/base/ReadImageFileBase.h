#ifndef PIXLORE_CODECS_BASE_READIMAGEFILEBASE_H
#define PIXLORE_CODECS_BASE_READIMAGEFILEBASE_H

#include "pixlore/codecs/ReadImageFileInterface.h"

#include <cstdint>
#include <vector>

namespace Pixlore {

// What every read file keeps: its codec, the specifier it was opened with,
// whether its header was read, and how many frames it holds. Frames are
// handed out only by a valid file and only for indexes it has.
class ReadImageFileBase : public ReadImageFileInterface {
public:
    ImageFormatCodec* getCodec() const override;
    const FileSpecifier& getFileSpecifier() const override;
    int32_t getFrameCount() const override;
    FileSpecifier copyFileSpecifier(int32_t index) const override;
    bool isValid() const override;
    ReadImageFileFrameInterface* openFrame(int32_t index) override;

protected:
    // Invalid, with one frame, until the codec has read the header.
    ReadImageFileBase(ImageFormatCodec* codec, const FileSpecifier& file);

    // A new frame for an index from 0 to the frame count - 1 of a valid file.
    virtual ReadImageFileFrameInterface* _createFrame(int32_t index) = 0;

    ImageFormatCodec* _codec; // not owned
    FileSpecifier _file;
    bool _valid;
    int32_t _frameCount;
};

// What every read frame reports: size, colour model, data type, bits used,
// orientation and palette, as the codec set them from the file's header.
class ReadImageFileFrameBase : public ReadImageFileFrameInterface {
public:
    static constexpr int32_t kMaxPaletteEntries = 256;

    // Row by row only.
    bool supportsReadMode(int32_t mode) const override;
    int32_t getFrameNumber() const override;
    void getSize(int32_t& height, int32_t& width) const override;
    int32_t getColorModelKind() const override;
    int32_t getDataType() const override;
    int32_t getBitsUsedPerPixel() const override;
    int32_t getOrientation() const override;
    int32_t getPaletteCount() const override;
    int32_t getPalette(int32_t maxEntries, uint8_t* rgb) const override;
    bool isTiled(int32_t first, int32_t second) const override;

protected:
    ReadImageFileFrameBase();

    // Keeps at most 256 red, green, blue triples.
    void _setPalette(int32_t count, const uint8_t* rgb);
    // Whether each of the first count triples is (i, i, i) for its index i.
    static bool _isGrayRamp(const uint8_t* rgb, int32_t count);
    // The 8-bit values of 4-bit ones: widened to the whole range (v x 17)
    // for gray, kept as palette indexes otherwise.
    static void _setNibbleValues(uint8_t (&nibbles)[16], bool gray);

    int32_t _frameNumber;
    int32_t _height;
    int32_t _width;
    int32_t _colorModelKind;
    int32_t _dataType;
    int32_t _bitsUsedPerPixel;
    int32_t _orientation;
    std::vector<uint8_t> _palette; // red, green, blue triples
};

} // namespace Pixlore

#endif
