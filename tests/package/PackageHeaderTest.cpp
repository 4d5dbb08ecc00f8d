/*
 * Checks the twelve-byte text header that precedes a package's zip archive, both when it is
 * classified and when it is written. The descriptor tests work on temporary folders, and written
 * files are examined as raw bytes after closing. The extension test runs the hooks around the
 * manifest in a fixed order: open the descriptor, call prewriteManifest and postwriteManifest,
 * write the manifest entry, call postwrite, then close. What the hooks add to the archive is found
 * by walking its local headers.
 */
#include "tests/kvxcore/TestSupport.h"

#include "kvx/package/reader/PackageReader.h"
#include "kvx/package/utility/KVXPackageFileDescriptor.h"
#include "kvx/package/writer/XMLSerializer.h"
#include "kvx/package/writer/extensions/6.00/PackageVersionExtension.h"
#include "kvx/package/writer/extensions/6.01/PackageVersionExtension.h"
#include "kvx/package/writer/extensions/6.11/PackageVersionExtension.h"

#include "kvxcore/base/Pointer.h"

#include <cstdlib>
#include <cstring>

using namespace KVXToolkit;
using namespace KVXCore;

namespace {

typedef KVXPackageReader R;

struct HeaderCase {
    const char* bytes; // at least twelve
    int32_t type;
    int32_t version;
};

// The version is major times 100 plus minor, so V06.20 gives 620. From 600 on KVX means a package,
// below it a legacy drawing; Y2D is known at 600 but not at 550, though its version is still
// reported. A wrong digit, separator, bracket or letter case gives unknown with version 0. Of the
// two zip signatures the local file header counts, while the end record of an archive does not.
const HeaderCase kHeaders[] = {
    {"(KVX V06.00)", R::kHeaderPackage, 600},
    {"(KVX V06.20)", R::kHeaderPackage, 620},
    {"(KVX V99.99)", R::kHeaderPackage, 9999},
    {"(KVX V05.99)", R::kHeaderLegacyDrawing, 599},
    {"(KVX V00.55)", R::kHeaderLegacyDrawing, 55},
    {"(Y2D V06.00)", R::kHeaderY2DStream, 600},
    {"(Y2D V05.50)", R::kHeaderUnknown, 550},
    {"(KVX V6.20 )", R::kHeaderUnknown, 0},
    {"(KVX V06,20)", R::kHeaderUnknown, 0},
    {"(KVX V06.2x)", R::kHeaderUnknown, 0},
    {"(KVX V06.20]", R::kHeaderUnknown, 0},
    {"(kvx V06.20)", R::kHeaderUnknown, 0},
    {"PK\x03\x04zzzzzzzz", R::kHeaderZipArchive, 0},
    {"PK\x05\x06zzzzzzzz", R::kHeaderUnknown, 0},
    {"            ", R::kHeaderUnknown, 0},
};

uint16_t le16(const std::string& b, size_t at)
{
    // Going through uint8_t keeps bytes from 0x80 up from being sign-extended into the upper half.
    // Two bytes must exist from at on.
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

uint32_t le32(const std::string& b, size_t at)
{
    // Zip stores the low half first: the bytes 50 4B 03 04 read as 0x04034B50.
    return uint32_t(le16(b, at)) | uint32_t(le16(b, at + 2)) << 16;
}

} // namespace

TEST(PackageHeader, ClassifiesTwelveBytes)
{
    for (const HeaderCase& c : kHeaders) {
        R::tHeaderInfo info;
        // Stale values show that the call resets the fields even when it recognizes nothing.
        info.text = u"left over";
        info.version = 77;
        R::identifyHeader(reinterpret_cast<const uint8_t*>(c.bytes), info);
        EXPECT_EQ(info.type, c.type) << c.bytes;
        EXPECT_EQ(info.version, c.version) << c.bytes;
        EXPECT_TRUE(info.text.isEmpty());
    }
    R::tHeaderInfo info;
    R::identifyHeader(nullptr, info);
    EXPECT_EQ(info.type, R::kHeaderUnknown);
}

TEST(PackageFileDescriptor, WritesTheHeaderBeforeTheArchive)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("a.kvx");
    {
        KVXPackageFileDescriptor descriptor(KVXFile(path.c_str()), 9, 6, 20);
        descriptor.open();
        EXPECT_KVX_THROW(descriptor.open(), KVXIOException, u"Zip archive already open for zipping");
        KVXPointer<KVXZippingOutputStream> entry(descriptor.zip(u"manifest.xml", KVXString(), true));
        entry->write("<x/>", 4);
        entry->close();
        descriptor.close();
    }
    const std::string bytes = kvxReadFile(path);
    ASSERT_GT(bytes.size(), 12u + 30u);
    EXPECT_EQ(bytes.substr(0, 12), "(KVX V06.20)");
    EXPECT_EQ(le32(bytes, 12), 0x04034B50u);
    R::tHeaderInfo info;
    R::identifyHeader(reinterpret_cast<const uint8_t*>(bytes.data()), info);
    EXPECT_EQ(info.type, R::kHeaderPackage);
    // unzip returns 0 just when it finds neither error nor warning, so the offsets in the archive
    // must agree with the twelve bytes in front of it. The test needs that tool on the machine.
    EXPECT_EQ(std::system(("unzip -tqq " + path + " >/dev/null 2>&1").c_str()), 0);
}

TEST(PackageFileDescriptor, UnzipModeOpensNothing)
{
    KVXTestTempDir dir;
    KVXPackageFileDescriptor descriptor(KVXFile(dir.file("none.kvx").c_str()), KVXZipFileDescriptor::kUnzipMode, 6, 20);
    // In unzip mode open() succeeds without effect, so no file appears and zip() has nothing to
    // write into.
    descriptor.open();
    EXPECT_FALSE(descriptor.isOpenForZipping());
    EXPECT_KVX_THROW(descriptor.zip(u"x", KVXString(), true), KVXIOException, u"No archive open for zipping");
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.kvx")));
}

TEST(PackageFileDescriptor, UnwritableTargetLeavesItClosed)
{
    KVXTestTempDir dir;
    KVXPackageFileDescriptor descriptor(KVXFile(dir.file("no/such/folder.kvx").c_str()), -1, 6, 0);
    bool raised = false;
    try {
        descriptor.open();
    } catch (const KVXException&) {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_FALSE(descriptor.isOpenForZipping());
}

namespace {

struct ExtensionCase {
    const char* name;
    // The caller owns the result. The lambdas in the table name the base pointer as return type
    // because a function pointer returning a derived pointer would not convert.
    KVXPackageVersionExtension* (*make)(const KVXString& type);
    uint16_t minor;
    bool typeInfo;
};

const ExtensionCase kExtensions[] = {
    {"6.00", [](const KVXString&) -> KVXPackageVersionExtension* { return new KVXPackageVersion60Extension(); }, 0,
     false},
    {"6.01",
     [](const KVXString& t) -> KVXPackageVersionExtension* { return new KVXPackageVersionTypeInfoExtension(t); }, 1,
     true},
    {"6.11", [](const KVXString& t) -> KVXPackageVersionExtension* { return new KVXPackageVersion611Extension(t); },
     11, true},
};

// The local headers of the archive behind a twelve-byte header: (name, compressed size).
std::vector<std::pair<std::string, uint32_t>> localEntries(const std::string& bytes)
{
    std::vector<std::pair<std::string, uint32_t>> out;
    size_t at = 12;
    while (at + 30 <= bytes.size() && le32(bytes, at) == 0x04034B50u) {
        const uint16_t flags = le16(bytes, at + 6);
        const uint32_t compressed = le32(bytes, at + 18);
        const uint16_t n = le16(bytes, at + 26), e = le16(bytes, at + 28);
        out.emplace_back(bytes.substr(at + 30, n), compressed);
        // Bit 3 of the flags means that a 16-byte data descriptor follows the data; the walk needs
        // the size in the local header to be filled in even then. For manifest.xml with two data
        // bytes, that bit set and no extra field, the step is 30 + 12 + 0 + 2 + 16 = 60.
        at += 30 + n + e + compressed + ((flags & 8) ? 16 : 0);
    }
    return out;
}

} // namespace

TEST(PackageVersionExtension, TypeInfoEntryComesFirstAndIsEmpty)
{
    for (const ExtensionCase& c : kExtensions) {
        for (const char16_t* password : {u"", u"secret"}) {
            SCOPED_TRACE(std::string(c.name) + (*password ? " encrypted" : ""));
            KVXTestTempDir dir;
            const std::string path = dir.file("t.kvx");
            KVXPointer<KVXPackageVersionExtension> extension(c.make(u"F59DEA2C-65EA-48A6-AC6A-4B2C5620FE48"));
            EXPECT_EQ(extension->majorVersion(), 6);
            EXPECT_EQ(extension->minorVersion(), c.minor);
            EXPECT_TRUE(extension->addSection(nullptr, nullptr));
            EXPECT_TRUE(extension->addGlobalSection(nullptr));
            EXPECT_TRUE(extension->prewrite(u"", u"", u"", u"", u"", -1));
            {
                KVXPackageFileDescriptor descriptor(KVXFile(path.c_str()), 9, extension->majorVersion(),
                                                    extension->minorVersion());
                descriptor.open();
                KVXXMLSerializer serializer(nullptr);
                
                extension->prewriteManifest(nullptr, descriptor, &serializer, password);
                extension->postwriteManifest(nullptr, descriptor, &serializer, password);
                KVXPointer<KVXZippingOutputStream> entry(descriptor.zip(u"manifest.xml", password, true));
                entry->close();
                extension->postwrite(nullptr, descriptor, &serializer, password);
                descriptor.close();
            }
            const std::string bytes = kvxReadFile(path);
            // Twelve characters and the terminator; the remainder keeps the minor version to two
            // digits.
            char header[13];
            std::snprintf(header, sizeof header, "(KVX V06.%02u)", unsigned(c.minor % 100));
            EXPECT_EQ(bytes.substr(0, 12), header);
            auto entries = localEntries(bytes);
            ASSERT_EQ(entries.size(), c.typeInfo ? 2u : 1u);
            if (c.typeInfo) {
                EXPECT_EQ(entries[0].first, "F59DEA2C-65EA-48A6-AC6A-4B2C5620FE48.TYPEINFO");
                // An empty deflate stream takes two bytes, and traditional zip encryption puts
                // twelve in front: 2 + 12 = 14.
                EXPECT_EQ(entries[0].second, *password ? 14u : 2u);
            }
            EXPECT_EQ(entries.back().first, "manifest.xml");
        }
    }
}

TEST(PackageVersionExtension, EmptyDocumentTypeIsRefusedAfterTheHeader)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("t.kvx");
    // Braces are needed: with parentheses this would declare a function.
    KVXPackageVersion611Extension extension{KVXString()};
    KVXPackageFileDescriptor descriptor(KVXFile(path.c_str()), -1, 6, 11);
    descriptor.open();
    KVXXMLSerializer serializer(nullptr);
    
    // The type is checked here and not in the constructor, when the descriptor is already open. It
    // can still be closed normally, and the header is in the file all the same.
    EXPECT_KVX_THROW(extension.prewriteManifest(nullptr, descriptor, &serializer, KVXString()),
                     KVXInvalidTypeException, u"A document type must be specified");
    descriptor.close();
    EXPECT_EQ(kvxReadFile(path).substr(0, 12), "(KVX V06.11)");
}

TEST(PackageVersionExtension, EverySecondCallAppendsOnceMore)
{
    KVXTestTempDir dir;
    KVXPackageVersionTypeInfoExtension extension(u"doc");
    KVXPackageFileDescriptor descriptor(KVXFile(dir.file("t.kvx").c_str()), -1, 6, 1);
    descriptor.open();
    KVXXMLSerializer serializer(nullptr);
    
    // Each call appends .TYPEINFO to the stored type: doc, then doc.TYPEINFO, then
    // doc.TYPEINFO.TYPEINFO. One extension object therefore suits one package.
    extension.prewriteManifest(nullptr, descriptor, &serializer, KVXString());
    extension.prewriteManifest(nullptr, descriptor, &serializer, KVXString());
    EXPECT_EQ(wide(extension.documentType()), u"doc.TYPEINFO.TYPEINFO");
}
