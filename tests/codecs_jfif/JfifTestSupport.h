/*
 * Runs an independent fixture script once and turns images and JPEG files into plain values that
 * the JFIF tests can compare. Fixture paths come from one shared scratch folder, which the first
 * request fills. readPnm brings a tool's PGM or PPM output into the codec's row layout, while
 * segmentsOf and findSegment expose the markers ahead of the scan data, so a header can be checked
 * without the codec under test.
 */
#ifndef TESTS_CODECS_JFIF_JFIFTESTSUPPORT_H
#define TESTS_CODECS_JFIF_JFIFTESTSUPPORT_H

#include "CodecToolSupport.h"

#include "pixlore/codecs/jfif/JfifFormatCodec.h"
#include "pixlore/codecs/jfif/JfifProperties.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"

#include <memory>
#include <optional>

namespace JfifTest {

using PixloreTest::pathSpecifier;

// The fixtures the independent tools made, once per run.
inline const PixloreTest::ScratchFolder& fixtureFolder()
{
    static PixloreTest::ScratchFolder folder;
    // Static locals initialise in order, so the folder must be declared ahead of this flag, whose
    // initialiser uses it. The expectation below runs on each call, so a failed script fails each
    // test that asks for a fixture.
    static bool made = !CodecTest::makeFixtures(folder, "codecs_jfif/jpeg_fixtures.py").empty();
    EXPECT_TRUE(made) << "the fixture tools failed";
    return folder;
}

inline std::string fixture(const std::string& name)
{
    return fixtureFolder().file(name);
}

// A binary PGM or PPM as the codec's rows: gray bytes, or red, green, blue, 255.
struct Pnm {
    int32_t width = 0;
    int32_t height = 0;
    bool gray = false;
    std::string rows;
};

inline Pnm readPnm(const std::string& bytes)
{
    Pnm image;
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6'))
        return image;
    image.gray = bytes[1] == '5';
    size_t at = 2;
    int numbers[3] = {};
    for (int& number : numbers) {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])))
            number = number * 10 + (bytes[at++] - '0');
    }
    // Exactly one whitespace byte ends the header; skipping more would eat samples whose value
    // happens to be 32 or 10.
    ++at;
    image.width = numbers[0];
    image.height = numbers[1];
    const std::string samples = bytes.substr(at);
    if (image.gray) {
        image.rows = samples;
    } else {
        for (size_t pixel = 0; pixel + 3 <= samples.size(); pixel += 3)
            image.rows += samples.substr(pixel, 3) + '\xff';
    }
    return image;
}

// The segments of a JPEG file before its first scan: marker and data.
struct Segment {
    int marker;
    std::string data;
};

inline std::vector<Segment> segmentsOf(const std::string& bytes)
{
    std::vector<Segment> segments;
    for (size_t at = 2; at + 4 <= bytes.size() && uint8_t(bytes[at]) == 0xFF;) {
        const int marker = uint8_t(bytes[at + 1]);
        const size_t length = size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
        // The length counts its own two bytes: a value of 2 means empty data, and a smaller one
        // would make length - 2 wrap.
        if (length < 2 || at + 2 + length > bytes.size())
            break;
        segments.push_back({marker, bytes.substr(at + 4, length - 2)});
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return segments;
}

inline std::optional<Segment> findSegment(const std::vector<Segment>& segments, int marker)
{
    return CodecTest::findFirst(segments, &Segment::marker, marker);
}

using CodecTest::decodeAll;
using CodecTest::membersOf;
using CodecTest::ofClass;
using CodecTest::OpenImage;
using CodecTest::takeAs;
using CodecTest::valueOf;

inline OpenImage openJpeg(Pixlore::JfifFormatCodec& codec, const std::string& path)
{
    return CodecTest::openImage(codec, path);
}

} // namespace JfifTest

#endif
