/*
 * Makes small test images and reads TIFF files back into a form that tests can compare. Patterns
 * computed from the pixel position are written as netpbm files, which outside tools turn into
 * TIFFs; decode then opens a TIFF through the codec and copies the frame's description and rows
 * into a Decoded. Runs of outside tools record a test failure themselves and also return a bool,
 * so a caller can stop at once. Rows are appended to the Decoded that is passed in, so each read
 * needs a fresh one.
 */
#ifndef TESTS_CODECS_TIFF_TIFFTESTSUPPORT_H
#define TESTS_CODECS_TIFF_TIFFTESTSUPPORT_H

#include "SideFileTestSupport.h"

#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/tiff/TiffFormatCodec.h"

#include <memory>
#include <string>
#include <vector>

namespace TiffTest {

using SideFileTest::runTool;

// What a frame reported and the rows its iterator delivered.
struct Decoded {
    // Kind and data type start at -1 because 0 is a real kind, the one 16-bit data reports.
    int32_t height = 0, width = 0, kind = -1, dataType = -1, bits = 0, bytesPerRow = 0;
    std::vector<std::vector<uint8_t>> rows;

    // bytesPerRow is left out, but decode cuts each row to that length, so a difference still
    // shows in the rows.
    bool operator==(const Decoded& other) const
    {
        return height == other.height && width == other.width && kind == other.kind &&
               dataType == other.dataType && bits == other.bits && rows == other.rows;
    }
};

inline std::unique_ptr<Pixlore::ReadImageFileInterface> openRead(Pixlore::TiffFormatCodec& codec,
                                                                  const std::string& path)
{
    return std::unique_ptr<Pixlore::ReadImageFileInterface>(codec.openReadFile(PixloreTest::pathSpecifier(path)));
}

// Frame index of the file, read through the codec; false when there is no
// such frame or it gives no rows.
inline bool decode(Pixlore::TiffFormatCodec& codec, const std::string& path, int32_t index, Decoded& out)
{
    // Locals go in reverse order, so the iterator is destroyed before its frame and the frame
    // before its file. Keep the declarations in this order.
    auto file = openRead(codec, path);
    if (!file)
        return false;
    std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame(file->openFrame(index));
    if (!frame)
        return false;
    frame->getSize(out.height, out.width);
    out.kind = frame->getColorModelKind();
    out.dataType = frame->getDataType();
    out.bits = frame->getBitsUsedPerPixel();
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(frame->getRowIterator());
    if (!rows)
        return false;
    out.bytesPerRow = rows->getBytesPerRow();
    Pixlore::DataBuffer row(uint32_t(out.bytesPerRow));
    rows->start();
    for (int32_t y = 0; y < rows->getRowCount(); ++y) {
        rows->getRow(row);
        // The buffer is reused for the next row, so the bytes are copied out before moving on.
        out.rows.emplace_back(row.data(), row.data() + out.bytesPerRow);
        rows->next();
    }
    rows->finish();
    return true;
}

inline void writeBytes(const std::string& path, const std::string& header, const std::vector<uint8_t>& pixels)
{
    PixloreTest::writeFile(path, header + std::string(pixels.begin(), pixels.end()));
}

// Test patterns as netpbm files: gray, colour and bilevel.
inline std::vector<uint8_t> grayPattern(int width, int height)
{
    std::vector<uint8_t> pixels;
    // The product term breaks up the regular slope, and the cast keeps the low eight bits. Pixel
    // (3, 2) is (21 + 26) ^ 6 = 41.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(uint8_t((x * 7 + y * 13) ^ (x * y)));
    return pixels;
}

inline std::string makePgm(const PixloreTest::ScratchFolder& folder, const std::string& name, int width, int height)
{
    std::string path = folder.file(name);
    writeBytes(path, "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n",
               grayPattern(width, height));
    return path;
}

inline std::string makePpm(const PixloreTest::ScratchFolder& folder, const std::string& name, int width, int height)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Smooth enough that JPEG keeps it close, varied enough to catch misplaced bytes.
            pixels.push_back(uint8_t(x * 5 + y));
            pixels.push_back(uint8_t(y * 6));
            pixels.push_back(uint8_t(255 - x * 3));
        }
    std::string path = folder.file(name);
    writeBytes(path, "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n", pixels);
    return path;
}

inline std::string makePbm(const PixloreTest::ScratchFolder& folder, const std::string& name, int width, int height)
{
    std::vector<uint8_t> pixels;
    // Bilevel netpbm rows are padded to whole bytes: 100 pixels take 13 bytes, whose last four
    // bits are padding. The pattern fills those bits too.
    size_t rowBytes = size_t(width + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (size_t x = 0; x < rowBytes; ++x)
            pixels.push_back(uint8_t((x * 37 + size_t(y) * 11) ^ (size_t(y) << 3)));
    std::string path = folder.file(name);
    // P4 has no line for a largest value, unlike P5 and P6.
    writeBytes(path, "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n", pixels);
    return path;
}

// A TIFF from a netpbm file through GDAL, without any extra tags.
inline bool gdalTiff(const std::string& from, const std::string& to, std::vector<std::string> options = {})
{
    std::vector<std::string> arguments = {"gdal_translate", "-q", "-of", "GTiff", "-co", "PROFILE=BASELINE"};
    // Options are passed on as they are, so each creation option needs its own "-co" in front.
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {from, to});
    SideFileTest::ToolRun run = runTool(arguments);
    EXPECT_EQ(run.status, 0) << run.output;
    // GDAL may leave a side file with metadata next to the TIFF. It is removed so the TIFF stands
    // alone; the result is ignored because the file is often not there.
    std::remove((to + ".aux.xml").c_str());
    return run.status == 0;
}

inline bool tool(const std::vector<std::string>& arguments)
{
    SideFileTest::ToolRun run = runTool(arguments);
    // The first argument names the tool in the message, so the list must not be empty.
    EXPECT_EQ(run.status, 0) << arguments[0] << ": " << run.output;
    return run.status == 0;
}

} // namespace TiffTest

#endif
