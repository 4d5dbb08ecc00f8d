/*
 * Checks the base class of codec properties through two small subclasses, one that fills the
 * inherited fields in its constructor and one that leaves them alone. The clones are made by copy
 * construction, so they keep the concrete type and get texts of their own.
 */
#include "PixloreTestSupport.h"

#include "pixlore/codecs/properties/FormatCodecPropertyInterface.h"

#include <memory>

using namespace Pixlore;

namespace {

// A concrete property as the codecs write them.
class SampleDensity : public FormatCodecPropertyInterface {
public:
    SampleDensity()
    {
        _id = kDensity;
        _valueType = kStructured;
        _flagB = true;
        _name = AsciiStringBuffer("Density");
        _description = AsciiStringBuffer("Pixels per unit");
        _accessMode = 2;
        _status = 1;
    }
    // Each concrete class needs its own clone: the copy constructor named here decides the type of
    // the result, while the base part carries the fields.
    FormatCodecPropertyInterface* clone() const override { return new SampleDensity(*this); }
};

// Sets nothing, so its getters show the defaults of the base.
class BareProperty : public FormatCodecPropertyInterface {
public:
    FormatCodecPropertyInterface* clone() const override { return new BareProperty(*this); }
};

} // namespace

TEST(FormatCodecProperty, DefaultsOfTheBase)
{
    BareProperty bare;
    EXPECT_FALSE(bare.getFlagA());
    EXPECT_FALSE(bare.getFlagB());
    EXPECT_TRUE(bare.getName().isEmpty());
    EXPECT_TRUE(bare.getDescription().isEmpty());
    // Access mode and status start at -1, which tells them apart from a value of 0.
    EXPECT_EQ(bare.getAccessMode(), -1);
    EXPECT_EQ(bare.getStatus(), -1);
}

TEST(FormatCodecProperty, CloneCopiesEveryFieldAndOwnsItsTexts)
{
    std::unique_ptr<FormatCodecPropertyInterface> original(new SampleDensity);
    std::unique_ptr<FormatCodecPropertyInterface> copy(original->clone());
    EXPECT_NE(dynamic_cast<SampleDensity*>(copy.get()), nullptr);
    EXPECT_EQ(copy->getId(), FormatCodecPropertyInterface::kDensity);
    EXPECT_EQ(copy->getValueType(), FormatCodecPropertyInterface::kStructured);
    EXPECT_FALSE(copy->getFlagA());
    EXPECT_TRUE(copy->getFlagB());
    EXPECT_EQ(copy->getAccessMode(), 2);
    EXPECT_EQ(copy->getStatus(), 1);
    EXPECT_EQ(copy->getName(), AsciiStringBuffer("Density"));
    // Equal text at different addresses: the clone has its own buffer.
    EXPECT_NE(copy->getName().data(), original->getName().data());
    // The original goes first; a shared buffer would be dangling when the description is read
    // below.
    original.reset();
    EXPECT_EQ(copy->getDescription(), AsciiStringBuffer("Pixels per unit"));
}
