// Resource side files: both kinds written and read back, the record's
// scrambling and byte order, quarter turns, and saves that replace the
// file whole.
#include "SideFileTestSupport.h"

#include "pixlore/codecs/correlation/FormatCodecResourceCorrelation.h"
#include "pixlore/codecs/correlation/ResourceFileLayout.h"

#include <cmath>
#include <cstring>

using namespace Pixlore;
using namespace Pixlore::ResourceFileLayout;
using PixloreTest::ScratchFolder;
using PixloreTest::readFile;
using PixloreTest::writeFile;
using SideFileTest::imageSpecifier;

namespace {

// Checks resource side files from two directions: files built byte by byte are loaded, and files
// saved by a correlation are examined and loaded again. Record holds the fields firstKindFile lays
// out, filled prepares a correlation for saving, loaded reads plan.res back, and valuesOf gathers
// the results for comparison. The bits per pixel choose the kind that is saved: 1 gives the first
// kind, 264 bytes with a scrambled record, and 8 gives the second, 174 bytes. Image size and
// orientation mode have to be set before a load, because quarter turns shift the origin by the
// image's extent.
struct Record {
    double originX = 0, originY = 0, scale = 1, perUnit = 1, degrees = 0;
    int16_t turns = 0;
    uint16_t color = 0;
    bool bigEndian = false;
};

// A kind-1 file of the given records, each behind its own directory entry.
std::string firstKindFile(const std::vector<Record>& records)
{
    // Header, then the directory entries, then the records. With a header of 40 bytes, entries of
    // 16 and records of 208, one record starts at 56 and ends at 264; two records start at 72.
    size_t entries = records.size(), recordsAt = kHeaderBytes + entries * kDirectoryEntryBytes;
    std::vector<uint8_t> bytes(recordsAt + entries * kRecordBytes, 0);
    std::memcpy(bytes.data(), kSignature, kSignatureBytes);
    bytes[26] = bytes[27] = 'I';
    writeUint16(&bytes[28], 1);
    writeUint16(&bytes[30], static_cast<uint16_t>(entries));
    writeUint32(&bytes[32], kHeaderBytes);
    writeUint32(&bytes[36], kDirectoryEntryBytes);
    for (size_t index = 0; index < entries; ++index) {
        const Record& r = records[index];
        uint8_t* entry = &bytes[kHeaderBytes + index * kDirectoryEntryBytes];
        writeUint16(entry, kGeoreferenceTag);
        // The byte order mark belongs to the entry and covers its record alone. Header and
        // directory stay little-endian even when the record is not.
        entry[4] = entry[5] = r.bigEndian ? 'M' : 'I';
        writeUint32(entry + 8, static_cast<uint32_t>(recordsAt + index * kRecordBytes));
        writeUint32(entry + 12, kRecordBytes);
        uint8_t* record = &bytes[recordsAt + index * kRecordBytes];
        writeDouble(record + 8, r.originX);
        writeDouble(record + 16, r.originY);
        writeDouble(record + 24, r.scale);
        writeDouble(record + 32, r.perUnit);
        writeDouble(record + 40, r.degrees);
        // The cast keeps the bit pattern, so a negative count would survive the unsigned write.
        writeUint16(record + 52, static_cast<uint16_t>(r.turns));
        writeUint16(record + 56, r.color);
        // Conversion needs the fields at their plain positions, so it comes before scrambling. A
        // reader has to go the other way: unscramble first, then convert.
        if (r.bigEndian)
            convertByteOrder(record, kRecordBytes, kGeoreferenceLayout);
        scrambleRecord(record);
    }
    return std::string(bytes.begin(), bytes.end());
}

// A reading correlation of plan.tif in the folder, loaded for an image of 40 x 30.
FormatCodecResourceCorrelation loaded(const ScratchFolder& folder, int32_t orientationMode = 4,
                                      Vector2d pixelSizeBefore = Vector2d(1, 1))
{
    // The three-argument form looks for an existing side file, so plan.res must be written before
    // this call.
    FormatCodecResourceCorrelation resource(nullptr, imageSpecifier(folder.file("plan.tif")), nullptr);
    resource.setImageSize(40, 30);
    resource.setOrientationMode(orientationMode);
    // Given before the load so that tests can tell a pixel size taken from the file from one that
    // was left alone.
    resource.setPixelSize(pixelSizeBefore);
    resource.load();
    return resource;
}

FormatCodecResourceCorrelation filled(const ScratchFolder& folder, int32_t bitsPerPixel)
{
    FormatCodecResourceCorrelation resource(imageSpecifier(folder.file("plan.tif")));
    resource.setOrigin(Point3d{1500.5, -250.25, 0});
    resource.setScale(Vector2d(1.5, 2.5));
    resource.setPixelSize(Vector2d(0.25, 0.25));
    resource.setImageSize(40, 30);
    resource.setBitsPerPixel(bitsPerPixel);
    return resource;
}

// Rotation starts at -1, which no test expects, so a getter that left it untouched would show up.
struct Values {
    Point3d origin;
    Vector2d scale, pixelSize;
    double rotation = -1;
    PixelValue color;
};

// The getters' results are dropped, so a caller that needs to know whether the values count asks
// isValid itself.
Values valuesOf(const FormatCodecResourceCorrelation& resource)
{
    Values v;
    int32_t extra;
    resource.getOrigin(v.origin);
    resource.getScale(v.scale);
    resource.getPixelSize(v.pixelSize);
    resource.getRotation(v.rotation);
    resource.getColor(v.color, extra);
    return v;
}

// The exception is thrown as a pointer, so the handler passes it to CaughtException before looking
// at it. Failed creation and failed writing share code 5; only the text tells them apart.
void expectWriteError(FormatCodecResourceCorrelation& resource, const char* text)
{
    try {
        resource.save();
        ADD_FAILURE() << "saved";
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
        EXPECT_STREQ(raised->getMessage().data(), text);
        EXPECT_EQ(raised->getCode(), 5);
    }
}

} // namespace

TEST(ResourceFile, TheSecondKindRoundTripsOriginScaleAndColour)
{
    // The colour is tried as 0x00332211 and as 0xFF332211, and the top byte has to come back in
    // both cases.
    for (uint32_t top : {0u, 0xFFu}) {
        ScratchFolder folder;
        FormatCodecResourceCorrelation written = filled(folder, 8);
        ASSERT_TRUE(written.setColor(PixelValue(8, 0x00332211u | (top << 24)), 7));
        written.save();
        std::string file = readFile(folder.file("plan.res"));
        ASSERT_EQ(file.size(), 174u);
        EXPECT_EQ(file.compare(0, 20, std::string(reinterpret_cast<const char*>(kSignature), 20)), 0);

        Values read = valuesOf(loaded(folder, 4, Vector2d(3, 4)));
        EXPECT_EQ(read.origin.x, 1500.5);
        EXPECT_EQ(read.origin.y, -250.25);
        EXPECT_EQ(read.scale.x, 1.5);
        EXPECT_EQ(read.scale.y, 2.5);
        // The pixel size is not in the file: the one set before the load stays.
        EXPECT_EQ(read.pixelSize.x, 3);
        EXPECT_EQ(read.pixelSize.y, 4);
        EXPECT_EQ(read.rotation, 0);
        EXPECT_EQ(read.color.pixelType, 8);
        EXPECT_EQ(read.color.lowWord, 0x00332211u | (top << 24)) << top;
    }
}

TEST(ResourceFile, TheFirstKindRoundTripsThroughItsScrambledRecord)
{
    ScratchFolder folder;
    FormatCodecResourceCorrelation written = filled(folder, 1);
    ASSERT_TRUE(written.setColor(PixelValue(5, 0x1234), 0));
    written.save();
    std::string file = readFile(folder.file("plan.res"));
    ASSERT_EQ(file.size(), 264u);
    EXPECT_EQ(file.find("II"), 26u);
    // The record is what follows the 40-byte header and the single 16-byte entry. It has to be
    // unscrambled before any field can be read at its offset.
    std::vector<uint8_t> record(file.begin() + 56, file.end());
    unscrambleRecord(record.data());
    // Height first, then width, in the order setImageSize takes them.
    EXPECT_EQ(readUint16(&record[4]), 40);
    EXPECT_EQ(readUint16(&record[6]), 30);
    // The file stores pixels per unit, the inverse of the pixel size: 1 / 0.25 = 4.
    EXPECT_EQ(readDouble(&record[32]), 4);
    EXPECT_EQ(static_cast<int16_t>(readUint16(&record[48])), -1);

    FormatCodecResourceCorrelation resource = loaded(folder);
    ASSERT_TRUE(resource.isValid());
    Values read = valuesOf(resource);
    EXPECT_EQ(read.origin.x, 1500.5);
    EXPECT_EQ(read.origin.y, -250.25);
    EXPECT_EQ(read.scale.x, 1.5);
    EXPECT_EQ(read.scale.y, 1.5);
    EXPECT_EQ(read.pixelSize.x, 0.25);
    EXPECT_EQ(read.pixelSize.y, 0.25);
    // The colour went in as type 5 with 0x1234 and comes back as type 7 with 0x34, so only its low
    // byte survives this kind.
    EXPECT_EQ(read.color.pixelType, 7);
    EXPECT_EQ(read.color.lowWord, 0x34u);
}

TEST(ResourceFile, RecordsAreReadAsWritten)
{
    struct Case {
        const char* name;
        std::vector<Record> records;
        int32_t orientationMode;
        // Rotation is in radians although the record holds degrees and quarter turns, and the
        // pixel size is 1 / perUnit for both axes. In the turned cases one pixel covers 0.5 * 2 =
        // 1 unit, so the height adds 40 and the width 30: one turn moves x by 40, two move x by 30
        // and y by 40, three move y by 30. Five turns count as 5 mod 4 = 1.
        double originX, originY, rotation, pixelSize;
    } cases[] = {
        {"the last of two records wins", {{10, 20, 1, 2}, {30, 40, 2, 4}}, 4, 30, 40, 0, 0.25},
        // H * py * s = 40 * 0.5 * 2
        {"a quarter turn moves the origin along x", {{10, 20, 2, 2, 0, 1}}, 4, 10 + 40, 20, M_PI / 2, 0.5},
        {"a half turn moves it both ways", {{10, 20, 2, 2, 0, 2}}, 4, 10 + 30, 20 + 40, M_PI, 0.5},
        {"three quarter turns move it along y", {{10, 20, 2, 2, 0, 3}}, 4, 10, 20 + 30, 3 * M_PI / 2, 0.5},
        {"five quarter turns are one", {{10, 20, 2, 2, 0, 5}}, 4, 10 + 40, 20, M_PI / 2, 0.5},
        {"turns do not count in another mode", {{10, 20, 2, 2, 0, 1}}, 0, 10, 20, 0, 0.5},
        {"degrees alone do not move it", {{10, 20, 2, 2, 30}}, 4, 10, 20, M_PI / 6, 0.5},
        {"no pixels per unit gives unit pixels", {{10, 20, 2, 0}}, 4, 10, 20, 0, 1},
        {"a record of the other byte order", {{10, 20, 2, 2, 0, 1, 0, true}}, 4, 10 + 40, 20, M_PI / 2, 0.5},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        writeFile(folder.file("plan.res"), firstKindFile(c.records));
        FormatCodecResourceCorrelation resource = loaded(folder, c.orientationMode);
        ASSERT_TRUE(resource.isValid()) << c.name;
        Values read = valuesOf(resource);
        EXPECT_DOUBLE_EQ(read.origin.x, c.originX) << c.name;
        EXPECT_DOUBLE_EQ(read.origin.y, c.originY) << c.name;
        EXPECT_DOUBLE_EQ(read.rotation, c.rotation) << c.name;
        EXPECT_DOUBLE_EQ(read.pixelSize.x, c.pixelSize) << c.name;
        EXPECT_DOUBLE_EQ(read.pixelSize.y, c.pixelSize) << c.name;
    }
}

// Each variant spoils one thing in a file that is otherwise whole, so a failure points at one
// check of the loader.
TEST(ResourceFile, DamagedFilesLeaveTheValuesInvalid)
{
    std::string good = firstKindFile({{10, 20, 1, 2}});
    std::string wrongSignature = good;
    wrongSignature[3] = 'X';
    std::string otherKind = good;
    // The low byte of the kind, which makes it 3; the kinds known here are 1 and 2.
    otherKind[28] = 3;
    std::string noEntries = good;
    noEntries[30] = 0;
    std::string negativeEntries = good;
    // The high byte of the entry count: with the 1 already in the low byte it becomes 0x8001,
    // which is negative as a signed 16-bit number.
    negativeEntries[31] = char(0x80);
    std::string cutRecord = good.substr(0, good.size() - 1);
    // Ends at byte 50, inside the directory entry that runs from 40 to 56.
    std::string cutEntry = good.substr(0, 50);
    // The structure is intact; only the value of the x origin cannot be used.
    std::string notFinite = firstKindFile({{NAN, 20, 1, 2}});
    std::string secondKind;
    {
        ScratchFolder folder;
        FormatCodecResourceCorrelation written = filled(folder, 8);
        written.save();
        secondKind = readFile(folder.file("plan.res"));
    }
    std::string wrongCount = secondKind;
    wrongCount[44] = 7;
    for (const std::string& bytes : {wrongSignature, otherKind, noEntries, negativeEntries, cutRecord, cutEntry,
                                     notFinite, wrongCount, secondKind.substr(0, 170), std::string()}) {
        ScratchFolder folder;
        writeFile(folder.file("plan.res"), bytes);
        // The file is there, so the correlation starts out valid and it is the load that has to
        // withdraw this. The length in the message helps tell the variants apart.
        EXPECT_FALSE(loaded(folder).isValid()) << bytes.size();
    }
}

TEST(ResourceFile, ASaveLeavesNoStaleTail)
{
    ScratchFolder folder;
    // Longer than either kind, so overwriting in place without truncation would leave the size at
    // 4096.
    writeFile(folder.file("plan.res"), std::string(4096, 'x'));
    FormatCodecResourceCorrelation written = filled(folder, 8);
    written.save();
    EXPECT_EQ(readFile(folder.file("plan.res")).size(), 174u);
    // The kind is chosen anew at each save, so the same correlation now replaces its 174-byte file
    // with one of 264.
    written.setBitsPerPixel(1);
    written.save();
    EXPECT_EQ(readFile(folder.file("plan.res")).size(), 264u);
}

TEST(ResourceFile, AFailedSaveRaisesAndLeavesTheOldFile)
{
    ScratchFolder folder;
    // No kind is written for 0 bits per pixel, so the save fails although the folder is writable.
    FormatCodecResourceCorrelation nothing = filled(folder, 0);
    expectWriteError(nothing, "Write file error");
    // A failed save must not leave an empty or half-written file behind either.
    EXPECT_FALSE(std::filesystem::exists(folder.file("plan.res")));

    writeFile(folder.file("plan.res"), "older");
    expectWriteError(nothing, "Write file error");
    EXPECT_EQ(readFile(folder.file("plan.res")), "older");

    // Here the folder itself does not exist, so the failure comes at creation and has the other
    // text.
    FormatCodecResourceCorrelation nowhere(imageSpecifier(folder.path() + "/missing/plan.tif"));
    nowhere.setOrigin(Point3d{1, 1, 0});
    nowhere.setBitsPerPixel(8);
    expectWriteError(nowhere, "File Create Error");

    // An image that is itself named .res is never written over.
    writeFile(folder.file("scan.res"), "image");
    // Replacing the extension by .res gives the image's own path, which save has to refuse.
    FormatCodecResourceCorrelation itself(imageSpecifier(folder.file("scan.res")));
    itself.setOrigin(Point3d{1, 1, 0});
    itself.setBitsPerPixel(8);
    expectWriteError(itself, "File Create Error");
    EXPECT_EQ(readFile(folder.file("scan.res")), "image");
}

TEST(ResourceFile, AZeroPixelSizeIsWrittenAsOnePixelPerUnit)
{
    ScratchFolder folder;
    FormatCodecResourceCorrelation written = filled(folder, 1);
    // Only x is zero; its inverse, the pixels per unit, would otherwise be infinite.
    written.setPixelSize(Vector2d(0, 0.5));
    written.save();
    Vector2d pixelSize;
    written.getPixelSize(pixelSize);
    // The save corrects the correlation itself, not just the file, so the getter reports the
    // replaced value afterwards.
    EXPECT_EQ(pixelSize.x, 1);
    std::string file = readFile(folder.file("plan.res"));
    std::vector<uint8_t> record(file.begin() + 56, file.end());
    unscrambleRecord(record.data());
    EXPECT_EQ(readDouble(&record[32]), 1);
}

TEST(ResourceFile, ColoursAreTakenOnlyWhereTheFileCanCarryThem)
{
    ScratchFolder folder;
    FormatCodecResourceCorrelation resource(imageSpecifier(folder.file("plan.tif")));
    PixelValue color;
    int32_t extra = -1;
    resource.setBitsPerPixel(8);
    // With 8 bits per pixel type 8 is taken and type 7 refused; with 4 bits even type 8 is
    // refused, and with 1 bit type 5 is taken.
    EXPECT_FALSE(resource.setColor(PixelValue(7, 3), 1));
    EXPECT_FALSE(resource.getColor(color, extra)) << "no values yet";
    // A failed getColor still resets both outputs: extra goes from -1 to 0.
    EXPECT_EQ(color.pixelType, 0);
    EXPECT_EQ(extra, 0);
    EXPECT_TRUE(resource.setColor(PixelValue(8, 0xFF102030u), 9));
    resource.setBitsPerPixel(4);
    EXPECT_FALSE(resource.setColor(PixelValue(8, 1), 1));
    resource.setBitsPerPixel(1);
    EXPECT_TRUE(resource.setColor(PixelValue(5, 1), 2));
    // Setting an origin is what gives the correlation values; a colour alone does not make
    // getColor succeed.
    resource.setOrigin(Point3d{});
    EXPECT_TRUE(resource.getColor(color, extra));
    EXPECT_EQ(color.pixelType, 5);
    EXPECT_EQ(extra, 2);

    std::unique_ptr<FormatCodecPropertyInterface> copy(resource.clone());
    // A clone must keep the concrete class as well as the colour and its extra number.
    auto* cloned = dynamic_cast<FormatCodecResourceCorrelation*>(copy.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_TRUE(cloned->getColor(color, extra));
    EXPECT_EQ(extra, 2);
}

TEST(ResourceFile, RecordsConvertByTheirLayout)
{
    std::vector<uint8_t> record(kRecordBytes);
    // Each byte holds its own index, so a converted byte tells where it came from: 15 at position
    // 8 means that the double in bytes 8 to 15 was reversed.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> converted = record;
    convertByteOrder(converted.data(), converted.size(), kGeoreferenceLayout);
    // Four shorts, then origin, scale and rotation doubles, six shorts, a
    // long and 144 bytes left alone.
    EXPECT_EQ(converted[0], 1);
    EXPECT_EQ(converted[7], 6);
    EXPECT_EQ(converted[8], 15);
    EXPECT_EQ(converted[47], 40);
    EXPECT_EQ(converted[48], 49);
    EXPECT_EQ(converted[60], 63);
    for (size_t i = 64; i < kRecordBytes; ++i)
        ASSERT_EQ(converted[i], record[i]) << i;

    // "2cs4c20d": two bytes stay, a short swaps, four bytes stay, then doubles.
    std::vector<uint8_t> other = record;
    convertByteOrder(other.data(), other.size(), 5);
    EXPECT_EQ(other[0], 0);
    EXPECT_EQ(other[2], 3);
    EXPECT_EQ(other[4], 4);
    EXPECT_EQ(other[8], 15);
    // Kinds without a layout, and kinds past the table, change nothing.
    for (int32_t kind : {0, 7, 20, -1}) {
        // Conversion works in place, so each kind gets a fresh copy.
        std::vector<uint8_t> same = record;
        convertByteOrder(same.data(), same.size(), kind);
        EXPECT_EQ(same, record) << kind;
    }
    // A layout longer than the buffer stops at its end.
    std::vector<uint8_t> shortRecord(record.begin(), record.begin() + 10);
    convertByteOrder(shortRecord.data(), shortRecord.size(), 3);
    // Ten bytes hold four whole shorts, which are swapped; the last two bytes stay as they were.
    EXPECT_EQ(shortRecord, (std::vector<uint8_t>{1, 0, 3, 2, 5, 4, 7, 6, 8, 9}));
}

TEST(ResourceFile, ScramblingIsUndoneByUnscrambling)
{
    std::vector<uint8_t> record(kRecordBytes), original;
    // Since 7 is odd, the 208 values stay distinct modulo 256, so a byte that ends up in the wrong
    // place cannot go unnoticed.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i * 7 + 3);
    original = record;
    scrambleRecord(record.data());
    // Without this check two functions that do nothing would pass the round trip.
    EXPECT_NE(record, original);
    unscrambleRecord(record.data());
    EXPECT_EQ(record, original);
}
