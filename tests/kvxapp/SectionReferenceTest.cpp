/*
 * Checks that a section reference follows its section by observing it: the pointer survives a
 * removal that does not delete, turns null on deletion, and the observer is given back on
 * retargeting or destruction.
 */
#include "kvxapp/SectionReference.h"

#include "kvxapp/Document.h"
#include "kvxapp/Section.h"

#include <gtest/gtest.h>

#include <memory>

using namespace KVXApplicationFramework;
using KVXCore::KVXString;

TEST(SectionReferenceTest, FollowsItsSectionUntilTheSectionIsDeleted)
{
    KVXAppDocument document;
    auto* kept = new KVXAppSection(KVXString(u"com.quorvex.kvx.rIrez"));
    auto* other = new KVXAppSection(KVXString(u"com.quorvex.kvx.rIrez"));
    document.addSection(kept, true, nullptr, true);
    document.addSection(other, true, nullptr, true);
    // Taken with both sections already in the document, so the later comparisons show just what a
    // reference adds or leaves behind.
    const uint32_t observers = kept->observerCount();

    KVXAppSectionReference reference(kept);
    EXPECT_EQ(reference.get(), kept);
    // Out of the document and back it is the same section.
    document.removeSection(kept, false);
    document.addSection(kept, true, nullptr, true);
    EXPECT_EQ(reference.get(), kept);

    reference.reset(other);
    EXPECT_EQ(kept->observerCount(), observers) << "the first one is let go";
    document.removeSection(other, true);
    EXPECT_EQ(reference.get(), nullptr);

    {
        KVXAppSectionReference brief(kept);
    }
    EXPECT_EQ(kept->observerCount(), observers) << "one that goes first stops observing";
}
