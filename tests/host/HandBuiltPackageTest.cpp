// A package written by hand with Python's zipfile, holding every element of
// every descriptor kind, is opened into the host's document, saved and opened
// again: everything it held is still there, in the same order.
#include "TestSupport.h"

#include "HostTestSupport.h"
#include "DocumentSnapshot.h"

#include "host/Document.h"
#include "host/PackageReader.h"
#include "kvxapp/PackageMessages.h"
#include "kvx/package/sections/Bookmark.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/FontResource.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/sections/ModelSection.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/sections/Units.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace KVXApplicationFramework;
using namespace KVXHost;
using namespace KVXToolkit;
using KVXCore::KVXPointer;
using KVXCore::KVXString;

namespace {

// Makes the package anew with the script from the test data folder and returns its path. The path
// goes to the shell without quotes, so it must hold no spaces. A failing script is recorded but
// does not stop the caller, whose load then fails as well.
std::string handBuilt(KVXTestTempDir& dir)
{
    const std::string path = dir.file("hand.kvx");
    const std::string command = "python3 " + std::string(KVX_TEST_DATA_DIR) + "/hand_built_package.py " + path;
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
}

// A failed ASSERT_TRUE leaves this helper only; the test that called it goes on to its next line
// with the failure recorded.
void load(HostDocument& document, const std::string& path, const std::u16string& password = std::u16string())
{
    ASSERT_TRUE(kvxLoad(document, path, password));
}

void save(HostDocument& document, const std::string& path)
{
    // Passes on the password the document was opened with, so a copy of a protected package opens
    // with the same one.
    document.save(KVXCore::KVXFile(KVXString(path.c_str())), document.password(), KVXString(), KVXString(),
                  KVXString(), KVXString(), KVXString(), 1, -1);
}

// Gives the first section with that title in the order shown, or null. Callers put the result
// through dynamic_cast, which turns null into null, so one ASSERT_TRUE covers both a missing
// section and one of the wrong type.
KVXSection* sectionTitled(HostDocument& document, const char16_t* title)
{
    for (KVXAppSection* section : document.sections())
        if (section->toolkitSection()->title() == title)
            return section->toolkitSection();
    return nullptr;
}

// A missing property gives a text of its own, so that a comparison fails with a readable message
// and no null is followed.
std::u16string propertyValue(KVXPropertyContainer& container, const char16_t* name, const char16_t* category)
{
    KVXProperty* property = container.findProperty(name, category);
    return property ? wide(property->value()) : u"(none)";
}

} // namespace

TEST(HandBuiltPackage, LoadsEveryElementOfEveryDescriptorKind)
{
    KVXTestTempDir dir;
    HostDocument document;
    load(document, handBuilt(dir));

    // Shown by plot order, not by the manifest's order.
    std::vector<std::u16string> titles;
    for (KVXAppSection* section : document.sections())
        titles.push_back(wide(section->toolkitSection()->title()));
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"One", u"Two", u"Model", u"Data"}));

    // The global section's descriptor is read like the others.
    ASSERT_EQ(document.globalSections().size(), 1u);
    KVXGlobalSection* global = document.globalSections()[0]->toolkitSection();
    EXPECT_DOUBLE_EQ(global->version(), 1.0);
    EXPECT_EQ(propertyValue(*global, u"owner", u"doc"), u"drafting");
    auto* font = dynamic_cast<KVXFontResource*>(global->findResourceByObjectID(u"gf"));
    ASSERT_TRUE(font);
    EXPECT_EQ(wide(font->title()), u"Sans");
    EXPECT_EQ(font->size(), 5);
    EXPECT_EQ(font->request(), 3);
    EXPECT_EQ(font->privilege(), KVXFontResource::kEditable);
    EXPECT_EQ(font->characterCode(), KVXFontResource::kSymbol);
    EXPECT_EQ(wide(font->canonicalName()), u"Sans Canonical");
    ASSERT_TRUE(global->rootBookmark());
    // The tree is walked down three levels, from the root by way of Chapter to the bookmark that
    // holds "#3". Each size is asserted before its children are indexed, so a shorter tree ends
    // the test before an index out of range.
    ASSERT_EQ(global->rootBookmark()->children().size(), 2u);
    KVXBookmark* chapter = global->rootBookmark()->children()[0];
    EXPECT_EQ(wide(chapter->name()), u"Chapter");
    ASSERT_EQ(chapter->children().size(), 1u);
    ASSERT_EQ(chapter->children()[0]->children().size(), 1u);
    EXPECT_EQ(wide(chapter->children()[0]->children()[0]->href()), u"#3");
    EXPECT_TRUE(dynamic_cast<KVXImageResource*>(global->findResourceByObjectID(u"gi")));

    auto* sheet = dynamic_cast<KVXEPlotSection*>(sectionTitled(document, u"One"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->color(), 0x0A141Eu);
    ASSERT_TRUE(sheet->paper());
    EXPECT_DOUBLE_EQ(sheet->paper()->width(), 420.0);
    EXPECT_EQ(wide(sheet->label()), u"A-101");
    EXPECT_EQ(wide(sheet->initialURI()), u"view://top");
    auto* views = dynamic_cast<KVXContentPresentationResource*>(sheet->findResourceByObjectID(u"s1cp"));
    ASSERT_TRUE(views);
    EXPECT_EQ(wide(views->title()), u"Views");
    EXPECT_EQ(views->size(), 11);
    EXPECT_EQ(wide(views->role()), u"content presentation");
    auto* scan = dynamic_cast<KVXImageResource*>(sheet->findResourceByObjectID(u"s1r"));
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->scannedResolution(), 600);
    EXPECT_EQ(propertyValue(*sheet->findResourceByObjectID(u"s1g"), u"layer", u"cad"), u"walls");

    auto* model = dynamic_cast<KVXZAreziSection*>(sectionTitled(document, u"Model"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->units());
    EXPECT_EQ(wide(model->units()->type()), u"millimeters");
    EXPECT_TRUE(dynamic_cast<KVXContentPresentationResource*>(model->findResourceByObjectID(u"mcp")));
    KVXSection* data = sectionTitled(document, u"Data");
    ASSERT_TRUE(data);
    EXPECT_TRUE(dynamic_cast<KVXContentPresentationResource*>(data->findResourceByObjectID(u"dcp")));
}

TEST(HandBuiltPackage, SavedAndOpenedAgainItHoldsWhatItHeld)
{
    KVXTestTempDir dir;
    const std::string first = handBuilt(dir);
    const std::string before = kvxReadFile(first);
    std::vector<std::string> held;
    // Both rounds start from the same hand-made file: the first saves without a password, the
    // second with one, which each later load has to give.
    for (const char16_t* password : {u"", u"s3cret"}) {
        SCOPED_TRACE(narrow(password));
        const std::string saved = dir.file("saved.kvx"), again = dir.file("again.kvx");
        {
            HostDocument document;
            load(document, first);
            // Taken before the save, so it describes what was read from the hand-made package.
            // Both later snapshots are compared with it and not with each other, which catches a
            // loss in either round trip.
            held = KVXTestSnapshot::snapshot(document);
            document.save(KVXCore::KVXFile(KVXString(saved.c_str())), KVXString(password), KVXString(), KVXString(),
                          KVXString(), KVXString(), KVXString(), 1, -1);
        }
        // Saving under another name must leave the source as it was, byte for byte.
        EXPECT_EQ(kvxReadFile(first), before);
        HostDocument reopened;
        load(reopened, saved, password);
        EXPECT_EQ(KVXTestSnapshot::snapshot(reopened), held);
        // And once more from our own package.
        save(reopened, again);
        HostDocument third;
        load(third, again, password);
        EXPECT_EQ(KVXTestSnapshot::snapshot(third), held);
    }
    // Two empty snapshots would be equal too; this shows that the comparisons above had something
    // to compare.
    EXPECT_GT(held.size(), 20u);
}

TEST(HandBuiltPackage, ASectionThatReadsNoDescriptorKeepsItsPlace)
{
    // Two sheets listed against their plot order around a section of a type
    // nobody registered, whose descriptor is not read.
    KVXTestTempDir dir;
    // The manifest lists Two, Notes, One. The sheets change places by their plot orders 2 and 1,
    // while Notes stays in the middle. Its descriptor gives plot order 0, which would put it first
    // if it were read and counted.
    const std::string path = dir.file("mixed.kvx"), saved = dir.file("saved.kvx");
    const std::string script = R"(import sys, zipfile
f = open(sys.argv[1], 'wb'); f.write(b'(KVX V06.11)')
z = zipfile.ZipFile(f, 'w', zipfile.ZIP_DEFLATED)
sections = [('S2', 'com.quorvex.kvx.rIrez', 'Two', 2), ('H', 'com.example.notes', 'Notes', 0), ('S1', 'com.quorvex.kvx.rIrez', 'One', 1)]
toc = ''.join('<kvx:Section type="%s" name="%s" title="%s"><kvx:Toc><kvx:Resource role="descriptor" mime="text/xml" href="%s\\descriptor.xml"/></kvx:Toc></kvx:Section>' % (t, n, title, n) for n, t, title, _ in sections)
z.writestr('manifest.xml', '<kvx:Manifest version="6.0"><kvx:Interfaces><kvx:Interface name="rIrez" href="h" objectId="6A1C2B3D-0000-4000-8000-00000000BE01"/></kvx:Interfaces><kvx:Sections>' + toc + '</kvx:Sections></kvx:Manifest>')
for n, t, title, order in sections:
    z.writestr(n + '\\descriptor.xml', '<rIrez:Page version="1.2" name="%s" plotOrder="%d"/>' % (title, order))
z.close(); f.close()
)";
    // The script writes its text header first and lets zipfile go on from there in the same open
    // file, so the archive starts behind the header.
    kvxWriteFile(dir.file("make.py"), script);
    ASSERT_EQ(std::system(("python3 " + dir.file("make.py") + " " + path).c_str()), 0);
    auto titles = [](HostDocument& document) {
        std::vector<std::u16string> out;
        for (KVXAppSection* section : document.sections())
            out.push_back(wide(section->toolkitSection()->title()));
        return out;
    };
    const std::vector<std::u16string> expected{u"One", u"Notes", u"Two"};
    {
        HostDocument document;
        load(document, path);
        EXPECT_EQ(titles(document), expected);
        save(document, saved);
    }
    HostDocument reopened;
    load(reopened, saved);
    // The order has to hold a second time, now read from the manifest and descriptors the save
    // wrote.
    EXPECT_EQ(titles(reopened), expected);
}
