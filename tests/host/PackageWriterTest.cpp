// The package writer: the version it picks, its errors, its numbering, and
// that a failed save leaves the file it replaces exactly as it was.
#include "HostTestSupport.h"
#include "TestSupport.h"

#include "host/PackageReader.h"

#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/sections/DataSection.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/Interface.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/sections/ModelSection.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/reader/PackageReader.h"
#include "kvx/package/utility/KVXPackageFileDescriptor.h"
#include "kvx/package/writer/PackageWriter.h"
#include "kvx/package/writer/extensions/6.00/PackageVersionExtension.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/streams/StreamFileDescriptor.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace KVXToolkit;
using namespace KVXCore;

namespace {

// Holds the sections of a test as a document does: owned here, observed by the writer.
struct Sections : KVXOwner {
    // Deleted in the destructor, so a Sections object is declared before the writer that observes
    // its sections and is destroyed after it.
    std::vector<KVXSection*> all;
    ~Sections() override
    {
        for (KVXSection* s : all)
            delete s;
    }
    // Takes ownership and returns the same pointer, so that a section can be created, kept and
    // handed to the writer in one expression. Sections the writer refuses are released here as
    // well.
    KVXSection* keep(KVXSection* s)
    {
        s->own(this);
        all.push_back(s);
        return s;
    }
    KVXSection* sheet() { return keep(new KVXEPlotSection(u"Sheet", KVXString(), 0, KVXSource(), 0, nullptr)); }
    KVXSection* model() { return keep(new KVXZAreziSection(KVXString(), u"Model", nullptr)); }
    KVXSection* data() { return keep(new KVXDataSection(KVXString(), u"Data", nullptr)); }
};

// Bytes behind the resource streams, held until the process ends so that they outlast the sections
// and writers of each test. The unique_ptr keeps a string in place while the vector grows.
std::vector<std::unique_ptr<std::string>> gBytes;

// Adds a resource whose stream reads a stored copy of the bytes, so callers may pass temporaries.
// The returned pointer serves later calls such as updateResourceContentMapping; the callers do not
// delete it.
KVXResource* resource(KVXSection* section, const char16_t* role, const std::string& bytes, const char16_t* href)
{
    gBytes.push_back(std::make_unique<std::string>(bytes));
    KVXResource* r = new KVXResource(u"t", role, u"application/octet-stream", href);
    r->attachInputStream(new KVXBufferInputStream(gBytes.back()->data(), gBytes.back()->size()), 0);
    section->addResource(r, true, true, true, nullptr);
    return r;
}

// Calls write with empty descriptive strings, for tests that care about the sections or the
// outcome and not about these texts.
void write(KVXPackageWriter& writer, int32_t level = -1)
{
    writer.write(KVXString(), KVXString(), KVXString(), KVXString(), KVXString(), level);
}

// Opens the package afresh and lists its entries in the order the reader gives them; tests rely on
// that order to check which entry comes first.
std::vector<std::string> entryNames(const std::string& path)
{
    auto reader = KVXHost::HostPackageReader::Open(path.c_str());
    std::vector<std::string> names;
    for (const KVXString& n : reader->entryNames())
        names.push_back(n.toUTF8<std::string>());
    return names;
}

// Reads one entry through a new reader. No password is set, so it is meant for packages written
// without one.
std::string entry(const std::string& path, const char16_t* name)
{
    auto reader = KVXHost::HostPackageReader::Open(path.c_str());
    return kvxDrain(reader->extract(name, false));
}

// Files in the folder besides the named ones: leftovers of a failed save.
size_t filesIn(const KVXTestTempDir& dir)
{
    // Counts the package itself too: a successful save gives 1 and a refused one in an empty
    // folder gives 0. Subfolders are not searched, and folders and pipes are not counted.
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        n += e.is_regular_file();
    return n;
}

// Produces bytes that compress badly, which the disk-full case needs: its output must really grow
// past the limit, whereas a run of one letter could shrink below it. The fixed start value gives
// the same bytes on each run.
std::string noise(size_t n)
{
    std::string s(n, '\0');
    uint32_t x = 99;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 23);
    }
    return s;
}

const std::string kSheetTypeInfo = "995AFFDC-80CA-4B53-AC45-889A93EE1634.TYPEINFO";
const std::string kModelTypeInfo = "F59DEA2C-65EA-48A6-AC6A-4B2C5620FE48.TYPEINFO";

} // namespace

// Builds one package per case and checks the header, the first entry and the number of type
// entries. Together the cases show that the version follows from the mix of sections and from
// certain resource roles, unless an extension is passed in.
TEST(PackageWriter, ChoosesTheVersionFromTheContent)
{
    struct Case {
        const char* name;
        std::function<void(Sections&, KVXPackageWriter&)> build;
        const char* header;
        // Name of the first entry: the type entry where the case expects one, otherwise the
        // manifest.
        std::string first;
    };
    const Case cases[] = {
        {"sheet", [](Sections& s, KVXPackageWriter& w) { w.addSection(s.sheet()); }, "(KVX V06.00)", "manifest.xml"},
        {"data only", [](Sections& s, KVXPackageWriter& w) { w.addSection(s.data()), w.addSection(s.data()); },
         "(KVX V06.00)", "manifest.xml"},
        {"one model", [](Sections& s, KVXPackageWriter& w) { w.addSection(s.model()); }, "(KVX V06.01)",
         kModelTypeInfo},
        {"model and data", [](Sections& s, KVXPackageWriter& w) { w.addSection(s.model()), w.addSection(s.data()); },
         "(KVX V06.01)", kModelTypeInfo},
        {"sheet and model", [](Sections& s, KVXPackageWriter& w) { w.addSection(s.sheet()), w.addSection(s.model()); },
         "(KVX V06.11)", kSheetTypeInfo},
        {"two models", [](Sections& s, KVXPackageWriter& w) { w.addSection(s.model()), w.addSection(s.model()); },
         "(KVX V06.11)", kModelTypeInfo},
        {"raster overlay",
         [](Sections& s, KVXPackageWriter& w) {
             // A lone sheet gives 06.00 in the first case; this one resource role lifts it to
             // 06.20 and brings a type entry.
             KVXSection* sheet = s.sheet();
             resource(sheet, u"raster overlay", "png", u"o.png");
             w.addSection(sheet);
         },
         "(KVX V06.20)", kSheetTypeInfo},
        {"presentation on data",
         [](Sections& s, KVXPackageWriter& w) {
             // The presentation role raises the version to 06.20 as well, but with only a data
             // section in the package no type entry is written.
             KVXSection* data = s.data();
             resource(data, u"content presentation", "<p/>", u"p.xml");
             w.addSection(data);
         },
         "(KVX V06.20)", "manifest.xml"},
        {"given 6.00",
         [](Sections& s, KVXPackageWriter& w) { w.addSection(s.sheet()), w.addSection(s.model()); }, "(KVX V06.00)",
         "manifest.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVXTestTempDir dir;
        const std::string path = dir.file("p.kvx");
        Sections sections;
        {
            // An extension passed to the constructor overrides the choice. A sheet with a model
            // would give 06.11, as an earlier case shows, yet here the header says 06.00 and the
            // manifest stays first.
            KVXPackageVersionExtension* given =
                std::string(c.name) == "given 6.00" ? new KVXPackageVersion60Extension() : nullptr;
            KVXPackageWriter writer(KVXFile(path.c_str()), KVXString(), given);
            c.build(sections, writer);
            write(writer, 9);
        }
        EXPECT_EQ(kvxReadFile(path).substr(0, 12), c.header);
        const auto names = entryNames(path);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names[0], c.first);
        size_t typeInfos = 0;
        for (const std::string& n : names)
            typeInfos += n.find(".TYPEINFO") != std::string::npos;
        // Either no type entry or exactly one: a second one later in the archive would pass the
        // check of the first name but fail here.
        EXPECT_EQ(typeInfos, c.first == "manifest.xml" ? 0u : 1u);
        // The package is the only file left, so a temporary file that outlived the save would show
        // up.
        EXPECT_EQ(filesIn(dir), 1u);
    }
}

// Takes one writer through its errors in sequence and then saves with it, which also shows that a
// refused call leaves the writer usable.
TEST(PackageWriter, ReportsMisuse)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    Sections sections;
    KVXPackageWriter writer(KVXFile(path.c_str()), KVXString());
    EXPECT_KVX_THROW(writer.addSection(nullptr), KVXInvalidArgumentException, u"No section provided");
    EXPECT_KVX_THROW(writer.addGlobalSection(nullptr), KVXInvalidArgumentException, u"No section provided");
    EXPECT_KVX_THROW(writer.addInterface(nullptr), KVXInvalidArgumentException, u"Interface must be specified");
    // The refused null arguments above must not have created a manifest, so this write still finds
    // none and does not create the file.
    EXPECT_KVX_THROW(write(writer), KVXNullPointerException, u"Cannot write package - no manifest exists");
    EXPECT_FALSE(std::filesystem::exists(path));

    writer.addGlobalSection(sections.keep(new KVXEPlotGlobalSection(u"G1", u"g", nullptr)));
    writer.addGlobalSection(sections.keep(new KVXZAreziGlobalSection(u"G2", u"g", nullptr)));
    // The limit is one global section per type, not per name: G1 and G2 differ in type and are
    // both accepted, while G3 has a new name but the type of G1.
    EXPECT_KVX_THROW(writer.addGlobalSection(sections.keep(new KVXEPlotGlobalSection(u"G3", u"g", nullptr))),
                     KVXUnexpectedException, u"Global section already exists [com.quorvex.kvx.rIrezGlobal]");
    // A global section handed to addSection goes the global way.
    EXPECT_KVX_THROW(writer.addSection(sections.keep(new KVXZAreziGlobalSection(u"G4", u"g", nullptr))),
                     KVXUnexpectedException, u"Global section already exists [com.quorvex.kvx.zAreziGlobal]");

    KVXInterface* first = writer.addInterface(new KVXInterface(u"a", u"h", u"ID"));
    // A second interface with the same id is not added; the caller gets the one already
    // registered, so the returned pointer has to be used from then on.
    EXPECT_EQ(writer.addInterface(new KVXInterface(u"b", u"h", u"ID")), first);

    writer.addSection(sections.sheet());
    write(writer);
    // A writer saves once. After a successful write its archive is closed, and another call raises
    // an exception.
    EXPECT_KVX_THROW(write(writer), KVXIOException, u"No archive open for zipping");

    // The target folder does not exist, so the save fails at creation and the message carries the
    // system's error text.
    KVXPackageWriter nowhere(KVXFile(dir.file("no/such/folder/p.kvx").c_str()), KVXString());
    nowhere.addSection(sections.sheet());
    EXPECT_KVX_THROW(write(nowhere), KVXIOException, u"Failed to create the file: No such file or directory");
    // The earlier package is still in place. Its header is 06.00 even though a zArezi global
    // section was added: with a single sheet, the global sections did not raise the version.
    EXPECT_EQ(kvxReadFile(path).substr(0, 12), "(KVX V06.00)");
}

// Places a section with both publish options off between two ordinary ones and checks which names,
// plot orders and descriptors the writer assigns.
TEST(PackageWriter, NumbersAndRenamesPublishedSections)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    Sections sections;
    KVXSection* a = sections.sheet();
    KVXSection* hidden = sections.sheet();
    KVXSection* b = sections.model();
    KVXSection::tPublishOptions options;
    options.renameOnPublish = false;
    options.publishDescriptor = false;
    hidden->setPublishOptions(options);
    // rename supplies only the last part of the name; the section type and an underscore are put
    // in front, giving "com.quorvex.kvx.rIrez_kept".
    hidden->rename(u"kept");
    hidden->setPlotOrder(42.0);
    resource(a, u"2d streaming graphics", "abc", u"g.bin");
    {
        KVXPackageWriter writer(KVXFile(path.c_str()), KVXString());
        writer.addSection(a);
        writer.addSection(hidden);
        writer.addSection(b);
        write(writer);
    }
    // The numbers run 1, 2 over a and b. The section between them neither takes a number nor
    // leaves a gap, and it keeps its own 42.
    EXPECT_EQ(a->plotOrder(), 1.0);
    EXPECT_EQ(b->plotOrder(), 2.0);
    EXPECT_EQ(hidden->plotOrder(), 42.0);
    EXPECT_EQ(wide(hidden->name()), u"com.quorvex.kvx.rIrez_kept");
    EXPECT_EQ(wide(a->name()).rfind(u"com.quorvex.kvx.rIrez_", 0), 0u);
    // The prefix "com.quorvex.kvx.rIrez_" has 22 characters, and the generated part after it has
    // another 22.
    EXPECT_EQ(a->name().chars(), 22u + 22u);
    const auto names = entryNames(path);
    std::vector<std::string> descriptors;
    for (const std::string& n : names)
        if (n.find("descriptor.xml") != std::string::npos)
            descriptors.push_back(n);
    // Descriptors come in the order in which the sections were added, with a backslash between
    // section name and file name. The section that does not publish its descriptor has none.
    EXPECT_EQ(descriptors, (std::vector<std::string>{a->name().toUTF8<std::string>() + "\\descriptor.xml",
                                                     b->name().toUTF8<std::string>() + "\\descriptor.xml"}));
}

TEST(PackageWriter, ExtensionRefusalLeavesNoFile)
{
    struct Refusing : KVXPackageVersion60Extension {
        // Returning false calls the save off. It is not an error: write returns without an
        // exception, and the test then finds no file.
        bool prewrite(const KVXString&, const KVXString&, const KVXString&, const KVXString&, const KVXString&,
                      int32_t) override
        {
            return false;
        }
    };
    KVXTestTempDir dir;
    Sections sections;
    KVXPackageWriter writer(KVXFile(dir.file("p.kvx").c_str()), KVXString(), new Refusing());
    writer.addSection(sections.sheet());
    write(writer);
    EXPECT_EQ(filesIn(dir), 0u);
}

namespace {

// Writes through to the file and fails once the given number of bytes went out.
class FailingFile : public KVXStreamFileDescriptor {
public:
    // Opens the real file for writing, so the bytes below the limit do reach the disk and the
    // failure strikes a partly written file.
    FailingFile(const KVXFile& file, uint64_t limit) : KVXStreamFileDescriptor(file, u"wb"), _limit(limit) {}
    size_t write(const void* buffer, size_t count) override
    {
        // The check comes before the write, so a block that would cross the limit is refused
        // whole. With a limit of 30000 and 29000 bytes written, a block of 1000 still passes and
        // one of 1001 raises the exception.
        if (_written + count > _limit)
            KVX_THROW(KVXIOException, u"File write error", "FailingFile::write");
        _written += count;
        return KVXStreamFileDescriptor::write(buffer, count);
    }

private:
    uint64_t _limit;
    uint64_t _written = 0;
};

class FailingPackageDescriptor : public KVXPackageFileDescriptor {
public:
    FailingPackageDescriptor(const KVXFile& file, int32_t level, uint16_t major, uint16_t minor, uint64_t limit)
        : KVXPackageFileDescriptor(file, level, major, minor), _limit(limit)
    {
    }

protected:
    // Replaces just the lowest layer, so that compression and package layout above it run as in a
    // normal save.
    KVXFileDescriptor* _createOutputDescriptor() override { return new FailingFile(file(), _limit); }

private:
    uint64_t _limit;
};

// A writer whose file fails part-way, as a full disk does.
class DiskFullWriter : public KVXPackageWriter {
public:
    DiskFullWriter(const KVXFile& file, uint64_t limit) : KVXPackageWriter(file, KVXString()), _limit(limit) {}

protected:
    KVXPackageFileDescriptor* _createDescriptor(const KVXFile& file, int32_t level, uint16_t major,
                                                uint16_t minor) override
    {
        // Passes the limit down the chain: the writer creates this descriptor, and the descriptor
        // creates the failing file.
        return new FailingPackageDescriptor(file, level, major, minor, _limit);
    }

private:
    uint64_t _limit;
};

// Hands out some bytes and then fails, or promises bytes it never gives.
class BrokenStream : public KVXInputStream {
public:
    // Selects what happens after 20000 bytes: true raises a read error, false reports the end of
    // the stream too early.
    explicit BrokenStream(bool throws) : _throws(throws) {}
    // Promises 100000 bytes in total, five times what read delivers, so after the last byte it
    // still announces 80000.
    uint64_t available() override { return 100000 - _given; }
    size_t read(void* buffer, size_t count) override
    {
        if (_given >= 20000) {
            if (_throws)
                KVX_THROW(KVXIOException, u"File read error", "BrokenStream::read");
            return 0;
        }
        // Cuts the request to what is left of the 20000 bytes. Reads of 16384 return 16384 and
        // then 3616, and the third one reaches the failure above.
        size_t n = count < 20000 - _given ? count : 20000 - _given;
        std::memset(buffer, 'x', n);
        _given += n;
        return n;
    }
    // Does nothing and reports position 0. In particular it does not reset _given, so seeking back
    // does not make the bytes available again.
    int64_t seek(int, int64_t) override { return 0; }

private:
    bool _throws;
    size_t _given = 0;
};

} // namespace

// Saves a good package, then attempts four saves over it that fail for different reasons. After
// each one the file must hold the same bytes and the folder no other file.
TEST(PackageWriter, AFailedSaveLeavesTheOriginalUntouched)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    {
        // These objects end with the block, so the first save is complete before its bytes are
        // taken as the original.
        Sections sections;
        KVXSection* sheet = sections.sheet();
        resource(sheet, u"2d streaming graphics", std::string(300000, 'a'), u"g.bin");
        KVXPackageWriter writer(KVXFile(path.c_str()), KVXString());
        writer.addSection(sheet);
        write(writer);
    }
    const std::string original = kvxReadFile(path);
    ASSERT_GT(original.size(), 100u);

    struct Case {
        const char* name;
        // Adds the resource that makes the save fail. It runs before the section is handed to the
        // writer.
        std::function<void(KVXSection*)> spoil; // on the section of the new save
        uint64_t diskLimit;                      // 0: no disk failure
        const char16_t* message;
    };
    const Case cases[] = {
        {"read error", [](KVXSection* s) {
             // This stream delivers 20000 bytes before it raises the error, so the failure comes
             // while the resource is being copied and not when it is opened.
             KVXResource* r = new KVXResource(u"t", u"texture", u"image/png", u"bad.png");
             r->attachInputStream(new BrokenStream(true), 0);
             s->addResource(r, true, true, true, nullptr);
         },
         0, u"File read error"},
        {"short source", [](KVXSection* s) {
             // The source ends without an error of its own; it is the writer that must notice that
             // fewer bytes arrived than were announced.
             KVXResource* r = new KVXResource(u"t", u"texture", u"image/png", u"bad.png");
             r->attachInputStream(new BrokenStream(false), 0);
             s->addResource(r, true, true, true, nullptr);
         },
         0, u"Resource stream ended early"},
        {"no stream", [](KVXSection* s) {
             // The resource has no stream attached, so there is nothing to copy from and the save
             // has to stop.
             s->addResource(new KVXResource(u"t", u"texture", u"image/png", u"none.png"), true, true, true, nullptr);
         },
         0, u"Error acquiring streams"},
        {"disk full", [](KVXSection* s) { resource(s, u"2d streaming graphics", noise(200000), u"g.bin"); },
         30000, u"File write error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sections sections;
        KVXSection* sheet = sections.sheet();
        // A healthy resource added ahead of the broken one, so the new save also has valid content
        // to write.
        resource(sheet, u"thumbnail", std::string(50000, 'c'), u"t.bin");
        c.spoil(sheet);
        std::unique_ptr<KVXPackageWriter> writer(c.diskLimit ? new DiskFullWriter(KVXFile(path.c_str()), c.diskLimit)
                                                            : new KVXPackageWriter(KVXFile(path.c_str()), KVXString()));
        writer->addSection(sheet);
        // Without this flag a save that raised nothing would skip the catch block and go
        // unnoticed.
        bool raised = false;
        try {
            write(*writer);
        } catch (const KVXException& e) {
            raised = true;
            EXPECT_EQ(wide(e.message()), std::u16string(c.message));
        }
        EXPECT_TRUE(raised);
        // The writer is destroyed before the checks, so that its destructor too is shown neither
        // to alter the original nor to leave a temporary file.
        writer.reset();
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary files.
        EXPECT_TRUE(kvxReadFile(path) == original);
        EXPECT_EQ(filesIn(dir), 1u);
    }
}

// Reads a package written with a password and saves its section over the same path without one.
// The resource bytes must survive, although their source is the very file being replaced.
TEST(PackageWriter, SavesOverThePackageItReadsFrom)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    const std::string graphics(120000, 'g');
    {
        Sections sections;
        KVXSection* sheet = sections.sheet();
        resource(sheet, u"2d streaming graphics", graphics, u"g.bin");
        KVXPackageWriter writer(KVXFile(path.c_str()), u"pw");
        writer.addSection(sheet);
        write(writer);
    }
    ::chmod(path.c_str(), 0640);
    auto reader = KVXHost::HostPackageReader::Open(path.c_str());
    // Must precede readManifest, because the entries of this package are encrypted.
    reader->setPassword(u"pw");
    KVXManifest manifest(KVXString(), reader.get());
    reader->readManifest(manifest);
    ASSERT_EQ(manifest.sections().size(), 1u);
    KVXSection* read = manifest.sections()[0];
    // Loads the section's descriptor before the section goes to the writer, so that its resources
    // are known when it is saved.
    read->readDescriptor(nullptr);
    {
        // The resources are still read from the original while the new file is written.
        KVXPackageWriter writer(KVXFile(path.c_str()), KVXString());
        // The false lends the manager: the manifest it was read into remains its owner, which is
        // checked after the save.
        writer.setContentManager(manifest.contentManager(), false);
        writer.setContentMergeMode(1);
        writer.addSection(read);
        write(writer);
    }
    EXPECT_EQ(manifest.contentManager()->owner(), static_cast<KVXOwner*>(&manifest));
    EXPECT_EQ(read->contentManager(), manifest.contentManager());
    auto again = KVXHost::HostPackageReader::Open(path.c_str());
    EXPECT_FALSE(again->isEncrypted());
    // Guards against a loop that matches no entry, in which case the comparison of the graphics
    // would never run.
    bool found = false;
    for (const KVXString& name : again->entryNames()) {
        if (name.toUTF8<std::string>().find("descriptor") != std::string::npos)
            continue;
        // Entries of the section start with its name, taken after the save because the writer may
        // have changed it. With descriptors skipped, what remains must be the graphics.
        if (name.toUTF8<std::string>().rfind(read->name().toUTF8<std::string>(), 0) == 0) {
            found = true;
            EXPECT_EQ(entry(path, name), graphics);
        }
    }
    EXPECT_TRUE(found);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The file got mode 0640 after the first save; the second replaces the file but must carry
    // that mode over.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(filesIn(dir), 1u);
}

namespace {

// A package reader over contents held in memory.
class Contents : public KVXPackageReader {
public:
    // Maps an entry name to its bytes. The streams handed out point into these strings, so an
    // entry should not be changed or removed while one of its streams is in use.
    std::map<std::u16string, std::string> entries;
    KVXInputStream* extract(const KVXString& href, bool) override
    {
        auto found = entries.find(wide(href));
        // A missing entry yields null and no exception, which is how a test can present a content
        // without a document.
        if (found == entries.end())
            return nullptr;
        return new KVXBufferInputStream(found->second.data(), found->second.size());
    }
};

} // namespace

// Two sections bring contents from two different managers, and merge mode 0 writes both documents
// side by side. Afterwards contents, owners and managers must be as they were before the save.
TEST(PackageWriter, LentContentsAreWrittenAndGivenBack)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    Contents source;
    // The document of a content is looked up under its id followed by ".content.xml", so id A
    // needs exactly this key.
    source.entries[u"A.content.xml"] = "<content a/>";
    source.entries[u"B.content.xml"] = "<content b/>";
    KVXContentManager document(&source), dropped(&source);
    KVXContent* a = document.insertContent(new KVXContent(&source, u"A"));
    KVXContent* b = dropped.insertContent(new KVXContent(&source, u"B"));

    Sections sections;
    KVXSection* mine = sections.sheet();
    KVXSection* theirs = sections.sheet();
    mine->setContentManager(&document);
    theirs->setContentManager(&dropped);
    KVXResource* ra = resource(mine, u"content definition", "x", u"a.xml");
    KVXResource* rb = resource(theirs, u"content definition", "y", u"b.xml");
    // Ties each resource to a content by id. The id is resolved in the manager of its own section,
    // A in one and B in the other.
    mine->updateResourceContentMapping(ra, KVXString(), u"A");
    theirs->updateResourceContentMapping(rb, KVXString(), u"B");
    {
        KVXPackageWriter writer(KVXFile(path.c_str()), KVXString());
        // The writer is told of one manager only; the content of the other reaches the package
        // through the section that refers to it.
        writer.setContentManager(&document, false);
        writer.setContentMergeMode(0);
        writer.addSection(mine);
        writer.addSection(theirs);
        write(writer);
    }
    EXPECT_EQ(kvxReadFile(path).substr(0, 12), "(KVX V06.20)");
    EXPECT_EQ(entry(path, u"A.content.xml"), "<content a/>");
    EXPECT_EQ(entry(path, u"B.content.xml"), "<content b/>");
    const std::string manifest = entry(path, u"manifest.xml");
    EXPECT_NE(manifest.find("<kvx:Contents><kvx:Content href=\"A.content.xml\" contentId=\"A\""), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("contentId=\"B\""), std::string::npos);
    // Nothing changed hands.
    EXPECT_EQ(document.contents(), std::vector<KVXContent*>{a});
    EXPECT_EQ(dropped.contents(), std::vector<KVXContent*>{b});
    EXPECT_EQ(a->owner(), static_cast<KVXOwner*>(&document));
    EXPECT_EQ(b->owner(), static_cast<KVXOwner*>(&dropped));
    // The sections too must point to their own managers again once the writer is gone.
    EXPECT_EQ(mine->contentManager(), &document);
    EXPECT_EQ(theirs->contentManager(), &dropped);
}

namespace {

// A content that cannot be read, so it cannot be merged.
class RefusingContent : public KVXContent {
public:
    RefusingContent(KVXPackageReader* reader, const KVXString& id) : KVXContent(reader, id) {}
    void load(KVXContentReader*, uint32_t) override
    {
        // Merging has to load a content first, so an exception here stops the save during the
        // merge.
        KVX_THROW(KVXIOException, u"Merge refused", "RefusingContent::load");
    }
};

} // namespace

// Makes the merge itself fail and checks that nothing of it remains: no file, and contents,
// section manager and resource mapping as before.
TEST(PackageWriter, AFailedMergeChangesNothing)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    Contents source;
    KVXContentManager document(&source), dropped(&source);
    // The source has no entries, which does not matter, because load raises the exception without
    // using its reader.
    KVXContent* a = document.insertContent(new RefusingContent(&source, u"A"));
    KVXContent* b = dropped.insertContent(new RefusingContent(&source, u"B"));
    Sections sections;
    KVXSection* theirs = sections.sheet();
    theirs->setContentManager(&dropped);
    KVXResource* rb = resource(theirs, u"content definition", "y", u"b.xml");
    theirs->updateResourceContentMapping(rb, KVXString(), u"B");
    {
        KVXPackageWriter writer(KVXFile(path.c_str()), KVXString());
        writer.setContentManager(&document, false);
        // Mode 1 asks for contents to be merged into one; with mode 0 they would be written
        // separately, as in the test before.
        writer.setContentMergeMode(1);
        writer.addSection(theirs);
        EXPECT_KVX_THROW(write(writer), KVXIOException, u"Merge refused");
    }
    // The stream nobody read is still the resource's to hand back.
    delete rb->getInputStream(false);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(document.contents(), std::vector<KVXContent*>{a});
    EXPECT_EQ(dropped.contents(), std::vector<KVXContent*>{b});
    EXPECT_EQ(theirs->contentManager(), &dropped);
    // The resource still refers to one content id, so the failed merge has not dropped its mapping
    // or added to it.
    EXPECT_EQ(rb->contentIds().size(), 1u);
}

namespace {

// Records how the file being written looks from outside while it is written.
class WatchedWriter : public KVXPackageWriter {
public:
    WatchedWriter(const KVXFile& file, const KVXTestTempDir& dir) : KVXPackageWriter(file, KVXString()), _dir(dir) {}
    // Stays 0 if the file cannot be examined, so the test's comparison with 0600 fails in that
    // case as well.
    mode_t modeWhileWritten = 0;
    size_t namesWhileWritten = 0;

protected:
    // Called when the writer is about to produce the package, with the file it will really write
    // to, which need not be the target path. It records the state and then leaves the work to the
    // base class.
    KVXPackageFileDescriptor* _createDescriptor(const KVXFile& file, int32_t level, uint16_t major,
                                                uint16_t minor) override
    {
        struct stat status;
        if (::stat(KVXFileNameToUTF8(file.name()).c_str(), &status) == 0)
            modeWhileWritten = status.st_mode & 07777;
        // Counts every name in the folder, not just regular files. A result of 1 means that the
        // replaced file is the only one and the new file has no name there yet.
        namesWhileWritten = size_t(std::distance(std::filesystem::directory_iterator(_dir.path()),
                                                 std::filesystem::directory_iterator()));
        return KVXPackageWriter::_createDescriptor(file, level, major, minor);
    }

private:
    // Only a reference, so the folder must outlive the writer; the test declares it first.
    const KVXTestTempDir& _dir;
};

// Saves a single sheet to the path and returns the exception's message, or an empty string on
// success. A result in text form can also be used in a child process, where a failed expectation
// would not reach the parent.
std::string writeSheet(const std::string& path)
{
    Sections sections;
    KVXPackageWriter writer(KVXFile(path.c_str()), KVXString());
    writer.addSection(sections.sheet());
    try {
        write(writer);
    } catch (const KVXException& e) {
        return KVXString(e.message()).toUTF8<std::string>();
    }
    return std::string();
}

// Runs the step in a child process without the rights of root (which would
// open any file whatever its mode); its result is the child's exit status.
bool asUnprivileged(const std::string& folder, const std::function<bool()>& step)
{
    const uid_t nobody = 65534;
    // As root, the folder is handed to the unprivileged user first, since the child could not
    // create files in it otherwise. When the test already runs without root rights, nothing is
    // changed.
    if (::geteuid() == 0 && ::chown(folder.c_str(), nobody, nobody) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        // The group must be changed before the user: once the root user id is given up, setgid
        // would be refused. Status 2 stands for rights that could not be dropped, 1 for a step
        // that returned false.
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(2);
        ::_exit(step() ? 0 : 1);
    }
    int status = 0;
    // Any doubt counts as failure: a fork that failed, a wait that was interrupted, a child ended
    // by a signal or a status other than 0.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Replaces a file of mode 0644 and looks at the folder in the middle of the save. Until it is
// finished, the new file is readable by its owner alone; at the end it takes over the mode 0644.
TEST(PackageWriter, TheNewFileIsTheOwnersAloneAndUnnamedWhileWritten)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    kvxWriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    Sections sections;
    WatchedWriter writer(KVXFile(path.c_str()), dir);
    writer.addSection(sections.sheet());
    write(writer);
    EXPECT_EQ(writer.modeWhileWritten, mode_t(0600));
    EXPECT_EQ(writer.namesWhileWritten, 1u) << "only the file it replaces";
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode_t(0644)) << "the mode of the file it replaced";
}

TEST(PackageWriter, KeepsTheModeOfTheFileItReplacesOrGivesANewOneTheUsualMode)
{
    KVXTestTempDir dir;
    const std::string kept = dir.file("kept.kvx"), fresh = dir.file("fresh.kvx");
    kvxWriteFile(kept, "old");
    // Sets permissions 0751 together with the set-user-id and set-group-id bits, 06000. Of 06751,
    // only 0751 may survive the save.
    ASSERT_EQ(::chmod(kept.c_str(), 06751), 0);
    EXPECT_EQ(writeSheet(kept), "");
    EXPECT_EQ(writeSheet(fresh), "");
    struct stat status;
    ASSERT_EQ(::stat(kept.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode_t(0751)) << "permissions kept, set-id bits not";
    // The mask can be read only by setting another one, so 022 is set for a moment and the old
    // value is put back right away.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
    // A new file gets what an ordinary creation would give it: with a mask of 022, 0666 becomes
    // 0644.
    EXPECT_EQ(status.st_mode & 07777, mode_t(0666 & ~mask));
}

TEST(PackageWriter, SavesOverAReadOnlyFile)
{
    KVXTestTempDir dir;
    const std::string folder = dir.file("mine");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // The child is no longer the owner of the temporary folder, so others need the right to pass
    // through it to reach the folder inside.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = folder + "/p.kvx";
    // The old file is created inside the child, so that it belongs to the unprivileged user. For
    // root the read-only mode would mean nothing and the test would prove little.
    const bool saved = asUnprivileged(folder, [&] {
        kvxWriteFile(path, "old");
        // With 0444 the file cannot be opened for writing, but it can be replaced, since that
        // depends on the rights to its folder.
        if (::chmod(path.c_str(), 0444) != 0)
            return false;
        const std::string error = writeSheet(path);
        // The message is printed because only an exit status gets back to the parent. stderr is
        // unbuffered, so the text is not lost when the child leaves through _exit.
        if (!error.empty())
            std::fprintf(stderr, "save failed: %s\n", error.c_str());
        struct stat status;
        return error.empty() && ::stat(path.c_str(), &status) == 0 && (status.st_mode & 07777) == 0444;
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(kvxReadFile(path).substr(0, 6), "(KVX V");
}

TEST(PackageWriter, RefusesTargetsThatAreNoRegularFile)
{
    KVXTestTempDir dir;
    const std::string fifo = dir.file("fifo"), device = dir.file("null"), folder = dir.file("folder"),
                      link = dir.file("link");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    // The link points to the pipe, so following it does not lead to a regular file either. All
    // these targets have to be refused with the same message.
    std::vector<std::string> targets = {fifo, folder, link};
    // A device like /dev/null, made here, where the machine allows it.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        targets.push_back(device);
    for (const std::string& target : targets) {
        EXPECT_EQ(writeSheet(target), "Not a regular file") << target;
        struct stat status;
        // lstat examines the link itself. With stat the test would see the pipe behind it and
        // could miss a link that had been replaced.
        ASSERT_EQ(::lstat(target.c_str(), &status), 0);
        EXPECT_FALSE(S_ISREG(status.st_mode)) << target << " is still what it was";
    }
    EXPECT_EQ(filesIn(dir), 0u);
}

// Merges two lent contents for the package only. The file holds one content with both classes,
// while the open document keeps two contents and its resources keep their ids.
TEST(PackageWriter, LentContentsAreMergedIntoACopyAndTheDocumentKeepsItsOwn)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    Contents source;
    source.entries[u"A.content.xml"] =
        "<kvx:Content version=\"1.0\"><kvx:Classes><kvx:Class id=\"a\" label=\"A\"/></kvx:Classes></kvx:Content>";
    // B repeats class a under another label and adds b, which refers to a. So the merge has to
    // settle a conflict as well as add a class.
    source.entries[u"B.content.xml"] =
        "<kvx:Content><kvx:Classes><kvx:Class id=\"a\" label=\"other\"/><kvx:Class id=\"b\" classRefs=\"a\"/>"
        "</kvx:Classes></kvx:Content>";
    KVXContentManager document(&source);
    KVXContent* a = document.insertContent(new KVXContent(&source, u"A"));
    KVXContent* b = document.insertContent(new KVXContent(&source, u"B"));
    Sections sections;
    KVXSection* sheet = sections.sheet();
    sheet->setContentManager(&document);
    KVXResource* ra = resource(sheet, u"content definition", "x", u"a.xml");
    // Refers to B, so the descriptor in the package must name a different content from the one
    // this resource keeps in memory.
    KVXResource* rb = resource(sheet, u"2d streaming graphics", "y", u"b.y2d");
    sheet->updateResourceContentMapping(ra, KVXString(), u"A");
    sheet->updateResourceContentMapping(rb, KVXString(), u"B");
    {
        KVXPackageWriter writer(KVXFile(path.c_str()), KVXString());
        writer.setContentManager(&document, false);
        writer.setContentMergeMode(1);
        writer.addSection(sheet);
        write(writer);
    }
    // One content, A, holding both classes; B is gone from the package.
    const std::string merged = entry(path, u"A.content.xml");
    // On the conflict the class of A wins: its label stays "A" and the label "other" from B is
    // dropped.
    EXPECT_NE(merged.find("<kvx:Class id=\"a\" label=\"A\"/>"), std::string::npos) << merged;
    // Class b arrives with its reference intact. The blank after the id is part of the expected
    // text, as the list is written with one behind each id.
    EXPECT_NE(merged.find("<kvx:Class id=\"b\" classRefs=\"a \"/>"), std::string::npos) << merged;
    EXPECT_FALSE(KVXHost::HostPackageReader::Open(path.c_str())->hasEntry(u"B.content.xml"));
    const std::u16string descriptorName = wide(sheet->name()) + u"\\descriptor.xml";
    const std::string descriptor = entry(path, descriptorName.c_str());
    // B no longer exists in the package, so no id list in the descriptor may start with it.
    EXPECT_EQ(descriptor.find("contentIds=\"B "), std::string::npos) << descriptor;
    // The open document still has both contents, each as it was.
    EXPECT_EQ(document.contents(), (std::vector<KVXContent*>{a, b}));
    // The counts 1 and 2 are those of the source documents. Had the merge worked on the document's
    // own content, A would now hold two classes.
    EXPECT_EQ(a->classes().size(), 1u);
    EXPECT_EQ(b->classes().size(), 2u);
    EXPECT_EQ(ra->contentIds().elements(), std::vector<KVXString>{KVXString(u"A")});
    EXPECT_EQ(rb->contentIds().elements(), std::vector<KVXString>{KVXString(u"B")});
}

// The counterpart to the lent case: the manager is handed over, so the merge may change it
// directly. Three references to B must lead to one merge and all end up naming A.
TEST(PackageWriter, AnOwnedManagerMergesIntoItsPrimaryOnceForEveryReference)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    Sections sections;
    KVXSection* one = sections.sheet();
    KVXSection* two = sections.sheet();
    std::vector<KVXResource*> refs{resource(one, u"content definition", "x", u"a.xml"),
                                   resource(one, u"2d streaming graphics", "y", u"a.y2d"),
                                   resource(two, u"content definition", "z", u"b.xml")};
    auto* contents = new KVXContentManager(nullptr);
    contents->addContent(u"A")->addClass(nullptr, u"a");
    contents->addContent(u"B")->addClass(nullptr, u"b");
    // The first two resources belong to section one and the third to section two, so the mapping
    // is set through the section that holds the resource.
    for (KVXResource* r : refs)
        (r == refs[2] ? two : one)->updateResourceContentMapping(r, KVXString(), u"B");
    one->setContentManager(contents);
    two->setContentManager(contents);
    KVXManifest* manifest = nullptr;
    {
        KVXPackageWriter writer(KVXFile(path.c_str()), KVXString());
        // The true hands the manager over to the writer, so the test does not delete it and looks
        // at it below through the manifest.
        writer.setContentManager(contents, true);
        writer.setContentMergeMode(1);
        writer.addSection(one);
        writer.addSection(two);
        write(writer);
        // The manifest comes from the writer, so it is examined inside this block, while the
        // writer still exists.
        manifest = writer.manifest();
        // B went into A, once, and is gone; every reference names A.
        ASSERT_EQ(manifest->contentManager()->contentCount(), 1u);
        // Two classes and not more: a merge repeated for each of the three references would have
        // added b again.
        EXPECT_EQ(manifest->contentManager()->getContent(u"A")->classes().size(), 2u);
        for (KVXResource* r : refs)
            EXPECT_EQ(r->contentIds().elements(), std::vector<KVXString>{KVXString(u"A")});
    }
    const std::string merged = entry(path, u"A.content.xml");
    EXPECT_NE(merged.find("<kvx:Class id=\"a\"/><kvx:Class id=\"b\"/>"), std::string::npos) << merged;
    EXPECT_FALSE(KVXHost::HostPackageReader::Open(path.c_str())->hasEntry(u"B.content.xml"));
}

// A failure while a document is being written reaches the caller as its
// exception, and leaves no file behind.
TEST(PackageWriter, AFailureInTheMiddleOfADocumentIsRaised)
{
    struct Case {
        const char* name;
        // Prepares the writer so that the save starts but cannot finish. The content manager is
        // passed in because only the last case needs one.
        std::function<void(KVXPackageWriter&, Sections&, KVXContentManager&)> setUp;
        std::u16string message;
    };
    const Case cases[] = {
        {"no interface",
         [](KVXPackageWriter& writer, Sections& sections, KVXContentManager&) {
             // A plain section of this type brings no document interface with it, and the case
             // adds none through addInterface.
             writer.addSection(sections.keep(
                 new KVXSection(u"com.quorvex.kvx.history", u"History", KVXString(), 1.0, 0, KVXSource())));
         },
         u"There must be at least one document interface"},
        {"only global sections",
         [](KVXPackageWriter& writer, Sections& sections, KVXContentManager&) {
             // A global section alone does not supply an interface either, even though the same
             // kind accompanies sheets in a valid package.
             writer.addGlobalSection(sections.keep(new KVXEPlotGlobalSection(u"G", u"G", nullptr)));
         },
         u"There must be at least one document interface"},
        {"a content whose document is missing",
         [](KVXPackageWriter& writer, Sections& sections, KVXContentManager& contents) {
             // Static, because the content keeps using this reader after the lambda has returned.
             // It has no entries, so the request for the document yields null.
             static Contents none;
             contents.insertContent(new KVXContent(&none, u"gone"));
             writer.setContentManager(&contents, false);
             writer.addSection(sections.sheet());
         },
         u"Error acquiring streams"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVXTestTempDir dir;
        const std::string path = dir.file("p.kvx");
        Sections sections;
        // Declared outside the writer's block, like the sections, because the writer only borrows
        // it.
        KVXContentManager contents;
        {
            KVXPackageWriter writer(KVXFile(path.c_str()), KVXString());
            c.setUp(writer, sections, contents);
            try {
                write(writer);
                // Reached only if the save raised nothing; without it such a case would pass
                // unnoticed.
                ADD_FAILURE() << "no exception";
            } catch (const KVXException& e) {
                EXPECT_EQ(wide(e.message()), c.message);
            }
        }
        // Checked after the writer is gone, so a partly written file left by the save or by the
        // destructor would be counted.
        EXPECT_EQ(filesIn(dir), 0u);
    }
}
