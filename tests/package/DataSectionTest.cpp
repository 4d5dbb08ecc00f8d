/*
 * Writes data sections as XML descriptors, reads the text back into fresh sections and compares
 * the two, then checks the section's interface and factory. In a round trip the text goes to a
 * test reader, and readDescriptor() fills the new section from there. Single fields are compared
 * first, so a failure names the field, and the two whole descriptors last.
 */
#include "tests/package/SectionTestSupport.h"

#include "kvx/package/sections/DataSection.h"
#include "kvx/package/sections/Interface.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

std::unique_ptr<KVXDataSection> readBack(const std::string& descriptor, KVXTestPackageReader& reader)
{
    // Starts with an empty title, so a title found later can only come from the descriptor. The
    // section is given a pointer to the reader, which callers keep alive for as long as they use
    // the section.
    std::unique_ptr<KVXDataSection> data(new KVXDataSection(u"s", u"", &reader));
    // Has to come before readDescriptor(), which gets its text through the reader.
    kvxGiveDescriptor(*data, reader, descriptor);
    data->readDescriptor(nullptr);
    return data;
}

} // namespace

TEST(DataSectionTest, DescriptorRoundTripsFieldByField)
{
    KVXDataSection data(u"d", u"Schedule", nullptr);
    data.setObjectId(u"D1");
    data.setVersion(1.0);
    data.setPlotOrder(7);
    data.setInitialURI(u"data://first");
    data.addProperty(u"Rows", u"12", u"Table", u"", u"");
    data.addResource(kvxResource(u"metadata", u"d\\rows.xml", u"R9"), true, true, true, nullptr);
    KVXImageResource* image = new KVXImageResource(u"I", u"preview", u"image/png", u"", u"", u"", u"");
    image->setHref(u"d\\p.png");
    data.addResource(image, true, true, true, nullptr);

    std::string written = kvxDescriptor(data);
    // rfind with position 0 tries only the start of the text, so a result of 0 means that the
    // descriptor begins with this root element. Its name attribute carries the title "Schedule",
    // not the section name "d".
    EXPECT_EQ(written.rfind("<Data:Section xmlns:Data=\"KVX-Data:1.0\" version=\"1.0\" objectId=\"D1\" "
                            "name=\"Schedule\" plotOrder=\"7\">",
                            0),
              0u)
        << written;
    EXPECT_TRUE(kvxWellFormed(written)) << written;

    KVXTestPackageReader reader;
    std::unique_ptr<KVXDataSection> back = readBack(written, reader);
    EXPECT_EQ(wide(back->title()), u"Schedule");
    EXPECT_EQ(wide(back->objectId()), u"D1");
    EXPECT_EQ(back->version(), 1.0);
    EXPECT_EQ(back->plotOrder(), 7);
    EXPECT_EQ(wide(back->initialURI()), u"data://first");
    EXPECT_EQ(kvxPropertyList(*back), kvxPropertyList(data));
    EXPECT_TRUE(back->findResourceByHREF(u"d\\rows.xml"));
    // The cast shows that the resource came back as an image and not just as a plain resource with
    // the same href.
    EXPECT_TRUE(dynamic_cast<KVXImageResource*>(back->findResourceByHREF(u"d\\p.png")));
    EXPECT_EQ(kvxWithoutNewIds(kvxDescriptor(*back)), kvxWithoutNewIds(written));
}

TEST(DataSectionTest, AGraphicResourceIsWrittenButNotReadBack)
{
    KVXDataSection data(u"d", u"T", nullptr);
    KVXGraphicResource* graphic = new KVXGraphicResource(u"G", u"preview", u"image/png", u"", u"", u"", u"");
    graphic->setHref(u"d\\g.png");
    data.addResource(graphic, true, true, true, nullptr);
    std::string written = kvxDescriptor(data);
    EXPECT_NE(written.find("<Data:GraphicResource "), std::string::npos) << written;

    KVXTestPackageReader reader;
    // The lookup finds nothing although the element was written, so reading a descriptor and
    // writing it again drops graphic resources.
    EXPECT_FALSE(readBack(written, reader)->findResourceByHREF(u"d\\g.png"));
}

TEST(DataSectionTest, InterfaceAndFactory)
{
    KVXDataSection data(u"n", u"t", nullptr);
    std::unique_ptr<KVXInterface> interface(data.buildInterface());
    ASSERT_TRUE(interface);
    EXPECT_EQ(wide(interface->name()), u"Data");
    EXPECT_EQ(wide(interface->objectId()), KVXInterface::dataID);

    KVXDataSection::Factory factory;
    EXPECT_EQ(wide(factory.type()), u"com.quorvex.kvx.Data");
    std::unique_ptr<KVXSection> built(factory.build(u"name", u"title", nullptr));
    EXPECT_TRUE(dynamic_cast<KVXDataSection*>(built.get()));
}
