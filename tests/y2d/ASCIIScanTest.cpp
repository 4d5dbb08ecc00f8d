/*
 * Checks that each scan path of take_points yields the same points and stops at the same byte as a
 * reference that reads one point a call on the plain path. Fixed lists with hand-counted points
 * pin the reference itself; padded copies of them and pseudo-random lists then go through the
 * paths this machine runs. The end of the held bytes is moved through each of these texts, so that
 * a list can break off at any place.
 */
#include "y2d/stream/ASCIIScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Taken {
    std::vector<WT_Point> points;
    size_t used = 0;
};

// What the scanner takes of text[0, held), the bytes after held still
// there to be read: the rest of the text, then zeros. Nothing may be
// written past the count of points asked for.
Taken taken(WT_ASCII_Scan::Path path, const std::string& text, size_t held, size_t count)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The 80 spare bytes keep reads beyond held inside the buffer even when held is the whole
    // text.
    bytes.resize(bytes.size() + 80, 0);
    const uint8_t* at = bytes.data();
    Taken result;
    const WT_Point guard(-12345, 54321);
    // Eight more points than asked for, set to a value that the lists do not contain, so a write
    // past count shows.
    result.points.assign(count + 8, guard);
    size_t count_taken = WT_ASCII_Scan::take_points(path, at, bytes.data() + held, count, result.points.data());
    EXPECT_TRUE(std::all_of(result.points.begin() + ptrdiff_t(count), result.points.end(),
                            [&guard](const WT_Point& point) { return point == guard; }))
        << int(path) << ' ' << count << ' ' << text;
    result.points.resize(count_taken);
    result.used = size_t(at - bytes.data());
    return result;
}

// Point by point: numbers are read one by one, with no window.
Taken taken_one_by_one(const std::string& text, size_t held, size_t count = SIZE_MAX)
{
    Taken result;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.resize(bytes.size() + 80, 0);
    const uint8_t* at = bytes.data();
    WT_Point point;
    // The count is tested first, so no point beyond it is read and used stays comparable. A call
    // that yields no point ends the loop.
    while (result.points.size() < count &&
           WT_ASCII_Scan::take_points(WT_ASCII_Scan::Plain, at, bytes.data() + held, 1, &point) == 1)
        result.points.push_back(point);
    result.used = size_t(at - bytes.data());
    return result;
}

// Lists of points mixed from pieces that break the common pattern: signs,
// nine digits and more, blanks of every kind, stray bytes.
std::string mixed_list(uint32_t seed, size_t pieces)
{
    // The bounds given to next below, 11, 6, 7 and 14, are the sizes of these tables and change
    // with them.
    static const char* const numbers[] = {"0", "7", "42", "1234", "12345678", "123456789", "2147483647",
                                          "2147483648", "00000001", "99999999", "0000000000012"};
    static const std::string blanks[] = {" ", "  ", "\t", "\r\n", std::string(1, '\0'), "          "};
    static const char* const signs[] = {"", "", "", "", "-", "+", "- "};
    static const char* const rare[] = {",", " ,", ", ", "x", ".5", ")", "(", "-", "A", "/", ":", "@", "\xB3", "\x0B"};
    std::string text;
    uint32_t state = seed;
    auto next = [&state](uint32_t below) {
        // Unsigned arithmetic wraps, so a seed gives the same list on each machine and a failure
        // can be repeated. The shift drops the low bits, which repeat soonest.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    for (size_t i = 0; i < pieces; ++i) {
        text += next(4) == 0 ? blanks[next(6)] : " ";
        if (next(10) == 0)
            text += rare[next(14)];
        text += signs[next(7)];
        text += numbers[next(11)];
        text += next(20) == 0 ? rare[next(14)] : ",";
        text += signs[next(7)];
        text += numbers[next(11)];
    }
    return text + " )";
}

std::vector<WT_ASCII_Scan::Path> paths_here()
{
    std::vector<WT_ASCII_Scan::Path> paths;
    for (WT_ASCII_Scan::Path path :
         {WT_ASCII_Scan::Plain, WT_ASCII_Scan::Vector, WT_ASCII_Scan::Wide, WT_ASCII_Scan::Widest})
        if (WT_ASCII_Scan::runs(path))
            paths.push_back(path);
    return paths;
}

TEST(ASCIIScan, EveryPathTakesWhatTheNumberByNumberScanTakes)
{
    // points counts what comes before the list breaks off: in " 1,2 3 4,5 6,7 )" the 3 has no
    // comma after it, so 1 point is taken.
    struct Case {
        const char* text;
        size_t points;
    } fixed[] = {
        {" 1,2 3,4 5,6 7,8 9,10 11,12 13,14 15,16 17,18 19,20 21,22 )", 11},
        {" 1,2 -3,4 5,+6 7,8 9,10 11 ,12 13,14 )", 5},
        {" 1,2 3,4 123456789,5 6,7 8,9 )", 5},
        {" 1,2 3,4 5,123456789 6,7 8,9 )", 5},
        {" 1,2 3,4 12345678,87654321 6,7 8,9 )", 5},
        {" 1,2 3,4,5 6,7 )", 2},
        {" 1,2 3 4,5 6,7 )", 1},
        {" 1,2 3,,4 5,6 )", 1},
        {" 1,2\t3,4\r\n5,6\n7,8 )", 4},
        {" 1,2 3,4x 5,6 )", 2},
    };
    std::vector<std::string> texts;
    for (const Case& c : fixed)
        for (size_t pad = 0; pad < 66; ++pad)
            texts.push_back(std::string(pad, ' ') + c.text);
    for (uint32_t seed = 1; seed <= 100; ++seed)
        texts.push_back(mixed_list(seed, 12));
    for (const Case& c : fixed)
        EXPECT_EQ(taken_one_by_one(c.text, std::strlen(c.text)).points.size(), c.points) << c.text;

    auto check = [](const std::string& text, size_t held) {
        // 2 and 5 stop within the longer lists; 1000 is more than they hold.
        for (size_t count : {size_t(2), size_t(5), size_t(1000)}) {
            Taken expected = taken_one_by_one(text, held, count);
            for (WT_ASCII_Scan::Path path : paths_here()) {
                Taken got = taken(path, text, held, count);
                ASSERT_EQ(got.points, expected.points) << int(path) << ' ' << held << ' ' << text;
                ASSERT_EQ(got.used, expected.used) << int(path) << ' ' << held << ' ' << text;
            }
        }
    };
    // Every end of the held bytes, as a block would end them.
    for (const std::string& text : texts)
        for (size_t held = 0; held <= text.size(); ++held)
            check(text, held);
    // Every byte value within a point, at every offset in the window.
    for (int byte = 0; byte < 256; ++byte)
        for (size_t pad = 0; pad < 64; ++pad)
            check(std::string(pad, ' ') + " 1,2 3,4 5" + char(byte) + "6,7 8,9 1,2 3,4 5,6 7,8 )", 64 + pad);
}

} // namespace
