/*
 * Maps transparent pixels onto a single key color and checks that opaque pixels never end up with
 * it. A small row goes through a provider into the mapper, and the drained rows are compared with
 * the expected values. The RGB, palette and gray cases each check key and replacement, and single
 * values sent through convertPixelValue must follow the same mapping.
 */
#include "ImageTestSupport.h"

#include "pixlore/images/KeyColorMapper.h"

using namespace Pixlore;
using PixloreTest::drain;
using PixloreTest::Pixels;
using PixloreTest::providerOf;

TEST(KeyColorMapper, RgbRowsBecomeOpaqueOrTheKey)
{
    RgbModel rgb;
    Pixels row(4, 1);
    // In order: the key's color but opaque, half transparent, fully transparent, and the key's
    // color at alpha 0x7F. An alpha other than zero becomes 0xFF; a result that would then match
    // the key in its color bits moves to 0xFF000000.
    row.values = {0xFF000100, 0x80123456, 0x00ABCDEF, 0x7F000100};
    KeyColorMapper* mapper = new KeyColorMapper(providerOf(row, rgb));
    EXPECT_TRUE(mapper->isMappingActive());
    EXPECT_EQ(mapper->getKeyColor().lowWord, 0x00000100u);
    EXPECT_EQ(mapper->rowsRemaining(), 1);
    PixelValue transparent(kRgbPixel, 0x00445566), opaqueKey(kRgbPixel, 0xFF000100);
    mapper->convertPixelValue(transparent);
    mapper->convertPixelValue(opaqueKey);
    EXPECT_EQ(transparent.lowWord, 0x00000100u);
    EXPECT_EQ(opaqueKey.lowWord, 0xFF000000u);
    Pixels mapped = drain(mapper);
    EXPECT_EQ(mapped.values, (std::vector<uint64_t>{0xFF000000, 0xFF123456, 0x00000100, 0xFF000000}));
    // Without an alpha byte nothing is mapped.
    RgbModel opaque(kRgbKind, kThirtyTwoBit, 24);
    KeyColorMapper* plain = new KeyColorMapper(providerOf(row, opaque));
    EXPECT_FALSE(plain->isMappingActive());
    EXPECT_EQ(drain(plain), row);
}

TEST(KeyColorMapper, TransparentPaletteEntriesShareTheFirst)
{
    std::vector<uint32_t> entries(256, 0xFF000000);
    entries[10] = 0x00101010;
    entries[20] = 0x00202020;
    RgbPalettzArezi palette(256, entries.data());
    EXPECT_TRUE(hasTransparency(palette));
    Pixels row(5, 1);
    row.values = {0, 9, 10, 20, 255};
    KeyColorMapper* mapper = new KeyColorMapper(providerOf(row, palette));
    EXPECT_EQ(mapper->getKeyColor().lowWord & 0xFF, 10u);
    EXPECT_EQ(mapper->getReplacementColor().lowWord & 0xFF, 9u);
    // Pixel 20 is transparent too and folds into 10, while the opaque 9 stays as it is although it
    // doubles as the replacement.
    EXPECT_EQ(drain(mapper).values, (std::vector<uint64_t>{0, 9, 10, 10, 255}));
}

// Level 0 half transparent, level 1 transparent: the replacement is the
// first fully opaque level above 0.
TEST(KeyColorMapper, GrayReplacementSkipsAPartlyTransparentLevelZero)
{
    RgbGrayModel gray;
    gray.setAlpha(0, 0x80);
    gray.setAlpha(1, 0);
    gray.setAlpha(2, 0x40);
    gray.setAlpha(5, 0);
    KeyColorMapper mapper(providerOf(Pixels(1, 1), gray));
    EXPECT_EQ(mapper.getKeyColor().lowWord & 0xFF, 1u);
    EXPECT_EQ(mapper.getReplacementColor().lowWord & 0xFF, 3u);
    PixelValue five(gray.pixelType(), 5);
    mapper.convertPixelValue(five);
    EXPECT_EQ(five.lowWord & 0xFF, 1u);
    EXPECT_FALSE(hasTransparency(RgbGrayModel()));
    EXPECT_FALSE(hasTransparency(DataModel(1, kEightBit, 8)));
}
