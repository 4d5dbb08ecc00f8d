#ifndef TESTS_PIXLORE_IMAGETESTSUPPORT_H
#define TESTS_PIXLORE_IMAGETESTSUPPORT_H

#include "PixloreTestSupport.h"
#include "RowProviderFixture.h"

#include "pixlore/images/ImageRep.h"
#include "pixlore/models/ColorModel.h"
#include "pixlore/runtime/SessionCallbacks.h"
#include "pixlore/session/PIXLORESession.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace PixloreTest {

// A session with its paging in a scratch folder and a memory budget.
class ImageSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Pixlore::PIXLORESession::getSession(), nullptr);
        session = Pixlore::PIXLORESession::createSession(pathSpecifier(folder.path()), 0, 0);
        session->setMemoryLimit(memoryKB);
    }
    void TearDown() override
    {
        session->setProgressMonitor(nullptr);
        Pixlore::PIXLORESession::releaseSession();
    }

    ScratchFolder folder;
    Pixlore::PIXLORESession* session = nullptr;
    int32_t memoryKB = 8192;
};

// The pixels of an image, or of rows, as integers: row-major, width x height.
struct Pixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint64_t> values;

    Pixels() = default;
    Pixels(int32_t w, int32_t h, uint64_t fill = 0) : width(w), height(h), values(size_t(w) * size_t(h), fill) {}
    uint64_t& at(int64_t x, int64_t y) { return values[size_t(y * width + x)]; }
    uint64_t at(int64_t x, int64_t y) const { return values[size_t(y * width + x)]; }
    bool operator==(const Pixels& other) const
    {
        return width == other.width && height == other.height && values == other.values;
    }
};

// The count of pixels that differ, or -1 for another size.
inline int64_t differences(const Pixels& a, const Pixels& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int64_t count = 0;
    for (size_t i = 0; i < a.values.size(); ++i)
        count += a.values[i] != b.values[i];
    return count;
}

inline uint64_t widthMask(int dataType)
{
    int bits = Pixlore::dataTypeBits(dataType);
    return bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

// Rows of the data type holding the pixels.
inline std::vector<std::vector<uint8_t>> rowsOf(const Pixels& pixels, int dataType)
{
    std::vector<std::vector<uint8_t>> rows(size_t(pixels.height));
    const int bits = Pixlore::dataTypeBits(dataType);
    for (int32_t y = 0; y < pixels.height; ++y) {
        std::vector<uint8_t>& row = rows[size_t(y)];
        row.assign(size_t(Pixlore::dataTypeRowBytes(pixels.width, dataType)), 0);
        for (int32_t x = 0; x < pixels.width; ++x) {
            uint64_t v = pixels.at(x, y);
            if (bits == 1) {
                if (v & 1)
                    row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                continue;
            }
            for (int b = 0; b < bits / 8; ++b)
                row[size_t(x * (bits / 8) + b)] = uint8_t(v >> (8 * b));
        }
    }
    return rows;
}

// Pixels of random values, or of a pattern that tells every place apart.
inline Pixels randomPixels(int32_t width, int32_t height, int dataType, unsigned seed)
{
    Pixels pixels(width, height);
    std::mt19937_64 random(seed);
    for (uint64_t& v : pixels.values)
        v = random() & widthMask(dataType);
    return pixels;
}

// A provider of the pixels' rows; it owns a copy of the model.
inline MemoryRows* providerOf(const Pixels& pixels, const Pixlore::DataModel& model, int* deletions = nullptr)
{
    return new MemoryRows(model, pixels.width, rowsOf(pixels, model.dataType()), deletions);
}

// Every row a provider delivers, as pixels; the provider is deleted.
inline Pixels drain(Pixlore::RowProviderInterface* provider)
{
    std::unique_ptr<Pixlore::RowProviderInterface> owned(provider);
    Pixels pixels;
    if (!provider)
        return pixels;
    Pixlore::Size size = provider->getSize();
    int dataType = provider->getDataModel()->dataType();
    pixels = Pixels(size.width, size.height);
    Pixlore::DataBuffer row;
    for (int32_t y = 0; y < size.height; ++y) {
        provider->getNextRow(row);
        for (int32_t x = 0; x < size.width; ++x)
            pixels.at(x, y) = pixelAt(row.data(), dataType, x);
    }
    return pixels;
}

// The whole image as stored.
inline Pixels pixelsOf(Pixlore::ImageRep& image)
{
    const Pixlore::Size size = *image.getSize();
    return drain(image.read(size, Pixlore::PixelPoint{0, 0}, 4));
}

// What a construction from rows in the orientation makes of the pixels:
// image pixel (x, y) from the source.
inline Pixels constructed(const Pixels& source, int orientation)
{
    const int32_t w = source.width, h = source.height;
    bool columns = orientation >= 4;
    Pixels image(columns ? h : w, columns ? w : h);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            int64_t sx, sy; // source pixel and row
            switch (orientation) {
            case 0: sx = x; sy = y; break;
            case 1: sx = w - 1 - x; sy = y; break;
            case 2: sx = x; sy = h - 1 - y; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sx = y; sy = x; break;
            case 5: sx = y; sy = h - 1 - x; break;
            case 6: sx = w - 1 - y; sy = x; break;
            default: sx = w - 1 - y; sy = h - 1 - x; break;
            }
            image.at(x, y) = source.at(sx, sy);
        }
    return image;
}

// What a read of the region in the orientation delivers: output pixel i of
// row j.
inline Pixels readBack(const Pixels& image, int32_t x0, int32_t y0, int32_t w, int32_t h, int orientation)
{
    bool columns = orientation <= 3;
    Pixels out(columns ? h : w, columns ? w : h);
    for (int32_t j = 0; j < out.height; ++j)
        for (int32_t i = 0; i < out.width; ++i) {
            int64_t x, y;
            switch (orientation) {
            case 4: x = i; y = j; break;
            case 5: x = w - 1 - i; y = j; break;
            case 6: x = i; y = h - 1 - j; break;
            case 7: x = w - 1 - i; y = h - 1 - j; break;
            case 0: x = j; y = i; break;
            case 1: x = w - 1 - j; y = i; break;
            case 2: x = j; y = h - 1 - i; break;
            default: x = w - 1 - j; y = h - 1 - i; break;
            }
            out.at(i, j) = image.at(x0 + x, y0 + y);
        }
    return out;
}

// The part of the source at (ax, ay) that lies inside the image replaces
// the image's pixels there; put decides each pixel (old, new).
inline void pasteInto(Pixels& image, const Pixels& source, int64_t ax, int64_t ay,
                      const std::function<uint64_t(uint64_t, uint64_t)>& put = nullptr)
{
    for (int32_t y = 0; y < source.height; ++y)
        for (int32_t x = 0; x < source.width; ++x) {
            int64_t ix = ax + x, iy = ay + y;
            if (ix < 0 || iy < 0 || ix >= image.width || iy >= image.height)
                continue;
            image.at(ix, iy) = put ? put(image.at(ix, iy), source.at(x, y)) : source.at(x, y);
        }
}

// An RGBA pixel blended over another at the opacity: each colour channel
// trunc(((v c) (w c)) 255), c = 1 / 255, of the source at the opacity plus the
// destination at the rest, capped at 255; the destination keeps its alpha.
inline uint64_t blended(uint64_t destination, uint64_t source, int opacity)
{
    auto weigh = [](uint64_t v, int w) {
        const double c = 1.0 / 255.0;
        return uint64_t(((double(v) * c) * (w * c)) * 255.0);
    };
    uint64_t out = destination & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint64_t sum = weigh((source >> shift) & 0xFF, opacity) + weigh((destination >> shift) & 0xFF, 255 - opacity);
        out |= std::min<uint64_t>(sum, 255) << shift;
    }
    return out;
}

// Records what it is told; answers false from the call numbered stopAt on.
class RecordingMonitor : public Pixlore::ProgressMonitor {
public:
    bool progress(int32_t done, int32_t total) override
    {
        calls.emplace_back(done, total);
        return stopAt < 0 || int(calls.size()) < stopAt;
    }

    std::vector<std::pair<int32_t, int32_t>> calls;
    int stopAt = -1;
};

// Records the tiles it is told of.
class RecordingReactor : public Pixlore::ImageReactorInterface {
public:
    void tileModified(int32_t row, int32_t column) override { tiles.emplace_back(row, column); }
    std::vector<std::pair<int32_t, int32_t>> tiles;
};

// An image representation the library does not know.
class ForeignImage : public Pixlore::ImageRep {
public:
    using Rep = Pixlore::ImageRep;
    Rep* construct(const Pixlore::FileReadDescriptor&, int32_t) override { return nullptr; }
    Rep* construct(Pixlore::RowProviderInterface*, int32_t, int32_t) override { return nullptr; }
    Rep* construct(void*, int32_t, int32_t, const Pixlore::Size&, const Pixlore::DataModel&) override
    {
        return nullptr;
    }
    Rep* construct(const Pixlore::Size&, const Pixlore::DataModel&, const Pixlore::PixelValue&, int32_t) override
    {
        return nullptr;
    }
    Rep* construct(const Rep&) override { return nullptr; }
    bool isSameImage(const Rep*) const override { return false; }
    const Pixlore::Size* getSize() const override { return &_size; }
    int32_t getTileGrid(int32_t& rows, int32_t& columns) const override { return rows = columns = 0; }
    Pixlore::Size getTileSize() const override { return _size; }
    Pixlore::DataModel* getDataModel() const override { return nullptr; }
    Pixlore::FileReadDescriptor* getSourceDescriptor() const override { return nullptr; }
    Pixlore::PixelValue* getClearColor() override { return &_clear; }
    void setClearColor(const Pixlore::PixelValue&) override {}
    bool isValid() const override { return false; }
    bool isModified() const override { return false; }
    bool isStatic() const override { return false; }
    void setDataModel(const Pixlore::DataModel&) override {}
    Pixlore::ImageContextRep* createContext(int32_t, const Pixlore::Size&, const Pixlore::PixelPoint&,
                                            int32_t) override
    {
        return nullptr;
    }
    Pixlore::RowProviderInterface* read(const Pixlore::Size&, const Pixlore::PixelPoint&, int32_t) override
    {
        return nullptr;
    }
    Pixlore::RowProviderInterface* read(const Pixlore::Size&, const Pixlore::PixelPoint&) override
    {
        return nullptr;
    }
    void clear() override {}
    void paste(Pixlore::RowProviderInterface* source, const Pixlore::PixelPoint&, bool) override { delete source; }
    void blend(Pixlore::RowProviderInterface* source, const Pixlore::PixelPoint&, int32_t, bool) override
    {
        delete source;
    }
    void addReactor(Pixlore::ImageReactorInterface*) override {}
    void removeReactor(Pixlore::ImageReactorInterface*) override {}
    bool setUnlockedTileAccess(bool) override { return false; }

private:
    Pixlore::Size _size{0, 0};
    Pixlore::PixelValue _clear;
};

// A plain data model of each data type.
inline const Pixlore::DataModel& modelOf(int32_t dataType)
{
    using Pixlore::DataModel;
    static const DataModel models[] = {DataModel(1, Pixlore::kOneBit, 1), DataModel(1, Pixlore::kEightBit, 8),
                                       DataModel(1, Pixlore::kSixteenBit, 16),
                                       DataModel(1, Pixlore::kThirtyTwoBit, 32),
                                       DataModel(1, Pixlore::kSixtyFourBit, 64)};
    return models[dataType];
}

} // namespace PixloreTest

#endif
