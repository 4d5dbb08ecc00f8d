/*
 * Checks the matrices and the two objects that carry them, units and plot information, in written
 * form and read back. Expected texts spell the matrices out row by row, and mapped applies one to
 * a point so that rotations can be checked by their effect. The stream's version and its transform
 * options change what units and plot information write, so the tests set them on the writer before
 * serializing. Several reads deliver one byte at a time to make parsing stop and resume.
 */
#include "RoundTrip.h"

#include "y2d/info/PlotInfo.h"
#include "y2d/info/Units.h"
#include "y2d/values/Matrices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const WT_Result OK = WT_Result::Success;

// Where the matrix takes a point, as a row vector (x, y, 0, 1).
WT_Point mapped(const WT_Transform_4x4& matrix, double x, double y)
{
    // Elements are stored row by row, so the translation sits in the last row at 12 and 13. The
    // casts cut fractions off toward zero.
    const double* m = matrix.elements();
    return WT_Point(int32_t(x * m[0] + y * m[4] + m[12]), int32_t(x * m[1] + y * m[5] + m[13]));
}

TEST(Matrices, TheIdentityInBothOutputs)
{
    Y2DWriter ascii(601, false);
    ASSERT_EQ(WT_Transform_4x4().serialize(ascii.stream), OK);
    EXPECT_EQ(ascii.written(), "\r\n\t\t((1 0 0 0)\r\n\t\t(0 1 0 0)\r\n\t\t(0 0 1 0)\r\n\t\t(0 0 0 1))");
    Y2DWriter binary(601, true);
    ASSERT_EQ(WT_Transform_3x3().serialize(binary.stream), OK);
    EXPECT_EQ(binary.written(), "((1 0 0)(0 1 0)(0 0 1))");
    Y2DWriter padded(601, true);
    WT_Transform_4x4 matrix;
    matrix.elements()[1] = -2.5;
    ASSERT_EQ(matrix.serialize_padded(padded.stream), OK);
    // Padded numbers are eleven characters wide, with the sign in front of the zeros. The 26
    // characters compared are two parentheses and two numbers, each with its space.
    EXPECT_EQ(padded.written().substr(0, 26), "((00000000001 -00000002.5 ");
}

TEST(Matrices, RotationKeepsCoordinatesPositive)
{
    WT_Transform_4x4 identity;
    // A bare quarter turn would send (10, 20) to (-20, 10). The matrix adds the largest 32-bit
    // integer to the negated axis, so x becomes 2147483647 - 20 and no coordinate in range turns
    // negative.
    EXPECT_EQ(mapped(identity.rotate(90), 0, 0), WT_Point(2147483647, 0));
    EXPECT_EQ(mapped(identity.rotate(90), 10, 20), WT_Point(2147483647 - 20, 10));
    EXPECT_EQ(mapped(identity.rotate(180), 10, 20), WT_Point(2147483647 - 10, 2147483647 - 20));
    EXPECT_EQ(mapped(identity.rotate(270), 10, 20), WT_Point(20, 2147483647 - 10));
    EXPECT_TRUE(identity.rotate(0) == identity);
    EXPECT_THROW(identity.rotate(45), WT_Result);
    WT_Transform shift;
    shift.translate = WT_Point(5, 6);
    shift.x_scale = 2;
    shift.y_scale = 3;
    WT_Transform_4x4 scaled;
    scaled.add_transform(shift);
    // Scaling comes before the shift: 1 * 2 + 5 is 7 and 1 * 3 + 6 is 9.
    EXPECT_EQ(mapped(scaled, 1, 1), WT_Point(7, 9));
}

TEST(Matrices, ReadingChecksTheParentheses)
{
    // White space may stand between rows but not between the first two parentheses. A row left
    // open and a stray character between rows are corrupt too.
    struct Case {
        const char* text;
        WT_Result result;
    } cases[] = {
        {"((1 2 3)\r\n (4 5 6) (7 8 9.5)) rest)", OK},
        {"( (1 2 3)(4 5 6)(7 8 9))", WT_Result::Corrupt_Data},
        {"((1 2 3 (4 5 6)(7 8 9))", WT_Result::Corrupt_Data},
        {"((1 2 3)x(4 5 6)(7 8 9))", WT_Result::Corrupt_Data},
    };
    for (const Case& c : cases) {
        Y2DReader in(601, std::string(c.text) + "(EndOfKVX)", 1);
        WT_Transform_3x3 matrix;
        EXPECT_EQ(y2dUntilDone([&] { return matrix.materialize(in.stream); }), c.result) << c.text;
        if (c.result == OK) {
            EXPECT_EQ(matrix.elements()[8], 9.5);
            // The depth is back at 0 although " rest)" follows: reading ends with the matrix's own
            // last parenthesis.
            EXPECT_EQ(in.stream.paren_depth(), 0);
        }
    }
    // Surplus text after a row's fourth number is skipped up to the closing parenthesis and does
    // not disturb the numbers around it.
    Y2DReader in(601, "((1 2 3 4 extra) (5 6 7 8)(9 10 11 12)\t(13 14 15 16)) (EndOfKVX)", 1);
    WT_Transform_4x4 matrix;
    ASSERT_EQ(y2dUntilDone([&] { return matrix.materialize(in.stream); }), OK);
    EXPECT_EQ(matrix.elements()[15], 16.0);
    EXPECT_EQ(matrix.elements()[3], 4.0);
    EXPECT_EQ(in.stream.paren_depth(), 0);
}

TEST(Units, FormsAndRoundTrips)
{
    WT_Transform_4x4 matrix;
    matrix.elements()[0] = 0.5;
    // Element 13 is the second number of the last row, where -7.25 appears in the expected text.
    matrix.elements()[13] = -7.25;
    WT_Units units(WT_Stream_String("feet and inches"), matrix);
    for (bool binary : {true, false}) {
        std::string written;
        WT_Units back = y2dRoundTrip(units, 601, binary, &written);
        EXPECT_TRUE(back == units) << written;
        if (binary) {
            EXPECT_EQ(written, "(Units 'feet and inches' ((0.5 0 0 0)(0 1 0 0)(0 0 1 0)(0 -7.25 0 1)))");
        }
    }
    Y2DWriter moved(601, true);
    moved.stream.options().apply_transform = true;
    moved.stream.options().transform.translate = WT_Point(100, 200);
    moved.stream.options().transform.x_scale = 2;
    ASSERT_EQ(WT_Units().serialize(moved.stream), OK);
    // The stream's scale of 2 lands in the first element and its translation in the last row,
    // although the units object itself holds an identity.
    EXPECT_EQ(moved.written(), "(Units '' ((2 0 0 0)(0 1 0 0)(0 0 1 0)(100 200 0 1)))");
    Y2DWriter turned(601, true);
    turned.stream.options().transform.rotation = 90;
    turned.stream.options().transform_units = true;
    ASSERT_EQ(WT_Units().serialize(turned.stream), OK);
    // The rotation leaves negative zeros, which are written with their sign as -0. The 2147483647
    // is the same shift that rotate(90) adds.
    EXPECT_EQ(turned.written(), "(Units '' ((-0 1 0 0)(-1 0 0 0)(-0 0 1 0)(2147483647 0 0 1)))");
    turned.stream.options().transform.rotation = 45;
    // rotate throws for 45 degrees, but serialize hands the failure back as a result.
    EXPECT_EQ(WT_Units().serialize(turned.stream), WT_Result::Internal_Error);

    Y2DReader in(601, "(Units mm ((1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 0 1)))(EndOfKVX)");
    WT_Units read;
    ASSERT_EQ(in.read(read), OK);
    ASSERT_EQ(read.process(in.stream), OK);
    const WT_Drawing_Metadata& metadata = in.stream.rendition().drawing_metadata();
    EXPECT_TRUE(metadata.units().units_name() == WT_Stream_String("mm"));
    // Processing stores the units in the drawing metadata and also sets the bit that marks them as
    // defined.
    EXPECT_NE(metadata.fields_defined() & WT_Drawing_Metadata::Units, 0u);
}

TEST(PlotInfo, VersionsDecideTheRotation)
{
    WT_Plot_Info info;
    info.show = true;
    info.paper_units = WT_Plot_Info::Millimeters;
    info.paper_transform.elements()[2] = 0.125;
    Y2DWriter v38(38, true);
    ASSERT_EQ(info.serialize(v38.stream), OK);
    // At version 38 no rotation appears between show and the units; at 601 the stream's 270 is
    // written there.
    EXPECT_EQ(v38.written(), "(PlotInfo show mm 11 8.5 0.25 0.25 8.25 10.75 ((1 0 0.125)(0 1 0)(0 0 1)))");
    Y2DWriter v601(601, false);
    v601.stream.options().transform.rotation = 270;
    ASSERT_EQ(info.serialize(v601.stream), OK);
    EXPECT_EQ(v601.written().substr(0, 27), "\r\n(PlotInfo show 270 mm 11 ");

    // Rotations go to the nearest quarter turn: 100 gives 90, and 135, exactly halfway, gives 180.
    // The unknown unit cm reads as 1, like in. Version 40 expects the word flipped for 90, so a
    // number there gives 0.
    struct Case {
        int32_t version;
        const char* text;
        int32_t rotation;
        int32_t units;
    } cases[] = {
        {38, "(PlotInfo show mm 1 2 3 4 5 6 ((1 0 0)(0 1 0)(0 0 1)))", 0, 0},
        {41, "(PlotInfo hide 100 in 1 2 3 4 5 6 ((1 0 0)(0 1 0)(0 0 1)))", 90, 1},
        {41, "(PlotInfo hide 135 cm 1 2 3 4 5 6 ((1 0 0)(0 1 0)(0 0 1)))", 180, 1},
        {40, "(PlotInfo hide flipped mm 1 2 3 4 5 6 ((1 0 0)(0 1 0)(0 0 1)))", 90, 0},
        {40, "(PlotInfo hide 90 mm 1 2 3 4 5 6 ((1 0 0)(0 1 0)(0 0 1)))", 0, 0},
    };
    for (const Case& c : cases) {
        Y2DReader in(c.version, std::string(c.text) + "(EndOfKVX)", 1);
        WT_Plot_Info read;
        ASSERT_EQ(in.read(read), OK) << c.text;
        EXPECT_EQ(read.rotation, c.rotation) << c.text;
        EXPECT_EQ(read.paper_units, c.units) << c.text;
        EXPECT_EQ(read.printable_max_y, 6.0) << c.text;
    }
    info.paper_units = 7;
    EXPECT_EQ(info.serialize(v38.stream), WT_Result::Internal_Error);
}

TEST(PlotInfo, RoundTripsAtEveryVersionWithATurnedStream)
{
    for (int32_t version : {36, 37, 40, 41, 601}) {
        Y2DWriter out(version, true);
        out.stream.options().transform.rotation = 90;
        WT_Plot_Info info;
        ASSERT_EQ(info.serialize(out.stream), OK);
        Y2DReader in(version, out.written() + "(EndOfKVX)");
        WT_Plot_Info read;
        ASSERT_EQ(in.read(read), OK) << out.written();
        // Versions 37 to 39 have no place for the rotation, so it reads back as 0; the other
        // versions listed return the 90 set on the stream.
        EXPECT_EQ(read.rotation, version >= 37 && version <= 39 ? 0 : 90) << out.written();
    }
}

TEST(PlotInfo, LegacyUnitsKeepTheMarginsAndTheCurrentRendition)
{
    Y2DReader in(601, "(PlotInfo show 0 mm 10 20 1 2 8 16 ((4 0 0)(0 4 0)(0 0 1)))(EndOfKVX)");
    in.stream.set_legacy_plot_units(true);
    WT_Plot_Info read;
    ASSERT_EQ(in.read(read), OK);
    ASSERT_EQ(read.process(in.stream), OK);
    // The rendition keeps the width of 10 as read; only the object passed to process is converted.
    EXPECT_EQ(in.stream.rendition().plot_info().paper_width, 10.0);
    EXPECT_DOUBLE_EQ(read.paper_width, 254.0);
    // Paper sizes are multiplied by 25.4, but margins keep their width: 10 - 8 leaves 2, and 254 -
    // 2 is 252.
    EXPECT_DOUBLE_EQ(read.printable_max_x, 252.0);
    EXPECT_DOUBLE_EQ(read.printable_max_y, 508.0 - 4.0);
    // Old extent 15.4, k = 3.85; new extent (504 - 2) * 1.1 = 552.2.
    EXPECT_DOUBLE_EQ(read.paper_transform.elements()[0], 552.2 / 3.85);
    EXPECT_DOUBLE_EQ(read.paper_transform.elements()[4], 552.2 / 3.85);
}

} // namespace
