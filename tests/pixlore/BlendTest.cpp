/*
 * Checks how pixels are blended by an opacity, first for single runs through createBlender and
 * then for a row shared between two destinations through createBlendRowSplitter. Two helpers
 * recover the per-channel weights by blending grays with black, so that whole 256-entry tables can
 * be compared. The table for opacity 255 then serves as the reference for the splitter test.
 */
#include "PixloreTestSupport.h"

#include "pixlore/rows/RgbaBlending.h"

#include <cmath>
#include <memory>
#include <set>
#include <typeinfo>
#include <vector>

using namespace Pixlore;

namespace {

// The weight table of a blend, read back through blending: a gray source v
// onto black gives the source table; black onto a gray destination v gives
// the destination table (the other's entry 0 is always 0).
std::vector<int> sourceTable(int opacity)
{
    std::unique_ptr<PixelCopier> blender(createBlender(opacity, false, nullptr));
    std::vector<uint32_t> source(256), dst(256, 0x7F000000u);
    // The alpha byte runs along with the gray level, so a blender that let source alpha weigh in
    // would bend the table.
    for (uint32_t v = 0; v < 256; ++v)
        source[v] = 0x01000000u * v + v * 0x010101u;
    blender->copy(dst.data(), 0, source.data(), 0, 256);
    std::vector<int> table(256);
    for (size_t v = 0; v < 256; ++v) {
        EXPECT_EQ(dst[v] >> 24, 0x7Fu) << "the destination alpha stays";
        EXPECT_EQ(dst[v] & 0xFF, (dst[v] >> 8) & 0xFF);
        EXPECT_EQ(dst[v] & 0xFF, (dst[v] >> 16) & 0xFF);
        table[v] = int(dst[v] & 0xFF);
    }
    return table;
}

std::vector<int> destinationTable(int opacity)
{
    std::unique_ptr<PixelCopier> blender(createBlender(opacity, false, nullptr));
    std::vector<uint32_t> dst(256);
    for (uint32_t v = 0; v < 256; ++v)
        dst[v] = v * 0x010101u;
    // A black fill adds nothing to the channels, so what remains of v is its share under the
    // destination's weight.
    blender->fill(dst.data(), 0, PixelValue(8, 0xFF000000u), 256);
    std::vector<int> table(256);
    for (size_t v = 0; v < 256; ++v)
        table[v] = int(dst[v] & 0xFF);
    return table;
}

TEST(BlendTest, TheTablesFollowTheDoubleRule)
{
    const double c = 0.00392156862745098;
    int lower = 0;
    for (int w = 0; w < 256; ++w) {
        std::vector<int> table = sourceTable(w);
        // The destination weighs 255 minus the opacity, so its table at 255 - w must match the
        // source table at w.
        ASSERT_EQ(destinationTable(255 - w), table) << w;
        for (int v = 0; v < 256; ++v) {
            // Integer division gives the true floor, while the double product can land just under
            // a whole number and lose one when truncated. That happens only where v * w is a
            // multiple of 255: 45 * 17 = 765 is exactly 3 * 255, yet the table holds 2.
            int exact = v * w / 255;
            int rule = int(((v * c) * (w * c)) * 255.0);
            ASSERT_EQ(table[size_t(v)], rule) << "w " << w << " v " << v;
            if (table[size_t(v)] != exact) {
                ++lower;
                EXPECT_EQ(table[size_t(v)], exact - 1);
                EXPECT_EQ(v * w % 255, 0);
            }
        }
    }
    // The count over all 65536 pairs is pinned, so a change of rounding that moves a few entries
    // shows up here.
    EXPECT_EQ(lower, 280);
    EXPECT_EQ(sourceTable(17)[45], 2);
}

TEST(BlendTest, FullAndNoOpacity)
{
    // Levels that lose one even at full weight through the same truncation: 33 comes out as 32.
    // Blending at opacity 255 is therefore not quite a plain copy.
    const std::set<int> oneLower = {33, 37, 41, 45, 49, 53, 57, 61, 66, 74, 82, 90,
                                    98, 106, 114, 122, 132, 148, 164, 180, 196, 212, 228, 244};
    std::vector<int> full = sourceTable(255);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(full[size_t(v)], oneLower.count(v) ? v - 1 : v) << v;
    EXPECT_EQ(destinationTable(255), std::vector<int>(256, 0));
    EXPECT_EQ(sourceTable(0), std::vector<int>(256, 0));
    // At opacity 0 the destination still passes through the full-weight table, so the levels above
    // drop by one there as well.
    EXPECT_EQ(destinationTable(0), full);
    // Opacities outside 0 to 255 are clamped: 300 acts as 255 and -5 as 0.
    EXPECT_EQ(sourceTable(300), full);
    EXPECT_EQ(sourceTable(-5), std::vector<int>(256, 0));
    EXPECT_EQ(destinationTable(-5), full);

    // Half opacity, white onto black: 128 in each colour channel, alpha kept.
    std::unique_ptr<PixelCopier> half(createBlender(128, false, nullptr));
    uint32_t black = 0x20000000u, white = 0x00FFFFFFu;
    half->copy(&black, 0, &white, 0, 1);
    EXPECT_EQ(black, 0x20808080u);
}

TEST(BlendTest, AlphaTestedMembersSkipTransparentSources)
{
    const uint32_t source[4] = {0x00FFFFFFu, 0x01FFFFFFu, 0x00123456u, 0xFF000000u};
    for (bool tested : {false, true}) {
        std::unique_ptr<PixelCopier> blender(createBlender(255, tested, nullptr));
        EXPECT_EQ(PixloreTest::dynamicType(*blender), tested ? typeid(RgbaTransparentBlender) : typeid(RgbaBlender));
        uint32_t dst[5] = {0x80101010u, 0x80101010u, 0x80101010u, 0x80101010u, 0x80101010u};
        // The destination starts at pixel 1, so source pixel i lands in dst[i + 1] and dst[0] must
        // stay as it was.
        blender->copy(dst, 1, source, 0, 4);
        EXPECT_EQ(dst[0], 0x80101010u);
        EXPECT_EQ(dst[1], tested ? 0x80101010u : 0x80FFFFFFu);
        // Alpha 1 is enough to pass the test, and the pixel then blends at the full opacity of
        // 255, not in proportion to its alpha.
        EXPECT_EQ(dst[2], 0x80FFFFFFu);
        EXPECT_EQ(dst[3], tested ? 0x80101010u : 0x80123456u);
        EXPECT_EQ(dst[4], 0x80000000u);
        // Fills blend every pixel, whatever the alpha.
        blender->fill(dst, 0, PixelValue(8, 0x00404040u), 1);
        EXPECT_EQ(dst[0], 0x80404040u);
    }
}

TEST(BlendTest, SplittersLayBlendedRowsAsTheRowSplittersDo)
{
    std::vector<uint32_t> source(16);
    // Pixels 0, 3, 6 and so on are transparent. Levels reach 15 * 15 = 225, so no channel carries
    // into the next.
    for (uint32_t i = 0; i < 16; ++i)
        source[i] = (i % 3 ? 0xFF000000u : 0u) | (i * 0x0F0F0Fu);
    // Any nonzero value mirrors, so 1 and 7 are held to the same expectation.
    for (int mirrored : {0, 1, 7}) {
        for (bool tested : {false, true}) {
            std::unique_ptr<RowSplitter> splitter(createBlendRowSplitter(mirrored, 255, tested, nullptr));
            EXPECT_EQ(PixloreTest::dynamicType(*splitter),
                      tested ? typeid(RgbaTransparentBlendRowSplitter) : typeid(RgbaBlendRowSplitter));
            std::vector<uint32_t> first(12, 0x11000000u), second(8, 0x22000000u);
            splitter->setSourceRow(source.data(), 16);
            splitter->setTileColumn(99, 3);
            // Ten pixels go behind two that stay untouched, and the last six go to the second
            // destination from position 10 of the row.
            splitter->split(first.data(), 2, 0, 10);
            splitter->split(second.data(), 0, 10, 6);
            std::vector<int> full = sourceTable(255);
            auto expectBlend = [&](uint32_t got, uint32_t alpha, int sourceIndex) {
                // Positions count along the output, so in a mirrored row position 0 reads source
                // pixel 15 and position 10 reads pixel 5.
                uint32_t from = source[size_t(mirrored ? 15 - sourceIndex : sourceIndex)];
                if (tested && (from >> 24) == 0) {
                    EXPECT_EQ(got, alpha);
                    return;
                }
                // The destinations are black, so the result is the source channel's table entry
                // under the destination's own alpha.
                uint32_t expected = alpha;
                for (int k = 0; k < 3; ++k)
                    expected |= uint32_t(full[(from >> (8 * k)) & 0xFF]) << (8 * k);
                EXPECT_EQ(got, expected) << sourceIndex;
            };
            for (int i = 0; i < 10; ++i)
                expectBlend(first[size_t(2 + i)], 0x11000000u, i);
            for (int i = 0; i < 6; ++i)
                expectBlend(second[size_t(i)], 0x22000000u, 10 + i);
            EXPECT_EQ(first[0], 0x11000000u);
            EXPECT_EQ(second[6], 0x22000000u);
        }
    }
}

} // namespace
