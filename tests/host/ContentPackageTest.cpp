// Packages with content documents, written by hand with Python's zipfile,
// opened into the host's document and saved: what Python's zipfile and expat
// find in the saved contents is what the originals held.
#include "TestSupport.h"

#include "HostTestSupport.h"

#include "host/Document.h"
#include "host/PackageReader.h"
#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/content/Instance.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/writer/PackageWriter.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/strings/UUID.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace KVXApplicationFramework;
using namespace KVXHost;
using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Loads packages made by a Python script into host documents, saves them and compares what a
// second script reads from the originals and from the result. This covers a content saved again,
// the contents of two documents merged into one, and a merge that has to fail. The documents in
// memory are checked as well, since neither merge may change them. The helpers package, save and
// summary form the path from source to comparison, and written gives a content's XML for comparing
// its state before and after.
const std::string kData = KVX_TEST_DATA_DIR;

// Gives an empty string when the command cannot be started or exits with an error, even if it had
// printed something by then.
std::string output(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    return ::pclose(pipe) == 0 ? out : std::string();
}

std::string package(KVXTestTempDir& dir, const std::string& name, const std::string& contents)
{
    const std::string path = dir.file(name);
    // The contents are not quoted, so blanks in them separate several arguments for the script.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(std::system(("/usr/bin/python3 " + kData + "/content_package.py " + path + " " + contents).c_str()), 0);
    return path;
}

// Python's reading of the documents named "PACKAGE!ENTRY", together.
std::string summary(const std::vector<std::string>& sources)
{
    std::string command = "/usr/bin/python3 " + kData + "/content_document.py summary";
    for (const std::string& source : sources)
        command += " '" + source + "'";
    return output(command);
}

void save(HostDocument& document, const std::string& path)
{
    document.save(KVXCore::KVXFile(KVXString(path.c_str())), document.password(), KVXString(), KVXString(),
                  KVXString(), KVXString(), KVXString(), 1, -1);
}

// The content's XML as text, made in memory so that no package is written.
std::string written(KVXContent& content)
{
    KVXCore::KVXUUID ids;
    KVXCore::KVXBufferOutputStream out(4096, 0);
    // The serializer is given pointers to ids and out, which are declared before it and so outlive
    // it.
    KVXXMLSerializer serializer(&ids);
    serializer.attach(&out);
    content.serializeXML(serializer, kKVXXMLContent);
    serializer.releaseStream();
    // The length comes from the stream, so the buffer needs no terminating null.
    return std::string(reinterpret_cast<const char*>(out.buffer()), out.bytes());
}

std::string text(const KVXString& s)
{
    return s.toUTF8<std::string>();
}

// The document must be loaded first, as the manifest is not checked for null.
KVXContentManager* contentsOf(HostDocument& document)
{
    return document.manifest()->contentManager();
}

} // namespace

TEST(ContentPackage, ALoadedContentIsWrittenAgainWithEveryElement)
{
    KVXTestTempDir dir;
    const std::string source = package(dir, "one.kvx", "C1:p:3"), saved = dir.file("saved.kvx");
    {
        HostDocument document;
        ASSERT_TRUE(kvxLoad(document, source, std::u16string()));
        // The section reads its content, and the instances its resource places.
        KVXAppSection::ContentList contents;
        document.sections()[0]->getContentDefinition(contents);
        ASSERT_EQ(contents.size(), 1u);
        // The key is "C1.cd", while the entry in the package is named after "C1".
        KVXContent* content = *contents.find(u"C1.cd");
        EXPECT_TRUE(content->isLoaded());
        ASSERT_EQ(content->instances().size(), 1u);
        EXPECT_EQ(text((*content->instances().find(u"C1.i"))->renderable()->id()), "po0");
        save(document, saved);
    }
    const std::string expected = summary({source + "!C1.content.xml"});
    // A failing script gives an empty summary, and two empty ones would compare as equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(summary({saved + "!C1.content.xml"}), expected);
}

TEST(ContentPackage, SavingMergesTheContentsOfTheSectionsIntoTheFirst)
{
    KVXTestTempDir dir;
    const std::string first = package(dir, "first.kvx", "A:a:3"), second = package(dir, "second.kvx", "B:b:2");
    const std::string saved = dir.file("merged.kvx");
    {
        HostDocument one, two;
        ASSERT_TRUE(kvxLoad(one, first, std::u16string()));
        ASSERT_TRUE(kvxLoad(two, second, std::u16string()));
        KVXSection* mine = one.sections()[0]->toolkitSection();
        KVXSection* theirs = two.sections()[0]->toolkitSection();
        {
            KVXPackageWriter writer(KVXCore::KVXFile(KVXString(saved.c_str())), KVXString());
            writer.setContentManager(contentsOf(one), false);
            // Set before the sections are added and written, as is the content manager.
            writer.setContentMergeMode(1);
            writer.addSection(mine);
            writer.addSection(theirs);
            writer.write(KVXString(), KVXString(), KVXString(), KVXString(), KVXString(), -1);
        }
        // Each document keeps its own content and references.
        EXPECT_EQ(contentsOf(one)->contentCount(), 1u);
        EXPECT_EQ(contentsOf(two)->contentCount(), 1u);
        // Still the three classes of the first document: what the merge added went into the
        // package and not into the content in memory.
        EXPECT_EQ(contentsOf(one)->getContent(u"A")->classes().size(), 3u);
        // The second section still refers to B here, although the package just written has it draw
        // from A.
        EXPECT_EQ(theirs->contentMap().begin()->second, KVXString(u"B"));
    }
    // One entry on the left, both originals on the right: the merged content must hold what the
    // two held together.
    EXPECT_EQ(summary({saved + "!A.content.xml"}), summary({first + "!A.content.xml", second + "!B.content.xml"}));
    auto reader = HostPackageReader::Open(saved.c_str());
    EXPECT_FALSE(reader->hasEntry(u"B.content.xml"));

    // Opened again, both sheets draw from the one content.
    HostDocument reopened;
    ASSERT_TRUE(kvxLoad(reopened, saved, std::u16string()));
    for (KVXAppSection* section : reopened.sections()) {
        KVXAppSection::ContentList contents;
        section->getContentDefinition(contents);
        // KVXPointer holds the iterator the list hands out. Both the pointer and the position are
        // checked before value() is used.
        KVXCore::KVXPointer<KVXAppSection::ContentList::ConstIterator> it(contents.constIterator());
        ASSERT_TRUE(it && it->valid());
        EXPECT_EQ(text(it->value()->contentId()), "A");
    }
    // One instance from each package, now side by side in the same content.
    EXPECT_EQ(contentsOf(reopened)->getContent(u"A")->instances().size(), 2u);
}

TEST(ContentPackage, AFailedMergeChangesNothing)
{
    KVXTestTempDir dir;
    const std::string a = dir.file("a.xml"), b = dir.file("b.xml");
    // Here the object "k" is a child of "p1".
    kvxWriteFile(a, "<kvx:Content><kvx:Entities><kvx:Entity id=\"e\"/></kvx:Entities><kvx:Objects>"
                    "<kvx:Object id=\"p1\" entityRef=\"e\"><kvx:Object id=\"k\" entityRef=\"e\"/></kvx:Object>"
                    "</kvx:Objects></kvx:Content>");
    // The same "k" is a child of "p2" here, which cannot be merged. The class "new" has no
    // conflict, so it would remain in A if the merge changed A before it came upon the objects.
    kvxWriteFile(b, "<kvx:Content><kvx:Classes><kvx:Class id=\"new\"/></kvx:Classes><kvx:Entities>"
                    "<kvx:Entity id=\"e\"/></kvx:Entities><kvx:Objects><kvx:Object id=\"p2\" entityRef=\"e\">"
                    "<kvx:Object id=\"k\" entityRef=\"e\"/></kvx:Object></kvx:Objects></kvx:Content>");
    const std::string source = package(dir, "p.kvx", "A:" + a + " B:" + b), saved = dir.file("saved.kvx");
    HostDocument document;
    ASSERT_TRUE(kvxLoad(document, source, std::u16string()));
    KVXContent* mine = contentsOf(document)->getContent(u"A");
    // Loads A completely before its XML is kept, so that a later load during the save cannot make
    // the two texts differ.
    mine->load(nullptr, KVXContentReader::kProvideAll);
    const std::string before = written(*mine);
    EXPECT_KVX_THROW(save(document, saved), KVXCore::KVXUnexpectedException,
                     u"Inconsistent object parent-child relationship found during merge.");
    // The failed save must not leave a package behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(saved));
    EXPECT_EQ(written(*mine), before);
    EXPECT_EQ(contentsOf(document)->contentCount(), 2u);
    // The second section must still point to B, since a reference already moved to A would no
    // longer match the contents.
    EXPECT_EQ(document.sections()[1]->toolkitSection()->contentMap().begin()->second, KVXString(u"B"));
}
