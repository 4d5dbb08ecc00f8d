/*
 * Tests how a sheet section is built, written as a descriptor and read back. Most tests compare
 * the written XML as exact text, so attribute order and omitted defaults count as part of the
 * format. For reading, the descriptor bytes go into an in-memory package reader, are attached to a
 * new section as a resource and are then parsed from there. The remaining tests cover the manifest
 * form, the viewer interface, the factory and replacing the paper.
 */
#include "tests/package/SectionTestSupport.h"

#include "kvx/package/sections/Interface.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/sections/SheetSection.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// A sheet with something in every part of its descriptor.
std::unique_ptr<KVXEPlotSection> fullSheet()
{
    const double clip[4] = {1, 2, 3, 4.5};
    // This paper is a local that ends with the function, while the sheet is written later, so the
    // sheet needs a copy of its own.
    KVXPaper paper(297, 210, KVXPaper::kMillimetres, 0x102030, clip, 0);
    std::unique_ptr<KVXEPlotSection> sheet(
        new KVXEPlotSection(u"Ground floor \u00E9", u"OBJ-1", 3.0, KVXSource(u"a.dwg", u"cad", u"SRC"), 0xFF8000, &paper));
    sheet->rename(u"ID1");
    // The angle brackets here and the ampersand in "Ann & Bo" must be escaped on writing, or the
    // descriptor would not be well-formed and the texts would not come back unchanged.
    sheet->setLabel(u"Label <1>");
    sheet->setLabelIconResourceID(u"ICON");
    sheet->setInitialURI(u"view://top");
    sheet->addProperty(u"Scale", u"1:100", u"Drawing", u"text", u"");
    sheet->addProperty(u"Author", u"Ann & Bo", u"", u"", u"");

    KVXResource* plain = kvxResource(u"2d streaming graphics", u"s\\a.y2d", u"R1");
    // Two content ids on one resource should give two entries for it in the content map after
    // reading.
    plain->insertContentID(u"C1");
    plain->insertContentID(u"C2");
    plain->setSize(1234);
    plain->addProperty(u"Layer", u"0", u"", u"", u"");
    // The resources are passed as raw pointers and not deleted here; the sheet is relied on to
    // keep them.
    sheet->addResource(plain, true, true, true, nullptr);

    KVXGraphicResource* graphic =
        new KVXGraphicResource(u"G", u"2d vector overlay", u"application/y2d", u"me", u"desc", u"t0", u"t1");
    graphic->setHref(u"s\\g.y2d");
    // Element 12 is the 5 that starts the last row, and the round trip reads back that element.
    const double transform[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    const double extents[4] = {0, 0, 10, 20};
    // The false, 3 and final 2 come back as show(), zOrder() and orientation(). Hiding the graphic
    // means that a reader which ignored the attribute and left it shown would be caught.
    graphic->setGraphicAttributes(transform, extents, nullptr, false, 3, 300, 2);
    sheet->addResource(graphic, true, true, true, nullptr);

    KVXImageResource* image = new KVXImageResource(u"I", u"raster overlay", u"image/png", u"", u"", u"", u"");
    image->setHref(u"s\\i.png");
    const double original[4] = {0, 0, 640, 480};
    image->setImageAttributes(24, true, true, 200, original);
    sheet->addResource(image, true, true, true, nullptr);

    KVXFontResource* font = new KVXFontResource(nullptr);
    font->setRole(u"font");
    font->setMimeType(u"application/x-font");
    font->setHref(u"s\\f.ttf");
    font->setPrivilege(2);
    font->setLogfontName(u"Sans");
    sheet->addResource(font, true, true, true, nullptr);
    return sheet;
}

// Attaches the descriptor before calling readDescriptor, which needs it in the section. The
// section and its resources keep a pointer to the reader, so the caller's reader must outlive the
// returned sheet.
std::unique_ptr<KVXEPlotSection> readBack(const std::string& descriptor, KVXTestPackageReader& reader)
{
    std::unique_ptr<KVXEPlotSection> sheet(new KVXEPlotSection(u"s", u"", &reader));
    kvxGiveDescriptor(*sheet, reader, descriptor);
    sheet->readDescriptor(nullptr);
    return sheet;
}

} // namespace

TEST(SheetSectionTest, WriterConstructorWritesTheBareRoot)
{
    KVXEPlotSection sheet(u"Plan", u"OBJ1", 2.0, KVXSource(), 0xFF8000, nullptr);
    EXPECT_EQ(wide(sheet.type()), u"com.quorvex.kvx.rIrez");
    // The built version is a float widened to double, about 1.2000000477, so comparing it with
    // plain 1.2 would fail.
    EXPECT_EQ(sheet.version(), double(1.2f));
    // The colour is split into bytes and written in decimal: 0xFF8000 gives 255, 128 and 0. With
    // no paper, properties or resources, the root closes itself.
    EXPECT_EQ(kvxDescriptor(sheet), "<rIrez:Page xmlns:rIrez=\"KVX-rIrez:1.2\" version=\"1.2\" objectId=\"OBJ1\" "
                                    "name=\"Plan\" plotOrder=\"2\" color=\"255 128 0\"/>");
}

TEST(SheetSectionTest, WhiteWritesNoColourAndAPaperWithoutClipWritesNoClip)
{
    KVXPaper paper;
    KVXEPlotSection sheet(u"P", u"", 1.0, KVXSource(), KVXEPlotSection::kWhite, &paper);
    // The empty object id and the sheet's white colour are left out, but the paper's white colour
    // is still written.
    EXPECT_EQ(kvxDescriptor(sheet), "<rIrez:Page xmlns:rIrez=\"KVX-rIrez:1.2\" version=\"1.2\" name=\"P\" plotOrder=\"1\">"
                                    "<rIrez:Paper units=\"in\" width=\"0\" height=\"0\" color=\"255 255 255\"/>"
                                    "</rIrez:Page>");
    KVXTestPackageReader reader;
    // A missing colour reads as white, so nothing is lost by leaving it out.
    EXPECT_EQ(readBack(kvxDescriptor(sheet), reader)->color(), KVXEPlotSection::kWhite);
}

TEST(SheetSectionTest, DescriptorRoundTripsFieldByField)
{
    std::unique_ptr<KVXEPlotSection> sheet = fullSheet();
    std::string written = kvxDescriptor(*sheet);
    EXPECT_TRUE(kvxWellFormed(written)) << written;

    // Declared before the sheet that uses it, so the reader is destroyed after that sheet.
    KVXTestPackageReader reader;
    std::unique_ptr<KVXEPlotSection> back = readBack(written, reader);
    EXPECT_EQ(wide(back->title()), u"Ground floor \u00E9");
    EXPECT_EQ(wide(back->objectId()), u"OBJ-1");
    // The text "1.2" is parsed as a double, so here the plain literal matches, unlike the float
    // value of a newly built sheet.
    EXPECT_EQ(back->version(), 1.2);
    EXPECT_EQ(back->plotOrder(), 3.0);
    EXPECT_EQ(back->color(), 0xFF8000u);
    ASSERT_TRUE(back->paper());
    EXPECT_EQ(back->paper()->width(), 297);
    EXPECT_EQ(back->paper()->height(), 210);
    EXPECT_EQ(back->paper()->units(), KVXPaper::kMillimetres);
    EXPECT_EQ(back->paper()->color(), 0x102030u);
    EXPECT_EQ(back->paper()->clip()[3], 4.5);
    EXPECT_EQ(wide(back->label()), u"Label <1>");
    EXPECT_EQ(wide(back->labelIconResourceID()), u"ICON");
    EXPECT_EQ(wide(back->initialURI()), u"view://top");
    // The original's list is taken after it was written, so it is compared in the state that
    // writing left it in.
    EXPECT_EQ(kvxPropertyList(*back), kvxPropertyList(*sheet));
    EXPECT_EQ(back->resourceCount(), sheet->resourceCount() + 1); // and its own descriptor

    KVXResource* plain = back->findResourceByHREF(u"s\\a.y2d");
    ASSERT_TRUE(plain);
    EXPECT_EQ(wide(plain->objectId()), u"R1");
    EXPECT_EQ(plain->size(), 1234);
    // Resources read from a descriptor get the section's reader, through which their own bytes can
    // later be extracted.
    EXPECT_EQ(plain->packageReader(), &reader);
    // The property has no category, so nothing stands before the slash.
    EXPECT_EQ(kvxPropertyList(*plain), "/Layer=0;");
    EXPECT_EQ(back->contentMap().count(plain), 2u);

    // The cast succeeds only if reading built the graphic subclass and not a plain resource; the
    // image and font checks below work the same way.
    KVXGraphicResource* graphic = dynamic_cast<KVXGraphicResource*>(back->findResourceByHREF(u"s\\g.y2d"));
    ASSERT_TRUE(graphic);
    EXPECT_FALSE(graphic->show());
    EXPECT_EQ(graphic->zOrder(), 3);
    EXPECT_EQ(graphic->transform()[12], 5);
    EXPECT_EQ(graphic->orientation(), 2);
    KVXImageResource* image = dynamic_cast<KVXImageResource*>(back->findResourceByHREF(u"s\\i.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->colorDepth(), 24);
    EXPECT_TRUE(image->scanned());
    KVXFontResource* font = dynamic_cast<KVXFontResource*>(back->findResourceByHREF(u"s\\f.ttf"));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->privilege(), 2);
    EXPECT_EQ(wide(font->logfontName()), u"Sans");

    // Everything read comes back out the same way.
    EXPECT_EQ(kvxWithoutNewIds(kvxDescriptor(*back)), kvxWithoutNewIds(written));
}

TEST(SheetSectionTest, ALabelPropertySetsTheLabelAndStays)
{
    KVXTestPackageReader reader;
    // The elements carry no prefix and the label has the category "any", so it must be recognised
    // by its name, whatever the category.
    std::unique_ptr<KVXEPlotSection> back =
        readBack("<Page name=\"x\"><Properties><Property name=\"_Label\" value=\"Hello\" category=\"any\"/>"
                 "<Property name=\"_InitialURI\" value=\"u\" category=\"hidden\"/></Properties></Page>",
                 reader);
    EXPECT_EQ(wide(back->label()), u"Hello");
    EXPECT_EQ(wide(back->initialURI()), u"u");
    // Taking over the label and URI must not use up their properties: both stay listed, with their
    // categories and in their order.
    EXPECT_EQ(kvxPropertyList(*back), "any/_Label=Hello;hidden/_InitialURI=u;");
}

TEST(SheetSectionTest, WithoutPublishedDescriptorOnlyTheRootIsWritten)
{
    KVXEPlotSection sheet(u"P", u"O", 1.0, KVXSource(), KVXEPlotSection::kWhite, nullptr);
    sheet.setLabel(u"L");
    sheet.addResource(kvxResource(u"thumbnail", u"s\\t.png"), true, true, true, nullptr);
    KVXSection::tPublishOptions options;
    // The switch drops the label and the thumbnail, while the root keeps its own attributes.
    options.publishDescriptor = false;
    sheet.setPublishOptions(options);
    EXPECT_EQ(kvxDescriptor(sheet),
              "<rIrez:Page xmlns:rIrez=\"KVX-rIrez:1.2\" version=\"1.2\" objectId=\"O\" name=\"P\" plotOrder=\"1\"/>");
    // Neither setting the label nor this reduced write may leave a property behind in the sheet.
    EXPECT_EQ(sheet.propertyCount(), 0u);
}

TEST(SheetSectionTest, OtherFormsWriteThePlainSection)
{
    KVXEPlotSection sheet(u"Plan", u"", 1.0, KVXSource(), 0, nullptr);
    sheet.rename(u"X");
    KVXCore::KVXUUID ids;
    // The manifest name is the section type, an underscore and the name given by rename, here "X".
    EXPECT_EQ(kvxSerialize(sheet, kKVXXMLManifest, &ids),
              "<kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"com.quorvex.kvx.rIrez_X\" title=\"Plan\">"
              "<kvx:Source/><kvx:Toc/></kvx:Section>");
    // With no form flag set, nothing is written at all.
    EXPECT_EQ(kvxSerialize(sheet, 0, &ids), "");
}

TEST(SheetSectionTest, InterfaceAndFactory)
{
    KVXEPlotSection sheet(u"n", u"t", nullptr);
    std::unique_ptr<KVXInterface> interface(sheet.buildInterface());
    ASSERT_TRUE(interface);
    EXPECT_EQ(wide(interface->name()), u"rIrez");
    EXPECT_EQ(wide(interface->objectId()), KVXInterface::rIrezID);
    EXPECT_EQ(wide(interface->href()), KVXInterface::viewerHref);

    KVXEPlotSection::Factory factory;
    EXPECT_EQ(wide(factory.type()), u"com.quorvex.kvx.rIrez");
    KVXTestPackageReader reader;
    // Without a type argument the factory builds its own kind, a sheet, which keeps the defaults
    // of plot order -1 and white.
    std::unique_ptr<KVXSection> built(factory.build(u"name", u"title", &reader));
    KVXEPlotSection* asSheet = dynamic_cast<KVXEPlotSection*>(built.get());
    ASSERT_TRUE(asSheet);
    EXPECT_EQ(wide(asSheet->name()), u"name");
    EXPECT_EQ(asSheet->packageReader(), &reader);
    EXPECT_EQ(asSheet->plotOrder(), -1.0);
    EXPECT_EQ(asSheet->color(), KVXEPlotSection::kWhite);
    // With an explicit type that is not the sheet's, the same factory falls back to a plain
    // section carrying that type.
    std::unique_ptr<KVXSection> plain(factory.build(u"other", u"n", u"t", &reader));
    EXPECT_FALSE(dynamic_cast<KVXEPlotSection*>(plain.get()));
    EXPECT_EQ(wide(plain->type()), u"other");
}

TEST(SheetSectionTest, PaperAndColourChangeWithoutTouchingTheRareParts)
{
    KVXEPlotSection sheet(u"n", u"t", nullptr);
    EXPECT_FALSE(sheet.paper());
    // Removing a paper that is not there must be harmless.
    sheet.setPaper(nullptr);
    EXPECT_FALSE(sheet.paper());
    KVXPaper given(100, 50, KVXPaper::kInches, 0x0000FF, nullptr, 1);
    sheet.setPaper(&given);
    // Changing the caller's paper afterwards shows that the sheet took a copy: its width stays
    // 100.
    given.setSize(1, 1);
    ASSERT_TRUE(sheet.paper());
    EXPECT_NE(sheet.paper(), &given);
    EXPECT_EQ(sheet.paper()->width(), 100);
    sheet.setLabel(u"L");
    sheet.setInitialURI(u"view://top");
    sheet.setColor(0x123456);
    // Dropping the paper must leave the label, the URI and the colour set just before.
    sheet.setPaper(nullptr);
    EXPECT_FALSE(sheet.paper());
    EXPECT_EQ(wide(sheet.label()), u"L");
    EXPECT_EQ(wide(sheet.initialURI()), u"view://top");
    EXPECT_EQ(sheet.color(), 0x123456u);
    sheet.setPaper(&given);
    // The width is now 1 because the caller's paper was resized after the first copy, and this
    // call copies it afresh.
    EXPECT_EQ(sheet.paper()->width(), 1);
    EXPECT_EQ(wide(sheet.label()), u"L");
}
