/*
 * Tests the shared text holders, single and paired, both directly and through the role and mime
 * type of a resource. The resource tests fill an object from a Resource element or an attribute
 * list, then change it and read it again. The rule behind them is that equal texts may share
 * storage, yet changing or destroying one holder must not show in another. For a pair, a null or
 * absent text keeps the old value, while an empty one clears it.
 */
#include "PackageTestSupport.h"

#include "kvx/package/resources/Resource.h"
#include "kvx/package/utility/SharedText.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

std::unique_ptr<KVXResource> parsed(const std::string& element)
{
    // No package reader is given, since only attributes are read here. The resource is filled
    // inside the callback, where the attributes are handed over.
    std::unique_ptr<KVXResource> resource(new KVXResource(nullptr));
    kvxWithAttributes(element, "Resource", [&](KVXXMLAttributes a) { resource->parseAttributeList(a); });
    return resource;
}

} // namespace

TEST(SharedTextTest, ResourcesReadAlikeShareOneRoleAndMimeText)
{
    const std::string element = "<Resource role=\"2d streaming graphics\" mime=\"application/x-y2d\" href=\"a\"/>";
    std::unique_ptr<KVXResource> first = parsed(element);
    std::unique_ptr<KVXResource> second = parsed(element);
    // Addresses are compared, not contents, so two equal but separate strings would fail here.
    EXPECT_EQ(&first->role(), &second->role());
    EXPECT_EQ(&first->mimeType(), &second->mimeType());
    EXPECT_EQ(wide(second->role()), u"2d streaming graphics");
    // A new text for one leaves the other's alone, also after the first goes.
    first->setRole(KVXString(u"thumbnail"));
    EXPECT_EQ(wide(first->role()), u"thumbnail");
    EXPECT_EQ(wide(second->role()), u"2d streaming graphics");
    // Destroying the first resource shows that the shared mime text does not belong to whichever
    // resource read it first.
    first.reset();
    EXPECT_EQ(wide(second->mimeType()), u"application/x-y2d");
}

TEST(SharedTextTest, DecodesAsTheStringDoes)
{
    // Non-ASCII, a 4-byte sequence, nothing, and text beyond what is remembered.
    const std::string longText(200, 'q');
    for (const char* utf8 : {"r\xC3\xA9le", "x\xF0\x9F\x98\x80y", "", longText.c_str()}) {
        KVXSharedText shared;
        shared.setUTF8(utf8);
        // Decoding the same bytes a second time covers the path where the text may already be
        // remembered from the first.
        KVXSharedText again;
        again.setUTF8(utf8);
        EXPECT_TRUE(shared.get() == KVXString(utf8)) << utf8;
        EXPECT_TRUE(again.get() == KVXString(utf8)) << utf8;
        EXPECT_EQ(shared.isEmpty(), *utf8 == 0);
    }
    KVXSharedText none;
    // Null is accepted and reads as empty text, with a character count of 0.
    none.setUTF8(nullptr);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.get().chars(), 0u);
}

TEST(SharedTextTest, CopiesOutliveTheThreadThatMadeThem)
{
    // The four elements exist before the thread starts, so it only assigns to them and does not
    // resize the vector. The join must come before the reads, as it orders them after the writes.
    std::vector<KVXSharedText> kept(4);
    std::thread maker([&] {
        for (KVXSharedText& text : kept)
            text.setUTF8("markup preview");
    });
    maker.join();
    for (const KVXSharedText& text : kept)
        EXPECT_EQ(wide(text.get()), u"markup preview");
    // The copy is taken before the vector is emptied, so it must keep the text alive by itself.
    KVXSharedText copy(kept[0]);
    kept.clear();
    EXPECT_EQ(wide(copy.get()), u"markup preview");
}

TEST(SharedTextTest, APairSetsWhatItIsGivenAndLeavesTheOtherText)
{
    const std::string longText(200, 'q');
    struct Case {
        const char* name;
        const char* startFirst;
        const char* startSecond;
        const char* first; // null: kept
        const char* second;
        std::string wantFirst;
        std::string wantSecond;
    };
    const Case cases[] = {
        {"both on none", nullptr, nullptr, "descriptor", "text/xml", "descriptor", "text/xml"},
        {"first only", "a", "b", "x", nullptr, "x", "b"},
        {"second only", "a", "b", nullptr, "y", "a", "y"},
        {"neither", "a", "b", nullptr, nullptr, "a", "b"},
        {"both cleared", "a", "b", "", "", "", ""},
        {"first cleared", "a", "b", "", nullptr, "", "b"},
        {"second cleared, first was none", nullptr, "b", nullptr, "", "", ""},
        {"the same again", "a", "b", "a", "b", "a", "b"},
        {"non-ASCII and long", "a", "b", "r\xC3\xA9le", longText.c_str(), "r\xC3\xA9le", longText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVXSharedTextPair before;
        // Both pairs start from the same texts and may share them, so a change made in place for
        // one would show up in the other.
        before.setUTF8(c.startFirst, c.startSecond);
        KVXSharedTextPair pair;
        pair.setUTF8(c.startFirst, c.startSecond);
        // In "first only" the pair goes from "a", "b" through "x", null to "x", "b".
        pair.setUTF8(c.first, c.second);
        EXPECT_TRUE(pair.first() == KVXString(c.wantFirst.c_str()));
        EXPECT_TRUE(pair.second() == KVXString(c.wantSecond.c_str()));
        // The pair held before the change is another's and stays as it was.
        EXPECT_TRUE(before.first() == KVXString(c.startFirst ? c.startFirst : ""));
        EXPECT_TRUE(before.second() == KVXString(c.startSecond ? c.startSecond : ""));
        // One text at a time ends where both at once do.
        KVXSharedTextPair stepwise(KVXString(c.startFirst ? c.startFirst : ""),
                                   KVXString(c.startSecond ? c.startSecond : ""));
        // The single setters take a string and have no null form for "keep", so a null case skips
        // the call.
        if (c.first)
            stepwise.setFirst(KVXString(c.first));
        if (c.second)
            stepwise.setSecond(KVXString(c.second));
        EXPECT_TRUE(stepwise.first() == pair.first());
        EXPECT_TRUE(stepwise.second() == pair.second());
    }
}

TEST(SharedTextTest, AResourceKeepsTheRoleOrMimeTypeItIsNotGiven)
{
    std::unique_ptr<KVXResource> resource = parsed("<Resource role=\"thumbnail\" mime=\"image/png\" href=\"a\"/>");
    // The mime type is named twice, prefixed and plain, and image/jpeg from the prefixed entry,
    // which is also the earlier one, is expected to win.
    KVXAttributeList mimeOnly{"kvx:mime", "image/jpeg", "mime", "image/gif"};
    resource->parseAttributeList(mimeOnly);
    EXPECT_EQ(wide(resource->role()), u"thumbnail");
    EXPECT_EQ(wide(resource->mimeType()), u"image/jpeg");
    KVXAttributeList roleOnly{"role", "preview", "href", "b"};
    resource->parseAttributeList(roleOnly);
    EXPECT_EQ(wide(resource->role()), u"preview");
    EXPECT_EQ(wide(resource->mimeType()), u"image/jpeg");
    // An attribute that is present but empty clears its text, unlike one that is left out.
    KVXAttributeList cleared{"mime", "", "role", ""};
    resource->parseAttributeList(cleared);
    EXPECT_TRUE(resource->role().isEmpty());
    EXPECT_TRUE(resource->mimeType().isEmpty());
    // Its other texts hang from one block, which the rare ones share.
    resource->setTitle(KVXString(u"t"));
    resource->setInternalHref(KVXString(u"s\\a.png"));
    resource->setParentObjectId(KVXString(u"p"));
    EXPECT_EQ(wide(resource->title()), u"t");
    EXPECT_EQ(wide(resource->internalHref()), u"s\\a.png");
    EXPECT_EQ(wide(resource->parentObjectId()), u"p");
    // The object id was not set, so filling its neighbours must leave it empty.
    EXPECT_TRUE(resource->objectId().isEmpty());
}
