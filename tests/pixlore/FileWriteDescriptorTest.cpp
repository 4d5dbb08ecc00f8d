/*
 * Checks the writing side, from FileWriteDescriptor down to the codec, with a codec that logs its
 * calls instead of producing a file. A frame request leads through createFrame to the frame's
 * setters, which append to the shared log. Writing an image wraps the row provider in an iterator,
 * and LoggingFile::writeFrame pulls rows from it into a static list. Log and list outlive the
 * objects that fill them, so the fixture empties both before each test. A frame must be created
 * before rows are written.
 */
#include "CodecTestSupport.h"
#include "ImageTestSupport.h"

#include "pixlore/codecs/WriteImageFileInterface.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/files/FileWriteDescriptor.h"
#include "pixlore/models/ColorModel.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <string>
#include <vector>

using namespace Pixlore;
using PixloreTest::Pixels;
using PixloreTest::providerOf;

namespace {

// Kept outside the logging objects because the codec creates those on demand and a test holds no
// pointer to them.
std::vector<std::string> written; // what the test's codec was told, in order

class LoggingFrame : public WriteImageFileFrameInterface {
public:
    void setSize(int32_t height, int32_t width) override
    {
        // Height comes first: a Size{7, 3} is logged as "size 3 7".
        written.push_back("size " + std::to_string(height) + " " + std::to_string(width));
    }
    void setColorModelKind(int32_t kind) override { written.push_back("kind " + std::to_string(kind)); }
    void setBitsPerPixel(int32_t bits) override { written.push_back("bits " + std::to_string(bits)); }
    void setBitsUsedPerPixel(int32_t bits) override { written.push_back("used " + std::to_string(bits)); }
    void setPaletteCount(int32_t count) override
    {
        // Remembered because setPalette receives a bare pointer without a length. The count has to
        // arrive first; while it is 0, no palette byte is read.
        paletteCount = count;
        written.push_back("entries " + std::to_string(count));
    }
    void setPalette(const uint8_t* rgb) override
    {
        std::string text = "palette";
        for (int32_t i = 0; i < 3 * paletteCount; ++i)
            text += " " + std::to_string(rgb[i]);
        written.push_back(text);
    }
    FormatCodecPropertySetIterator* getProperties() override { return new FormatCodecPropertySetIterator; }
    FormatCodecPropertyInterface* getProperty(const StringBuffer&) override { return nullptr; }
    FormatCodecPropertyInterface* getProperty(int32_t) override { return nullptr; }
    bool setProperty(const FormatCodecPropertyInterface*) override { return false; }
    void clearProperties() override { written.push_back("clear"); }
    bool isReady() const override { return true; }

    int32_t paletteCount = 0;
};

// Pulls every row it is given, as a codec's write loop does.
class LoggingFile : public WriteImageFileInterface {
public:
    explicit LoggingFile(ImageFormatCodec* codec) : _codec(codec) {}
    // A null frame stands for a codec that accepts the model and then fails to deliver.
    WriteImageFileFrameInterface* createFrame() override { return refuseFrames ? nullptr : new LoggingFrame; }
    ImageFormatCodec* getCodec() const override { return _codec; }
    bool setFileSpecifier(const FileSpecifier& target) override
    {
        _target = target;
        return true;
    }
    const FileSpecifier& getFileSpecifier() const override { return _target; }
    int32_t getFrameCount() const override { return 1; }
    FileSpecifier copyFileSpecifier(int32_t) const override { return _target; }
    int32_t writeFrame(WriteImageFileFrameInterface*, RowIteratorInterface* rows) override
    {
        written.push_back("rows " + std::to_string(rows->getRowCount()) + " of " +
                          std::to_string(rows->getBytesPerRow()));
        DataBuffer row;
        // The iterator's order is start, then getRow and next for each row, then finish, which is
        // also reached when the loop is left early.
        rows->start();
        for (int32_t y = 0; y < rows->getRowCount(); ++y) {
            rows->getRow(row);
            // The same buffer is filled again on the next pass, so the packed bytes are copied out
            // now.
            pixels.emplace_back(row.data(), row.data() + rows->getBytesPerRow());
            // False means stop. The row just fetched is already kept, so a stop after row 4 leaves
            // 4 rows.
            if (!rows->next())
                break;
        }
        rows->finish();
        return 0;
    }

    // Static, since the file object is made inside createWriteFile, where a test cannot set a
    // member.
    static bool refuseFrames;
    static std::vector<std::vector<uint8_t>> pixels;

private:
    ImageFormatCodec* _codec;
    FileSpecifier _target;
};

bool LoggingFile::refuseFrames = false;
std::vector<std::vector<uint8_t>> LoggingFile::pixels;

class LoggingCodec : public CodecTest::StubCodec {
public:
    bool canWrite(const DataModel& model, Size size) const override
    {
        // Refusing 64-bit models gives the tests a model for which no frame may be made.
        return model.dataType() != kSixtyFourBit && size.width > 0;
    }
    WriteImageFileInterface* createWriteFile() override { return new LoggingFile(this); }
};

class FileWriteDescriptors : public PixloreTest::ImageSession {
protected:
    void SetUp() override
    {
        ImageSession::SetUp();
        // Both lists and the flag are shared by all tests in the process; left-over entries would
        // spoil the exact comparisons.
        written.clear();
        LoggingFile::pixels.clear();
        LoggingFile::refuseFrames = false;
    }
    LoggingCodec codec;
};

} // namespace

TEST_F(FileWriteDescriptors, TheFrameIsDescribedInOrder)
{
    FileWriteDescriptor file(&codec);
    EXPECT_FALSE(file.isFrameReady());
    // Without a frame there are no properties, and the question is answered with null.
    EXPECT_EQ(file.getProperty(2), nullptr);
    EXPECT_FALSE(file.setFileSpecifier(PixloreTest::pathSpecifier("")));
    EXPECT_TRUE(file.setFileSpecifier(PixloreTest::pathSpecifier("out.test")));
    // Each entry is handed on as three bytes, lowest first, without its top byte: 0x80112233
    // becomes 51 34 17 and 0xFF445566 becomes 102 85 68.
    const uint32_t entries[] = {0x80112233, 0xFF445566};
    RgbPalettzArezi palette(8, 2, entries);
    file.createImageFrame(palette, Size{7, 3});
    EXPECT_TRUE(file.isFrameReady());
    // The order is part of the contract: the entry count must precede the palette, whose length is
    // known only from it.
    EXPECT_EQ(written, (std::vector<std::string>{"kind 2", "size 3 7", "bits 8", "used 8", "entries 2",
                                                 "palette 51 34 17 102 85 68"}));
    // A model the codec cannot write makes no frame, silently.
    file.createImageFrame(DataModel(1, kSixtyFourBit, 64), Size{7, 3});
    // The frame made earlier is gone as well, so a refused model leaves the descriptor not ready.
    EXPECT_FALSE(file.isFrameReady());
    LoggingFile::refuseFrames = true;
    // Here canWrite agrees but createFrame answers null, and that raises with code 4 instead of
    // passing silently.
    PixloreTest::expectRaises<FileDescriptorException>(4, [&] { file.createImageFrame(palette, Size{7, 3}); });
    EXPECT_TRUE(FileWriteDescriptor::canWrite(&codec, palette, Size{7, 3}));
    // No frame: nothing to copy to; a codec that does not stream takes no stream.
    FileWriteDescriptorImp* implementation = dynamic_cast<FileWriteDescriptorImp*>(file.getRepresentation());
    ASSERT_NE(implementation, nullptr);
    EXPECT_FALSE(implementation->setStream(nullptr));
    EXPECT_EQ(implementation->getProperties(), nullptr);
}

// Packed rows: a 1-bit row of 13 pixels is 2 bytes, an RGB row of 3 is 12.
TEST_F(FileWriteDescriptors, RowsArePackedAndTheProviderIsTaken)
{
    BitonalModel bitonal;
    Pixels bits = PixloreTest::randomPixels(13, 4, kOneBit, 3);
    int deletions = 0;
    {
        // The iterator owns the provider; leaving this block must delete it exactly once, which
        // the counter shows.
        RowProviderToRowIterator rows(providerOf(bits, bitonal, &deletions));
        EXPECT_EQ(rows.getBytesPerRow(), 2);
        EXPECT_EQ(rows.getWidth(), 13);
        EXPECT_EQ(rows.getRowCount(), 4);
    }
    EXPECT_EQ(deletions, 1);
    RgbModel rgb;
    RowProviderToRowIterator colour(providerOf(Pixels(3, 1), rgb));
    EXPECT_EQ(colour.getBytesPerRow(), 12);

    FileWriteDescriptor file(&codec);
    file.setFileSpecifier(PixloreTest::pathSpecifier("out.test"));
    file.createImageFrame(bitonal, Size{13, 4});
    // Writing takes the provider too, so the caller must not delete it; the counter goes from 1 to
    // 2.
    EXPECT_EQ(file.writeImageFrame(providerOf(bits, bitonal, &deletions)), 0);
    EXPECT_EQ(deletions, 2);
    std::vector<std::vector<uint8_t>> expected = PixloreTest::rowsOf(bits, kOneBit);
    // Cuts the expected rows to the packed length, 13 bits rounded up to 2 bytes, to match what
    // the codec received.
    for (auto& row : expected)
        row.resize(2);
    EXPECT_EQ(LoggingFile::pixels, expected);
}

// 1000 rows: first told after the eleventh next, with 11 rows taken; 50
// rows: after every second. A false answer stops the writing.
TEST_F(FileWriteDescriptors, ProgressWhileRowsAreWritten)
{
    RgbGrayModel gray;
    PixloreTest::RecordingMonitor monitor;
    // The monitor is set on the session, not passed to the iterators, which are built without any
    // reference to it.
    session->setProgressMonitor(&monitor);
    {
        RowProviderToRowIterator rows(providerOf(Pixels(2, 1000), gray));
        rows.start();
        for (int i = 0; i < 22; ++i)
            rows.next();
    }
    // Each pair holds the rows taken so far and the row total; 22 steps give exactly two reports.
    EXPECT_EQ(monitor.calls, (std::vector<std::pair<int32_t, int32_t>>{{11, 1000}, {22, 1000}}));
    monitor.calls.clear();
    {
        RowProviderToRowIterator rows(providerOf(Pixels(2, 50), gray));
        rows.start();
        for (int i = 0; i < 6; ++i)
            rows.next();
    }
    EXPECT_EQ(monitor.calls, (std::vector<std::pair<int32_t, int32_t>>{{2, 50}, {4, 50}, {6, 50}}));
    monitor.calls.clear();
    // Reports come after rows 2 and 4 here. The second one answers false, next hands that on, and
    // writeFrame breaks with 4 of the 50 rows stored.
    monitor.stopAt = 2;
    FileWriteDescriptor file(&codec);
    file.setFileSpecifier(PixloreTest::pathSpecifier("out.test"));
    file.createImageFrame(gray, Size{2, 50});
    file.writeImageFrame(providerOf(Pixels(2, 50), gray));
    EXPECT_EQ(LoggingFile::pixels.size(), 4u) << "stopped at the second report";
}
