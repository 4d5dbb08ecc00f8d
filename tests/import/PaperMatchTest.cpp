// Paper matching and the sheet's placement, with the table and matcher given
// so that no setting of the machine decides.
#include "QuillsetEditor/raster/Raster2KVX.h"

#include <gtest/gtest.h>

namespace {

using Imp = CRaster2KVXImp;

// Counts up to the first row whose matchWidth is zero or less. That row ends a table and is not
// counted, so a table without it would be read past its end.
size_t rows(const Imp::PaperRow* table)
{
    size_t n = 0;
    while (table[n].matchWidth > 0)
        ++n;
    return n;
}

// One call of MatchPaper: the two image sides s and l in millimetres, the matcher to use and its
// tolerance, then the paper expected. Its width and height are in millimetres when millimetres is
// 1 and in inches when it is 0.
struct MatchCase {
    double s, l, tolerance;
    bool closest;
    bool inches;
    double width, height;
    int32_t millimetres;
};

TEST(PaperMatchTest, TablesHoldTheirRowsInOrder)
{
    // The full table holds as many rows as the other two together: 20 + 15 = 35.
    EXPECT_EQ(rows(Imp::Table(Imp::kFullTable)), 35u);
    EXPECT_EQ(rows(Imp::Table(Imp::kMetricTable)), 20u);
    EXPECT_EQ(rows(Imp::Table(Imp::kInchTable)), 15u);
    for (const Imp::PaperRow* row = Imp::Table(Imp::kInchTable); row->matchWidth > 0; ++row)
        EXPECT_EQ(row->millimetres, 0);
    // Widths may repeat but not fall.
    const Imp::PaperRow* full = Imp::Table(Imp::kFullTable);
    for (size_t i = 1; i < 35; ++i)
        EXPECT_GE(full[i].matchWidth, full[i - 1].matchWidth);
}

TEST(PaperMatchTest, SmallestAndClosestMatches)
{
    const MatchCase cases[] = {
        {200, 280, 5, false, true, 210, 297, 1},          // A4
        {200, 280, 5, true, true, 9, 12, 0},              // rows 4, 5, 6, 7, stops at 8
        {205, 292, 5, false, true, 210, 297, 1},
        {205, 292, 0, false, true, 210, 297, 1},
        {211, 298, 0, false, true, 8.5, 14, 0},           // just past A4
        {1700, 2400, 5, false, false, 1700, 2400, 1},     // larger than every row
        {1700, 2400, 5, true, true, 1700 * 0.03937007874015748, 2400 * 0.03937007874015748, 0},
    };
    for (const MatchCase& c : cases) {
        Imp converter;
        converter.inches = c.inches;
        Imp::CSmallestMatch smallest;
        Imp::CClosestMatch closest;
        // The two matchers share only their base class, so one side needs the cast for the
        // conditional to have a type.
        Imp::_FindIFace* matcher = c.closest ? static_cast<Imp::_FindIFace*>(&closest) : &smallest;
        matcher->tolerance = c.tolerance;
        double w = 0, h = 0;
        // Starts at a value no case expects, so a call that leaves it unset fails.
        int32_t mm = -1;
        Imp::MatchPaper(converter, c.s, c.l, w, h, mm, Imp::Table(Imp::kFullTable), matcher);
        EXPECT_NEAR(w, c.width, 1e-9) << c.s << " x " << c.l;
        EXPECT_NEAR(h, c.height, 1e-9) << c.s << " x " << c.l;
        EXPECT_EQ(mm, c.millimetres) << c.s << " x " << c.l;
    }
}

// 2000 x 1000 pixels at 200 to the inch are 10 x 5 in, or 254 x 127 mm. The image is 4 mm wider
// than the 250 mm paper, within the tolerance of 5, so the side margin comes out negative: (250 -
// 254) / 2 = -2.
TEST(PaperMatchTest, ALandscapeImageGetsALandscapePaper)
{
    Imp converter;
    converter.width = 2000;
    converter.height = 1000;
    converter.xDensity = converter.yDensity = 200;
    Imp::CSmallestMatch smallest;
    smallest.tolerance = 5;
    Imp::PaperSize size = Imp::ComputePaperSize(converter, Imp::Table(Imp::kFullTable), &smallest);
    EXPECT_EQ(size.millimetres, 1);
    EXPECT_DOUBLE_EQ(size.paperWidth, 250);
    EXPECT_DOUBLE_EQ(size.paperHeight, 176);
    EXPECT_NEAR(size.imageWidth, 254, 1e-9);
    EXPECT_NEAR(size.imageHeight, 127, 1e-9);
    EXPECT_NEAR((size.paperWidth - size.imageWidth) / 2, -2, 1e-9);
    EXPECT_NEAR((size.paperHeight - size.imageHeight) / 2, 24.5, 1e-9);
}

TEST(PaperMatchTest, DensitiesOfZeroOrLessBecome150AndCentimetresCount)
{
    Imp converter;
    converter.width = 1500;
    converter.height = 3000;
    converter.xDensity = 0;
    converter.yDensity = -3;
    Imp::CSmallestMatch smallest;
    Imp::PaperSize size = Imp::ComputePaperSize(converter, Imp::Table(Imp::kFullTable), &smallest);
    // ComputePaperSize writes the replaced densities back into the converter it is given.
    EXPECT_EQ(converter.xDensity, 150);
    EXPECT_EQ(converter.yDensity, 150);
    EXPECT_NEAR(size.imageWidth, 254, 1e-9); // 10 x 20 in
    EXPECT_NEAR(size.imageHeight, 508, 1e-9);

    Imp metric;
    metric.width = 100;
    metric.height = 200;
    metric.xDensity = metric.yDensity = 10; // 10 x 20 cm
    // Unit 3 counts pixels per centimetre: 100 / 10 = 10 cm, so 100 mm.
    metric.densityUnit = 3;
    size = Imp::ComputePaperSize(metric, Imp::Table(Imp::kFullTable), &smallest);
    EXPECT_NEAR(size.imageWidth, 100, 1e-9);
    EXPECT_NEAR(size.imageHeight, 200, 1e-9);
    EXPECT_DOUBLE_EQ(size.paperWidth, 148);
}

TEST(PaperMatchTest, TimeTextIsUtc)
{
    int64_t seconds = 981173106; // 2001-02-03T04:05:06Z
    EXPECT_EQ(Imp::TimeText(&seconds), "2001-02-03T04:05:06.000");
    // Without a time only the length is fixed, the 23 characters of the form above.
    EXPECT_EQ(Imp::TimeText(nullptr).size(), 23u);
}

} // namespace
