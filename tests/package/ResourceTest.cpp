/*
 * Builds resources of the plain, graphic, image and font kinds, then compares their getters and
 * their serialized XML with exact expected values. Data goes in through constructors, setters or
 * attribute lists, and comes out through kvxSerialize, whose flags pick the prefix and the amount
 * written. The round-trip tests feed that text to reread, which parses the element into a fresh
 * resource of the same kind. Expected strings are compared whole in most of the written-form
 * checks, so attribute order and the omission of default values are part of what is tested. Stream
 * handling is tested with a fake package reader that records what it was asked for.
 */
#include "PackageTestSupport.h"
#include "ResourceTestSupport.h"

#include "kvx/package/resources/FontResource.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/reader/PackageReader.h"

#include "kvxcore/streams/BufferStream.h"

#include <cstring>
#include <memory>
#include <set>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// A std::u16string lets the EXPECT macros compare by content against u"" literals.
std::u16string text(const KVXString& s)
{
    return wide(s);
}

// The ids are copied in the order the resource holds them, so a comparison with the result checks
// order as well as membership.
std::vector<std::u16string> ids(const KVXResource& r)
{
    std::vector<std::u16string> out;
    for (const KVXString& id : r.contentIds().elements())
        out.push_back(text(id));
    return out;
}

// Hands out a stream over a fixed text for every href and records the calls.
class FakePackageReader : public KVXPackageReader {
public:
    // Pairs of href and flag in call order, so a test can check what was asked for and how often.
    std::vector<std::pair<std::u16string, bool>> calls;
    std::string bytes = "entry bytes";

    KVXCore::KVXInputStream* extract(const KVXString& href, bool flag) override
    {
        calls.emplace_back(text(href), flag);
        // A new stream is made for each call and belongs to the caller; InputStreams takes it into
        // a unique_ptr.
        return new KVXCore::KVXBufferInputStream(bytes.data(), bytes.size());
    }
};

// Parses the first element of the document into a resource of the kind.
template <typename Kind>
std::unique_ptr<Kind> reread(const std::string& document, const std::string& element)
{
    // The kind is built without a package reader, since reading attributes back needs no package
    // content.
    std::unique_ptr<Kind> read(new Kind(nullptr));
    // Parsing happens inside the callback, while the document's attributes are at hand. The lambda
    // holds the local pointer by reference, so it must have run before reread returns.
    kvxWithAttributes(document, element, [&](KVXXMLAttributes a) { read->parseAttributeList(a); });
    return read;
}

// The sixteen numbers of a 4x4 identity matrix, as the transform attribute shows them when no
// other transform was set.
const char kIdentity[] = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

} // namespace

TEST(ResourceTest, RoleTable)
{
    // The assertion stops the test on a wrong count, before the lookups below index the table up
    // to 26.
    ASSERT_EQ(KVXResourceRole::kKnownCount, 27u);
    std::set<std::u16string> distinct;
    // The set drops repeated texts, so a size of 27 proves that no role is listed twice.
    for (const KVXCore::KVXWChar* role : KVXResourceRole::kKnown)
        distinct.insert(role);
    EXPECT_EQ(distinct.size(), 27u);
    // These lookups pin positions and exact spelling: index 0 has a lower-case "2d" while index 24
    // has a capital "3D".
    EXPECT_EQ(wide(KVXResourceRole::kKnown[0]), u"2d streaming graphics");
    EXPECT_EQ(wide(KVXResourceRole::kKnown[2]), u"descriptor");
    EXPECT_EQ(wide(KVXResourceRole::kKnown[17]), u"object definition");
    EXPECT_EQ(wide(KVXResourceRole::kKnown[24]), u"3D markup graphics");
    EXPECT_EQ(wide(KVXResourceRole::kKnown[26]), u"icon");
}

TEST(ResourceTest, ParseAttributeList)
{
    struct Case {
        // Names and values alternate in the list. The fields after it are what the getters must
        // return, with an empty text or 0 for an attribute that is not given.
        KVXAttributeList attributes;
        std::u16string role, href, mime, title, objectId, parentObjectId;
        int32_t size;
        std::vector<std::u16string> contentIds;
    } cases[] = {
        {{"kvx:role", "font", "rIrez:href", "h", "zArezi:mime", "m", "dEvaziz:title", "t", "size", "42",
          "objectId", "o", "parentObjectId", "p"},
         u"font", u"h", u"m", u"t", u"o", u"p", 42, {}},
        // The first occurrence counts, prefixed or not; "Data:" is no known prefix.
        {{"kvx:role", "a", "role", "b", "Data:href", "x", "size", "-7x"}, u"a", u"", u"", u"", u"", u"", -7, {}},
        {{"contentIds", "  c1  c2 ", "contentId", "c3"}, u"", u"", u"", u"", u"", u"", 0, {u"c1", u"c2"}},
        {{"contentId", "c3", "kvx:contentIds", "c1"}, u"", u"", u"", u"", u"", u"", 0, {u"c3"}},
        {{"title", "caf\xC3\xA9", "unknown", "v", "size", "junk"}, u"", u"", u"", u"caf\u00E9", u"", u"", 0, {}},
    };
    for (Case& c : cases) {
        // A fresh resource per case keeps values of an earlier case from passing for defaults.
        KVXResource r(nullptr);
        r.parseAttributeList(c.attributes);
        EXPECT_EQ(text(r.role()), c.role);
        EXPECT_EQ(text(r.href()), c.href);
        EXPECT_EQ(text(r.mimeType()), c.mime);
        // Attribute values are UTF-8: the bytes C3 A9 in the last case must arrive as the single
        // unit U+00E9.
        EXPECT_EQ(text(r.title()), c.title);
        EXPECT_EQ(text(r.objectId()), c.objectId);
        EXPECT_EQ(text(r.parentObjectId()), c.parentObjectId);
        // The number at the start of the value counts: "-7x" gives -7, while "junk" has none and
        // the size ends at 0.
        EXPECT_EQ(r.size(), c.size);
        // contentIds and contentId name the same field, so the earlier one wins whichever it is:
        // "contentId" c3 before "kvx:contentIds" c1 leaves just c3. Runs of spaces separate ids
        // without making empty ones, so "  c1  c2 " gives two.
        EXPECT_EQ(ids(r), c.contentIds);
    }
    KVXResource r(nullptr);
    // A null list is an error and is not treated as an empty one; the graphic kind below must
    // refuse it with the same message.
    EXPECT_KVX_THROW(r.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException, u"No attributes provided");
    KVXGraphicResource g(nullptr);
    EXPECT_KVX_THROW(g.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException, u"No attributes provided");
}

TEST(ResourceTest, WrittenForms)
{
    // This resource fills the optional fields too, so its two rows show what the flags leave out:
    // 0x10 writes role, mime and href, while 0x41 adds the rest and the nested properties.
    KVXResource plain(u"Title", u"2d streaming graphics", u"application/x-y2d", u"a.y2d");
    plain.setSize(12);
    plain.setObjectId(u"obj");
    plain.setParentObjectId(u"par");
    plain.insertContentID(u"c1");
    plain.insertContentID(u"c2");
    plain.addProperty(u"n", u"v", u"cat", KVXString(), KVXString());

    KVXResource bare(KVXString(), u"thumbnail", u"image/png", u"t.png");
    KVXResource internal(KVXString(), u"font", u"application/x-font", u"f");
    // With an internal href set, the written href is that one and not "f", in both the 0x10 and
    // the 0x48 row.
    internal.setInternalHref(u"S\\x.ef_");
    // The descriptor role is written under 0x10 but gives an empty text under 0x40.
    KVXResource descriptor(KVXString(), u"descriptor", u"text/xml", u"S\\descriptor.xml");
    KVXResource definition(KVXString(), u"object definition", u"text/xml", u"od.xml");
    // The property is there to be left out: the expected element for this role closes itself,
    // whereas the first resource's 0x41 row has a Properties child.
    definition.addProperty(u"n", u"v", KVXString(), KVXString(), KVXString());

    struct Case {
        KVXResource* resource;
        // In the rows below the low bits pick the prefix: 0x41 gives rIrez, 0x42 zArezi, 0x48
        // Data, and 0x40 or 0x10 alone gives kvx. Both 0x80 and 0x100 write nothing for the
        // resource they are tried on.
        uint32_t flags;
        std::string expected;
    } const cases[] = {
        {&plain, 0x10, "<kvx:Resource role=\"2d streaming graphics\" mime=\"application/x-y2d\" href=\"a.y2d\"/>"},
        {&plain, 0x41,
         "<rIrez:Resource role=\"2d streaming graphics\" mime=\"application/x-y2d\" href=\"a.y2d\" title=\"Title\" "
         "size=\"12\" objectId=\"obj\" parentObjectId=\"par\" contentIds=\"c1 c2 \">"
         "<rIrez:Properties id=\"P\"><rIrez:Property name=\"n\" value=\"v\" category=\"cat\"/></rIrez:Properties>"
         "</rIrez:Resource>"},
        {&bare, 0x40, "<kvx:Resource role=\"thumbnail\" mime=\"image/png\" href=\"t.png\"/>"},
        {&bare, 0x42, "<zArezi:Resource role=\"thumbnail\" mime=\"image/png\" href=\"t.png\"/>"},
        {&internal, 0x10, "<kvx:Resource role=\"font\" mime=\"application/x-font\" href=\"S\\x.ef_\"/>"},
        {&internal, 0x48, "<Data:Resource role=\"font\" mime=\"application/x-font\" href=\"S\\x.ef_\"/>"},
        {&descriptor, 0x10, "<kvx:Resource role=\"descriptor\" mime=\"text/xml\" href=\"S\\descriptor.xml\"/>"},
        {&descriptor, 0x40, ""},
        {&definition, 0x40, "<kvx:Resource role=\"object definition\" mime=\"text/xml\" href=\"od.xml\"/>"},
        {&bare, 0x80, ""},
        {&bare, 0x100, ""},
    };
    for (const Case& c : cases) {
        // A fixed id makes the output predictable; it shows up as id="P" on the Properties
        // element, so it has to be set before serializing.
        c.resource->KVXPropertyContainer::setId(u"P");
        EXPECT_EQ(kvxSerialize(*c.resource, c.flags), c.expected) << c.flags;
    }
}

TEST(ResourceTest, DescriptorFormReadsBack)
{
    // The accented title and the space in the href check that text survives both encoding and
    // parsing.
    KVXResource r(u"T\u00E9", u"raster overlay", u"image/tiff", u"a b.tif");
    r.setSize(99);
    r.setObjectId(u"o");
    r.setParentObjectId(u"p");
    r.insertContentID(u"x");
    r.insertContentID(u"y");
    // The 0x41 form is needed here because the 0x10 form drops title, size and the ids. It also
    // fixes the element name that reread must look for.
    std::string doc = kvxSerialize(r, 0x41);
    auto back = reread<KVXResource>(doc, "rIrez:Resource");
    EXPECT_EQ(text(back->title()), u"T\u00E9");
    EXPECT_EQ(text(back->role()), u"raster overlay");
    EXPECT_EQ(text(back->mimeType()), u"image/tiff");
    EXPECT_EQ(text(back->href()), u"a b.tif");
    EXPECT_EQ(back->size(), 99);
    EXPECT_EQ(text(back->objectId()), u"o");
    EXPECT_EQ(text(back->parentObjectId()), u"p");
    // The ids are written with a space after each, as in "x y ", and the trailing one must not
    // come back as a third, empty id.
    EXPECT_EQ(ids(*back), (std::vector<std::u16string>{u"x", u"y"}));
}

TEST(ResourceTest, TitleAndObjectIdFollowEverySetAndClear)
{
    // Each step sets one of the two, through its setter or an attribute;
    // both are read back, and written, after every step.
    struct Step {
        const char* attribute; // null: the setter
        // Chooses the field the step changes: true for the title, false for the object id.
        bool title;
        std::u16string value;
    } const steps[] = {
        {nullptr, false, u"o1"},  {nullptr, true, u"t1"},  {nullptr, false, u""},     {nullptr, true, u""},
        {"title", true, u"t2"},   {"objectId", false, u"o2"}, {"title", true, u""}, {"objectId", false, u""},
        {nullptr, true, u"t3"},   {"title", true, u""},    {"objectId", false, u"o3"}, {nullptr, false, u""},
    };
    // The same steps run on a resource that starts empty and on one constructed with the title
    // "t0", so clearing is also tested on a title that no setter stored.
    for (bool made : {false, true}) {
        std::unique_ptr<KVXResource> r(made ? new KVXResource(u"t0", u"preview", u"image/png", u"p.png")
                                            : new KVXResource(nullptr));
        if (!made) {
            // These three setters give the empty resource the same role, mime and href as the
            // constructed one, so one expected string serves both.
            r->setRole(u"preview");
            r->setMimeType(u"image/png");
            r->setHref(u"p.png");
        }
        // These two strings model the expected state. A step changes one of them and the other
        // must hold: after the first step on the constructed resource, the title is still "t0" and
        // the object id is "o1".
        std::u16string title = made ? u"t0" : u"", objectId;
        for (const Step& step : steps) {
            if (step.attribute) {
                // Copying unit by unit is enough because the values of the steps are plain ASCII.
                std::string value(step.value.begin(), step.value.end());
                // An attribute with an empty value clears the field and does not count as absent:
                // "t3" stored by the setter is gone after title="" is parsed. The temporary list
                // lives until the call returns.
                r->parseAttributeList(KVXAttributeList{step.attribute, value});
            } else if (step.title) {
                r->setTitle(KVXString(step.value.c_str()));
            } else {
                r->setObjectId(KVXString(step.value.c_str()));
            }
            (step.title ? title : objectId) = step.value;
            EXPECT_EQ(text(r->title()), title);
            EXPECT_EQ(text(r->objectId()), objectId);
            // An empty one is left out.
            auto attribute = [](const char* name, const std::u16string& value) {
                // Matches the writer, which drops an empty title or object id together with its
                // name and leading space.
                return value.empty() ? std::string() : std::string(" ") + name + "=\"" +
                                                           std::string(value.begin(), value.end()) + "\"";
            };
            EXPECT_EQ(kvxSerialize(*r, 0x41), "<rIrez:Resource role=\"preview\" mime=\"image/png\" href=\"p.png\"" +
                                                  attribute("title", title) + attribute("objectId", objectId) + "/>");
        }
    }
}

// The internal href is built from the sheet, a backslash, the name and an extension that depends
// on the mime type.
TEST(ResourceTest, PublishedName)
{
    struct Case {
        std::u16string mime, objectId, expectedHref, expectedObjectId;
    } const cases[] = {
        {u"text/xml", u"", u"Sheet1\\E.xml", u"E"},
        {u"image/png-s", u"kept", u"Sheet1\\E.png_s", u"kept"},
        {u"image/jpg", u"", u"Sheet1\\E", u"E"},
        {u"", u"", u"Sheet1\\E", u"E"},
    };
    for (const Case& c : cases) {
        KVXResource r(KVXString(), u"preview", KVXString(c.mime.c_str()), u"href");
        r.setObjectId(KVXString(c.objectId.c_str()));
        // With "Sheet1" and "E", text/xml gives "Sheet1\E.xml" and image/png-s gives
        // "Sheet1\E.png_s", while image/jpg and an empty type get no extension. The name becomes
        // the object id just when none was set, so "kept" stays.
        r.setPublishedName(u"Sheet1", u"E");
        EXPECT_EQ(text(r.internalHref()), c.expectedHref);
        EXPECT_EQ(text(r.objectId()), c.expectedObjectId);
        // Publishing leaves the original href alone; it still says where the resource came from.
        EXPECT_EQ(text(r.href()), u"href");
    }
}

TEST(ResourceTest, InputStreams)
{
    std::string bytes = "0123456789";
    FakePackageReader reader;

    // An attached stream is handed out once; then the package reader is
    // asked, by href, every time.
    KVXResource read(&reader);
    read.setHref(u"S\\e.y2d");
    // This value must not reach the package reader: the calls recorded below carry the plain href.
    read.setInternalHref(u"ignored");
    // The raw pointer is kept so that identity can be checked: the same stream object must come
    // back, not another one with equal bytes.
    auto* attached = new KVXCore::KVXBufferInputStream(bytes.data(), bytes.size());
    // A size of 0 makes the resource take the stream's own length, here 10. Further down an
    // explicit 3 is kept although that stream also holds 10 bytes.
    read.attachInputStream(attached, 0);
    EXPECT_EQ(read.size(), 10);
    EXPECT_TRUE(read.hasAttachedStream());
    // Ownership passes to the caller with the stream, so the unique_ptr deletes it.
    std::unique_ptr<KVXCore::KVXInputStream> first(read.getInputStream(false));
    EXPECT_EQ(first.get(), attached);
    // The reader must not be asked while an attached stream is still waiting to be handed out.
    EXPECT_TRUE(reader.calls.empty());
    for (bool flag : {false, true}) {
        // The attached stream is gone, so both rounds go to the reader, and the flag must be
        // passed on unchanged.
        std::unique_ptr<KVXCore::KVXInputStream> again(read.getInputStream(flag));
        ASSERT_TRUE(again);
        EXPECT_EQ(kvxReadStream(again.get()), reader.bytes);
    }
    EXPECT_EQ(reader.calls, (std::vector<std::pair<std::u16string, bool>>{{u"S\\e.y2d", false}, {u"S\\e.y2d", true}}));

    KVXResource made(KVXString(), u"preview", u"image/png", u"p.png");
    // A resource constructed from its texts has no package reader to fall back on, so it answers
    // null when nothing is attached.
    EXPECT_EQ(made.getInputStream(false), nullptr);
    // This stream is a local object, so the pointers returned below are compared and never put
    // into a unique_ptr.
    KVXCore::KVXBufferInputStream kept(bytes.data(), bytes.size());
    made.attachInputStream(&kept, 3);
    EXPECT_EQ(made.size(), 3);
    EXPECT_EQ(made.getInputStream(false), &kept);
    EXPECT_EQ(made.getInputStream(false), nullptr);
    // Attaching null replaces the earlier size as well: 3 becomes 0.
    made.attachInputStream(nullptr, 0);
    EXPECT_EQ(made.size(), 0);
}

TEST(ResourceTest, ParentAndContentIds)
{
    KVXResource parent(KVXString(), u"preview", u"image/png", u"p");
    KVXResource child(KVXString(), u"preview", u"image/png", u"c");
    // The parent's object id is set before the link is made, and the child then reports it as its
    // own parentObjectId.
    parent.setObjectId(u"P1");
    child.setParentResource(&parent);
    EXPECT_EQ(text(child.parentObjectId()), u"P1");
    child.setParentResource(nullptr);
    EXPECT_TRUE(child.parentObjectId().isEmpty());

    EXPECT_TRUE(child.insertContentID(u"a"));
    // A repeated id is refused with false and leaves the list as it was, so the final order is a,
    // b.
    EXPECT_FALSE(child.insertContentID(u"a"));
    EXPECT_TRUE(child.insertContentID(u"b"));
    EXPECT_EQ(ids(child), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST(GraphicResourceTest, WrittenForms)
{
    // This constructor takes no href, so it is set separately. The empty texts and untouched
    // defaults show what is omitted: the 0x41 row has the transform as its one graphic attribute.
    KVXGraphicResource plain(KVXString(), u"2d streaming graphics", u"application/x-y2d", KVXString(), KVXString(),
                             KVXString(), KVXString());
    plain.setHref(u"g.y2d");

    KVXGraphicResource full(u"T", u"raster overlay", u"image/png", u"Ann", u"Desc", u"t0", u"t1");
    full.setHref(u"g.png");
    // Scales by 2 in the first two axes and keeps the offset 10.5, 20, 0 in the last four numbers.
    // The expected text writes whole values without a decimal point.
    const double transform[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 10.5, 20, 0, 1};
    const double extents[4] = {0, 0, 100, 50};
    // One non-zero number is enough for the clip to be written; the all-zero clip of the first
    // resource is left out.
    const double clip[4] = {0, 0, 0, 1};
    full.setGraphicAttributes(transform, extents, clip, false, 3, 300, KVXGraphicResource::kAlwaysDifferent);

    KVXGraphicResource other(nullptr);
    other.setHref(u"o");
    // Null arrays keep the defaults, and 7 is not a named orientation: it is written as
    // "decoupled", the name that reads back as 3.
    other.setGraphicAttributes(nullptr, nullptr, nullptr, true, 0, 0, 7);

    struct Case {
        // The pointers are to the base class, so the GraphicResource element must come from the
        // object's real kind. Under 0x10 a graphic resource is written as a plain Resource.
        KVXResource* resource;
        uint32_t flags;
        std::string expected;
    } const cases[] = {
        {&plain, 0x41,
         "<rIrez:GraphicResource role=\"2d streaming graphics\" mime=\"application/x-y2d\" href=\"g.y2d\" "
         "transform=\"" + std::string(kIdentity) + "\"/>"},
        {&plain, 0x10,
         "<kvx:Resource role=\"2d streaming graphics\" mime=\"application/x-y2d\" href=\"g.y2d\"/>"},
        {&full, 0x40,
         "<kvx:GraphicResource role=\"raster overlay\" mime=\"image/png\" href=\"g.png\" title=\"T\" author=\"Ann\" "
         "description=\"Desc\" creationTime=\"t0\" modificationTime=\"t1\" orientation=\"alwaysDifferent\" "
         "show=\"false\" zOrder=\"3\" clip=\"0 0 0 1\" extents=\"0 0 100 50\" "
         "transform=\"2 0 0 0 0 2 0 0 0 0 1 0 10.5 20 0 1\" effectiveResolution=\"300\"/>"},
        {&other, 0x40, "<kvx:GraphicResource href=\"o\" orientation=\"decoupled\" transform=\"" +
                           std::string(kIdentity) + "\"/>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvxSerialize(*c.resource, c.flags), c.expected);
}

TEST(GraphicResourceTest, ReadsBack)
{
    KVXGraphicResource g(u"T", u"preview", u"image/png", u"A", u"D", u"C", u"M");
    g.setHref(u"h");
    // These numbers are exact in binary, 0.25 included, so the values read back can be compared
    // for equality with no tolerance.
    const double transform[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0.25};
    const double extents[4] = {-1, -2, 3, 4};
    const double clip[4] = {0.5, 0, 0, 0};
    // Orientation 0 is left out of the loop, as it is the default of a new resource and would
    // prove nothing when read back.
    for (int orientation : {1, 2, 3}) {
        for (bool show : {false, true}) {
            g.setGraphicAttributes(transform, extents, clip, show, -4, 96, orientation);
            auto back = reread<KVXGraphicResource>(kvxSerialize(g, 0x41), "rIrez:GraphicResource");
            // show is written when it is false, so the true rounds rely on the default of the
            // fresh resource.
            EXPECT_EQ(back->show(), show);
            EXPECT_EQ(back->zOrder(), -4);
            EXPECT_EQ(back->effectiveResolution(), 96);
            EXPECT_EQ(back->orientation(), orientation);
            EXPECT_EQ(std::vector<double>(back->transform(), back->transform() + 16),
                      std::vector<double>(transform, transform + 16));
            EXPECT_EQ(std::vector<double>(back->extents(), back->extents() + 4),
                      std::vector<double>(extents, extents + 4));
            EXPECT_EQ(std::vector<double>(back->clip(), back->clip() + 4), std::vector<double>(clip, clip + 4));
            EXPECT_EQ(text(back->author()), u"A");
            EXPECT_EQ(text(back->description()), u"D");
            EXPECT_EQ(text(back->creationTime()), u"C");
            EXPECT_EQ(text(back->modificationTime()), u"M");
            EXPECT_EQ(text(back->title()), u"T");
        }
    }
}

TEST(GraphicResourceTest, AttributeEdges)
{
    struct Case {
        KVXAttributeList attributes;
        int32_t orientation;
        bool show;
        std::vector<double> extents;
    } cases[] = {
        {{"orientation", "alwaysInSyncX"}, 0, true, {0, 0, 0, 0}},
        {{"orientation", "decoupled", "orientation", "alwaysInSync"}, 3, true, {0, 0, 0, 0}},
        {{"show", "yes"}, 0, true, {0, 0, 0, 0}},
        {{"show", "no", "rIrez:show", "1"}, 0, false, {0, 0, 0, 0}},
        // A short list reads the numbers it has; the rest are 0.
        {{"extents", "1.5 2"}, 0, true, {1.5, 2, 0, 0}},
        {{"zArezi:extents", " 1,5  -2 3e+1 4 99"}, 0, true, {1.5, -2, 30, 4}},
    };
    for (Case& c : cases) {
        KVXGraphicResource g(nullptr);
        g.parseAttributeList(c.attributes);
        // The whole name has to match: "alwaysInSyncX" leaves the default 0. Of two orientations
        // the first counts, so "decoupled" gives 3.
        EXPECT_EQ(g.orientation(), c.orientation);
        // "yes" leaves show true and "no" makes it false; the later "1" under another prefix is
        // ignored.
        EXPECT_EQ(g.show(), c.show);
        // A comma inside a number is a decimal point and not a separator: " 1,5  -2 3e+1 4 99"
        // reads as 1.5, -2, 30 and 4. The fifth number is dropped because there are four places.
        EXPECT_EQ(std::vector<double>(g.extents(), g.extents() + 4), c.extents);
    }
    // A value that is not one of the names keeps what was there.
    KVXGraphicResource g(nullptr);
    g.setGraphicAttributes(nullptr, nullptr, nullptr, true, 0, 0, 2);
    g.parseAttributeList(KVXAttributeList{"orientation", "none"});
    EXPECT_EQ(g.orientation(), 2);
    // Null arrays keep the values held.
    const double t[16] = {3};
    // The rest of this array is zero, so the 3 in front cannot be mistaken for the identity's 1
    // when the second call passes null.
    g.setGraphicAttributes(t, nullptr, nullptr, false, 1, 2, 0);
    g.setGraphicAttributes(nullptr, nullptr, nullptr, true, 0, 0, 0);
    EXPECT_EQ(g.transform()[0], 3);
}

TEST(ImageResourceTest, WrittenAndRead)
{
    KVXImageResource image(u"I", u"raster overlay", u"image/tiff", KVXString(), KVXString(), KVXString(),
                           KVXString());
    image.setHref(u"i.tif");
    // A new image writes none of its own attributes, which leaves the graphic form under another
    // element name.
    EXPECT_EQ(kvxSerialize(image, 0x40), "<kvx:ImageResource role=\"raster overlay\" mime=\"image/tiff\" "
                                         "href=\"i.tif\" title=\"I\" transform=\"" +
                                             std::string(kIdentity) + "\"/>");
    EXPECT_EQ(kvxSerialize(image, 0x10), "<kvx:Resource role=\"raster overlay\" mime=\"image/tiff\" href=\"i.tif\"/>");

    const double original[4] = {0, 0, 640, 480};
    image.setImageAttributes(24, true, true, 200, original);
    // The null arrays keep the identity transform, so the text below differs from the first one by
    // show, zOrder and the image attributes.
    image.setGraphicAttributes(nullptr, nullptr, nullptr, false, 2, 0, 0);
    std::string doc = kvxSerialize(image, 0x41);
    EXPECT_EQ(doc, "<rIrez:ImageResource role=\"raster overlay\" mime=\"image/tiff\" href=\"i.tif\" title=\"I\" "
                   "show=\"false\" zOrder=\"2\" transform=\"" +
                       std::string(kIdentity) +
                       "\" scanned=\"true\" invertColors=\"true\" scannedResolution=\"200\" colorDepth=\"24\" "
                       "originalExtents=\"0 0 640 480\"/>");
    // Reading back checks the inherited graphic fields together with the image's own, as both come
    // from one attribute list.
    auto back = reread<KVXImageResource>(doc, "rIrez:ImageResource");
    EXPECT_EQ(back->colorDepth(), 24);
    EXPECT_TRUE(back->scanned());
    EXPECT_TRUE(back->invertColors());
    EXPECT_EQ(back->scannedResolution(), 200);
    EXPECT_EQ(back->originalExtents()[2], 640);
    EXPECT_FALSE(back->show());
    EXPECT_EQ(back->zOrder(), 2);

    KVXImageResource odd(nullptr);
    odd.parseAttributeList(KVXAttributeList{"colorDepth", "300", "scannedResolution", "-5", "scanned", "false"});
    // The colour depth keeps the low eight bits of what is read: 300 - 256 = 44.
    EXPECT_EQ(odd.colorDepth(), 44);
    // A negative resolution is stored as read, although the writer leaves it out.
    EXPECT_EQ(odd.scannedResolution(), -5);
    EXPECT_FALSE(odd.scanned());
    // Neither a non-positive resolution nor a zero depth is written.
    odd.setImageAttributes(0, false, false, -5, nullptr);
    EXPECT_EQ(kvxSerialize(odd, 0x40), "<kvx:ImageResource transform=\"" + std::string(kIdentity) + "\"/>");
}

TEST(FontResourceTest, WrittenAndRead)
{
    KVXFontResource font(nullptr);
    font.setRole(u"font");
    font.setHref(u"f.ef_");
    // Unlike the optional texts, request, privilege and characterCode are written even when they
    // hold their defaults.
    EXPECT_EQ(kvxSerialize(font, 0x40), "<kvx:FontResource role=\"font\" href=\"f.ef_\" request=\"0\" "
                                        "privilege=\"noEmbedding\" characterCode=\"unicode\"/>");
    EXPECT_EQ(kvxSerialize(font, 0x10), "<kvx:Resource role=\"font\" href=\"f.ef_\"/>");

    struct Case {
        int32_t privilege, characterCode;
        const char *privilegeText, *characterCodeText;
    } const cases[] = {
        {1, 1, "previewPrint", "unicode"},
        {2, 2, "editable", "symbol"},
        {3, 3, "installable", "glyphIdx"},
        {4, 3, "noEmbedding", "glyphIdx"},
    };
    // The same font object serves all the cases, and each round sets every field it checks.
    for (const Case& c : cases) {
        font.setPrivilege(c.privilege);
        font.setCharacterCode(c.characterCode);
        font.setRequest(-2);
        font.setLogfontName(u"Arial");
        font.setCanonicalName(u"Arial Regular");
        std::string doc = kvxSerialize(font, 0x42);
        // Searching for the name, the equals sign and both quotes makes the whole value match and
        // not just its beginning.
        EXPECT_NE(doc.find(std::string("privilege=\"") + c.privilegeText + "\""), std::string::npos) << doc;
        EXPECT_NE(doc.find(std::string("characterCode=\"") + c.characterCodeText + "\""), std::string::npos) << doc;
        auto back = reread<KVXFontResource>(doc, "zArezi:FontResource");
        EXPECT_EQ(back->privilege(), c.privilege);
        EXPECT_EQ(back->characterCode(), c.characterCode);
        EXPECT_EQ(back->request(), -2);
        EXPECT_EQ(text(back->logfontName()), u"Arial");
        EXPECT_EQ(text(back->canonicalName()), u"Arial Regular");
    }
    // Unknown names leave the fields; values out of range are written as the last name.
    KVXFontResource odd(nullptr);
    // Names are matched by case: "Editable" is not "editable", so the privilege stays at its
    // default.
    odd.parseAttributeList(KVXAttributeList{"privilege", "Editable", "characterCode", "ascii"});
    EXPECT_EQ(odd.privilege(), KVXFontResource::kNoEmbedding);
    EXPECT_EQ(odd.characterCode(), KVXFontResource::kUnicode);
    // 9 lies above the named values and 0 below them, so both ends of the range are tried.
    odd.setPrivilege(9);
    odd.setCharacterCode(0);
    EXPECT_EQ(kvxSerialize(odd, 0x40),
              "<kvx:FontResource request=\"0\" privilege=\"noEmbedding\" characterCode=\"glyphIdx\"/>");
}
