/*
 * Exercises the application document that holds a drawing's sections: where they are inserted, how
 * a changed plot order moves them, who deletes them, and what a save refuses or writes. The
 * helpers build application sections around toolkit sections, and the document's order is then
 * read back as a list of titles. A section is told its new plot order first and the document is
 * notified afterwards. Many checks follow a failed call with a look at the document, which must be
 * unchanged. Tests that save need a manifest set on the document and write into a temporary
 * folder.
 */
#include "kvxapp/Document.h"

#include "kvxapp/GlobalSection.h"
#include "kvxapp/Section.h"
#include "kvxcore/base/Exception.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/sections/ModelSection.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/sections/Source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KVXApplicationFramework;
using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Makes a sheet section the caller owns until a document takes it over. The plot order is only
// stored in the toolkit section; adding the section to a document does not sort by it.
KVXAppSection* sheet(const char16_t* title, double plotOrder)
{
    auto* section = new KVXAppSection(KVXString(KVXEPlotSection::kType));
    section->setToolkitSection(new KVXEPlotSection(title, KVXString(), plotOrder, KVXSource(), 0xFFFFFF, nullptr));
    return section;
}

// Like sheet(), but the title is the second argument of the toolkit section here, and no plot
// order is given.
KVXAppSection* model(const char16_t* title)
{
    auto* section = new KVXAppSection(KVXString(KVXAppDocument::kModelSectionType));
    section->setToolkitSection(new KVXZAreziSection(KVXString(), title, nullptr));
    return section;
}

// Copies the titles, so that a list taken earlier stays usable after its sections are deleted.
std::vector<std::u16string> titles(const KVXAppDocument& document)
{
    std::vector<std::u16string> out;
    for (KVXAppSection* s : document.sections())
        out.emplace_back(static_cast<const KVXCore::KVXWChar*>(s->toolkitSection()->title()));
    return out;
}

// Runs the call and returns the message of an exception of type E. Any other type passes through
// and fails the test, so the kind of exception is checked along with its text. E comes first in
// the template, so that it can be named while F is deduced.
template <typename E, typename F>
std::u16string messageOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.message();
    }
    return u"(nothing raised)";
}

// A folder that lasts as long as the object and is removed with its content. mkdtemp fills in the
// X's in the string's own buffer, so the string must not be const.
struct TempFolder {
    std::filesystem::path path;
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvxdoc.XXXXXX").string();
        path = mkdtemp(&pattern[0]);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

// A header such as "(KVX V06.01)" is exactly 12 characters. A shorter file gives a shorter string,
// and a missing one an empty string.
std::string header(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char bytes[12] = {};
    in.read(bytes, 12);
    return std::string(bytes, size_t(in.gcount()));
}

} // namespace

TEST(AppDocumentTest, PlacesSectionsByReferenceAndFlag)
{
    KVXAppDocument document;
    KVXAppSection* a = sheet(u"A", 0);
    KVXAppSection* b = sheet(u"B", 0);
    KVXAppSection* c = sheet(u"C", 0);
    KVXAppSection* d = sheet(u"D", 0);
    // The last argument puts a section behind or in front of the reference, and without one at the
    // back or the front. The steps give A, then B A, then B A C, then B D A C.
    document.addSection(a, true, nullptr, true);
    document.addSection(b, true, nullptr, false); // front
    document.addSection(c, true, a, true);         // behind the last one
    document.addSection(d, true, a, false);        // in front of a
    EXPECT_EQ(titles(document), (std::vector<std::u16string>{u"B", u"D", u"A", u"C"}));
    EXPECT_EQ(document.sectionsOfType(KVXString(KVXEPlotSection::kType)).size(), 4u);

    // Failures leave the document as it was.
    EXPECT_EQ(messageOf<KVXCore::KVXInvalidArgumentException>([&] { document.addSection(nullptr, true, nullptr, true); }),
              u"Section must be provided");
    EXPECT_EQ(messageOf<KVXCore::KVXInvalidArgumentException>([&] { document.addSection(a, true, nullptr, true); }),
              u"Section already belongs to this document");
    // These stay with the test, since the calls below raise before the document takes anything.
    // Had it kept the refused one in spite of the failure, both would delete it.
    std::unique_ptr<KVXAppSection> stranger(sheet(u"X", 0)), refused(sheet(u"Y", 0));
    EXPECT_EQ(messageOf<KVXCore::KVXDoesNotExistException>(
                  [&] { document.addSection(refused.get(), true, stranger.get(), true); }),
              u"Reference section does not belong to this document");
    EXPECT_EQ(messageOf<KVXCore::KVXDoesNotExistException>([&] { document.removeSection(stranger.get(), true); }),
              u"Section not in document");
    EXPECT_EQ(document.sectionCount(), 4u);
}

TEST(AppDocumentTest, ASectionGivenAnotherPlotOrderTakesItsPlaceByItAndTheOthersKeepTheirs)
{
    KVXAppDocument document;
    KVXAppSection* a = sheet(u"A", 1);
    KVXAppSection* b = sheet(u"B", 2);
    KVXAppSection* c = sheet(u"C", 3);
    KVXAppSection* d = sheet(u"D", 4);
    // Out of plot order, as a section added at the end without one is.
    KVXAppSection* late = sheet(u"Late", -1);
    for (KVXAppSection* s : {a, b, c, d, late})
        document.addSection(s, true, nullptr, true);
    // The order of the two calls matters: the document is told only which section changed, and the
    // new number must already be in the section.
    auto replot = [&](KVXAppSection* s, double plotOrder) {
        s->toolkitSection()->setPlotOrder(plotOrder);
        document.plotOrderChanged(s);
    };

    // Only the section given another plot order moves; the others keep their
    // places, also one out of plot order.
    replot(c, 0.5);
    // 0.5 lies before A's 1, so C goes to the front. Late stays last although its -1 is the
    // lowest, because no change was reported for it.
    EXPECT_EQ(titles(document), (std::vector<std::u16string>{u"C", u"A", u"B", u"D", u"Late"}));
    document.removeSection(late, true);

    // Every sheet renumbered, as a move does, costs one pass at the next walk.
    replot(d, 1);
    replot(a, 2);
    replot(b, 3);
    replot(c, 4);
    EXPECT_EQ(titles(document), (std::vector<std::u16string>{u"D", u"A", u"B", u"C"}));
    // Equal plot orders keep the order they had.
    replot(c, 2);
    // C now has the same 2 as A and stood behind it, so it stays behind A and goes in front of B
    // with 3.
    EXPECT_EQ(titles(document), (std::vector<std::u16string>{u"D", u"A", u"C", u"B"}));
    replot(d, 3);
    // D and B both have 3 now. D stood in front of B before the change and remains so.
    EXPECT_EQ(titles(document), (std::vector<std::u16string>{u"A", u"C", u"D", u"B"}));

    // An insertion beside a reference goes beside it where it now stands.
    replot(a, 10);
    // A's 10 takes it to the end first, so Beside lands behind everything and not next to A's old
    // place.
    KVXAppSection* beside = sheet(u"Beside", 10);
    document.addSection(beside, true, a, true);
    EXPECT_EQ(titles(document), (std::vector<std::u16string>{u"C", u"D", u"B", u"A", u"Beside"}));

    // A section removed meanwhile stays out; one not held is ignored.
    replot(b, 0);
    // The change to 0 has been reported but not yet walked over when the section is taken out. It
    // must not bring B back at the next walk.
    EXPECT_EQ(document.removeSection(b, false), b);
    std::unique_ptr<KVXAppSection> stranger(sheet(u"X", 0));
    document.plotOrderChanged(stranger.get());
    document.plotOrderChanged(nullptr);
    EXPECT_EQ(titles(document), (std::vector<std::u16string>{u"C", u"D", u"A", u"Beside"}));
    document.addSection(b, true, nullptr, true);
    // B still carries plot order 0, yet it stays at the back where it was added: the earlier
    // report does not outlive the removal.
    EXPECT_EQ(titles(document).back(), u"B") << "back in the document where it was put";

    // The save numbers them in that order.
    replot(b, 2.5);
    TempFolder folder;
    KVXManifest manifest(KVXString(), nullptr);
    document.setManifest(&manifest);
    document.save(KVXCore::KVXFile(KVXString((folder.path / "out.kvx").string().c_str())), KVXString(), KVXString(),
                  KVXString(), KVXString(), KVXString(), KVXString(), 1, -1);
    // B with 2.5 fits between C with 2 and D with 3. Saving then replaces the numbers by 1 to 5 in
    // this order.
    EXPECT_EQ(titles(document), (std::vector<std::u16string>{u"C", u"B", u"D", u"A", u"Beside"}));
    double expected = 1;
    for (KVXAppSection* s : document.sections())
        EXPECT_EQ(s->toolkitSection()->plotOrder(), expected++);
}

// Runs the same steps on the document and on a plain vector of titles and compares them after each
// one. The first steps give a, then ab, cab, cdab and cdabe. Removing i empties the document, so j
// is added to one that has held sections before, and the run ends with kjl.
TEST(AppDocumentTest, AddingAndRemovingInAnyOrderFollowsAListModel)
{
    // Each step adds a new sheet beside the one of that title (none: the
    // back or the front), or removes the one of that title; the places
    // freed by removals are taken again by later additions.
    struct Step {
        // The reference and the side are ignored for a removal.
        bool add;
        char16_t title;
        char16_t reference; // 0 for none
        bool after;
    } const steps[] = {
        {true, u'a', 0, true},   {true, u'b', 0, true},   {true, u'c', 0, false},  {true, u'd', u'a', false},
        {true, u'e', u'b', true}, {false, u'a', 0, 0},    {false, u'c', 0, 0},     {true, u'f', u'd', true},
        {true, u'g', u'e', false}, {false, u'e', 0, 0},   {true, u'h', 0, false},  {true, u'i', u'h', true},
        {false, u'h', 0, 0},     {false, u'd', 0, 0},     {false, u'f', 0, 0},     {false, u'g', 0, 0},
        {false, u'b', 0, 0},     {false, u'i', 0, 0},     {true, u'j', 0, true},   {true, u'k', u'j', false},
        {true, u'l', u'j', true},
    };
    KVXAppDocument document;
    std::vector<std::u16string> expected;
    std::map<char16_t, KVXAppSection*> held;
    for (const Step& step : steps) {
        const std::u16string title(1, step.title);
        if (step.add) {
            // The model's insert places the title in front of the iterator. Behind a reference
            // that means one past it, and without a reference it is the end or the beginning.
            auto at = step.after ? expected.end() : expected.begin();
            if (step.reference) {
                at = std::find(expected.begin(), expected.end(), std::u16string(1, step.reference));
                if (step.after)
                    ++at;
            }
            expected.insert(at, title);
            KVXAppSection* section = sheet(title.c_str(), 0);
            document.addSection(section, true, step.reference ? held.at(step.reference) : nullptr, step.after);
            held[step.title] = section;
        } else {
            expected.erase(std::find(expected.begin(), expected.end(), title));
            // The document owns the sheet and deletes it here, so the pointer has to leave the map
            // as well.
            document.removeSection(held.at(step.title), true);
            held.erase(step.title);
        }
        // Stops at the first difference, because the steps after it build on the same order and
        // would fail too.
        ASSERT_EQ(titles(document), expected) << "after " << (step.add ? "adding " : "removing ")
                                               << char(step.title);
        // Every section here is a sheet, so the list kept by type must grow and shrink with the
        // whole.
        EXPECT_EQ(document.sectionsOfType(KVXString(KVXEPlotSection::kType)).size(), expected.size());
        EXPECT_EQ(document.sectionCount(), expected.size());
    }
}

TEST(AppDocumentTest, RemovingDeletesOnlyWhatItOwns)
{
    KVXAppDocument document;
    std::unique_ptr<KVXAppSection> lent(sheet(u"Lent", 0));
    KVXAppSection* owned = sheet(u"Owned", 0);
    document.addSection(lent.get(), false, nullptr, true);
    document.addSection(owned, true, nullptr, true);
    // Asked to delete, the document still leaves a section it was only lent and hands it back. A
    // null result means that the section was deleted. Deleting the lent one would make its
    // unique_ptr delete it a second time.
    EXPECT_EQ(document.removeSection(lent.get(), true), lent.get());
    EXPECT_EQ(document.removeSection(owned, true), nullptr);
    EXPECT_EQ(document.sectionCount(), 0u);
    EXPECT_TRUE(document.sectionsOfType(KVXString(KVXEPlotSection::kType)).empty());
}

TEST(AppDocumentTest, ASectionDeletedElsewhereLeavesTheDocument)
{
    KVXAppDocument document;
    KVXAppSection* lent = sheet(u"Lent", 0);
    document.addSection(lent, false, nullptr, true);
    // The document does not own this section but still has to notice its end, or it would keep a
    // pointer to freed memory.
    delete lent;
    EXPECT_EQ(document.sectionCount(), 0u);
}

// Counts the deletions of the sections it watches.
struct DeletionWatch : KVXCore::KVXOwner {
    void ownableDeleted(KVXCore::KVXOwnable*) override { ++deleted; }
    int deleted = 0;
};

// Taking a section out without deleting it leaves the document as its owner. Of the three, kept is
// never touched again, taken passes to another owner, and back is added once more. When the
// document ends it must delete the first and the last, each once, and leave taken alone.
TEST(AppDocumentTest, ASectionRemovedButStillOwnedEndsWithTheDocument)
{
    DeletionWatch watch;
    KVXAppSection* kept = sheet(u"Kept", 1);
    KVXAppSection* taken = sheet(u"Taken", 2);
    KVXAppSection* back = sheet(u"Back", 3);
    DeletionWatch other;
    {
        // The inner scope ends the document while both watches still live, so the deletions can be
        // counted afterwards.
        KVXAppDocument document;
        for (KVXAppSection* s : {kept, taken, back}) {
            s->observe(&watch);
            document.addSection(s, true, nullptr, true);
            EXPECT_EQ(document.removeSection(s, false), s);
        }
        // Another owner takes one over; another comes back into the document.
        taken->own(&other);
        document.addSection(back, true, nullptr, true);
        EXPECT_EQ(watch.deleted, 0);
    }
    EXPECT_EQ(watch.deleted, 2) << "the one removed and kept, and the one back in the document";
    EXPECT_EQ(taken->owner(), &other);
    // Nothing deletes it for the other owner, so the test does.
    delete taken;
}

// A global section for sheets, wrapped around its toolkit counterpart. The type is that of the
// global section and not of the sheets themselves.
KVXAppGlobalSection* sheetGlobal()
{
    auto* global = new KVXAppGlobalSection(KVXString(KVXEPlotGlobalSection::kType));
    global->setToolkitSection(new KVXEPlotGlobalSection(KVXString(u"global"), KVXString(), nullptr));
    return global;
}

TEST(AppDocumentTest, GlobalSectionsAreKeptByTypeApartFromTheSections)
{
    KVXAppDocument document;
    KVXAppSection* first = new KVXAppSection(KVXString(KVXEPlotGlobalSection::kType));
    document.addSection(first, true, nullptr, true);
    KVXAppGlobalSection* global = sheetGlobal();
    ASSERT_NE(global->toolkitSection(), nullptr) << "the toolkit section as the global one it is";
    // Goes through the same call as ordinary sections, but the reference gives it no place among
    // them: the count stays at 1.
    document.addSection(global, true, first, false);
    EXPECT_EQ(document.sectionCount(), 1u) << "not among the sections shown";
    EXPECT_TRUE(document.holdsGlobalSection(global));
    ASSERT_EQ(document.globalSections().size(), 1u);
    EXPECT_EQ(first->globalSection(), global) << "the sections of its type get it";
    KVXAppSection* later = new KVXAppSection(KVXString(KVXEPlotGlobalSection::kType));
    document.addSection(later, true, nullptr, true);
    // It also reaches a section added after it, not just those present when it came.
    EXPECT_EQ(later->globalSection(), global);

    // Taken out as the drop command's undo does, and put back.
    EXPECT_EQ(document.removeSection(global, false), global);
    EXPECT_TRUE(document.globalSections().empty());
    EXPECT_EQ(first->globalSection(), nullptr);
    document.addSection(global, true, nullptr, true);
    EXPECT_EQ(first->globalSection(), global);

    // One deleted elsewhere leaves the document and its sections.
    KVXAppGlobalSection* lent = sheetGlobal();
    // The first global section is deleted before another of its type is set. This one is only
    // lent, so its deletion below is the test's to do.
    document.removeSection(global, true);
    document.setGlobalSection(lent);
    EXPECT_EQ(first->globalSection(), lent);
    delete lent;
    EXPECT_TRUE(document.globalSections().empty());
    EXPECT_EQ(first->globalSection(), nullptr);
    std::unique_ptr<KVXAppGlobalSection> stranger(sheetGlobal());
    EXPECT_EQ(messageOf<KVXCore::KVXDoesNotExistException>([&] { document.removeSection(stranger.get(), false); }),
              u"Section not in document");
}

TEST(AppDocumentTest, SaveRefusesEmptyDocumentsAndMissingManifests)
{
    TempFolder folder;
    KVXCore::KVXFile file(KVXString((folder.path / "out.kvx").string().c_str()));
    KVXAppDocument document;
    auto save = [&] {
        document.save(file, KVXString(), KVXString(), KVXString(), KVXString(), KVXString(), KVXString(), 1, -1);
    };
    // There is no manifest either at this point, so this also fixes which complaint comes first:
    // the empty document, then the manifest.
    EXPECT_EQ(messageOf<KVXCore::KVXDoesNotExistException>(save), u"The document is empty (no sections)");
    document.addSection(sheet(u"A", 5), true, nullptr, true);
    EXPECT_EQ(messageOf<KVXCore::KVXNullPointerException>(save), u"The document manifest is NULL");
    // Both refusals come before the output file is created.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "out.kvx"));
}

// Models alone give version 06.01, sheets alone 06.00, and the two together 06.11.
TEST(AppDocumentTest, SaveNumbersPlotOrdersAndChoosesTheVersion)
{
    struct Case {
        std::vector<bool> models; // one entry per section: model or sheet
        const char* header;
    } const cases[] = {
        {{true}, "(KVX V06.01)"},
        {{false}, "(KVX V06.00)"},
        {{false, true}, "(KVX V06.11)"},
        {{false, false, false}, "(KVX V06.00)"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        KVXManifest manifest(KVXString(), nullptr);
        KVXAppDocument document;
        document.setManifest(&manifest);
        // The sheets start with falling numbers, 40, 39, 38, so that 1, 2, 3 can only come from
        // the save.
        double stale = 40;
        for (bool isModel : c.models)
            document.addSection(isModel ? model(u"M") : sheet(u"S", stale--), true, nullptr, true);
        const auto path = folder.path / "out.kvx";
        document.save(KVXCore::KVXFile(KVXString(path.string().c_str())), KVXString(), KVXString(), KVXString(),
                      KVXString(), KVXString(), KVXString(), 1, -1);
        EXPECT_EQ(header(path), c.header);
        double expected = 1;
        for (KVXAppSection* s : document.sections())
            EXPECT_EQ(s->toolkitSection()->plotOrder(), expected++);
    }
}

namespace {
// The using declaration makes the member callable from the test.
struct ReorderingDocument : KVXAppDocument {
    using KVXAppDocument::_reorderSections;
};
} // namespace

TEST(AppDocumentTest, ReorderingTakesEverySectionOnceOrChangesNothing)
{
    ReorderingDocument document;
    KVXAppSection* a = sheet(u"A", 0);
    KVXAppSection* b = sheet(u"B", 0);
    KVXAppSection* m = model(u"M");
    for (KVXAppSection* section : {a, b, m})
        document.addSection(section, true, nullptr, true);
    std::unique_ptr<KVXAppSection> stranger(sheet(u"X", 0));
    struct Case {
        std::vector<KVXAppSection*> order;
        std::u16string message;
    };
    // The document holds three sections. The refused orders name a stranger, a null, one section
    // twice at the right length, too few, and too many. The third shows that comparing lengths is
    // not enough.
    const std::vector<Case> refused = {
        {{b, stranger.get(), a, m}, u"Section not in document"},
        {{b, nullptr, a}, u"Section not in document"},
        {{b, a, b}, u"The order must name every section once"},
        {{b, a}, u"The order must name every section once"},
        {{b, a, m, a}, u"The order must name every section once"},
    };
    for (const Case& c : refused) {
        std::u16string raised = u"(nothing raised)";
        // Caught by the base class, since the two messages need not come with the same type of
        // exception.
        try {
            document._reorderSections(c.order);
        } catch (const KVXCore::KVXException& e) {
            raised = e.message();
        }
        EXPECT_EQ(raised, c.message);
        // Checked after each refusal, so an order that is applied in part before the fault is
        // found would show.
        EXPECT_EQ(titles(document), (std::vector<std::u16string>{u"A", u"B", u"M"}));
    }
    document._reorderSections({m, b, a});
    EXPECT_EQ(titles(document), (std::vector<std::u16string>{u"M", u"B", u"A"}));
    // The list kept by type must follow the new order as well, B now before A.
    EXPECT_EQ(document.sectionsOfType(KVXString(KVXEPlotSection::kType)), (std::vector<KVXAppSection*>{b, a}));
    // Removing afterwards shows that the document finds a section at its new place and takes out
    // the right one.
    document.removeSection(b, true);
    EXPECT_EQ(titles(document), (std::vector<std::u16string>{u"M", u"A"}));
}
