/*
 * Lets tests read images that exist only as a file name, with pixels computed on demand. The codec
 * parses the name into a spec, the read file keeps it and creates a frame from it, and the frame
 * delivers rows or whole tiles through the spec's pixel function. patternPixels uses that same
 * function, so it yields the expected image without going through the codec. The counters sit in
 * one shared log that nothing here resets, so a test has to clear it or compare differences.
 */
#ifndef TESTS_PIXLORE_PATTERNCODEC_H
#define TESTS_PIXLORE_PATTERNCODEC_H

// A codec of generated images, so that large files cost no disk: a name
// "pattern-<width>x<height>-<kind>-<features>-<edge>-<orientation>" names an
// image whose pixels follow from their place. kind 3 is 8-bit gray, 1 is
// RGB, 2 a palette that claims 300 entries; features 1 reads whole tiles of the edge, 2 cuts tiles from rows,
// 4 reads regions. Everything it does is counted.
#include "CodecTestSupport.h"
#include "ImageTestSupport.h"

#include "pixlore/codecs/base/ReadImageFileBase.h"
#include "pixlore/codecs/base/RegionRowIterator.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace PixloreTest {

struct PatternLog {
    int iterators = 0;
    int rowsRead = 0;
    int tilesRead = 0;
    // Rises and falls with the read files, unlike the other counters, so a value above the
    // starting one means a file was not deleted.
    int filesAlive = 0;
};

inline PatternLog& patternLog()
{
    // A static inside an inline function is one object for the whole program, so test sources that
    // include this header share the counts.
    static PatternLog log;
    return log;
}

struct PatternSpec {
    int32_t width = 0;
    int32_t height = 0;
    int32_t kind = 3;
    int32_t features = 0;
    int32_t edge = 0;
    int32_t orientation = 0;

    int32_t dataType() const { return kind == 1 ? Pixlore::kThirtyTwoBit : Pixlore::kEightBit; }
    uint64_t pixel(int64_t x, int64_t y) const
    {
        if (kind == 1)
            return (uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u)) | 0xFF000000u;
        // Values run from 1 to 251, so a real pixel differs from the zeros that fill a tile beyond
        // the image. At x 10 and y 20, 70 + 260 = 330, which leaves 79 and gives 80.
        return uint64_t((x * 7 + y * 13) % 251 + 1);
    }
};

inline std::string patternName(int32_t width, int32_t height, int32_t kind, int32_t features, int32_t edge = 256,
                               int32_t orientation = 0)
{
    // Six numbers of at most 11 characters, 13 fixed characters and the terminator need 80 bytes,
    // so the name is not cut.
    char name[96];
    std::snprintf(name, sizeof name, "pattern-%dx%d-%d-%d-%d-%d", width, height, kind, features, edge, orientation);
    return name;
}

// The text must begin with the pattern, so a folder in front of the name makes it fail. On failure
// spec may already hold some of the numbers.
inline bool parsePattern(const Pixlore::FileSpecifier& file, PatternSpec& spec)
{
    std::string name = bytesOf(file.path());
    name = name.c_str(); // without the terminating zero
    return std::sscanf(name.c_str(), "pattern-%dx%d-%d-%d-%d-%d", &spec.width, &spec.height, &spec.kind,
                       &spec.features, &spec.edge, &spec.orientation) == 6 &&
           spec.width > 0 && spec.height > 0;
}

class PatternRows : public Pixlore::RegionRowIterator {
public:
    // The base takes the height before the width. The spec is copied, so the iterator does not
    // depend on the frame that made it.
    explicit PatternRows(const PatternSpec& spec)
        : RegionRowIterator(spec.height, spec.width, Pixlore::dataTypeBits(spec.dataType())), _spec(spec)
    {
        ++patternLog().iterators;
    }

protected:
    void _readRow(int32_t index, uint8_t* row) override
    {
        ++patternLog().rowsRead;
        const int bytes = Pixlore::dataTypeBits(_spec.dataType()) / 8;
        for (int32_t x = 0; x < _spec.width; ++x) {
            uint64_t v = _spec.pixel(x, index);
            // Copies the first bytes of v, which are its low ones on a little-endian machine: one
            // byte for gray and palette images, four for RGB.
            std::memcpy(row + int64_t(x) * bytes, &v, size_t(bytes));
        }
    }

private:
    PatternSpec _spec;
};

class PatternFrame : public Pixlore::ReadImageFileFrameBase {
public:
    explicit PatternFrame(const PatternSpec& spec) : _spec(spec)
    {
        _width = spec.width;
        _height = spec.height;
        _colorModelKind = spec.kind;
        _dataType = spec.dataType();
        _bitsUsedPerPixel = spec.kind == 1 ? 32 : 8;
        _orientation = spec.orientation;
        if (spec.kind == 2) {
            uint8_t rgb[3 * 256];
            // The products wrap at 256, so entry byte 37 becomes 259 - 256 = 3.
            for (int i = 0; i < 3 * 256; ++i)
                rgb[i] = uint8_t(i * 7);
            _setPalette(256, rgb);
        }
    }
    // A codec that reports more entries than a palette holds.
    int32_t getPaletteCount() const override { return _spec.kind == 2 ? 300 : 0; }
    // Mode 0 is available whatever the features are, while modes 1, 2 and 3 depend on bits 1, 2
    // and 4. Features 5, for example, allow modes 0, 1 and 3.
    bool supportsReadMode(int32_t mode) const override
    {
        return mode == 0 || (mode == 1 && (_spec.features & 1)) || (mode == 2 && (_spec.features & 2)) ||
               (mode == 3 && (_spec.features & 4));
    }
    // Each call makes a new iterator and so raises the iterator count by one.
    Pixlore::RowIteratorInterface* getRowIterator() override { return new PatternRows(_spec); }
    Pixlore::FormatCodecPropertySetIterator* getProperties() override
    {
        return new Pixlore::FormatCodecPropertySetIterator;
    }
    Pixlore::FormatCodecPropertyInterface* getProperty(const Pixlore::StringBuffer&) override { return nullptr; }
    Pixlore::FormatCodecPropertyInterface* getProperty(int32_t) override { return nullptr; }

protected:
    PatternSpec _spec;
};

class PatternTileFrame : public PatternFrame, public Pixlore::DirectTileReadInterface {
public:
    using PatternFrame::PatternFrame;

    int32_t getTileEdge(int32_t) const override { return _spec.edge; }
    bool readTile(int32_t tileRow, int32_t tileColumn, void* buffer) override
    {
        ++patternLog().tilesRead;
        const int bytes = Pixlore::dataTypeBits(_spec.dataType()) / 8;
        // The step from row to row comes from the library's own function, so the tile follows its
        // row layout instead of assuming edge times bytes.
        const int64_t rowBytes = Pixlore::dataTypeRowBytes(_spec.edge, _spec.dataType());
        // Tiles at the right and lower border reach past the image. Clearing the buffer first
        // gives those places a defined zero.
        std::memset(buffer, 0, size_t(rowBytes * _spec.edge));
        for (int32_t y = 0; y < _spec.edge; ++y)
            for (int32_t x = 0; x < _spec.edge; ++x) {
                // Widening before the multiplication keeps large positions from overflowing 32
                // bits. With edge 256, column 2 and x 10 the image column is 522, which an image
                // 520 wide skips.
                int64_t ix = int64_t(tileColumn) * _spec.edge + x, iy = int64_t(tileRow) * _spec.edge + y;
                if (ix >= _spec.width || iy >= _spec.height)
                    continue;
                uint64_t v = _spec.pixel(ix, iy);
                std::memcpy(static_cast<uint8_t*>(buffer) + y * rowBytes + x * bytes, &v, size_t(bytes));
            }
        return true;
    }
};

class PatternReadFile : public Pixlore::ReadImageFileBase {
public:
    PatternReadFile(Pixlore::ImageFormatCodec* codec, const Pixlore::FileSpecifier& file)
        : ReadImageFileBase(codec, file)
    {
        _valid = parsePattern(file, _spec);
        // Counted even when the name did not parse, to match the destructor, which lowers the
        // count in either case.
        ++patternLog().filesAlive;
    }
    ~PatternReadFile() override { --patternLog().filesAlive; }

protected:
    Pixlore::ReadImageFileFrameInterface* _createFrame(int32_t) override
    {
        // Only the tile frame implements the direct tile interface, so an image without feature 1
        // does not offer it at all.
        if (_spec.features & 1)
            return new PatternTileFrame(_spec);
        return new PatternFrame(_spec);
    }

private:
    PatternSpec _spec;
};

class PatternCodec : public CodecTest::StubCodec {
public:
    PatternCodec() : StubCodec(",4,0,1,0,0068,0002,PatternCodec,TESTBUILD") {}

    // Decides by the name alone and does not open the file, so nothing has to exist on disk.
    int32_t identifyFile(const Pixlore::FileSpecifier& file, Pixlore::SideFileResolver*) override
    {
        PatternSpec spec;
        return parsePattern(file, spec) ? kRecognised : kNotRecognised;
    }
    Pixlore::ReadImageFileInterface* openReadFile(const Pixlore::FileSpecifier& file,
                                                 Pixlore::SideFileResolver*) override
    {
        return new PatternReadFile(this, file);
    }
    Pixlore::ReadImageFileInterface* openReadFile(const Pixlore::FileSpecifier& file) override
    {
        return new PatternReadFile(this, file);
    }
    // Parses the name again instead of sharing state, so the new file and the other one can be
    // deleted in either order.
    Pixlore::ReadImageFileInterface* reopenReadFile(const Pixlore::ReadImageFileInterface& other) override
    {
        return new PatternReadFile(this, other.getFileSpecifier());
    }
};

// What the image of the name holds.
inline Pixels patternPixels(const PatternSpec& spec)
{
    // Holds the whole image in memory, unlike the codec, which matters for the large sizes a name
    // can ask for.
    Pixels pixels(spec.width, spec.height);
    for (int32_t y = 0; y < spec.height; ++y)
        for (int32_t x = 0; x < spec.width; ++x)
            pixels.at(x, y) = spec.pixel(x, y);
    return pixels;
}

} // namespace PixloreTest

#endif
