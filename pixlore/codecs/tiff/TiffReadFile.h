#ifndef PIXLORE_CODECS_TIFF_TIFFREADFILE_H
#define PIXLORE_CODECS_TIFF_TIFFREADFILE_H

#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/tiff/TiffRowIterators.h"

#include <cstdint>
#include <memory>
#include <vector>

typedef struct tiff TIFF;

namespace Pixlore {

class CorrelationPropertySetIterator;
class DataStreamInterface;
class TiffFormatCodec;
class TiffFormatCodecPropertySetIterator;
class TiffPrivateTag;

// Whether the codec reads the directory: no old-style JPEG, LZW only when
// allowed, no planes stored apart, photometric 0, 1, 2, 3 or 6, one sample
// of up to 16 bits (16 signed, 32 signed or floating) or several of 8 bits,
// and for tiles no 16-bit, floating or 2- to 7-bit samples. Reduced-
// resolution versions count only with includeReduced.
bool isSupportedTiffDirectory(TIFF* tiff, uint16_t directory, bool includeReduced, bool lzwAllowed);

// The supported directories of an open file, each directory read once.
std::vector<uint16_t> supportedTiffDirectories(TIFF* tiff, bool includeReduced, bool lzwAllowed);

// A tag libtiff does not know, from the first directory of the file, by its
// name "$TIFF_Private_Tag#nnnnn"; null when there is none.
TiffPrivateTag* readPrivateTiffTag(const FileSpecifier& file, const StringBuffer& name);

// The supported directories of a file or a seekable stream, each a frame
// reached by its index.
class TiffReadFile : public ReadImageFileInterface {
public:
    TiffReadFile(TiffFormatCodec* codec, const FileSpecifier& file,
                 std::unique_ptr<CorrelationPropertySetIterator> correlations);
    // Raises PIXLOREException "Non-seekable streaming interface used" for a
    // stream that cannot seek.
    TiffReadFile(TiffFormatCodec* codec, DataStreamInterface* stream);
    ~TiffReadFile() override;

    ImageFormatCodec* getCodec() const override;
    const FileSpecifier& getFileSpecifier() const override;
    // 1: the directories are reached by index through openFrame.
    int32_t getFrameCount() const override;
    FileSpecifier copyFileSpecifier(int32_t index) const override;
    bool isValid() const override;
    ReadImageFileFrameInterface* openFrame(int32_t index) override;

    int32_t directoryCount() const { return int32_t(_directories.size()); }

private:
    void _listDirectories(TIFF* tiff);

    TiffFormatCodec* _codec;
    std::vector<uint16_t> _directories;
    FileSpecifier _file;
    DataStreamInterface* _stream;
    std::unique_ptr<CorrelationPropertySetIterator> _correlations;
};

// One directory, on a handle of its own for the frame's whole life.
class TiffReadFileFrame : public ReadImageFileFrameInterface, public DirectTileReadInterface {
public:
    TiffReadFileFrame(TiffFormatCodec* codec, const FileSpecifier& file, DataStreamInterface* stream,
                      CorrelationPropertySetIterator* correlations, uint16_t directory);
    ~TiffReadFileFrame() override;

    bool supportsReadMode(int32_t mode) const override;
    int32_t getFrameNumber() const override;
    void getSize(int32_t& height, int32_t& width) const override;
    int32_t getColorModelKind() const override;
    int32_t getDataType() const override;
    int32_t getBitsUsedPerPixel() const override;
    int32_t getOrientation() const override;
    int32_t getPaletteCount() const override;
    int32_t getPalette(int32_t maxEntries, uint8_t* rgb) const override;
    RowIteratorInterface* getRowIterator() override;
    bool isTiled(int32_t first, int32_t second) const override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int32_t id) override;

    int32_t getTileEdge(int32_t pixelType) const override;
    bool readTile(int32_t tileRow, int32_t tileColumn, void* buffer) override;

    // The handle was opened and positioned on the directory.
    bool isOpen() const { return _tiff != nullptr; }

private:
    void _analyse();
    const TiffFormatCodecPropertySetIterator& _propertySet();
    FormatCodecPropertyInterface* _zunCorrelation();

    TiffFormatCodec* _codec;
    FileSpecifier _file;
    DataStreamInterface* _stream;
    TIFF* _tiff;
    CorrelationPropertySetIterator* _correlations; // not owned
    TiffLayout _layout;
    int32_t _colorModelKind;
    int32_t _paletteSize;
    const uint16_t* _red;
    const uint16_t* _green;
    const uint16_t* _blue;
    uint32_t _tilesAcross;
    uint32_t _tilesDown;
    uint32_t _lastTileRowStart;
    int64_t _lastTileRowSize;
    int64_t _tileSize;
    bool _invertTiles;
    mutable int32_t _orientation; // -1 until asked
    std::unique_ptr<TiffFormatCodecPropertySetIterator> _properties;
};

} // namespace Pixlore

#endif
