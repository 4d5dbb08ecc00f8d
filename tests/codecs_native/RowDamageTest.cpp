#include "NativeCodecTestSupport.h"

#include "pixlore/codecs/RowDamageRecord.h"
#include "pixlore/codecs/bmp/BmpFormatCodec.h"
#include "pixlore/codecs/cals/CalsFormatCodec.h"
#include "pixlore/codecs/gif/GifFormatCodec.h"
#include "pixlore/codecs/ig4/Ig4FormatCodec.h"
#include "pixlore/codecs/jfif/JfifFormatCodec.h"
#include "pixlore/codecs/pcx/PcxFormatCodec.h"
#include "pixlore/codecs/pict/PictFormatCodec.h"
#include "pixlore/codecs/rlc/RlcFormatCodec.h"
#include "pixlore/codecs/targa/TargaFormatCodec.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <cstring>

namespace {

using namespace NativeTest;
using PixloreTest::ScratchFolder;

// Reads every row of the file's frame as any caller would; answers what the
// iterator noted, or "raised" when a row raised.
std::string damageOfAllRows(Pixlore::ImageFormatCodec& codec, const std::string& path)
{
    std::unique_ptr<Pixlore::ReadImageFileInterface> file(codec.openReadFile(pathSpecifier(path)));
    std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame(file ? file->openFrame(0) : nullptr);
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(frame ? frame->getRowIterator() : nullptr);
    if (!rows)
        return "no rows";
    try {
        Pixlore::DataBuffer row(rows->getBytesPerRow());
        rows->start();
        for (int32_t y = 0; y < rows->getRowCount(); ++y) {
            rows->getRow(row);
            rows->next();
        }
        std::string damage = Pixlore::rowDamageOf(*rows);
        rows->finish();
        return damage;
    } catch (Pixlore::PIXLOREException* raised) {
        delete raised;
        return "raised";
    }
}

// Readers that fill what a short file lacks read on without raising, and
// note the first row their data did not reach; whole files note nothing.
TEST(RowDamage, ReadersThatFillAShortFileNoteWhereItsDataEnded)
{
    ScratchFolder folder;
    run("/usr/bin/python3 " + quoted(std::string(KVX_TEST_DATA_DIR) + "/damaged_images.py") + " damaged " +
        quoted(folder.path()));
    Pixlore::BmpFormatCodec bmp;
    Pixlore::PcxFormatCodec pcx;
    Pixlore::TargaFormatCodec targa;
    Pixlore::GifFormatCodec gif;
    Pixlore::JfifFormatCodec jfif;
    Pixlore::PictFormatCodec pict;
    Pixlore::CalsFormatCodec cals;
    Pixlore::Ig4FormatCodec ig4;
    Pixlore::RlcFormatCodec rlc;
    const struct {
        const char* file;
        Pixlore::ImageFormatCodec& codec;
        const char* damage;
    } cases[] = {
        {"plain.bmp", bmp, " of 30: the image data ends early"},
        {"rle8.bmp", bmp, " of 30: the image data ends early"},
        {"plain.pcx", pcx, " of 30: the image data ends early"},
        {"plain.tga", targa, " of 30: the image data ends early"},
        {"rle.tga", targa, " of 30: the image data ends early"},
        {"plain.gif", gif, " of 30: the image data ends early"},
        {"plain.jpg", jfif, " of 30: Premature end of JPEG file"},
        {"progressive.jpg", jfif, " of 30: Premature end of JPEG file"},
        {"plain.pict", pict, " of 30: the image data ends early"},
        {"plain.cal", cals, " of 30: the image data ends early"},
        {"plain.ig4", ig4, " of 30: the image data ends early"},
        {"plain.rlc", rlc, " of 30: a run out of order or past the row's edge"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(damageOfAllRows(c.codec, folder.file(c.file)), "");
        // Where the data ends depends on how the tool coded the pixels.
        const std::string damage = damageOfAllRows(c.codec, folder.file(std::string("cut_") + c.file));
        EXPECT_EQ(damage.rfind("row ", 0), 0u) << damage;
        EXPECT_TRUE(damage.size() > std::strlen(c.damage) &&
                    damage.compare(damage.size() - std::strlen(c.damage), std::string::npos, c.damage) == 0)
            << damage;
    }
    // The end of the coded data after the last row is no damage.
    EXPECT_EQ(damageOfAllRows(gif, folder.file("notrailer.gif")), "");
    EXPECT_EQ(damageOfAllRows(pict, folder.file("noend.pict")), "");
}

} // namespace
