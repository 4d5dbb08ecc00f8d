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
    EXPECT_EQ(&first->role(), &second->role());
    EXPECT_EQ(&first->mimeType(), &second->mimeType());
    EXPECT_EQ(wide(second->role()), u"2d streaming graphics");
    // A new text for one leaves the other's alone, also after the first goes.
    first->setRole(KVXString(u"thumbnail"));
    EXPECT_EQ(wide(first->role()), u"thumbnail");
    EXPECT_EQ(wide(second->role()), u"2d streaming graphics");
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
        KVXSharedText again;
        again.setUTF8(utf8);
        EXPECT_TRUE(shared.get() == KVXString(utf8)) << utf8;
        EXPECT_TRUE(again.get() == KVXString(utf8)) << utf8;
        EXPECT_EQ(shared.isEmpty(), *utf8 == 0);
    }
    KVXSharedText none;
    none.setUTF8(nullptr);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.get().chars(), 0u);
}

TEST(SharedTextTest, CopiesOutliveTheThreadThatMadeThem)
{
    std::vector<KVXSharedText> kept(4);
    std::thread maker([&] {
        for (KVXSharedText& text : kept)
            text.setUTF8("markup preview");
    });
    maker.join();
    for (const KVXSharedText& text : kept)
        EXPECT_EQ(wide(text.get()), u"markup preview");
    KVXSharedText copy(kept[0]);
    kept.clear();
    EXPECT_EQ(wide(copy.get()), u"markup preview");
}
