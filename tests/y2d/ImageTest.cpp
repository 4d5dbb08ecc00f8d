/*
 * Writes images in the stream's pixel formats, reads them back and checks headers, pixels, colour
 * maps and corners, together with the input that both directions refuse. In most tests an image
 * goes through written() to become bytes, through read_one() to become an object again, and is
 * then compared, in full by expect_same(). Real PNG and JPEG files built in memory are carried
 * through as well and decoded afterwards. The PNG check needs a writable /tmp and the pngcheck
 * program.
 */
#include "DrawableFactory.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;
using Bytes = std::vector<uint8_t>;

// Entry i is (i, 255 - i, 7 * i modulo 256, 255); entry 69, for instance, has 483 - 256 = 227 as
// its third part. Up to 256 entries the first part alone tells them apart, so a shifted or
// reordered map is noticed.
WT_Color_Map map_of(int32_t count, WT_Stream& stream)
{
    std::vector<WT_Color_Value> entries;
    for (int32_t i = 0; i < count; ++i)
        entries.emplace_back(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 255);
    WT_Color_Map map;
    map.set(count, entries.data(), stream);
    return map;
}

// Returns whatever reached the stream even when serializing fails. Tests of refused images rely on
// this to check that nothing was written, not even a partial header.
template <typename Kind>
std::string written(const Kind& image, bool binary, WT_Result expected = OK)
{
    Y2DWriter out(601, binary);
    EXPECT_EQ(image.serialize(out.stream), expected);
    return out.written();
}

// The first object in the data must be an image, because the cast is unchecked and nothing is
// skipped before it. The result is not checked here: tests that expect a refusal pass outcome and
// compare it themselves.
std::unique_ptr<WT_Image_Base> read_one(const std::string& data, WT_Result* outcome = nullptr)
{
    Y2DReader in(601, data + "(EndOfKVX)", 1);
    WT_Result result;
    std::unique_ptr<WT_Object> object = y2dReadObject(in, result);
    if (outcome)
        *outcome = result;
    return std::unique_ptr<WT_Image_Base>(static_cast<WT_Image_Base*>(object.release()));
}

Bytes data_of(const WT_Image_Base& image)
{
    // An image without data gives an empty vector, since adding 0 to a null pointer is allowed in
    // C++.
    return Bytes(image.data(), image.data() + image.data_size());
}

void expect_same(const WT_Image_Base& a, const WT_Image_Base& b, const std::string& context)
{
    EXPECT_EQ(a.object_id(), b.object_id()) << context;
    EXPECT_EQ(a.format(), b.format()) << context;
    EXPECT_EQ(a.rows(), b.rows()) << context;
    EXPECT_EQ(a.columns(), b.columns()) << context;
    EXPECT_EQ(a.identifier(), b.identifier()) << context;
    EXPECT_EQ(a.min_corner(), b.min_corner()) << context;
    EXPECT_EQ(a.max_corner(), b.max_corner()) << context;
    EXPECT_EQ(data_of(a), data_of(b)) << context;
    // Both maps must be present or both absent before either is dereferenced, and the sizes must
    // agree before entries are compared by index.
    ASSERT_EQ(!a.color_map(), !b.color_map()) << context;
    if (a.color_map()) {
        ASSERT_EQ(a.color_map()->size(), b.color_map()->size()) << context;
        for (int32_t i = 0; i < a.color_map()->size(); ++i)
            EXPECT_EQ(a.color_map()->map(i), b.color_map()->map(i)) << context;
    }
}

TEST(Images, AnRGBImageHasTheBinaryLayout)
{
    Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    WT_Image image(2, 2, WT_Image::RGB, 77, nullptr, 12, pixels.data(), WT_Point(10, 20), WT_Point(30, 50), false);
    std::string data = written(image, true);
    // The size 43 counts what follows it: 6 bytes of format, columns and rows, 24 of integers, 12
    // of pixels and the closing brace. The opening brace and the size itself add 5, giving 48. The
    // upper corner is stored as its distance from the lower one, so (30,50) after (10,20) becomes
    // 20, 30.
    EXPECT_EQ(data, "{" + y2dInt32s({43}) + y2dBytes({6, 0, 2, 0, 2, 0}) + y2dInt32s({10, 20, 20, 30, 77, 12}) +
                        std::string(pixels.begin(), pixels.end()) + "}");
    EXPECT_EQ(data.size(), 48u);
}

TEST(Images, RGBAPixelsGoRedFirstOnTheStream)
{
    // In memory the first and third bytes of a pixel are the other way round from the stream, so
    // 1,2,3,4 goes out as 3,2,1,4. Reading must swap them back, or the round trip below would
    // return the stream's order.
    Bytes held = {1, 2, 3, 4};
    WT_Image image(1, 1, WT_Image::RGBA, 0, nullptr, 4, held.data(), WT_Point(0, 0), WT_Point(1, 1), false);
    std::string data = written(image, true);
    EXPECT_EQ(data.substr(data.size() - 5), y2dBytes({3, 2, 1, 4, '}'}));
    std::unique_ptr<WT_Image_Base> back = read_one(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(data_of(*back), held);
}

TEST(Images, RGBADataMustHoldEveryPixelExactly)
{
    // One RGBA pixel takes 4 bytes, so 8 are too many. The writer refuses them before any output,
    // and the reader refuses them in both forms. The binary size 39 is itself consistent (6 + 24 +
    // 8 + 1), which leaves the pixel count as the thing that is wrong.
    Bytes held(8);
    WT_Image image(1, 1, WT_Image::RGBA, 0, nullptr, 8, held.data(), WT_Point(0, 0), WT_Point(1, 1), false);
    EXPECT_EQ(written(image, true, WT_Result::Internal_Error), "");
    WT_Result result = OK;
    read_one("{" + y2dInt32s({39}) + y2dBytes({7, 0, 1, 0, 1, 0}) + y2dInt32s({0, 0, 1, 1, 0, 8}) + std::string(8, '\0') + "}",
             &result);
    EXPECT_EQ(result, WT_Result::Corrupt_Data);
    read_one("(Image 'RGBA' 0 1,1 0,0 1,1 (8 0000000000000000))", &result);
    EXPECT_EQ(result, WT_Result::Corrupt_Data);
}

TEST(Images, AMappedImageCarriesItsColourMap)
{
    Y2DWriter scratch(601, true);
    WT_Color_Map map = map_of(256, scratch.stream);
    Bytes indices = {0, 1, 2, 255};
    WT_Image image(2, 2, WT_Image::Mapped, 1, &map, 4, indices.data(), WT_Point(0, 0), WT_Point(2, 2), false);
    std::string data = written(image, true);
    // 4 bytes of indices, 1025 for the map (a count byte and 256 entries of 4 bytes) and 31 for
    // the fixed fields with the closing brace.
    EXPECT_EQ(data.substr(1, 4), y2dInt32s({4 + 1025 + 31}));
    // The map's count byte follows the brace, size, format, dimensions, corners and identifier: 1
    // + 4 + 2 + 4 + 16 + 4 = 31. A byte cannot hold 256, so 0 stands for it.
    EXPECT_EQ(data[31], '\0');
    std::unique_ptr<WT_Image_Base> back = read_one(data);
    ASSERT_TRUE(back);
    expect_same(*back, image, "mapped");
    // A mapped image has no meaning without its colours, so a missing map fails the write and
    // leaves the stream empty.
    WT_Image missing(2, 2, WT_Image::Mapped, 1, nullptr, 4, indices.data(), WT_Point(0, 0), WT_Point(2, 2), false);
    EXPECT_EQ(written(missing, true, WT_Result::Write_Failed), "");
}

TEST(Images, ABitonalImageIsCodedIntoGroup3X)
{
    Y2DWriter scratch(601, true);
    WT_Color_Map two = map_of(2, scratch.stream);
    uint8_t row = 0x0F;
    WT_Image image(1, 8, WT_Image::Bitonal, 0, &two, 1, &row, WT_Point(0, 0), WT_Point(8, 1), false);
    std::string data = written(image, true);
    // Offset 5 is just past the brace and the 4-byte size, where the format code sits. It is the
    // Group 3X code, not the bitonal one.
    EXPECT_EQ(data.substr(5, 2), y2dBytes({3, 0}));
    // The row 0x0F is four white and four black pixels. Its code is two 0 bits, 1011 and 011, nine
    // bits filled from the least significant end, which gives 0xB4, 0x01 and a data size of 2.
    EXPECT_EQ(data.substr(data.size() - 7), y2dInt32s({2}) + y2dBytes({0xB4, 0x01, '}'}));
    std::unique_ptr<WT_Image_Base> back = read_one(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format(), WT_Image::Group3X);
    EXPECT_EQ(data_of(*back), (Bytes{0xB4, 0x01}));
    // Coding happens on the way out; the image object keeps its own format, so it can be written
    // again.
    EXPECT_EQ(image.format(), WT_Image::Bitonal);

    // Two colours are what one bit per pixel can choose between, so a map of three is refused.
    WT_Color_Map three = map_of(3, scratch.stream);
    WT_Image refused(1, 8, WT_Image::Bitonal, 0, &three, 1, &row, WT_Point(0, 0), WT_Point(8, 1), false);
    EXPECT_EQ(written(refused, true, WT_Result::Not_Valid_Here), "");
    // Data too short for its rows is not read past.
    WT_Image short_data(2, 8, WT_Image::Bitonal, 0, &two, 1, &row, WT_Point(0, 0), WT_Point(8, 1), false);
    EXPECT_EQ(written(short_data, true, WT_Result::Internal_Error), "");
}

TEST(Images, ReadingRefusesWhatTheFormatCannotHold)
{
    // What follows the format code: one column and one row, lower corner (0,0), upper corner 1,1
    // away, identifier 0. With the code, a data size and the closing brace, an image without a map
    // takes at least 31 bytes, the figure the sizes below are measured against.
    std::string header = y2dBytes({1, 0, 1, 0}) + y2dInt32s({0, 0, 1, 1, 0});
    // With 34 bytes there is room for 3 bytes of data, so a data size of 4 is too large, and an
    // opcode size of 20 cannot even hold the fixed fields. In the last case 1999999960 fits within
    // 2000000000, so the sizes agree with each other and the reader must find out by running out
    // of input.
    struct Case {
        std::string data;
        WT_Result expected;
    } cases[] = {
        // A bitonal image is never written, so never read.
        {"{" + y2dInt32s({40}) + y2dBytes({2, 0}) + header + y2dBytes({2}) + std::string(8, '\0') + y2dInt32s({1, 0}) + "}",
         WT_Result::Corrupt_Data},
        {"(Image 'bitonal' 0 1,1 0,0 1,1 (1 00))", WT_Result::Corrupt_Data},
        {"(Image 'sepia' 0 1,1 0,0 1,1 (1 00))", WT_Result::Unusable_Data},
        {"(Group4PNGImage 'RGB' 0 1,1 0,0 1,1 (1 00))", WT_Result::Unusable_Data},
        // Data sizes beyond the opcode's own, or below 0.
        {"{" + y2dInt32s({34}) + y2dBytes({6, 0}) + header + y2dInt32s({4}) + "\1\2\3}", WT_Result::Corrupt_Data},
        {"{" + y2dInt32s({31}) + y2dBytes({6, 0}) + header + y2dInt32s({-1}) + "}", WT_Result::Corrupt_Data},
        {"{" + y2dInt32s({20}) + y2dBytes({6, 0}) + header + y2dInt32s({0}) + "}", WT_Result::Corrupt_Data},
        {"(Image 'RGB' 0 1,1 0,0 1,1 (-1 00))", WT_Result::Corrupt_Data},
        {"(Image 'RGB' 0 1;1 0,0 1,1 (1 00))", WT_Result::Corrupt_Data},
        // A code the kind does not carry.
        {"{" + y2dInt32s({31}) + y2dBytes({9, 0}) + header + y2dInt32s({0}) + "}", WT_Result::Corrupt_Data},
        // A size the file never holds: the read runs out of bytes instead
        // of reserving room for them.
        {"(Image 'RGB' 0 1,1 0,0 1,1 (2000000000 0102", WT_Result::End_Of_File},
        {"{" + y2dInt32s({2000000000}) + y2dBytes({6, 0}) + header + y2dInt32s({1999999960}) + "\1\2", WT_Result::End_Of_File},
    };
    for (const Case& c : cases) {
        Y2DReader in(601, c.data, 1);
        // The steps are taken by hand instead of through read_one so that the object can be
        // exchanged between reading the opcode and reading its operand.
        ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), OK);
        WT_Result result;
        std::unique_ptr<WT_Object> object(y2dDrawableObject(in.opcode, in.stream, result));
        // The factory chooses the object from the opcode. Replacing it hands code 9 to WT_Image
        // directly, which has to refuse it. The type is tested too, so that the ASCII cases keep
        // the factory's object.
        if (in.opcode.binary_code() == 9 && in.opcode.type() == WT_Opcode::Extended_Binary)
            object.reset(new WT_Image(9));
        ASSERT_TRUE(object);
        EXPECT_EQ(y2dUntilDone([&] { return object->materialize(in.opcode, in.stream); }), c.expected) << c.data;
    }
}

TEST(Images, EveryFormatReadsBackInBothForms)
{
    Y2DWriter scratch(601, true);
    WT_Color_Map two = map_of(2, scratch.stream);
    WT_Color_Map many = map_of(70, scratch.stream);
    // 61 bytes cover the largest uncompressed image here, 60 for 15 RGBA pixels. As 37 is odd, the
    // values i * 37 modulo 256 do not repeat, so a lost or moved byte changes the comparison. The
    // compressed formats carry the same arbitrary bytes, which works because their data is not
    // decoded on the way.
    Bytes data(61);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37);
    // A negative coordinate and ones beyond 16 bits, so that sign and width both matter in the
    // corners.
    WT_Point low(-100, 5);
    WT_Point high(100000, 70000);
    // Bitonal is left out because it comes back as Group 3X and could not compare equal. The PNG
    // entry has no data at all, which must survive as an empty image.
    std::vector<std::unique_ptr<WT_Image_Base>> images;
    images.emplace_back(new WT_Image(3, 5, WT_Image::RGB, 1, nullptr, 45, data.data(), low, high, true));
    images.emplace_back(new WT_Image(3, 5, WT_Image::RGBA, 2, nullptr, 60, data.data(), low, high, true));
    images.emplace_back(new WT_Image(3, 5, WT_Image::Indexed, 3, nullptr, 15, data.data(), low, high, true));
    images.emplace_back(new WT_Image(3, 5, WT_Image::Mapped, 4, &many, 15, data.data(), low, high, true));
    images.emplace_back(new WT_Image(3, 5, WT_Image::Group3X, 5, &two, 61, data.data(), low, high, true));
    images.emplace_back(new WT_Image(3, 5, WT_Image::JPEG, -6, nullptr, 61, data.data(), low, high, true));
    images.emplace_back(new WT_Group4_PNG_Image(3, 5, WT_Image::Group4, 7, nullptr, 61, data.data(), low, high, true));
    images.emplace_back(new WT_Group4_PNG_Image(3, 5, WT_Image::PNG, 8, nullptr, 0, nullptr, low, high, true));
    images.emplace_back(new WT_Group4_PNG_Image(3, 5, WT_Image::Group4X, 9, &two, 61, data.data(), low, high, true));
    for (const std::unique_ptr<WT_Image_Base>& image : images) {
        for (bool binary : {true, false}) {
            Y2DWriter out(601, binary);
            ASSERT_EQ(image->serialize(out.stream), OK);
            std::unique_ptr<WT_Image_Base> back = read_one(out.written());
            ASSERT_TRUE(back) << out.written();
            expect_same(*back, *image, out.written());
        }
    }
}

TEST(Images, ATransformKeepsTheMinimumTheLowerCorner)
{
    Bytes pixels(3);
    WT_Image image(1, 1, WT_Image::RGB, 0, nullptr, 3, pixels.data(), WT_Point(0, 0), WT_Point(10, 20), false);
    // Turning the corners one by one can swap their order: at 180 degrees (10,20) becomes
    // (-10,-20), below the turned (0,0). The writer has to sort them again, for x and y
    // separately.
    for (int32_t rotation : {0, 90, 180, 270}) {
        Y2DWriter out(601, false);
        out.stream.options().apply_transform = true;
        out.stream.options().transform.rotation = rotation;
        ASSERT_EQ(image.serialize(out.stream), OK);
        std::unique_ptr<WT_Image_Base> back = read_one(out.written());
        ASSERT_TRUE(back);
        EXPECT_LE(back->min_corner().x, back->max_corner().x) << rotation;
        EXPECT_LE(back->min_corner().y, back->max_corner().y) << rotation;
    }
}

TEST(Images, SkippingLeavesTheStreamAtTheNextOpcode)
{
    Bytes pixels = {1, 2, 3};
    WT_Image image(1, 1, WT_Image::RGB, 0, nullptr, 3, pixels.data(), WT_Point(0, 0), WT_Point(1, 1), false);
    for (bool binary : {true, false}) {
        Y2DReader in(601, written(image, binary) + "(EndOfKVX)", 1);
        ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), OK);
        // A default image is enough for skipping, since the operand's extent comes from the opcode
        // and the stream.
        WT_Image skipped;
        ASSERT_EQ(y2dUntilDone([&] { return skipped.skip_operand(in.opcode, in.stream); }), OK);
        ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), OK);
        EXPECT_TRUE(in.opcode.token_is("(EndOfKVX"));
    }
}

// PNG and JPEG files made by their libraries travel through the stream
// untouched and still decode.
Bytes png_file()
{
    // libpng's simplified interface expects the structure zeroed and the version set before any
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    Bytes pixels(3 * 2 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 11);
    png_alloc_size_t size = 0;
    // With a null buffer the call only reports the size needed. The second call writes the file
    // and sets size to the bytes used, to which the vector is then trimmed.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    Bytes file(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr));
    file.resize(size);
    return file;
}

Bytes jpeg_file()
{
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before the compressor is created, because creating it
    // can already report an error.
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    // Starting from a null buffer makes libjpeg allocate one and enlarge it as needed. Ownership
    // passes to the caller, hence the free at the end.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compress, &buffer, &size);
    compress.image_width = 16;
    compress.image_height = 8;
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that must be set first.
    jpeg_set_defaults(&compress);
    jpeg_start_compress(&compress, TRUE);
    Bytes row(16 * 3);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = uint8_t(i * 5);
    // Writing a line advances next_scanline, which ends the loop. The same row serves for the 8
    // lines.
    while (compress.next_scanline < compress.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    // The pointer and size are final only once compression has finished, so the copy is taken
    // here, before the buffer is freed.
    Bytes file(buffer, buffer + size);
    jpeg_destroy_compress(&compress);
    std::free(buffer);
    return file;
}

TEST(Images, CarriedPNGAndJPEGFilesStayByteIdentical)
{
    Bytes png = png_file();
    Bytes jpeg = jpeg_file();
    for (bool binary : {true, false}) {
        // Rows come before columns: the file is 3 wide and 2 high, so the arguments are 2, 3.
        WT_Group4_PNG_Image png_image(2, 3, WT_Image::PNG, 0, nullptr, int32_t(png.size()), png.data(), WT_Point(0, 0),
                                      WT_Point(3, 2), false);
        std::unique_ptr<WT_Image_Base> back = read_one(written(png_image, binary));
        ASSERT_TRUE(back);
        ASSERT_EQ(data_of(*back), png);

        // mkstemp writes the chosen name into this array, so each round needs a fresh template.
        char path[] = "/tmp/y2d_png_XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, back->data(), size_t(back->data_size())), back->data_size());
        close(fd);
        // The file is closed by now, so the separate process sees its full contents. A missing
        // pngcheck also gives a nonzero status and fails here.
        EXPECT_EQ(std::system(("pngcheck -q " + std::string(path) + " > /dev/null").c_str()), 0) << "pngcheck";
        std::remove(path);

        WT_Image jpeg_image(8, 16, WT_Image::JPEG, 0, nullptr, int32_t(jpeg.size()), jpeg.data(), WT_Point(0, 0),
                            WT_Point(16, 8), false);
        back = read_one(written(jpeg_image, binary));
        ASSERT_TRUE(back);
        ASSERT_EQ(data_of(*back), jpeg);
        jpeg_decompress_struct decompress{};
        jpeg_error_mgr errors{};
        decompress.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&decompress);
        // The decoder reads straight from the image's data, so back must stay alive until the
        // decoder is destroyed.
        jpeg_mem_src(&decompress, back->data(), static_cast<unsigned long>(back->data_size()));
        ASSERT_EQ(jpeg_read_header(&decompress, TRUE), JPEG_HEADER_OK);
        jpeg_start_decompress(&decompress);
        EXPECT_EQ(decompress.output_width, 16u);
        // The output width and component count are known only after decompression has started.
        Bytes row(decompress.output_width * size_t(decompress.output_components));
        while (decompress.output_scanline < decompress.output_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&decompress, rows, 1);
        }
        // libjpeg accepts the finish only after the last line has been read, so this also confirms
        // a complete image.
        EXPECT_TRUE(jpeg_finish_decompress(&decompress));
        jpeg_destroy_decompress(&decompress);
    }
}

} // namespace
