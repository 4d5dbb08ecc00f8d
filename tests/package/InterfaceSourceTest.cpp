/*
 * Checks how KVXInterface and KVXSource are written as XML elements and read back from attribute
 * lists. A round trip serializes an object, lets kvxWithAttributes parse the text, and passes the
 * attributes to parseAttributeList on a fresh object, which is then compared with the first. Other
 * cases feed attribute lists made by hand to settle prefixes, repeated names and the null list.
 */
#include "PackageTestSupport.h"

#include "kvx/package/sections/Interface.h"
#include "kvx/package/sections/Source.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

TEST(InterfaceTest, DeclaredIdsAndWrittenForm)
{
    for (const KVXCore::KVXWChar* id : {KVXInterface::rIrezID, KVXInterface::zAreziID, KVXInterface::dataID}) {
        std::u16string text = wide(id);
        // The form is 8-4-4-4-12: 36 characters with hyphens at 8, 13, 18 and 23 and upper-case
        // hex digits elsewhere, so a lower-case digit fails.
        ASSERT_EQ(text.size(), 36u);
        for (size_t i = 0; i < text.size(); ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23)
                EXPECT_EQ(text[i], u'-');
            else
                EXPECT_TRUE((text[i] >= u'0' && text[i] <= u'9') || (text[i] >= u'A' && text[i] <= u'F'));
        }
    }
    EXPECT_NE(wide(KVXInterface::rIrezID), wide(KVXInterface::zAreziID));

    KVXInterface sheet(u"rIrez", KVXInterface::viewerHref, KVXInterface::rIrezID);
    // The flags are not looked at.
    for (uint32_t flags : {0x10u, 0x41u, 0x0u})
        EXPECT_EQ(kvxSerialize(sheet, flags), "<kvx:Interface objectId=\"" + narrow(wide(KVXInterface::rIrezID)) +
                                                  "\" name=\"rIrez\" href=\"" +
                                                  narrow(wide(KVXInterface::viewerHref)) + "\"/>");

    KVXInterface back;
    kvxWithAttributes(kvxSerialize(sheet, 0x10), "kvx:Interface", [&](KVXXMLAttributes a) { back.parseAttributeList(a); });
    EXPECT_EQ(back.name(), sheet.name());
    EXPECT_EQ(back.href(), sheet.href());
    EXPECT_EQ(back.objectId(), sheet.objectId());
    EXPECT_EQ(kvxSerialize(back, 0x10), kvxSerialize(sheet, 0x10));
}

TEST(InterfaceTest, OnlyTheKvxPrefixIsStripped)
{
    KVXInterface i;
    // rIrez:name and zArezi:href are passed over, which leaves href empty. kvx:name and name count
    // as the same attribute, and the first one met is kept.
    i.parseAttributeList(KVXAttributeList{"rIrez:name", "no", "kvx:name", "first", "name", "second", "zArezi:href",
                                          "no", "objectId", "id"});
    EXPECT_EQ(wide(i.name()), u"first");
    EXPECT_TRUE(i.href().isEmpty());
    EXPECT_EQ(wide(i.objectId()), u"id");
    EXPECT_KVX_THROW(i.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException, u"No attributes provided");
    KVXInterface none;
    EXPECT_EQ(kvxSerialize(none, 0x10), "<kvx:Interface/>");
}

TEST(SourceTest, FormsCopiesAndRoundTrip)
{
    KVXSource empty;
    EXPECT_EQ(kvxSerialize(empty, 0x10), "<kvx:Source/>");

    KVXSource source(u"file:///a b/\u00E9.dwg", u"Provider & Co", u"AAAAAAAAAAAAAAAAAAAAAA");
    const std::string doc = kvxSerialize(source, 0x41);
    EXPECT_EQ(doc, "<kvx:Source provider=\"Provider &amp; Co\" href=\"file:///a b/&#x00E9;.dwg\" "
                   "objectId=\"AAAAAAAAAAAAAAAAAAAAAA\"/>");
    KVXSource back;
    kvxWithAttributes(doc, "kvx:Source", [&](KVXXMLAttributes a) { back.parseAttributeList(a); });
    // This writes with 0x10 what was first written with 0x41, so for a source both flags must give
    // the kvx: prefix.
    EXPECT_EQ(kvxSerialize(back, 0x10), doc);

    KVXSource assigned;
    // The default namespace set here has to survive the assignment, which takes over href but
    // leaves mine: in place.
    assigned.setDefaultNamespace(u"mine:");
    assigned = back;
    EXPECT_EQ(assigned.href(), source.href());
    EXPECT_EQ(wide(assigned.namespacePrefix(0x40)), u"mine:");
    KVXSource copy(source);
    EXPECT_EQ(copy.provider(), source.provider());

    KVXSource parsed;
    // Unlike an interface, a source also strips dEvaziz:, zArezi: and rIrez:. dEvaziz:href and
    // href are therefore one attribute, and h1 wins as the first. The unknown x is ignored.
    parsed.parseAttributeList(
        KVXAttributeList{"dEvaziz:href", "h1", "href", "h2", "zArezi:provider", "p", "rIrez:objectId", "o", "x", "y"});
    EXPECT_EQ(wide(parsed.href()), u"h1");
    EXPECT_EQ(wide(parsed.provider()), u"p");
    EXPECT_EQ(wide(parsed.objectId()), u"o");
    EXPECT_KVX_THROW(parsed.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
}
