// A package whose sections hold presentation documents, written by hand with
// Python's zipfile, opened by the host and saved: every presentation, view
// and node is kept, compared through Python's zipfile and expat.
#include "TestSupport.h"

#include "HostTestSupport.h"

#include "host/Document.h"
#include "kvx/package/sections/Section.h"
#include "kvx/presentation/ContentPresentationResource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace KVXApplicationFramework;
using namespace KVXHost;
using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Two modes of the script are used here: "package" with one path writes the input, and "packages"
// with two paths compares them. The tests take exit status 0 as success.
const std::string kScript = std::string(KVX_TEST_DATA_DIR) + "/presentation_document.py";

// The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
// The path therefore comes back even when the script fails.
std::string madeByHand(KVXTestTempDir& dir)
{
    const std::string path = dir.file("presentations.kvx");
    EXPECT_EQ(std::system(("/usr/bin/python3 " + kScript + " package " + path).c_str()), 0);
    return path;
}

void save(HostDocument& document, const std::string& path)
{
    document.save(KVXCore::KVXFile(KVXString(path.c_str())), document.password(), KVXString(), KVXString(),
                  KVXString(), KVXString(), KVXString(), 1, -1);
}

// The presentation documents of the package, each as its resource writes it.
std::vector<std::string> readPresentations(HostDocument& document)
{
    std::vector<std::string> written;
    for (KVXAppSection* section : document.sections()) {
        KVXSection* toolkit = section->toolkitSection();
        // This call comes before the resources are listed. The list may hold other kinds of
        // resource, which the cast below passes over, and a null iterator simply adds nothing for
        // that section.
        toolkit->readContentPresentations();
        KVXCore::KVXPointer<KVXResourceContainer::ResourceList::Iterator> all(toolkit->getResourcesByHREF());
        for (; all && all->valid(); all->next())
            if (auto* holder = dynamic_cast<KVXContentPresentationResource*>(all->value()))
                written.push_back(kvxDrain(holder->getInputStream(false)));
    }
    return written;
}

// "name=bytes" for every entry that holds the text, one a line, by name.
std::string entriesOf(KVXTestTempDir& dir, const std::string& package, const std::string& what)
{
    const std::string script = dir.file("entries.py");
    // Matching is done on raw bytes and only a matching entry is decoded, so binary entries
    // elsewhere in the package cannot break the script.
    kvxWriteFile(script, "import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1])\n"
                         "for n in sorted(z.namelist()):\n"
                         "    d = z.read(n)\n"
                         "    if sys.argv[2].encode() in d:\n"
                         "        sys.stdout.write(n + '=' + d.decode() + '\\n')\n");
    // The quotes keep the shell from reading "<" as a redirection and from splitting at a space.
    // The text must therefore hold no single quote itself.
    FILE* pipe = popen(("/usr/bin/python3 " + script + " " + package + " '" + what + "'").c_str(), "r");
    std::string out;
    char buffer[4096];
    // If the pipe did not open, the loop is skipped and the result is empty.
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    if (pipe)
        pclose(pipe);
    return out;
}

} // namespace

TEST(PresentationPackage, SavedAfterReadingItKeepsEveryPresentationViewAndNode)
{
    KVXTestTempDir dir;
    const std::string path = madeByHand(dir), saved = dir.file("saved.kvx");
    std::vector<std::string> first;
    {
        HostDocument document;
        ASSERT_TRUE(kvxLoad(document, path, u""));
        first = readPresentations(document);
        // Two counts documents, not presentations: the info test below expects three presentations
        // from the same input.
        ASSERT_EQ(first.size(), 2u);
        save(document, saved);
    }
    EXPECT_EQ(std::system(("/usr/bin/python3 " + kScript + " packages " + path + " " + saved).c_str()), 0);
    // The descriptor still gives the resource its property.
    const std::string descriptors = entriesOf(dir, saved, "ContentPresentationResource");
    EXPECT_NE(descriptors.find("<rIrez:Property name=\"k\" value=\"v\" category=\"c\"/>"), std::string::npos)
        << descriptors;

    HostDocument reopened;
    ASSERT_TRUE(kvxLoad(reopened, saved, u""));
    // Vectors compare in order, so the documents must also come back in the same section order.
    EXPECT_EQ(readPresentations(reopened), first);
}

TEST(PresentationPackage, SavedWithoutReadingItCopiesTheDocumentsAsStored)
{
    KVXTestTempDir dir;
    const std::string path = madeByHand(dir), saved = dir.file("saved.kvx");
    {
        HostDocument document;
        ASSERT_TRUE(kvxLoad(document, path, u""));
        save(document, saved);
    }
    // For "a=<x/>" and a newline, "=" is at 1 and the end at 6, so four characters from 2 give
    // "<x/>". Only the first "=" ends the name; later ones belong to attributes. Each document
    // must be a single line.
    auto documents = [](const std::string& all) {
        // The entry names change with a save; the documents do not.
        std::vector<std::string> out;
        size_t at = 0;
        for (size_t end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
            out.push_back(all.substr(all.find('=', at) + 1, end - all.find('=', at) - 1));
        // Entries arrive sorted by name, so new names can change their order; sorting by content
        // makes the two lists comparable.
        std::sort(out.begin(), out.end());
        return out;
    };
    // The space after the element name keeps longer names with the same beginning from matching.
    const std::vector<std::string> before = documents(entriesOf(dir, path, "<ContentPresentation "));
    ASSERT_EQ(before.size(), 2u);
    EXPECT_TRUE(documents(entriesOf(dir, saved, "<ContentPresentation ")) == before);
}

TEST(PresentationPackage, InfoListsThePresentationsAndTheirViews)
{
    KVXTestTempDir dir;
    const std::string path = madeByHand(dir);
    FILE* pipe = popen((std::string(KVX_HOST_CLI) + " info " + path + " 2>&1").c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    // The output is read to its end first, so the tool can finish writing before its exit status
    // is checked.
    EXPECT_EQ(pclose(pipe), 0);
    // Ending the expected text with the heading "2. Model" ties both presentations to the section
    // before it.
    EXPECT_NE(out.find("   presentation p1  \"Sheet presentation\"\n     view v1  \"Parts\"\n"
                       "   presentation p2  \"Second\"\n     view v2  \"Plain\"\n2. Model"),
              std::string::npos)
        << out;
    // The id p1 occurs again with another title, so ids need not be unique across sections.
    EXPECT_NE(out.find("   presentation p1  \"Model presentation\"\n"), std::string::npos) << out;
}
