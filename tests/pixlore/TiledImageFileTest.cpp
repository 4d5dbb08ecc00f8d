#include "PatternCodec.h"

#include "pixlore/files/FileReadDescriptor.h"
#include "pixlore/images/Image.h"
#include "pixlore/images/RowComposers.h"
#include "pixlore/images/TiledImage.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/paging/DelayLoadPageSystem.h"
#include "pixlore/paging/DirectReadPagingSystem.h"

using namespace Pixlore;
using PixloreTest::differences;
using PixloreTest::drain;
using PixloreTest::patternLog;
using PixloreTest::patternName;
using PixloreTest::patternPixels;
using PixloreTest::PatternSpec;
using PixloreTest::Pixels;
using PixloreTest::pixelsOf;
using PixloreTest::providerOf;

namespace {

// Images built from files of the pattern codec, which counts what it reads.
class TiledImagesFromFiles : public PixloreTest::ImageSession {
protected:
    void SetUp() override
    {
        ImageSession::SetUp();
        ASSERT_TRUE(session->registerCodec(&codec));
        session->setDirectTileReadsDisabled(true);
        patternLog() = PixloreTest::PatternLog();
    }

    std::unique_ptr<TiledImage> load(const std::string& name, int32_t code = kFileTileSize)
    {
        FileReadDescriptor file(PixloreTest::pathSpecifier(name));
        std::unique_ptr<TiledImage> image(new TiledImage);
        EXPECT_EQ(image->construct(file, code), image.get());
        return image;
    }
    static PatternSpec spec(int32_t width, int32_t height, int32_t kind = 3, int32_t orientation = 0)
    {
        PatternSpec made;
        made.width = width;
        made.height = height;
        made.kind = kind;
        made.orientation = orientation;
        return made;
    }

    PagingSystemInterface* delayLoad() { return session->getDelayLoadPageSystem(); }
    PagingSystemInterface* directRead() { return session->getDirectReadPagingSystem(); }

    PixloreTest::PatternCodec codec;
};

} // namespace

// Up to 1024 x 1024 pixels every row is read at once into temporary pages;
// one more column and the tiles are cut from the file when they are needed.
TEST_F(TiledImagesFromFiles, TheEagerLoadThreshold)
{
    std::unique_ptr<TiledImage> eager = load(patternName(1024, 1024, 3, 2));
    EXPECT_EQ(patternLog().rowsRead, 1024);
    EXPECT_NE(eager->getSourcePagingSystem(), delayLoad());
    EXPECT_EQ(differences(pixelsOf(*eager), patternPixels(spec(1024, 1024))), 0);

    patternLog().rowsRead = 0;
    std::unique_ptr<TiledImage> delayed = load(patternName(1025, 1024, 3, 2));
    EXPECT_EQ(patternLog().rowsRead, 0);
    EXPECT_EQ(delayed->getSourcePagingSystem(), delayLoad());
    EXPECT_FALSE(delayed->isModified());
    EXPECT_EQ(differences(pixelsOf(*delayed), patternPixels(spec(1025, 1024))), 0);

    // Load mode 2, or a frame that cannot cut tiles, reads eagerly at any size.
    session->setImageLoadMode(2);
    EXPECT_NE(load(patternName(1025, 1024, 3, 2))->getSourcePagingSystem(), delayLoad());
    session->setImageLoadMode(0);
    EXPECT_NE(load(patternName(1025, 1024, 3, 0))->getSourcePagingSystem(), delayLoad());
}

// A frame that reads regions serves the natural read itself until the image
// is first written; then the tiles do.
TEST_F(TiledImagesFromFiles, ANaturalReadComesFromTheFileUntilTheFirstStore)
{
    RgbGrayModel gray;
    std::unique_ptr<TiledImage> image = load(patternName(1500, 900, 3, 2 | 4));
    const Pixels whole = patternPixels(spec(1500, 900));
    const Size region{300, 200};
    const PixelPoint at{1100, 650};
    std::unique_ptr<RowProviderInterface> fromFile(image->read(region, at));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(dynamic_cast<TiledRowComposerTopDown*>(fromFile.get()), nullptr);
    EXPECT_EQ(differences(drain(fromFile.release()), PixloreTest::readBack(whole, at.x, at.y, 300, 200, 4)), 0);
    // Other orientations always compose from tiles.
    std::unique_ptr<RowProviderInterface> mirrored(image->read(region, at, 5));
    EXPECT_NE(dynamic_cast<TiledRowComposerTopDown*>(mirrored.get()), nullptr);
    mirrored.reset();

    Pixels dot(1, 1, 7);
    image->paste(providerOf(dot, gray), PixelPoint{1200, 700}, false);
    EXPECT_TRUE(image->isModified());
    Pixels expected = whole;
    expected.at(1200, 700) = 7;
    std::unique_ptr<RowProviderInterface> composed(image->read(region, at));
    EXPECT_NE(dynamic_cast<TiledRowComposerTopDown*>(composed.get()), nullptr);
    EXPECT_EQ(differences(drain(composed.release()), PixloreTest::readBack(expected, at.x, at.y, 300, 200, 4)), 0);
}

// A frame that keeps its own tiles of the model's edge lends them directly.
TEST_F(TiledImagesFromFiles, DirectTileReads)
{
    session->setDirectTileReadsDisabled(false);
    std::unique_ptr<TiledImage> image = load(patternName(700, 600, 1, 1, 128));
    EXPECT_EQ(image->getSourcePagingSystem(), directRead());
    EXPECT_EQ(image->getTileSize().width, 128);
    EXPECT_EQ(patternLog().rowsRead, 0);
    EXPECT_EQ(differences(pixelsOf(*image), patternPixels(spec(700, 600, 1))), 0);
    EXPECT_GT(patternLog().tilesRead, 0);
    // An edge the model does not allow for the code asked: read another way.
    std::unique_ptr<TiledImage> other = load(patternName(700, 600, 1, 1, 128), 3);
    EXPECT_NE(other->getSourcePagingSystem(), directRead());
    EXPECT_EQ(differences(pixelsOf(*other), patternPixels(spec(700, 600, 1))), 0);
}

// A file stored in another orientation is built turned into its natural one.
TEST_F(TiledImagesFromFiles, AStoredOrientationIsTurnedOnLoad)
{
    std::unique_ptr<TiledImage> image = load(patternName(120, 50, 3, 0, 256, 5));
    EXPECT_EQ(image->getSize()->width, 50);
    EXPECT_EQ(image->getSize()->height, 120);
    EXPECT_EQ(differences(pixelsOf(*image), PixloreTest::constructed(patternPixels(spec(120, 50)), 5)), 0);
    EXPECT_NE(image->getSourceDescriptor(), nullptr);
}

TEST_F(TiledImagesFromFiles, SourceRetention)
{
    const std::string name = patternName(1500, 900, 3, 2);
    EXPECT_NE(load(name)->getSourceDescriptor(), nullptr);
    session->setSourceRetention(0);
    EXPECT_EQ(load(name)->getSourceDescriptor(), nullptr);
    session->setSourceRetention(2); // kept only for frames that sub-sample
    EXPECT_EQ(load(name)->getSourceDescriptor(), nullptr);
}

// Closing the source moves every tile the image and its copies still read
// from the file into temporary pages: the pixels stay, the file is let go.
TEST_F(TiledImagesFromFiles, ClosingTheSourceKeepsThePixels)
{
    RgbGrayModel gray;
    Image* handle = nullptr;
    {
        FileReadDescriptor file(PixloreTest::pathSpecifier(patternName(1500, 900, 3, 2)));
        handle = new Image(new TiledImage);
        ASSERT_NE(handle->getRepresentation()->construct(file, kFileTileSize), nullptr);
    }
    TiledImage& image = dynamic_cast<TiledImage&>(*handle->getRepresentation());
    std::unique_ptr<TiledImage> copy(new TiledImage);
    copy->construct(image);
    session->registerImage(copy.get());
    Pixels dot(1, 1, 3);
    copy->paste(providerOf(dot, gray), PixelPoint{10, 10}, false);

    PixloreTest::RecordingMonitor monitor;
    session->setProgressMonitor(&monitor);
    session->closeImageSource(*handle);
    session->setProgressMonitor(nullptr);
    EXPECT_FALSE(monitor.calls.empty());
    const int rowsBefore = patternLog().rowsRead;
    Pixels expected = patternPixels(spec(1500, 900));
    EXPECT_EQ(differences(pixelsOf(image), expected), 0);
    expected.at(10, 10) = 3;
    EXPECT_EQ(differences(pixelsOf(*copy), expected), 0);
    EXPECT_EQ(patternLog().rowsRead, rowsBefore);
    session->unregisterImage(copy.get());
    copy.reset();
    delete handle;
}
