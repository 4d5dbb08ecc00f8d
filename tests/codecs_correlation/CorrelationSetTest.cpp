// The side-file set that codecs hand out, and the steps their frames take
// with it when reading and writing.
#include "SideFileTestSupport.h"

#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/correlation/FormatCodecResourceCorrelation.h"
#include "pixlore/codecs/correlation/FormatCodecTabCorrelation.h"
#include "pixlore/codecs/correlation/FormatCodecWorldCorrelation.h"

#include <typeinfo>

using namespace Pixlore;
using PixloreTest::ScratchFolder;
using PixloreTest::writeFile;
using SideFileTest::imageSpecifier;

namespace {

// Checks which side-file correlations a set hands out for reading and for writing, in which order,
// and how they load, save and find their files. A set looks for side files while it is being
// built, so the tests that expect a valid correlation write the files or fill the resolver first.
// The set is then walked with start, isDone, getCurrent and next, and typesOf turns such a walk
// into a list of concrete types. A correlation can be valid before load, when its side file has
// merely been found; load then settles whether the content is usable.
std::vector<const std::type_info*> typesOf(FormatCodecPropertySetIterator& set)
{
    std::vector<const std::type_info*> types;
    for (set.start(); !set.isDone(); set.next()) {
        const auto* current = set.getCurrent();
        // typeid of the dereferenced pointer gives the concrete class. The type_info objects live
        // as long as the program, so the pointers stay good after the set has moved on.
        types.push_back(&typeid(*current));
        set.releaseCurrent();
    }
    return types;
}

} // namespace

TEST(CorrelationSet, EverySideFileIsOfferedWhetherOrNotItExists)
{
    ScratchFolder folder;
    CorrelationPropertySetIterator reading(false, nullptr, imageSpecifier(folder.file("plan.jpg")), nullptr);
    EXPECT_EQ(typesOf(reading), (std::vector<const std::type_info*>{&typeid(FormatCodecWorldCorrelation),
                                                                     &typeid(FormatCodecResourceCorrelation),
                                                                     &typeid(FormatCodecTabCorrelation)}));
    CorrelationPropertySetIterator writing(true, nullptr, imageSpecifier(folder.file("plan.jpg")), nullptr);
    // No tab correlation here: tab files are read but not written, so a writing set ends after
    // two.
    EXPECT_EQ(typesOf(writing), (std::vector<const std::type_info*>{&typeid(FormatCodecWorldCorrelation),
                                                                     &typeid(FormatCodecResourceCorrelation)}));
    for (auto* set : {static_cast<FormatCodecPropertySetIterator*>(&reading),
                      static_cast<FormatCodecPropertySetIterator*>(&writing)})
        for (set->start(); !set->isDone(); set->next()) {
            // The correlations share one id, so it vouches for the base class that the cast below
            // relies on, not for the kind of side file.
            EXPECT_EQ(set->getCurrent()->getId(), FormatCodecPropertyInterface::kCorrelation);
            EXPECT_FALSE(static_cast<FormatCodecCorrelation*>(set->getCurrent())->isValid());
        }
}

TEST(CorrelationSet, ReadFramesLoadAndWriteFramesSave)
{
    ScratchFolder folder;
    // Pixels of 2 by -2 with the centre of the upper-left one at (101, 299) put the image's
    // upper-left corner at (100, 300). The tab file below gives the same corner and size.
    writeFile(folder.file("plan.jgw"), "2\n0\n0\n-2\n101\n299\n");
    writeFile(folder.file("plan.tab"), "(100, 300) (0, 0)\n(200, 100) (50, 100)\n");
    CorrelationPropertySetIterator reading(false, nullptr, imageSpecifier(folder.file("plan.jpg")), nullptr);
    // Height comes before width: 100 rows of 2 units reach from 300 down to 100, so the lower-left
    // origin is (100, 100).
    loadSideFileCorrelations(reading, 100, 50);
    std::vector<bool> valid;
    for (reading.start(); !reading.isDone(); reading.next())
        valid.push_back(static_cast<FormatCodecCorrelation*>(reading.getCurrent())->isValid());
    // In the set's order of world, resource, tab; there is no plan.res, so the middle one stays
    // invalid.
    EXPECT_EQ(valid, (std::vector<bool>{true, false, true}));
    Point3d origin;
    static_cast<FormatCodecCorrelation*>(reading.findProperty(FormatCodecPropertyInterface::kCorrelation))
        ->getOrigin(origin);
    EXPECT_EQ(origin.x, 100);
    EXPECT_EQ(origin.y, 100);

    CorrelationPropertySetIterator writing(true, nullptr, imageSpecifier(folder.file("copy.jpg")), nullptr);
    writing.start();
    // The caller owns the clone and can use it after the set has stepped on. It keeps the side
    // file's name: saving it below creates copy.jgw.
    std::unique_ptr<FormatCodecPropertyInterface> world(writing.getCurrent()->clone());
    writing.next();
    std::unique_ptr<FormatCodecPropertyInterface> resource(writing.getCurrent()->clone());
    static_cast<FormatCodecCorrelation*>(world.get())->setOrigin(origin);
    // Only side files given values are saved.
    EXPECT_TRUE(saveSideFileCorrelation(world.get(), 100, 50, 8));
    EXPECT_FALSE(saveSideFileCorrelation(resource.get(), 100, 50, 8));
    // A correlation without a side file and a null pointer are both answered with false.
    FormatCodecCorrelation plain;
    EXPECT_FALSE(saveSideFileCorrelation(&plain, 100, 50, 8));
    EXPECT_FALSE(saveSideFileCorrelation(nullptr, 100, 50, 8));
    EXPECT_TRUE(std::filesystem::exists(folder.file("copy.jgw")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("copy.res")));
}

TEST(CorrelationSet, ResolversAreAskedForTabAndResourceFiles)
{
    ScratchFolder folder;
    writeFile(folder.file("found.res"), "ZUN");
    SideFileTest::TableResolver resolver;
    resolver.answers[".res"] = folder.file("found.res");
    FileSpecifier resource(PixloreTest::narrowText("image-17"), 3);
    CorrelationPropertySetIterator reading(false, nullptr, resource, &resolver);
    // The questions come during construction, one for each correlation, so the answers have to be
    // in place before the set is built.
    EXPECT_EQ(resolver.questions, (std::vector<std::string>{".WLD", ".res", ".tab"}));
    reading.start();
    reading.next();
    auto* found = static_cast<FormatCodecResourceCorrelation*>(reading.getCurrent());
    // Valid so far only because the resolver named a file; its three bytes are not judged until
    // load.
    EXPECT_TRUE(found->isValid());
    FileSpecifier side;
    found->getFileSpecifier(side);
    EXPECT_EQ(SideFileTest::utf8Of(wideTextOf(side.path())), folder.file("found.res"));
    // Its content is not a resource file.
    found->load();
    EXPECT_FALSE(found->isValid());

    // Without a resolver only paths have side files.
    CorrelationPropertySetIterator alone(false, nullptr, resource, nullptr);
    for (alone.start(); !alone.isDone(); alone.next())
        EXPECT_FALSE(static_cast<FormatCodecCorrelation*>(alone.getCurrent())->isValid());
}

TEST(CorrelationSet, PathsOfAnyScriptAreSplitAndJoined)
{
    ScratchFolder folder;
    std::u16string image = wideTextOf(PixloreTest::narrowText(folder.path())) + u"/Stra\u00dfe \u5730\u56f3.jpg";
    // The same name as UTF-8 bytes. The literal is split after \x9f because a hex escape swallows
    // as many hex digits as follow, and the letter e is one.
    writeFile(folder.path() + "/Stra\xc3\x9f" "e \xe5\x9c\xb0\xe5\x9b\xb3.jgw", "2\n0\n0\n-2\n101\n299\n");
    FormatCodecWorldCorrelation world(nullptr, wideFileSpecifier(image), nullptr);
    EXPECT_TRUE(world.isValid());
    StringBuffer name;
    world.getFileName(name);
    EXPECT_EQ(wideTextOf(name), u"Stra\u00dfe \u5730\u56f3");
}
