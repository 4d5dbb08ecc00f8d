// Packages written for every version row, with and without a password, are
// checked by Python's zipfile, unzip and xmllint, then read back through the
// host's reader and compared with what was written.
#include "HostTestSupport.h"
#include "TestSupport.h"

#include "host/PackageReader.h"

#include "kvx/package/sections/DataSection.h"
#include "kvx/package/resources/DefinedObject.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/Interface.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/sections/ModelSection.h"
#include "kvx/package/resources/ObjectDefinition.h"
#include "kvx/package/resources/ObjectDefinitionResource.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/writer/PackageWriter.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Pointer.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace KVXToolkit;
using namespace KVXCore;

namespace {

// Fills n bytes that depend only on n and seed, so a failing run can be repeated. Every fourth
// byte is a letter chosen by its index (0 gives 'a', 4 gives 'e', 28 gives 'c'); the others are
// the top byte of a generator whose uint32_t state is meant to wrap.
std::string bytesOf(size_t n, uint32_t seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s[i] = i % 4 ? char(seed >> 24) : char('a' + i % 26);
    }
    return s;
}

std::string narrowText(const KVXString& s)
{
    return s.toUTF8<std::string>();
}

// Runs a shell command with stderr folded into stdout and returns its exit status. A result of -1
// means that the pipe could not be opened or that the process ended without a normal exit, for
// instance through a signal.
int run(const std::string& command, std::string* output = nullptr)
{
    std::string line = command + " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    // The pipe is drained even when the caller wants no output; otherwise a talkative command
    // could block on a full pipe or be killed when it is closed.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output)
            output->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What one section was given, to compare with what comes back.
struct Expected {
    std::u16string type;
    std::u16string title;
    std::vector<std::pair<std::string, std::string>> properties; // name, value (category "test")
    // Keyed by title, so two resources of one section with the same title would collapse into one
    // expectation. Titles carry the section number to keep them apart.
    std::map<std::string, std::string> resources;                // title -> bytes
    std::vector<std::string> definedObjects;                     // ids
};

// The sections of one package, kept alive across the write and owned here
// (as a document owns its sections), with the bytes their streams read.
struct Model : KVXOwner {
    std::vector<KVXSection*> globals;
    std::vector<KVXSection*> sections;
    std::vector<Expected> expected; // globals first, then sections
    // Each string sits behind a unique_ptr because the streams are given raw pointers to its
    // bytes. A plain vector of strings would move short strings when it grows and leave those
    // pointers dangling.
    std::vector<std::unique_ptr<std::string>> keep;

    // The sections go first, in the destructor body; the members, and with them the bytes in keep,
    // are destroyed after it.
    ~Model() override
    {
        for (KVXSection* s : globals)
            delete s;
        for (KVXSection* s : sections)
            delete s;
    }

    // Stores a copy of the bytes in keep, points the stream at that copy and records the same
    // bytes under the title. The stream must use keep.back() and not the parameter, which may be a
    // temporary of the caller.
    void addResource(KVXSection* section, Expected& e, const char16_t* role, const std::string& title,
                     const std::string& bytes)
    {
        keep.push_back(std::make_unique<std::string>(bytes));
        KVXResource* r = new KVXResource(KVXString(title.c_str()), role, u"application/octet-stream",
                                         KVXString((title + ".bin").c_str()));
        r->attachInputStream(new KVXBufferInputStream(keep.back()->data(), keep.back()->size()), 0);
        section->addResource(r, true, true, true, nullptr);
        e.resources[title] = bytes;
    }

    // Gives a section a known set of properties, resources and defined objects, and notes each in
    // e. Values derive from n, so content that ends up in the wrong section shows as a difference:
    // section 2 gets "vé20" and "vé21" as property values.
    void fill(KVXSection* section, Expected& e, int n)
    {
        e.type = wide(section->type());
        e.title = wide(section->title());
        for (int i = 0; i < 2; ++i) {
            std::string name = "prop" + std::to_string(i), value = "v\xc3\xa9" + std::to_string(n * 10 + i);
            section->addProperty(name.c_str(), value.c_str(), u"test", KVXString(), KVXString());
            e.properties.emplace_back(name, value);
        }
        // The size varies with n too, so section 1 has 70001 bytes of graphics and section 2 has
        // 70002.
        addResource(section, e, u"2d streaming graphics", "graphics" + std::to_string(n),
                    bytesOf(70000 + size_t(n), uint32_t(n)));
        addResource(section, e, u"thumbnail", "thumb" + std::to_string(n), bytesOf(300, uint32_t(n + 100)));
        // A resource of zero bytes must come back as an empty entry. If it were lost on the way,
        // the map comparison in compareSection would fail.
        addResource(section, e, u"metadata", "empty" + std::to_string(n), std::string());

        // The definitions are not recorded in e.resources, since they are compared object by
        // object through definedObjects and not as raw bytes.
        KVXObjectDefinitionResource* definitions = new KVXObjectDefinitionResource(u"ObjectDefinition",
                                                                                   u"object definition");
        for (int k = 0; k < 2; ++k) {
            std::string id = "obj" + std::to_string(n) + "_" + std::to_string(k);
            KVXDefinedObject* object = new KVXDefinedObject(KVXString(id.c_str()));
            // The id is repeated as the Name property, so the reader's side can tell whether a
            // property came back attached to its own object.
            object->addProperty(u"Name", KVXString(id.c_str()), u"Element", KVXString(), KVXString());
            definitions->addDefinedObject(object, unsigned(k));
            e.definedObjects.push_back(id);
        }
        section->addResource(definitions, true, true, true, nullptr);
    }

    // Takes ownership of the section and appends its expectation in call order. Because the test
    // walks the globals first and the sections after them, a row has to add its global sections
    // before the others, or the expectations no longer line up.
    KVXSection* add(KVXSection* section, bool global, int n)
    {
        section->own(this);
        (global ? globals : sections).push_back(section);
        expected.emplace_back();
        fill(section, expected.back(), n);
        return section;
    }

    KVXSection* sheet(int n)
    {
        return add(new KVXEPlotSection(KVXString(("Sheet " + std::to_string(n)).c_str()), KVXString(), 0,
                                       KVXSource(), 0xFFFFFF, nullptr),
                   false, n);
    }
    KVXSection* model(int n)
    {
        return add(new KVXZAreziSection(KVXString(), KVXString(("Model " + std::to_string(n)).c_str()), nullptr),
                   false, n);
    }
    KVXSection* data(int n)
    {
        return add(new KVXDataSection(KVXString(), u"Data", nullptr), false, n);
    }
    KVXSection* sheetGlobal(int n)
    {
        return add(new KVXEPlotGlobalSection(KVXString("SheetGlobal"), u"Global", nullptr), true, n);
    }
};

struct Row {
    const char* version;
    // A plain function pointer, which works because the lambdas in the table capture nothing.
    void (*build)(Model&);
    const char16_t* typeInfo; // first entry, or null
};

// Each row builds the content that should lead the writer to that version; nothing in the row
// tells the writer which one to use. A sheet with a data section gives 06.00, while a global
// section, two sheets and a model give 06.11.
const Row kRows[] = {
    {"06.00", [](Model& m) { m.sheet(1), m.data(2); }, nullptr},
    {"06.01", [](Model& m) { m.model(1); }, u"F59DEA2C-65EA-48A6-AC6A-4B2C5620FE48.TYPEINFO"},
    {"06.11", [](Model& m) { m.sheetGlobal(0), m.sheet(1), m.model(2), m.sheet(3); },
     u"995AFFDC-80CA-4B53-AC45-889A93EE1634.TYPEINFO"},
    {"06.20",
     [](Model& m) {
         // expected.back() belongs to the sheet just added, so the extra resource must be attached
         // before another section is added to the model.
         KVXSection* s = m.sheet(1);
         m.addResource(s, m.expected.back(), u"raster overlay", "overlay", bytesOf(5000, 7));
     },
     u"995AFFDC-80CA-4B53-AC45-889A93EE1634.TYPEINFO"},
};

// Exits with 2 when an entry fails its checksum and with 3 when an XML entry is not well formed;
// an uncaught Python exception ends it with 1. Bit 0 of the zip flags marks an encrypted entry.
// XML copies are named by index, so that path separators in entry names do not matter.
const char kCheckScript[] = R"PY(
import sys, zipfile, subprocess, os
path, password, out = sys.argv[1], sys.argv[2], sys.argv[3]
z = zipfile.ZipFile(path)
if password:
    z.setpassword(password.encode())
bad = z.testzip()
if bad is not None:
    print("BAD", bad); sys.exit(2)
for i, info in enumerate(z.infolist()):
    print("ENTRY", info.filename, info.flag_bits & 1)
    if info.filename.endswith(".xml"):
        name = os.path.join(out, "%d.xml" % i)
        with open(name, "wb") as f:
            f.write(z.read(info))
        r = subprocess.run(["xmllint", "--noout", name])
        if r.returncode != 0:
            print("XML", info.filename); sys.exit(3)
)PY";

struct Written {
    std::vector<std::string> entries;
    std::vector<bool> encrypted;
};

// Runs the Python script and then unzip over the package, and returns the entry names with their
// encryption flags in archive order. The password is put in single quotes and the path in none, so
// the password may hold no single quote and the path no blank.
Written checkExternally(KVXTestTempDir& dir, const std::string& path, const std::string& password)
{
    Written w;
    kvxWriteFile(dir.file("check.py"), kCheckScript);
    std::filesystem::create_directories(dir.file("xml"));
    std::string output;
    EXPECT_EQ(run("python3 " + dir.file("check.py") + " " + path + " '" + password + "' " + dir.file("xml"), &output),
              0)
        << output;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // Output of xmllint and error text share the stream, so lines without the prefix are
        // skipped.
        if (line.rfind("ENTRY ", 0) != 0)
            continue;
        // The flag follows the last blank, which lets names contain blanks. For "ENTRY
        // manifest.xml 1" the last blank is at 18, so the name is the 12 characters from 6 and the
        // flag is "1".
        const size_t space = line.rfind(' ');
        w.entries.push_back(line.substr(6, space - 6));
        w.encrypted.push_back(line.substr(space + 1) == "1");
    }
    std::string unzipOut;
    EXPECT_EQ(run("unzip -tqq " + (password.empty() ? std::string() : "-P '" + password + "' ") + path, &unzipOut), 0)
        << unzipOut;
    return w;
}

// Compares one section read back with what fill recorded. A failed ASSERT leaves only this helper,
// so the test goes on with the next section.
void compareSection(KVXSection* read, const Expected& e, const KVXString& name)
{
    SCOPED_TRACE(narrowText(name));
    EXPECT_EQ(wide(read->type()), e.type);
    EXPECT_EQ(wide(read->title()), e.title);
    // Type and title are checked before this call because they come with the manifest; the
    // properties and resources below are looked up once the descriptor has been read.
    ASSERT_TRUE(read->readDescriptor(nullptr));
    for (const auto& p : e.properties) {
        KVXProperty* found = read->findProperty(KVXString(p.first.c_str()), u"test");
        ASSERT_TRUE(found) << p.first;
        EXPECT_EQ(narrowText(found->value()), p.second);
    }
    std::map<std::string, std::string> bytes;
    KVXPointer<KVXResourceContainer::ResourceList::Iterator> all(read->getResourcesByHREF());
    for (; all && all->valid(); all->next()) {
        KVXResource* r = all->value();
        // Resources with unrecorded titles are passed over, so additional ones do not fail the
        // test. A missing or altered one does, because the two maps then differ.
        if (e.resources.count(narrowText(r->title())))
            bytes[narrowText(r->title())] = kvxDrain(r->getInputStream(false));
    }
    EXPECT_EQ(bytes, e.resources);
    KVXPointer<KVXObjectDefinition> definitions(read->getObjectDefinition());
    ASSERT_TRUE(definitions.get());
    for (const std::string& id : e.definedObjects) {
        KVXDefinedObject* object = definitions->findObject(KVXString(id.c_str()));
        ASSERT_TRUE(object) << id;
        KVXProperty* p = object->findProperty(u"Name", u"Element");
        ASSERT_TRUE(p);
        EXPECT_EQ(narrowText(p->value()), id);
    }
}

} // namespace

TEST(PackageRoundTrip, EveryVersionRowWithAndWithoutPassword)
{
    for (const Row& row : kRows) {
        // Each row runs twice, with a fresh folder and a fresh model each time. The second
        // password holds a non-ASCII character, so its UTF-8 form has to agree between the writer,
        // Python, unzip and the host's reader.
        for (const std::string password : {"", "s3cr\xc3\xa9t"}) {
            SCOPED_TRACE(std::string(row.version) + (password.empty() ? "" : " encrypted"));
            KVXTestTempDir dir;
            const std::string path = dir.file("out.kvx");
            // Outlives the writer, since the names of its sections and its expectations are still
            // needed for the comparison.
            Model model;
            row.build(model);
            {
                // The inner block ends the writer's life before the file is examined.
                KVXPackageWriter writer(KVXFile(path.c_str()), KVXString(password.c_str()));
                for (KVXSection* g : model.globals)
                    writer.addGlobalSection(g);
                for (KVXSection* s : model.sections)
                    writer.addSection(s);
                writer.write(u"Vendor", u"Product", u"1.0", KVXString(), KVXString(), -1);
            }
            const std::string bytes = kvxReadFile(path);
            // The header takes 12 characters: "(KVX V" is 6, the version 5 and the closing bracket
            // 1.
            EXPECT_EQ(bytes.substr(0, 12), std::string("(KVX V") + row.version + ")");

            Written w = checkExternally(dir, path, password);
            ASSERT_FALSE(w.entries.empty());
            size_t manifestAt = 0;
            // With a type entry the manifest is second, at index 1; without one it comes first.
            if (row.typeInfo) {
                EXPECT_EQ(w.entries[0], narrow(row.typeInfo));
                manifestAt = 1;
            }
            // A .TYPEINFO name is accepted in first place only, and only for rows that expect one.
            for (const std::string& name : w.entries)
                EXPECT_EQ(name.find(".TYPEINFO") != std::string::npos, row.typeInfo && name == w.entries[0]) << name;
            ASSERT_GT(w.entries.size(), manifestAt);
            EXPECT_EQ(w.entries[manifestAt], "manifest.xml");
            for (bool e : w.encrypted)
                EXPECT_EQ(e, !password.empty());

            auto reader = KVXHost::HostPackageReader::Open(path.c_str());
            EXPECT_EQ(reader->isEncrypted(), !password.empty());
            // The password has to be set before checkPassword and readManifest, which work on
            // entries that may be encrypted.
            reader->setPassword(KVXString(password.c_str()));
            reader->checkPassword();
            KVXManifest manifest(KVXString(), reader.get());
            reader->readManifest(manifest);
            // The manifest reports 6.0 for each row, although the file header ranges from 06.00 to
            // 06.20.
            EXPECT_EQ(manifest.version(), 6.0);
            ASSERT_EQ(manifest.globalSections().size(), model.globals.size());
            ASSERT_EQ(manifest.sections().size(), model.sections.size());
            // k runs on through both loops, because the expectations of globals and sections share
            // one vector.
            size_t k = 0;
            for (size_t i = 0; i < model.globals.size(); ++i, ++k)
                compareSection(manifest.globalSections()[i], model.expected[k], model.globals[i]->name());
            for (size_t i = 0; i < model.sections.size(); ++i, ++k) {
                KVXSection* read = manifest.sections()[i];
                // The writer can rename a section when it publishes it, so the name is taken from
                // the model after the write and not from what the row passed in.
                EXPECT_EQ(wide(read->name()), wide(model.sections[i]->name()));
                compareSection(read, model.expected[k], model.sections[i]->name());
            }
            KVXProperty* toolkit = manifest.findProperty(u"KVXToolkitVersion", KVXString());
            ASSERT_TRUE(toolkit);
            EXPECT_EQ(wide(toolkit->value()), u"7.2.0.297");
        }
    }
}
