// The legacy drawing converter end to end: drawings written with the 2D
// toolkit at old versions become one-sheet packages that the host opens,
// dumps and that independent zip and XML tools accept.
#include "LegacyConverterSupport.h"

#include "host/Document.h"
#include "host/PackageReader.h"
#include "kvxcore/base/Pointer.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/sections/SheetSection.h"

#include "y2d/blocks/BlockRef.h"
#include "y2d/drawables/Group4PNGImage.h"
#include "y2d/drawables/Image.h"
#include "y2d/info/Metadata.h"
#include "y2d/drawables/Polyline.h"
#include "y2d/stream/Stream.h"
#include "y2d/attributes/Visibility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

using KvxConverter::CKvxConverter;

// A drawing of the version: two visible polylines spanning 1000 x 500, one
// far away drawn while visibility is off, and an author.
void write_drawing(const std::string& path, int32_t version, bool binary)
{
    WT_Stream stream;
    stream.set_filename(path.c_str());
    stream.set_file_mode(WT_Stream::Write);
    stream.options().set_target_version(version, &stream);
    stream.options().allow_binary_data = binary;
    stream.options().allow_drawable_merging = false;
    ASSERT_EQ(stream.open(), WT_Result::Success);
    WT_Author author;
    author.set_string(WT_Stream_String("A. Draughtsman"));
    ASSERT_EQ(author.serialize(stream), WT_Result::Success);
    WT_Point first[2] = {{0, 0}, {1000, 0}};
    WT_Point second[2] = {{1000, 0}, {1000, 500}};
    ASSERT_EQ(WT_Polyline(2, first, true).serialize(stream), WT_Result::Success);
    stream.desired_rendition().visibility() = WT_Visibility(false);
    WT_Point hidden[2] = {{-90000, -90000}, {90000, 90000}};
    ASSERT_EQ(WT_Polyline(2, hidden, true).serialize(stream), WT_Result::Success);
    stream.desired_rendition().visibility() = WT_Visibility(true);
    ASSERT_EQ(WT_Polyline(2, second, true).serialize(stream), WT_Result::Success);
    ASSERT_EQ(stream.close(), WT_Result::Success);
}

std::string run(const std::string& command)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

// The temporary files a conversion of "plan", "old" or "inplace" makes.
std::set<std::string> temporary_names()
{
    std::set<std::string> names;
    auto ours = [](const std::string& name) {
        for (const char* prefix : {"plan", "old", "inplace", "QWV", "mrk", "IMG"})
            if (name.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    const char* base = std::getenv("TMPDIR");
    DIR* folder = opendir(base && *base ? base : "/tmp");
    if (!folder)
        return names;
    while (dirent* entry = readdir(folder))
        if (ours(entry->d_name))
            names.insert(entry->d_name);
    closedir(folder);
    return names;
}

struct Converted {
    HRESULT result;
    std::string out;
};

TEST_F(LegacyConverter, AnOldDrawingBecomesASheetCentredOnLetterPaper)
{
    KVXTestTempDir dir;
    for (int32_t version : {550, 601}) {
        for (const char* mode : {"/b", "/a", "/C"}) {
            std::string source = dir.file("plan" + std::to_string(version) + ".drw");
            std::string package = dir.file("plan.kvx");
            write_drawing(source, version, true);
            std::set<std::string> before = temporary_names();
            CKvxConverter converter;
            ASSERT_EQ(converter.Convert(KVXCore::KVXString(source.c_str()), KVXCore::KVXString(package.c_str()),
                                        KVXCore::KVXString("C:\\drawings\\Ground floor"),
                                        KVXCore::KVXString(mode), KVXCore::KVXString()),
                      S_OK)
                << version << mode;
            EXPECT_EQ(temporary_names(), before) << "temporary files left behind";

            KVXHost::HostDocument document;
            ASSERT_TRUE(document.load(KVXCore::KVXString(package.c_str())));
            auto sections = document.sections();
            ASSERT_EQ(sections.size(), 1u);
            KVXToolkit::KVXSection* sheet = sections[0]->toolkitSection();
            EXPECT_EQ(sheet->title().toUTF8<std::string>(), "Ground floor");
            const KVXToolkit::KVXPaper* paper = static_cast<KVXToolkit::KVXEPlotSection*>(sheet)->paper();
            ASSERT_NE(paper, nullptr);
            EXPECT_EQ(paper->width(), 11);
            EXPECT_EQ(paper->height(), 8.5);
            KVXToolkit::KVXGraphicResource* graphics = kvxSheetGraphics(sheet);
            ASSERT_NE(graphics, nullptr);
            // s = min(11 / 1100, 8.5 / 550), the drawing's centre on the paper's.
            EXPECT_NEAR(graphics->transform()[0], 0.01, 1e-12);
            EXPECT_NEAR(graphics->transform()[5], 0.01, 1e-12);
            EXPECT_NEAR(graphics->transform()[12], 5.5 - 0.01 * 500, 1e-9);
            EXPECT_NEAR(graphics->transform()[13], 4.25 - 0.01 * 250, 1e-9);
            KVXToolkit::KVXProperty* author = sheet->findProperty(KVXCore::KVXString("author"), KVXCore::KVXString());
            ASSERT_NE(author, nullptr);

            // The host dumps the converted stream: the three polylines.
            std::string dump = run(std::string(KVX_HOST_CLI) + " dump '" + package + "' 1");
            size_t lines = 0;
            std::istringstream in(dump);
            std::string line;
            std::string last;
            while (std::getline(in, line)) {
                ++lines;
                last = line;
            }
            EXPECT_EQ(last, std::to_string(lines - 1) + " opcodes") << dump;
            // Header, author, the three polylines with the visibility
            // switches, trailer.
            EXPECT_GE(lines, 8u) << dump;
        }
    }
}

TEST_F(LegacyConverter, ThePackagePassesTheIndependentTools)
{
    KVXTestTempDir dir;
    std::string source = dir.file("old.drw");
    std::string package = dir.file("old.kvx");
    write_drawing(source, 550, false);
    CKvxConverter converter;
    ASSERT_EQ(converter.Convert(KVXCore::KVXString(source.c_str()), KVXCore::KVXString(package.c_str()),
                                KVXCore::KVXString("sheet"), KVXCore::KVXString("/b"), KVXCore::KVXString()),
              S_OK);
    // The zip archive stands after the twelve-byte header, which the tools
    // pass over.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("unzip -tqq '" + package + "' >/dev/null 2>&1").c_str()), 0);
    }
    std::string zip = package;
    EXPECT_EQ(std::system(("python3 -c 'import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                           "sys.exit(1 if z.testzip() else 0)' '" + zip + "'").c_str()),
              0);
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        std::string folder = dir.file("x");
        std::string extract = "python3 -c 'import zipfile,sys; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' '" +
                              zip + "' '" + folder + "'";
        ASSERT_EQ(std::system(extract.c_str()), 0);
        EXPECT_EQ(std::system(("find '" + folder + "' -name '*.xml' -exec xmllint --noout {} + >/dev/null 2>&1").c_str()),
                  0);
    }
}

TEST_F(LegacyConverter, InputsAndOptionsThatAreRefused)
{
    KVXTestTempDir dir;
    std::string source = dir.file("old.drw");
    write_drawing(source, 550, true);
    std::string package = dir.file("out.kvx");
    CKvxConverter converter;
    for (const char* option : {"/b ", "b", "", "/x"}) {
        std::string out = package + option;
        EXPECT_EQ(converter.Convert(KVXCore::KVXString(source.c_str()), KVXCore::KVXString(package.c_str()),
                                    KVXCore::KVXString("s"), KVXCore::KVXString(option), KVXCore::KVXString()),
                  E_FAIL)
            << option;
    }
    struct Header {
        const char* text;
        HRESULT result;
    } headers[] = {
        {"(KVX V06.00)", E_FAIL}, {"(Y2D V05.50)", E_FAIL}, {"(KVX V00.55)", S_OK}, {"(Y2D V06.01)", S_OK},
        {"(KVX", E_FAIL},
    };
    for (const Header& h : headers) {
        std::string path = dir.file("header.drw");
        std::ofstream(path, std::ios::binary) << h.text << "(EndOfKVX)\r\n";
        EXPECT_EQ(converter.Convert(KVXCore::KVXString(path.c_str()), KVXCore::KVXString(package.c_str()),
                                    KVXCore::KVXString("s"), KVXCore::KVXString("/b"), KVXCore::KVXString()),
                  h.result)
            << h.text;
    }
    EXPECT_EQ(CKvxConverter::IdentifyInput(dir.file("missing.drw")), 5);

    // A FIFO holds no header and is never waited on. Should the look wait,
    // a writer opened after the time limit releases it.
    const std::string fifo = dir.file("pipe.drw");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<int32_t> type{-1};
    std::thread look([&] { type = CKvxConverter::IdentifyInput(fifo); });
    for (int waited = 0; type == -1 && waited < 1000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool waitedForAWriter = type == -1;
    if (waitedForAWriter)
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    look.join();
    EXPECT_FALSE(waitedForAWriter);
    EXPECT_EQ(type, 5);
}

TEST_F(LegacyConverter, ConvertingInPlaceReplacesTheSourceOnlyWhenComplete)
{
    KVXTestTempDir dir;
    std::string source = dir.file("inplace.drw");
    write_drawing(source, 550, true);
    CKvxConverter converter;
    std::set<std::string> before = temporary_names();
    ASSERT_EQ(converter.Convert(KVXCore::KVXString(source.c_str()), KVXCore::KVXString(source.c_str()),
                                KVXCore::KVXString("s"), KVXCore::KVXString("/b"), KVXCore::KVXString()),
              S_OK);
    EXPECT_EQ(temporary_names(), before);
    EXPECT_EQ(CKvxConverter::IdentifyInput(source), 0);
}

// A block drawing: a graphics header, a markup block that the stream ends
// inside, a thumbnail and a preview image and a global block.
void write_block_drawing(const std::string& path)
{
    WT_Stream stream;
    stream.set_filename(path.c_str());
    stream.set_file_mode(WT_Stream::Block_Write);
    stream.options().set_target_version(550, &stream);
    stream.options().allow_drawable_merging = false;
    ASSERT_EQ(stream.open(), WT_Result::Success);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    WT_Block_Ref header(335);
    header.block_guid() = WT_Guid(0x11223344, 0x5566, 0x7788, bytes);
    header.creation_time().set(1000000u * 60, 0);
    stream.desired_rendition().block_ref() = header;
    WT_Point line[2] = {{0, 0}, {1000, 500}};
    ASSERT_EQ(WT_Polyline(2, line, true).serialize(stream), WT_Result::Success);
    // A thumbnail passes over a group 4 image and takes the JPEG one.
    WT_Block_Ref thumbnail(338);
    thumbnail.block_guid() = WT_Guid(8, 8, 8, bytes);
    stream.desired_rendition().block_ref() = thumbnail;
    const uint8_t group4[4] = {0x26, 0xA0, 0x00, 0x10};
    ASSERT_EQ(WT_Group4_PNG_Image(8, 8, 9, 2, nullptr, 4, group4, WT_Point(0, 0), WT_Point(8, 8), true)
                  .serialize(stream),
              WT_Result::Success);
    const uint8_t jpeg[4] = {0xFF, 0xD8, 0xFF, 0xD9};
    ASSERT_EQ(WT_Image(1, 1, 8, 3, nullptr, 4, jpeg, WT_Point(0, 0), WT_Point(1, 1), true).serialize(stream),
              WT_Result::Success);
    WT_Block_Ref preview(339);
    preview.block_guid() = WT_Guid(9, 9, 9, bytes);
    stream.desired_rendition().block_ref() = preview;
    const uint8_t png[6] = {0x89, 'P', 'N', 'G', 13, 10};
    WT_Group4_PNG_Image image(1, 1, 12, 1, nullptr, 6, png, WT_Point(0, 0), WT_Point(1, 1), true);
    ASSERT_EQ(image.serialize(stream), WT_Result::Success);
    WT_Block_Ref global(348);
    global.related_guid() = WT_Guid(0xAABBCCDD, 1, 2, bytes);
    stream.desired_rendition().block_ref() = global;
    ASSERT_EQ(WT_Polyline(2, line, true).serialize(stream), WT_Result::Success);
    WT_Block_Ref markup(337);
    markup.set_real_1(1);
    stream.desired_rendition().block_ref() = markup;
    // Far away: a markup does not widen the drawing's extents.
    WT_Point note[2] = {{-50000, -50000}, {50000, 50000}};
    ASSERT_EQ(WT_Polyline(2, note, true).serialize(stream), WT_Result::Success);
    WT_Block_Ref redline(344);
    redline.block_guid() = WT_Guid(0xFEEDFACE, 3, 4, bytes);
    stream.desired_rendition().block_ref() = redline;
    ASSERT_EQ(WT_Polyline(2, note, true).serialize(stream), WT_Result::Success);
    ASSERT_EQ(stream.close(), WT_Result::Success);
}

TEST_F(LegacyConverter, BlocksGiveMarkupsPreviewsTimesAndTheDiscipline)
{
    KVXTestTempDir dir;
    std::string source = dir.file("plan_blocks.drw");
    std::string package = dir.file("plan_blocks.kvx");
    write_block_drawing(source);
    CKvxConverter converter;
    std::set<std::string> before = temporary_names();
    ASSERT_EQ(converter.Convert(KVXCore::KVXString(source.c_str()), KVXCore::KVXString(package.c_str()),
                                KVXCore::KVXString("sheet"), KVXCore::KVXString("/b"), KVXCore::KVXString()),
              S_OK);
    EXPECT_EQ(temporary_names(), before);
    KVXHost::HostDocument document;
    ASSERT_TRUE(document.load(KVXCore::KVXString(package.c_str())));
    KVXToolkit::KVXSection* sheet = document.sections()[0]->toolkitSection();
    KVXToolkit::KVXGraphicResource* graphics = nullptr;
    KVXToolkit::KVXGraphicResource* markup = nullptr;
    KVXToolkit::KVXResource* preview = nullptr;
    KVXToolkit::KVXResource* thumbnail = nullptr;
    KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceList::Iterator> resources(
        sheet->getResourcesByHREF());
    for (; resources && resources->valid(); resources->next()) {
        KVXToolkit::KVXResource* resource = resources->value();
        std::string role = resource->role().toUTF8<std::string>();
        if (role == "2d streaming graphics")
            graphics = dynamic_cast<KVXToolkit::KVXGraphicResource*>(resource);
        else if (role == "2d vector markup")
            markup = dynamic_cast<KVXToolkit::KVXGraphicResource*>(resource);
        else if (role == "preview")
            preview = resource;
        else if (role == "thumbnail")
            thumbnail = resource;
    }
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->objectId().toUTF8<std::string>(), "{11223344-5566-7788-0102-030405060708}");
    EXPECT_EQ(graphics->creationTime().toUTF8<std::string>(), CKvxConverter::FormatTime(60));
    EXPECT_NEAR(graphics->transform()[0], 0.01, 1e-12);
    ASSERT_NE(markup, nullptr);
    EXPECT_EQ(markup->objectId().toUTF8<std::string>(), "{FEEDFACE-0003-0004-0102-030405060708}");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->mimeType().toUTF8<std::string>(), "image/png");
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->mimeType().toUTF8<std::string>(), "image/jpeg");
    EXPECT_EQ(thumbnail->objectId().toUTF8<std::string>(), "{00000008-0008-0008-0102-030405060708}");
    KVXToolkit::KVXProperty* discipline = sheet->findProperty(KVXCore::KVXString("discipline"), KVXCore::KVXString());
    ASSERT_NE(discipline, nullptr);
}

TEST_F(LegacyConverter, AFailedConversionLeavesNothingBehind)
{
    KVXTestTempDir dir;
    std::string source = dir.file("plan_failed.drw");
    write_drawing(source, 550, true);
    std::ifstream before_in(source, std::ios::binary);
    std::stringstream before_bytes;
    before_bytes << before_in.rdbuf();
    std::string package = dir.file("missing/folder/out.kvx");
    std::set<std::string> before = temporary_names();
    CKvxConverter converter;
    EXPECT_EQ(converter.Convert(KVXCore::KVXString(source.c_str()), KVXCore::KVXString(package.c_str()),
                                KVXCore::KVXString("s"), KVXCore::KVXString("/b"), KVXCore::KVXString()),
              E_FAIL);
    EXPECT_EQ(temporary_names(), before);
    EXPECT_NE(access(package.c_str(), F_OK), 0);
    std::ifstream after_in(source, std::ios::binary);
    std::stringstream after_bytes;
    after_bytes << after_in.rdbuf();
    EXPECT_EQ(after_bytes.str(), before_bytes.str());
}

TEST_F(LegacyConverter, TextsOfGuidsTimesAndFlattenedTransforms)
{
    const uint8_t guid[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(CKvxConverter::FormatGuid(guid), "{33221100-5544-7766-8899-AABBCCDDEEFF}");
    const char* zone = std::getenv("TZ");
    std::string saved = zone ? zone : "";
    struct Case {
        const char* zone;
        const char* text;
    } cases[] = {
        {"UTC0", "1970-01-01T00:00:00.000Z"},
        {"CET-1", "1970-01-01T01:00:00.000+01:00"},
        {"IST-5:30", "1970-01-01T05:30:00.000+05:30"},
        {"NST3:30", "1969-12-31T20:30:00.000-03:30"},
    };
    for (const Case& c : cases) {
        setenv("TZ", c.zone, 1);
        EXPECT_EQ(CKvxConverter::FormatTime(0), c.text) << c.zone;
    }
    if (zone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    double m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 1, 0, 7, 8, 0, 1};
    CKvxConverter::FlattenTransform(m);
    EXPECT_EQ(m[0], 2);
    EXPECT_EQ(m[5], 2);
    EXPECT_EQ(m[1], 0);
    EXPECT_EQ(m[4], 0);
    EXPECT_EQ(m[12], 7);
    EXPECT_EQ(m[13], 8);
}

} // namespace
