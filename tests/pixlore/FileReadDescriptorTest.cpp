/*
 * Checks how an image file is recognised, described and read back as rows. Each test hands a
 * specifier made from patternName to a FileReadDescriptor and compares the drained rows with
 * patternPixels computed from the same numbers. The fixture registers its codec with the session
 * before a test body runs, since identifying a file depends on that registration. Scaled and
 * oriented reads go through the descriptor's implementation object, while the plain questions go
 * to the descriptor itself.
 */
#include "PatternCodec.h"

#include "pixlore/codecs/ImageFormatCodec.h"
#include "pixlore/files/FileReadDescriptor.h"
#include "pixlore/models/ColorModel.h"
#include "pixlore/resampling/ResampledRowProviders.h"
#include "pixlore/runtime/PIXLOREException.h"

using namespace Pixlore;
using PixloreTest::differences;
using PixloreTest::drain;
using PixloreTest::patternName;
using PixloreTest::patternPixels;
using PixloreTest::PatternSpec;
using PixloreTest::Pixels;

namespace {

class FileReadDescriptors : public PixloreTest::ImageSession {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as the registration below goes through the session. A
        // failed ASSERT here keeps the test body from running without a codec.
        ImageSession::SetUp();
        ASSERT_TRUE(session->registerCodec(&codec));
    }
    static FileSpecifier file(const std::string& name) { return PixloreTest::pathSpecifier(name); }
    // Kind 3 is the gray pattern, so spec(w, h) describes the same pixels as patternName(w, h, 3,
    // 0).
    static PatternSpec spec(int32_t width, int32_t height, int32_t kind = 3)
    {
        PatternSpec made;
        made.width = width;
        made.height = height;
        made.kind = kind;
        return made;
    }

    // Registered by address: identifyFile must answer with this very object.
    PixloreTest::PatternCodec codec;
};

} // namespace

TEST_F(FileReadDescriptors, IdentifyAndTheFrameModel)
{
    ImageFormatCodec* found = nullptr;
    EXPECT_EQ(FileReadDescriptor::identifyFile(file(patternName(10, 10, 3, 0)), found), 0);
    EXPECT_EQ(found, &codec);
    // Construction itself raises, with code 4, when the file is not identified.
    PixloreTest::expectRaises<FileDescriptorException>(4, [&] { FileReadDescriptor none(file("plain.txt")); });

    FileReadDescriptor gray(file(patternName(10, 10, 3, 0)));
    EXPECT_NE(dynamic_cast<RgbGrayModel*>(gray.getDataModel()), nullptr);
    FileReadDescriptor rgb(file(patternName(10, 10, 1, 0)));
    EXPECT_EQ(rgb.getDataModel()->colorModelKind(), kRgbKind);
    EXPECT_EQ(rgb.getDataModel()->bitsUsedPerPixel(), 32);
    // 300 entries claimed: 256 taken, each opaque blue, green, red from the triples.
    FileReadDescriptor palette(file(patternName(10, 10, 2, 0)));
    RgbPalettzArezi* entries = dynamic_cast<RgbPalettzArezi*>(palette.getDataModel());
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries->getEntryCount(), 256);
    uint32_t entry = 0;
    entries->getEntries(5, 1, &entry);
    // Entry 5 takes bytes 15, 16 and 17 of the triples, each times 7: blue 105, green 112, red
    // 119, which makes 0xFF777069.
    EXPECT_EQ(entry, 0xFF000000u + uint32_t(uint8_t(17 * 7)) * 65536u + uint32_t(uint8_t(16 * 7)) * 256u +
                         uint32_t(uint8_t(15 * 7)));

    // Selecting the frame selected already keeps the model.
    FileReadDescriptorImp* implementation = gray.getImplementation();
    DataModel* model = implementation->getDataModel();
    EXPECT_TRUE(implementation->selectFrame(0));
    EXPECT_EQ(implementation->getDataModel(), model);
    // A refused frame is answered with false, not with an exception.
    EXPECT_FALSE(implementation->selectFrame(3));
    // Closed, the file opens again on the next question.
    gray.close();
    Size size;
    gray.getSize(size);
    EXPECT_EQ(size.width, 10);
    // Copied from a descriptor that was closed and opened again; the copy has to deliver the full
    // rows itself.
    FileReadDescriptor copy(gray);
    EXPECT_EQ(differences(drain(copy.getRowProvider()), patternPixels(spec(10, 10))), 0);
}

// Stored in orientation 5, 100 x 40: the scaled read comes upright, 40 x 100.
TEST_F(FileReadDescriptors, ScaledReadsComeUpright)
{
    FileReadDescriptor turned(file(patternName(100, 40, 3, 0, 256, 5)));
    FileReadDescriptorImp* implementation = turned.getImplementation();
    Size stored, oriented;
    implementation->getSize(stored);
    implementation->getOrientedSize(oriented);
    EXPECT_EQ(stored.width, 100);
    EXPECT_EQ(oriented.width, 40);
    EXPECT_EQ(oriented.height, 100);
    // At scale 1.0 the size stays, so the turn is the only difference from the stored rows.
    Pixels upright = drain(implementation->getScaledRowProvider(1.0, 0));
    EXPECT_EQ(differences(upright, PixloreTest::constructed(patternPixels(spec(100, 40)), 5)), 0);
    // Every stored orientation comes as the image built from the file lays it.
    for (int32_t orientation = 0; orientation < 8; ++orientation) {
        // Unequal sides make an orientation that swaps the axes show in the size as well as in the
        // pixels.
        FileReadDescriptor stored(file(patternName(70, 30, 3, 0, 256, orientation)));
        EXPECT_EQ(differences(drain(stored.getImplementation()->getScaledRowProvider(1.0, 0)),
                              PixloreTest::constructed(patternPixels(spec(70, 30)), orientation)),
                  0)
            << orientation;
    }

    FileReadDescriptor plain(file(patternName(100, 100, 3, 0)));
    // 100 * 0.001 is 0.1 of a pixel; each side is held at 1 instead of vanishing.
    Pixels tiny = drain(plain.getImplementation()->getScaledRowProvider(0.001, 0));
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);
    // 100 * 1e300 fits no int32_t side; the answer is a null provider, not an exception.
    EXPECT_EQ(plain.getImplementation()->getScaledRowProvider(1e300, 0), nullptr);
    // A kernel: the resampled chain over the frame's rows.
    Pixels half = drain(plain.getImplementation()->getScaledRowProvider(0.5, 2));
    // Built by hand from the descriptor's own rows with the same kernel 2; 100 * 0.5 gives the 50
    // x 50 target.
    Pixels expected = drain(createResampledProvider(plain.getRowProvider(), Size{50, 50}, 2, true, false, false,
                                                    nullptr));
    EXPECT_EQ(half.width, 50);
    EXPECT_EQ(differences(half, expected), 0);
}
