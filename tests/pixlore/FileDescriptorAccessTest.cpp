// What a file read descriptor tells of its file, the model it builds for
// plain data from the frame's sample format, and reads through a frame that
// sub-samples by halving.
#include "PatternCodec.h"

#include "pixlore/codecs/properties/FormatCodecSampleFormatProperty.h"
#include "pixlore/files/FileReadDescriptor.h"
#include "pixlore/resampling/Scale.h"

using namespace Pixlore;
using PixloreTest::drain;
using PixloreTest::PatternSpec;
using PixloreTest::Pixels;

namespace {

// What the frames' iterators were told last.
struct SamplingLog {
    Size target{0, 0};
    int32_t first[2] = {-1, -1}; // row, column
    int32_t last[2] = {-1, -1};
};

SamplingLog& samplingLog()
{
    static SamplingLog log;
    return log;
}

// The rows of a region taken at the target size: pixel (i, j) is the
// region's pixel (i w / tw, j h / th).
class SampledRows : public SubSamplingRowIteratorInterface {
public:
    explicit SampledRows(const PatternSpec& spec)
        : _spec(spec), _target{spec.width, spec.height}, _first{0, 0}, _last{spec.height - 1, spec.width - 1}
    {
    }
    int32_t getBytesPerRow() const override { return _target.width; }
    void getRow(DataBuffer& row) override
    {
        const int64_t width = _last[1] - _first[1] + 1, height = _last[0] - _first[0] + 1;
        for (int32_t i = 0; i < _target.width; ++i)
            row.data()[i] = uint8_t(_spec.pixel(_first[1] + i * width / _target.width,
                                                _first[0] + int64_t(_row) * height / _target.height));
    }
    bool next() override { return ++_row <= _target.height; }
    int32_t getRowCount() const override { return _target.height; }
    int32_t getWidth() const override { return _target.width; }
    void start() override { _row = 0; }
    void finish() override {}
    void resetRegion() override {}
    void setFirst(int32_t row, int32_t column) override { place(_first, samplingLog().first, row, column); }
    void getFirst(int32_t& row, int32_t& column) const override { tell(_first, row, column); }
    void setLast(int32_t row, int32_t column) override { place(_last, samplingLog().last, row, column); }
    void getLast(int32_t& row, int32_t& column) const override { tell(_last, row, column); }
    void setTargetSize(const Size& target) override { _target = samplingLog().target = target; }

private:
    static void place(int32_t* corner, int32_t* logged, int32_t row, int32_t column)
    {
        corner[0] = logged[0] = row;
        corner[1] = logged[1] = column;
    }
    static void tell(const int32_t* corner, int32_t& row, int32_t& column)
    {
        row = corner[0];
        column = corner[1];
    }

    PatternSpec _spec;
    Size _target;
    int32_t _first[2];
    int32_t _last[2];
    int32_t _row = 0;
};

// Delivers the stored size halved as often as the target allows, and
// nothing that is not at least halved.
class HalvingFrame : public PixloreTest::PatternFrame, public SubSamplingInterface {
public:
    using PatternFrame::PatternFrame;
    bool getSubsampledSize(const Size& stored, const Size& target, Size& exact, Size& available) const override
    {
        Size size = stored;
        while (size.width / 2 >= target.width && size.height / 2 >= target.height)
            size = Size{size.width / 2, size.height / 2};
        if (size.width == stored.width)
            return false;
        exact = available = size;
        return true;
    }
    RowIteratorInterface* getRowIterator() override { return new SampledRows(_spec); }
};

// Plain data whose sample format property holds the given value (none when negative).
class SampleFormatFrame : public PixloreTest::PatternFrame {
public:
    SampleFormatFrame(const PatternSpec& spec, int32_t format) : PatternFrame(spec), _format(format) {}
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override
    {
        return PixloreTest::bytesOf(name) == std::string("sample format", 14) ? getProperty(14) : nullptr;
    }
    FormatCodecPropertyInterface* getProperty(int32_t id) override
    {
        return id == 14 && _format >= 0 ? new FormatCodecSampleFormatProperty(_format) : nullptr;
    }

private:
    int32_t _format;
};

// The pattern codec with further features: 8 sub-samples; 16 + n is plain
// data with sample format n (3 standing for one that means nothing, 7), 32
// plain data without the property; 64 a file whose header is damaged.
class AccessReadFile : public ReadImageFileBase {
public:
    AccessReadFile(ImageFormatCodec* codec, const FileSpecifier& file) : ReadImageFileBase(codec, file)
    {
        _valid = PixloreTest::parsePattern(file, _spec) && _spec.features != 64;
    }

protected:
    ReadImageFileFrameInterface* _createFrame(int32_t) override
    {
        if (_spec.features == 8)
            return new HalvingFrame(_spec);
        if (_spec.features >= 16 && _spec.features <= 19)
            return new SampleFormatFrame(_spec, _spec.features == 19 ? 7 : _spec.features - 16);
        if (_spec.features == 32)
            return new SampleFormatFrame(_spec, -1);
        return new PixloreTest::PatternFrame(_spec);
    }

private:
    PatternSpec _spec;
};

class AccessCodec : public PixloreTest::PatternCodec {
public:
    ReadImageFileInterface* openReadFile(const FileSpecifier& file, SideFileResolver*) override
    {
        return new AccessReadFile(this, file);
    }
    ReadImageFileInterface* openReadFile(const FileSpecifier& file) override { return new AccessReadFile(this, file); }
    ReadImageFileInterface* reopenReadFile(const ReadImageFileInterface& other) override
    {
        return new AccessReadFile(this, other.getFileSpecifier());
    }
};

class FileDescriptorAccess : public PixloreTest::ImageSession {
protected:
    void SetUp() override
    {
        ImageSession::SetUp();
        ASSERT_TRUE(session->registerCodec(&codec));
        samplingLog() = SamplingLog();
    }
    static FileSpecifier file(const std::string& name) { return PixloreTest::pathSpecifier(name); }

    AccessCodec codec;
};

// The pattern's pixels at (x0 + i * step, y0 + j * step).
Pixels sampledPattern(int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t stepX, int32_t stepY)
{
    PatternSpec spec;
    Pixels pixels(width, height);
    for (int32_t j = 0; j < height; ++j)
        for (int32_t i = 0; i < width; ++i)
            pixels.at(i, j) = spec.pixel(x0 + i * stepX, y0 + j * stepY);
    return pixels;
}

} // namespace

TEST_F(FileDescriptorAccess, WhatTheDescriptorTellsOfItsFile)
{
    const std::string name = PixloreTest::patternName(20, 10, 3, 0);
    FileReadDescriptor descriptor(file(name));
    FileReadDescriptorImp& implementation = *descriptor.getImplementation();
    FileSpecifier told;
    implementation.getFileSpecifier(told);
    EXPECT_EQ(PixloreTest::bytesOf(told.path()), name + std::string(1, '\0'));
    EXPECT_EQ(implementation.getCodec(), &codec);
    EXPECT_TRUE(implementation.isFileValid());
    EXPECT_EQ(implementation.getFrameIndex(), 0);
    EXPECT_EQ(implementation.getFrameCount(), 1);
    EXPECT_EQ(PixloreTest::bytesOf(implementation.getSourceSpecifier(0).path()), name + std::string(1, '\0'));
    EXPECT_EQ(descriptor.getAccessType(), 0);
    // Closed, the file is opened again by the next question that needs it.
    descriptor.close();
    EXPECT_FALSE(implementation.isFileValid());
    EXPECT_EQ(implementation.getFrameCount(), 1);
    EXPECT_TRUE(implementation.isFileValid());
    // A file whose header cannot be read opens no frame.
    FileReadDescriptor damaged(file(PixloreTest::patternName(20, 10, 3, 64)));
    EXPECT_FALSE(damaged.getImplementation()->isFileValid());
    EXPECT_EQ(damaged.getImplementation()->getFrameIndex(), -1);

    // The frame's rows: one run of the width, rows padded to 8 bytes.
    std::unique_ptr<RowProviderInterface> rows(descriptor.getRowProvider());
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->isValid());
    EXPECT_FALSE(rows->hasRuns());
    EXPECT_EQ(rows->getRunCount(), 1);
    EXPECT_EQ(rows->getRowBytes(), 24);
    rows->hint();
    int32_t start = -1, length = -1;
    EXPECT_TRUE(rows->getNextRun(start, length));
    EXPECT_EQ(std::vector<int32_t>({start, length}), std::vector<int32_t>({0, 20}));
    EXPECT_EQ(drain(rows.release()), sampledPattern(20, 10, 0, 0, 1, 1));
}

// Plain data takes its sample format from the frame's property: 0 unsigned
// (1), 1 signed (2), 2 floating point (3); any other value, or none, 0.
TEST_F(FileDescriptorAccess, PlainDataTakesTheFramesSampleFormat)
{
    struct Case {
        int32_t features;
        int32_t property; // -1: none
        int32_t model;
    } cases[] = {{16, 0, 1}, {17, 1, 2}, {18, 2, 3}, {19, 7, 0}, {32, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features);
        FileReadDescriptor descriptor(file(PixloreTest::patternName(8, 4, 0, c.features)));
        ASSERT_EQ(descriptor.getDataModel()->colorModelKind(), 0);
        EXPECT_EQ(descriptor.getDataModel()->dataType(), kEightBit);
        EXPECT_EQ(descriptor.getDataModel()->sampleFormat(), c.model);
        std::unique_ptr<FormatCodecPropertyInterface> byId(descriptor.getProperty(14));
        std::unique_ptr<FormatCodecPropertyInterface> byName(
            descriptor.getImplementation()->getPropertyByName(PixloreTest::narrowText("sample format")));
        std::unique_ptr<FormatCodecPropertyInterface> unknown(
            descriptor.getImplementation()->getPropertyByName(PixloreTest::narrowText("density")));
        EXPECT_EQ(unknown, nullptr);
        if (c.property < 0) {
            EXPECT_EQ(byId, nullptr);
            EXPECT_EQ(byName, nullptr);
            continue;
        }
        for (FormatCodecPropertyInterface* property : {byId.get(), byName.get()}) {
            auto* format = dynamic_cast<FormatCodecSampleFormatProperty*>(property);
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(format->getSampleFormat(), c.property);
        }
        std::unique_ptr<FormatCodecPropertySetIterator> all(descriptor.getProperties());
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(all->getCount(), 0);
    }
}

// A region taken at a target size comes from the frame's own sub-sampling
// iterator, told the region's corners and the target.
TEST_F(FileDescriptorAccess, SubsampledRegionsAndScaledReads)
{
    FileReadDescriptor descriptor(file(PixloreTest::patternName(100, 100, 3, 8)));
    FileReadDescriptorImp& implementation = *descriptor.getImplementation();
    EXPECT_EQ(descriptor.getAccessType(), 2);
    Pixels region = drain(implementation.getSubsampledRowProvider(Size{60, 40}, PixelPoint{10, 20}, Size{30, 10}));
    EXPECT_EQ(samplingLog().target.width, 30);
    EXPECT_EQ(samplingLog().target.height, 10);
    EXPECT_EQ(std::vector<int32_t>({samplingLog().first[0], samplingLog().first[1]}), std::vector<int32_t>({20, 10}));
    EXPECT_EQ(std::vector<int32_t>({samplingLog().last[0], samplingLog().last[1]}), std::vector<int32_t>({59, 69}));
    EXPECT_EQ(region, sampledPattern(30, 10, 10, 20, 2, 4));

    struct Case {
        double scale;
        int32_t target;  // both sides
        int32_t sampled; // what the frame was asked for, 0 for nothing
        bool scaled;     // a nearest-neighbour scale follows
    } cases[] = {{0.5, 50, 50, false}, {0.25, 25, 25, false}, {0.3, 30, 50, true}, {0.8, 80, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        samplingLog() = SamplingLog();
        std::unique_ptr<RowProviderInterface> rows(implementation.getScaledRowProvider(c.scale, 0));
        ASSERT_TRUE(rows);
        EXPECT_EQ(dynamic_cast<Scale*>(rows.get()) != nullptr, c.scaled);
        EXPECT_EQ(samplingLog().target.width, c.sampled);
        const Pixels got = drain(rows.release());
        EXPECT_EQ(std::vector<int32_t>({got.width, got.height}), std::vector<int32_t>({c.target, c.target}));
        if (!c.scaled) {
            EXPECT_EQ(got, sampledPattern(c.target, c.target, 0, 0, 100 / c.target, 100 / c.target));
        }
    }
}
