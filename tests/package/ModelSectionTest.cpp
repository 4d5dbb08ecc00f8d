/*
 * Tests the descriptor of KVXZAreziSection, the XML text that holds its title, version, units,
 * properties and resources. A section filled by hand is written out, the text is placed in a test
 * package reader, and a second section reads it back through readDescriptor. The remaining tests
 * cover a descriptor that breaks off midway, and the interface and factory of the section.
 */
#include "tests/package/SectionTestSupport.h"

#include "kvx/package/sections/Interface.h"
#include "kvx/package/sections/ModelSection.h"
#include "kvx/package/sections/Units.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

std::unique_ptr<KVXZAreziSection> readBack(const std::string& descriptor, KVXTestPackageReader& reader)
{
    // The section starts with an empty title, so a title found later can come only from the
    // descriptor. The descriptor has to be in the reader before readDescriptor runs. The reader is
    // passed in by the caller and should outlive the returned section.
    std::unique_ptr<KVXZAreziSection> model(new KVXZAreziSection(u"s", u"", &reader));
    kvxGiveDescriptor(*model, reader, descriptor);
    model->readDescriptor(nullptr);
    return model;
}

} // namespace

TEST(ModelSectionTest, DescriptorCarriesNoObjectId)
{
    KVXZAreziSection model(u"m", u"Engine", nullptr);
    model.setObjectId(u"NOT-WRITTEN");
    model.setVersion(1.0);
    model.setPlotOrder(4.5);
    // The name attribute carries the section's title, Engine, and not its name m.
    EXPECT_EQ(kvxDescriptor(model), "<zArezi:Space xmlns:zArezi=\"KVX-zArezi:1.0\" version=\"1.0\" name=\"Engine\" "
                                    "plotOrder=\"4.5\"/>");
}

TEST(ModelSectionTest, DescriptorRoundTripsFieldByField)
{
    KVXZAreziSection model(u"m", u"Engine", nullptr);
    model.setVersion(1.1);
    model.setPlotOrder(2);
    KVXUnits units;
    units.setType(u"millimeters");
    model.setUnits(&units);
    model.setLabel(u"Motor");
    model.addProperty(u"Mass", u"12", u"Physics", u"double", u"kg");
    model.addResource(kvxResource(u"3d streaming graphics", u"m\\model.bin", u"R3"), true, true, true, nullptr);
    KVXGraphicResource* graphic = new KVXGraphicResource(u"G", u"texture", u"image/png", u"", u"", u"", u"");
    graphic->setHref(u"m\\tex.png");
    model.addResource(graphic, true, true, true, nullptr);

    std::string written = kvxDescriptor(model);
    EXPECT_NE(written.find("<zArezi:Units type=\"millimeters\"/>"), std::string::npos) << written;
    EXPECT_TRUE(kvxWellFormed(written)) << written;

    KVXTestPackageReader reader;
    std::unique_ptr<KVXZAreziSection> back = readBack(written, reader);
    EXPECT_EQ(wide(back->title()), u"Engine");
    EXPECT_EQ(back->version(), 1.1);
    EXPECT_EQ(back->plotOrder(), 2);
    ASSERT_TRUE(back->units());
    EXPECT_EQ(wide(back->units()->type()), u"millimeters");
    EXPECT_EQ(wide(back->label()), u"Motor");
    EXPECT_EQ(kvxPropertyList(*back), kvxPropertyList(model));
    ASSERT_TRUE(back->findResourceByHREF(u"m\\model.bin"));
    EXPECT_EQ(wide(back->findResourceByHREF(u"m\\model.bin")->role()), u"3d streaming graphics");
    // The class matters as well as the href: the texture must come back as a graphic resource, not
    // as a plain one.
    EXPECT_TRUE(dynamic_cast<KVXGraphicResource*>(back->findResourceByHREF(u"m\\tex.png")));
    // The ids made while writing can differ between two equal sections, so both texts go through
    // kvxWithoutNewIds before they are compared.
    EXPECT_EQ(kvxWithoutNewIds(kvxDescriptor(*back)), kvxWithoutNewIds(written));
}

TEST(ModelSectionTest, UnitsAreProvidedAsSoonAsTheirStartTagIsRead)
{
    // The document breaks inside "Units": the units are kept all the same.
    KVXTestPackageReader reader;
    KVXZAreziSection model(u"s", u"", &reader);
    kvxGiveDescriptor(model, reader, "<Space><Units type=\"feet\"><broken</Units></Space>");
    // readDescriptor throws but does not undo what it has already set, so a caller that catches
    // the exception may hold a partly filled section.
    EXPECT_THROW(model.readDescriptor(nullptr), KVXCore::KVXIOException);
    ASSERT_TRUE(model.units());
    EXPECT_EQ(wide(model.units()->type()), u"feet");
}

TEST(ModelSectionTest, InterfaceAndFactory)
{
    KVXZAreziSection model(u"n", u"t", nullptr);
    // buildInterface returns a new object that the caller must delete, as does the factory's build
    // below.
    std::unique_ptr<KVXInterface> interface(model.buildInterface());
    ASSERT_TRUE(interface);
    EXPECT_EQ(wide(interface->name()), u"zArezi");
    EXPECT_EQ(wide(interface->objectId()), KVXInterface::zAreziID);

    KVXZAreziSection::Factory factory;
    EXPECT_EQ(wide(factory.type()), u"com.quorvex.kvx.zArezi");
    std::unique_ptr<KVXSection> built(factory.build(u"name", u"title", nullptr));
    EXPECT_TRUE(dynamic_cast<KVXZAreziSection*>(built.get()));
    EXPECT_EQ(wide(built->type()), u"com.quorvex.kvx.zArezi");
}
