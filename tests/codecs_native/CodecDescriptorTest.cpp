// What every codec says about itself: its version, whether it writes, its
// format name, description and extensions (codec texts, empty here for want
// of a text module) and the outside library behind it.
#include "NativeCodecTestSupport.h"

#include "pixlore/codecs/bmp/BmpFormatCodec.h"
#include "pixlore/codecs/cals/CalsFormatCodec.h"
#include "pixlore/codecs/flic/FlicFormatCodec.h"
#include "pixlore/codecs/gif/GifFormatCodec.h"
#include "pixlore/codecs/ig4/Ig4FormatCodec.h"
#include "pixlore/codecs/jfif/JfifFormatCodec.h"
#include "pixlore/codecs/pcx/PcxFormatCodec.h"
#include "pixlore/codecs/pict/PictFormatCodec.h"
#include "pixlore/codecs/png/PngFormatCodec.h"
#include "pixlore/codecs/rlc/RlcFormatCodec.h"
#include "pixlore/codecs/targa/TargaFormatCodec.h"
#include "pixlore/codecs/tiff/TiffFormatCodec.h"

#include <png.h>

#include <cstring>

namespace {

// The empty narrow text: one zero byte, encoding 0.
bool isEmptyNarrow(const Pixlore::StringBuffer& text)
{
    return text.byteLength() == 1 && text.encoding() == Pixlore::StringBuffer::kNarrow && text.data()[0] == 0;
}

TEST(CodecDescriptors, EveryCodecDescribesItself)
{
    Pixlore::BmpFormatCodec bmp;
    Pixlore::CalsFormatCodec cals;
    Pixlore::FlicFormatCodec flic;
    Pixlore::GifFormatCodec gif;
    Pixlore::Ig4FormatCodec ig4;
    Pixlore::JfifFormatCodec jfif;
    Pixlore::PcxFormatCodec pcx;
    Pixlore::PictFormatCodec pict;
    Pixlore::PngFormatCodec png;
    Pixlore::RlcFormatCodec rlc;
    Pixlore::TargaFormatCodec targa;
    Pixlore::TiffFormatCodec tiff(0);
    const std::string pngBanner = png_get_copyright(nullptr);
    struct Case {
        const char* name;
        Pixlore::ImageFormatCodec* codec;
        int32_t minor;       // of the codec's own version 1.minor.68
        int32_t accessFlags; // 17 reads and writes, 1 only reads
        int32_t extensions;
        std::string libraryVersion; // empty: the empty narrow text
    } cases[] = {
        {"BMP", &bmp, 0, 17, 3, ""},      {"CALS", &cals, 1, 17, 6, ""},   {"FLIC", &flic, 0, 1, 2, ""},
        {"GIF", &gif, 1, 1, 1, ""},       {"IG4", &ig4, 0, 1, 1, ""},      {"JFIF", &jfif, 1, 17, 1, ""},
        {"PCX", &pcx, 0, 17, 1, ""},      {"PICT", &pict, 0, 1, 2, ""},    {"PNG", &png, 1, 17, 1, pngBanner},
        {"RLC", &rlc, 0, 1, 1, ""},       {"Targa", &targa, 0, 17, 1, ""}, {"TIFF", &tiff, 5, 17, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t major = 0, minor = -1, build = 0;
        c.codec->getVersion(major, minor, build);
        EXPECT_EQ(std::vector<int32_t>({major, minor, build}), std::vector<int32_t>({1, c.minor, 68}));
        c.codec->getApiVersion(major, minor);
        EXPECT_EQ(std::vector<int32_t>({major, minor}), std::vector<int32_t>({4, 0}));
        EXPECT_EQ(c.codec->getAccessFlags(), c.accessFlags);
        // No text module: every codec text loads as the empty text and says so.
        Pixlore::StringBuffer text = Pixlore::AsciiStringBuffer("stale");
        EXPECT_FALSE(c.codec->getFormatName(text));
        EXPECT_TRUE(isEmptyNarrow(text));
        text = Pixlore::AsciiStringBuffer("stale");
        EXPECT_FALSE(c.codec->getFormatDescription(text));
        EXPECT_TRUE(isEmptyNarrow(text));
        EXPECT_EQ(c.codec->getFileExtensionCount(), c.extensions);
        for (int32_t index = -1; index <= c.extensions; ++index) {
            text = Pixlore::AsciiStringBuffer("stale");
            EXPECT_FALSE(c.codec->getFileExtension(index, text)) << index;
            EXPECT_TRUE(isEmptyNarrow(text)) << index;
        }
        text = Pixlore::AsciiStringBuffer("stale");
        c.codec->getLibraryVersion(text);
        EXPECT_EQ(text.encoding(), Pixlore::StringBuffer::kNarrow);
        ASSERT_EQ(text.byteLength(), int32_t(c.libraryVersion.size() + 1));
        EXPECT_EQ(std::string(text.data(), size_t(text.byteLength())), c.libraryVersion + std::string(1, '\0'));
    }
}

} // namespace
