/*
 * Gives the PNG tests their fixtures and a look at PNG files that does not depend on the codec
 * being tested. The fixture script runs on the first call that needs its folder, and cases.txt in
 * that folder becomes the list of cases. chunksOf cuts file bytes into chunks and findChunk
 * searches them, so a test can compare raw chunk data. openPng goes through the codec instead.
 */
#ifndef TESTS_CODECS_PNG_PNGTESTSUPPORT_H
#define TESTS_CODECS_PNG_PNGTESTSUPPORT_H

#include "CodecToolSupport.h"

#include "pixlore/codecs/png/PngFormatCodec.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"

#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace PngTest {

using PixloreTest::pathSpecifier;

// The fixtures the independent writers made, once per run.
struct PngCase {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    int colorType = 0;
    int depth = 0;
    bool interlaced = false;
};

inline const PixloreTest::ScratchFolder& fixtureFolder()
{
    static PixloreTest::ScratchFolder folder;
    // Needs folder to exist already, hence the order of the two statics. The result is kept: a
    // failed script is not run again, and each later caller reports the failure anew.
    static bool made = !CodecTest::makeFixtures(folder, "codecs_png/png_fixtures.py").empty();
    EXPECT_TRUE(made) << "the fixture writers failed";
    return folder;
}

inline std::string fixture(const std::string& name)
{
    return fixtureFolder().file(name);
}

inline std::vector<PngCase> fixtureCases()
{
    std::vector<PngCase> cases;
    std::istringstream lines(PixloreTest::readFile(fixture("cases.txt")));
    PngCase one;
    int interlaced = 0;
    while (lines >> one.name >> one.width >> one.height >> one.colorType >> one.depth >> interlaced) {
        one.interlaced = interlaced != 0;
        cases.push_back(one);
    }
    return cases;
}

// The chunks of a PNG file in order, read without libpng.
struct Chunk {
    std::string type;
    std::string data;
};

inline uint32_t bigEndian(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

inline std::vector<Chunk> chunksOf(const std::string& bytes)
{
    std::vector<Chunk> chunks;
    // Starts past the 8-byte signature. A chunk takes 12 bytes besides its data (length, type,
    // CRC), so an IHDR of 13 bytes moves at from 8 to 33. The CRC is skipped unchecked.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        uint32_t length = bigEndian(bytes, at);
        if (at + 12 + length > bytes.size())
            break;
        chunks.push_back({bytes.substr(at + 4, 4), bytes.substr(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

inline std::optional<Chunk> findChunk(const std::vector<Chunk>& chunks, const std::string& type)
{
    return CodecTest::findFirst(chunks, &Chunk::type, type);
}

using CodecTest::decodeAll;
using CodecTest::membersOf;
using CodecTest::ofClass;
using CodecTest::OpenImage;
using CodecTest::takeAs;

inline OpenImage openPng(Pixlore::PngFormatCodec& codec, const std::string& path)
{
    return CodecTest::openImage(codec, path);
}

} // namespace PngTest

#endif
