#ifndef TESTS_CODECS_NATIVE_NATIVECODECTESTSUPPORT_H
#define TESTS_CODECS_NATIVE_NATIVECODECTESTSUPPORT_H

// What the tests of the native codecs share: fixtures made by the outside
// tools, pictures read through a codec as RGB, and PNM files as the tools
// write them.
#include "CodecTestSupport.h"

#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/WriteImageFileInterface.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/models/DataModel.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace NativeTest {

using PixloreTest::pathSpecifier;
using PixloreTest::readFile;
using PixloreTest::writeFile;

inline bool haveTool(const std::string& tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A shell command's standard output; status gets its exit status.
inline std::string run(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int result = pclose(pipe);
    if (status)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

inline std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The fixtures a script of this folder makes, once per test program, in a folder of their own.
class FixtureFolder {
public:
    explicit FixtureFolder(const std::string& script)
    {
        run("/usr/bin/python3 " + quoted(std::string(KVX_SOURCE_DIR) + "/tests/codecs_native/" + script) + " " +
            quoted(_folder.path()) + " 2>&1");
    }
    std::string file(const std::string& name) const { return _folder.file(name); }

private:
    PixloreTest::ScratchFolder _folder;
};

inline std::string fixture(const std::string& name)
{
    static FixtureFolder folder("native_fixtures.py");
    return folder.file(name);
}

#define REQUIRE_FIXTURE(path)                                                                                         \
    do {                                                                                                              \
        if (NativeTest::readFile(path).empty())                                                                       \
            GTEST_SKIP() << (path) << " was not made: a tool is missing";                                             \
    } while (0)

// A picture as red, green, blue bytes, top row first.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* at(int32_t x, int32_t y) const { return rgb.data() + 3 * (size_t(y) * width + x); }
};

// A PNM file of any kind (P1 to P6, any maxval) as 8-bit RGB; PBM 1 is black.
inline Picture parsePnm(const std::string& bytes)
{
    Picture picture;
    std::istringstream in(bytes);
    std::string magic;
    in >> magic;
    auto number = [&]() {
        int value = 0;
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        in >> value;
        return value;
    };
    if (magic.size() != 2 || magic[0] != 'P')
        return picture;
    const char kind = magic[1];
    picture.width = number();
    picture.height = number();
    const int maxval = kind == '1' || kind == '4' ? 1 : number();
    in.get();
    const size_t pixels = size_t(picture.width) * picture.height;
    picture.rgb.resize(3 * pixels);
    auto scaled = [&](int value) { return static_cast<uint8_t>((value * 255 + maxval / 2) / maxval); };
    if (kind == '4') {
        const size_t rowBytes = (size_t(picture.width) + 7) / 8;
        std::string data(rowBytes * picture.height, '\0');
        in.read(&data[0], static_cast<std::streamsize>(data.size()));
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x) {
                const bool black = (uint8_t(data[y * rowBytes + x / 8]) >> (7 - x % 8)) & 1;
                std::fill_n(&picture.rgb[3 * (size_t(y) * picture.width + x)], 3, black ? 0 : 255);
            }
        return picture;
    }
    const int channels = kind == '3' || kind == '6' ? 3 : 1;
    const int sampleBytes = maxval > 255 ? 2 : 1;
    for (size_t pixel = 0; pixel < pixels; ++pixel)
        for (int channel = 0; channel < channels; ++channel) {
            int value;
            if (kind >= '4') {
                value = in.get();
                if (sampleBytes == 2)
                    value = (value << 8) | in.get();
            } else {
                value = number();
            }
            if (kind == '1')
                value = value ? 0 : 1;
            const uint8_t sample = scaled(value);
            if (channels == 1)
                std::fill_n(&picture.rgb[3 * pixel], 3, sample);
            else
                picture.rgb[3 * pixel + channel] = sample;
        }
    return picture;
}

// What a tool that writes PNM on its standard output makes of a file.
inline Picture toolPicture(const std::string& command, const std::string& path)
{
    return parsePnm(run(command + " " + quoted(path) + " 2>/dev/null"));
}

// Every row of a frame through its row iterator, as RGB, turned upright by
// the frame's orientation (0 to 3). The alpha of RGB frames is dropped;
// alpha, when asked for, gets it.
inline Picture readPicture(Pixlore::ReadImageFileFrameInterface& frame, std::vector<uint8_t>* alpha = nullptr)
{
    Picture picture;
    frame.getSize(picture.height, picture.width);
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(frame.getRowIterator());
    if (!rows)
        return Picture();
    std::vector<uint8_t> palette(3 * 256, 0);
    frame.getPalette(256, palette.data());
    const int32_t kind = frame.getColorModelKind();
    const int32_t type = frame.getDataType();
    picture.rgb.assign(3 * size_t(picture.width) * picture.height, 0);
    if (alpha)
        alpha->assign(size_t(picture.width) * picture.height, 0);
    Pixlore::DataBuffer row(rows->getBytesPerRow());
    rows->start();
    const int32_t orientation = frame.getOrientation();
    const bool flipRows = orientation == 2 || orientation == 3;
    const bool flipColumns = orientation == 1 || orientation == 3;
    for (int32_t stored = 0; stored < picture.height; ++stored) {
        rows->getRow(row);
        rows->next();
        const int32_t y = flipRows ? picture.height - 1 - stored : stored;
        for (int32_t column = 0; column < picture.width; ++column) {
            const int32_t x = flipColumns ? picture.width - 1 - column : column;
            uint8_t* into = &picture.rgb[3 * (size_t(y) * picture.width + x)];
            const uint8_t* data = row.data();
            if (type == Pixlore::kOneBit) {
                const bool set = (data[column / 8] >> (7 - column % 8)) & 1;
                std::fill_n(into, 3, set ? 0 : 255);
            } else if (type == Pixlore::kThirtyTwoBit) {
                std::copy_n(data + 4 * column, 3, into);
                if (alpha)
                    (*alpha)[size_t(y) * picture.width + x] = data[4 * column + 3];
            } else if (kind == Pixlore::kGrayKind) {
                std::fill_n(into, 3, data[column]);
            } else {
                std::copy_n(&palette[3 * data[column]], 3, into);
            }
        }
    }
    rows->finish();
    return picture;
}

// The first differing pixel of two pictures, as a message; empty when equal.
inline std::string difference(const Picture& ours, const Picture& theirs)
{
    std::ostringstream message;
    if (ours.width != theirs.width || ours.height != theirs.height) {
        message << "size " << ours.width << "x" << ours.height << " against " << theirs.width << "x"
                << theirs.height;
        return message.str();
    }
    for (int32_t y = 0; y < ours.height; ++y)
        for (int32_t x = 0; x < ours.width; ++x) {
            const uint8_t* a = ours.at(x, y);
            const uint8_t* b = theirs.at(x, y);
            if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) {
                message << "pixel (" << x << ", " << y << "): (" << int(a[0]) << ", " << int(a[1]) << ", "
                        << int(a[2]) << ") against (" << int(b[0]) << ", " << int(b[1]) << ", " << int(b[2])
                        << ")";
                return message.str();
            }
        }
    return std::string();
}

// A file read through the codec: the read file, its frame and its picture.
struct ReadBack {
    std::unique_ptr<Pixlore::ReadImageFileInterface> file;
    std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame;
    Picture picture;
};

inline ReadBack readThrough(Pixlore::ImageFormatCodec& codec, const std::string& path)
{
    ReadBack back;
    back.file.reset(codec.openReadFile(pathSpecifier(path)));
    if (back.file)
        back.frame.reset(back.file->openFrame(0));
    if (back.frame)
        back.picture = readPicture(*back.frame);
    return back;
}

// Rows of a picture handed to a write file as a caller's iterator would.
inline CodecTest::MemoryRows rowsOf(int32_t width, int32_t bytesPerRow, const std::vector<std::string>& rows)
{
    return CodecTest::MemoryRows(width, bytesPerRow, rows);
}

// Writes rows through the codec into path with a frame described by kind,
// bits (of the data type) and bits used, and palette when given; answers
// writeFrame's status, or -1 when something raised.
inline int32_t writeThrough(Pixlore::ImageFormatCodec& codec, const std::string& path, int32_t kind, int32_t bits,
                            int32_t bitsUsed, int32_t width, int32_t bytesPerRow, const std::vector<std::string>& rows,
                            const std::vector<uint8_t>& palette = {},
                            const Pixlore::FormatCodecPropertyInterface* property = nullptr)
{
    std::unique_ptr<Pixlore::WriteImageFileInterface> file(codec.createWriteFile());
    if (!file->setFileSpecifier(pathSpecifier(path)))
        return -2;
    std::unique_ptr<Pixlore::WriteImageFileFrameInterface> frame(file->createFrame());
    if (!frame)
        return -3;
    try {
        frame->setColorModelKind(kind);
        frame->setSize(static_cast<int32_t>(rows.size()), width);
        frame->setBitsPerPixel(bits);
        frame->setBitsUsedPerPixel(bitsUsed);
        if (!palette.empty()) {
            frame->setPaletteCount(static_cast<int32_t>(palette.size() / 3));
            frame->setPalette(palette.data());
        }
        if (property)
            frame->setProperty(property);
        CodecTest::MemoryRows source(width, bytesPerRow, rows);
        return file->writeFrame(frame.get(), &source);
    } catch (Pixlore::PIXLOREException* error) {
        delete error;
        return -1;
    }
}

// The message and code of the FormatCodecException a call raises; code -1 when none.
template <class Call>
std::pair<std::string, int32_t> raised(Call call)
{
    try {
        call();
    } catch (Pixlore::FormatCodecException* error) {
        std::pair<std::string, int32_t> got(error->getMessage().data(), error->getCode());
        delete error;
        return got;
    }
    return {std::string(), -1};
}

// A test picture of width x height as RGBA rows and as a PPM file.
struct RgbSource {
    int32_t width;
    int32_t height;
    std::vector<std::string> rows; // red, green, blue, alpha
    std::string ppm;
};

inline RgbSource rgbSource(int32_t width, int32_t height)
{
    RgbSource source{width, height, {}, "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n"};
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x) {
            const char pixel[4] = {char((x * 29 + y) & 255), char((y * 17) & 255), char((x * y * 3 + 40) & 255),
                                   char((x + y) * 9 & 255)};
            row.append(pixel, 4);
            source.ppm.append(pixel, 3);
        }
        source.rows.push_back(row);
    }
    return source;
}

} // namespace NativeTest

#endif
