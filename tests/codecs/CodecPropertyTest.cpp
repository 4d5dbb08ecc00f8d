/*
 * Checks the codecs' property objects: ranged numbers, strings, colours, transparency keys,
 * correlations, and the sets and iterators that hold them. Ownership is the common thread: sets
 * and iterators keep clones, so callers free their own objects and later changes on one side must
 * not show on the other. Setters answer false or do nothing for input they refuse, and the tests
 * read the old value back to see that it stayed. Defaults are kept apart from current values, so
 * setting one leaves the other alone.
 */
#include "CodecTestSupport.h"

#include "pixlore/codecs/properties/FormatCodecCorrelation.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"
#include "pixlore/codecs/properties/FormatCodecTransparency.h"
#include "pixlore/codecs/properties/FormatCodecValueProperty.h"

#include <cmath>
#include <limits>
#include <memory>

using namespace Pixlore;

namespace {

// The caller owns the result. Passing intProperty(n).get() to a set works only because the set
// clones it, as the temporary dies at the end of that statement.
std::unique_ptr<FormatCodecIntProperty> intProperty(int32_t value)
{
    return std::unique_ptr<FormatCodecIntProperty>(new FormatCodecIntProperty(0, 1000, value));
}

int32_t valueAt(const FormatCodecInclusivePropertySetInterface& set, int32_t index)
{
    return static_cast<FormatCodecIntProperty*>(set.getProperty(index))->getValue();
}

class SampleDensity : public FormatCodecDensity {
public:
    SampleDensity() : FormatCodecDensity(1.0, 2.0, kPerCentimetre) {}
    FormatCodecPropertyInterface* clone() const override { return new SampleDensity(*this); }
    int32_t getDensityKind() const override { return 3; }
};

} // namespace

TEST(CodecProperty, RangedValuesRefuseWhatLiesOutside)
{
    FormatCodecIntProperty level(0, 4, 2);
    EXPECT_EQ(level.getValueType(), FormatCodecPropertyInterface::kInteger);
    EXPECT_EQ(level.getStatus(), 1);
    // The range is 0 to 4 with both ends included: 5 is refused and leaves 2, 4 is accepted, and
    // the default stays 2 either way.
    EXPECT_FALSE(level.setValue(5));
    EXPECT_EQ(level.getValue(), 2);
    EXPECT_TRUE(level.setValue(4));
    EXPECT_EQ(level.getValue(), 4);
    int32_t fallback = 0;
    level.getDefaultValue(fallback);
    EXPECT_EQ(fallback, 2);

    FormatCodecDoubleProperty gamma(1e-7, std::numeric_limits<double>::max(), 0.45455);
    // Every ordered comparison with NaN is false, so a test for below the minimum or above the
    // maximum would let it in; the range check has to ask whether the value lies inside.
    EXPECT_FALSE(gamma.setValue(std::nan("")));
    EXPECT_FALSE(gamma.setValue(0.0));
    double value = 0;
    gamma.getValue(value);
    EXPECT_EQ(value, 0.45455);
    EXPECT_TRUE(gamma.setValue(2.2));
    gamma.getValue(value);
    EXPECT_EQ(value, 2.2);
}

TEST(CodecProperty, StringAndBooleanValues)
{
    FormatCodecStringProperty comment(AsciiStringBuffer("first"), 65530);
    EXPECT_EQ(comment.getValueType(), FormatCodecPropertyInterface::kString);
    EXPECT_EQ(comment.getMaxLength(), 65530);
    EXPECT_EQ(comment.getExtra(), 0);
    EXPECT_TRUE(comment.setValue(AsciiStringBuffer("second")));
    EXPECT_FALSE(comment.setValue(StringBuffer()));
    EXPECT_TRUE(comment.setValue(AsciiStringBuffer("third")));
    // The clone is taken while the value is third and the default first, and must keep both when
    // the source changes afterwards.
    std::unique_ptr<FormatCodecPropertyInterface> copy(comment.clone());
    comment.setValue(AsciiStringBuffer("changed"));
    StringBuffer text, original;
    static_cast<FormatCodecStringProperty*>(copy.get())->getValue(text);
    static_cast<FormatCodecStringProperty*>(copy.get())->getDefaultValue(original);
    EXPECT_EQ(text, AsciiStringBuffer("third"));
    EXPECT_EQ(original, AsciiStringBuffer("first"));

    FormatCodecBooleanProperty interlaced(false);
    interlaced.setValue(true);
    bool on = false;
    interlaced.getValue(on);
    EXPECT_TRUE(on);
}

TEST(CodecProperty, AFullSetGrowsByTenAndHoldsClones)
{
    FormatCodecInclusivePropertySetInterface set(3);
    EXPECT_EQ(set.getValueType(), FormatCodecPropertyInterface::kInclusiveSet);
    for (int32_t value = 0; value < 3; ++value)
        set.addProperty(intProperty(value).get());
    EXPECT_EQ(set.getCapacity(), 3);
    auto added = intProperty(7);
    set.addProperty(added.get());
    // A fourth member does not fit three places, so ten are added: 3 + 10 = 13. The unsized set
    // below stands at 10 after its first member by the same step.
    EXPECT_EQ(set.getCapacity(), 13);
    EXPECT_EQ(set.getCount(), 4);
    EXPECT_NE(set.getProperty(3), added.get());
    added->setValue(8);
    added.reset();
    EXPECT_EQ(valueAt(set, 3), 7);

    FormatCodecInclusivePropertySetInterface unsized;
    unsized.addProperty(nullptr);
    EXPECT_EQ(unsized.getCount(), 0);
    unsized.addProperty(intProperty(1).get());
    EXPECT_EQ(unsized.getCapacity(), 10);
}

TEST(CodecProperty, SetPropertyReplacesOrAppendsButNeverLeavesAGap)
{
    FormatCodecInclusivePropertySetInterface set(10);
    for (int32_t value = 0; value < 3; ++value)
        set.addProperty(intProperty(value).get());
    // With three members, index 3 appends and 0 to 2 replace; 5 would leave 3 and 4 empty, so it
    // is ignored, as are -1 and a null property.
    set.setProperty(5, intProperty(50).get());
    set.setProperty(-1, intProperty(50).get());
    set.setProperty(0, nullptr);
    EXPECT_EQ(set.getCount(), 3);
    set.setProperty(3, intProperty(30).get());
    EXPECT_EQ(set.getCount(), 4);
    EXPECT_EQ(valueAt(set, 3), 30);
    set.setProperty(1, intProperty(10).get());
    EXPECT_EQ(set.getCount(), 4);
    EXPECT_EQ(valueAt(set, 1), 10);
    // A member given back to its own place is cloned before the place is freed.
    set.setProperty(2, set.getProperty(2));
    EXPECT_EQ(valueAt(set, 2), 2);
    EXPECT_EQ(set.getProperty(4), nullptr);
    EXPECT_EQ(set.getProperty(-1), nullptr);

    FormatCodecInclusivePropertySetInterface full(2);
    full.addProperty(intProperty(0).get());
    full.addProperty(intProperty(1).get());
    // Unlike addProperty, setProperty does not grow the set: index 2 is the next place, but both
    // places are taken, so the call changes nothing.
    full.setProperty(2, intProperty(2).get());
    EXPECT_EQ(full.getCount(), 2);
}

TEST(CodecProperty, CopiesOfSetsCloneTheirMembers)
{
    FormatCodecExclusivePropertySetInterface choices(2);
    choices.addProperty(intProperty(1).get());
    choices.addProperty(intProperty(2).get());
    // The clone has to be taken before the set counts its new member, so the inner copy has two
    // members and the outer set three.
    choices.addProperty(&choices); // a set may hold a copy of itself as it stood
    EXPECT_EQ(choices.select(1), 1);
    std::unique_ptr<FormatCodecPropertyInterface> copy(choices.clone());
    auto* copied = dynamic_cast<FormatCodecExclusivePropertySetInterface*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getValueType(), FormatCodecPropertyInterface::kExclusiveSet);
    EXPECT_EQ(copied->getSelectedIndex(), 1);
    EXPECT_EQ(copied->getDefaultIndex(), 0);
    EXPECT_EQ(copied->getCount(), 3);
    EXPECT_NE(copied->getProperty(0), choices.getProperty(0));
    static_cast<FormatCodecIntProperty*>(choices.getProperty(0))->setValue(9);
    EXPECT_EQ(valueAt(*copied, 0), 1);
    EXPECT_EQ(static_cast<FormatCodecInclusivePropertySetInterface*>(copied->getProperty(2))->getCount(), 2);
    // A selection the set does not have finds no member.
    choices.select(7);
    EXPECT_EQ(choices.getProperty(choices.getSelectedIndex()), nullptr);
}

TEST(CodecProperty, IteratorsWalkTheirClones)
{
    FormatCodecPropertySetIterator empty;
    empty.start();
    EXPECT_TRUE(empty.isDone());
    EXPECT_EQ(empty.getCurrent(), nullptr);
    EXPECT_EQ(empty.next(), 0);

    FormatCodecInclusivePropertySetInterface set;
    set.addProperty(intProperty(1).get());
    SampleDensity density;
    set.addProperty(&density);
    FormatCodecPropertySetIterator walk(set);
    EXPECT_EQ(walk.getCount(), 2);
    // The iterator works on its own clones, so the density it finds is another object than the
    // set's, yet still a SampleDensity.
    EXPECT_NE(walk.findProperty(FormatCodecPropertyInterface::kDensity), set.getProperty(1));
    EXPECT_NE(dynamic_cast<SampleDensity*>(walk.findProperty(FormatCodecPropertyInterface::kDensity)), nullptr);
    EXPECT_EQ(walk.findProperty(FormatCodecPropertyInterface::kColor), nullptr);
    std::vector<int32_t> ids;
    for (walk.start(); !walk.isDone(); walk.next()) {
        ids.push_back(walk.getCurrent()->getId());
        // Releasing the current member inside the loop must not remove it from the walk: the
        // density is still found in walk afterwards.
        walk.releaseCurrent();
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(walk.next(), 2);
    EXPECT_EQ(walk.getCurrent(), nullptr);

    FormatCodecPropertySetIterator copy(walk);
    EXPECT_NE(copy.findProperty(FormatCodecPropertyInterface::kDensity),
              walk.findProperty(FormatCodecPropertyInterface::kDensity));
    copy.setProperty(2, intProperty(5).get());
    EXPECT_EQ(copy.getCount(), 2); // no place for it: two members fill the two places
    copy.addProperty(intProperty(5).get());
    EXPECT_EQ(copy.getCount(), 3);
    EXPECT_EQ(copy.getCapacity(), 12);
}

TEST(CodecProperty, StructuredPropertiesStartAsTheirDefaults)
{
    FormatCodecDataOrganization organization(2);
    EXPECT_EQ(organization.getId(), FormatCodecPropertyInterface::kDataOrganization);
    EXPECT_EQ(organization.getValueType(), FormatCodecPropertyInterface::kStructured);
    EXPECT_EQ(organization.getOrganization(), 2);
    // One bad side refuses the pair as a whole: the height of 256 is not stored either, and both
    // still read -1, the unset value.
    EXPECT_FALSE(organization.setTileSize(0, 256));
    int32_t width = 0, height = 0, rows = 0;
    organization.getTileSize(width, height);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    EXPECT_TRUE(organization.setTileSize(256, 128));
    organization.getTileSize(width, height);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 128);
    EXPECT_FALSE(organization.setStripRows(0));
    EXPECT_TRUE(organization.setStripRows(16));
    organization.getStripRows(rows);
    EXPECT_EQ(rows, 16);

    SampleDensity density;
    double x = 0, y = 0;
    int32_t unit = 0;
    density.getResolution(x, y);
    density.getUnit(unit);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 2.0);
    EXPECT_EQ(unit, FormatCodecDensity::kPerCentimetre);
    density.setResolution(3, 4);
    density.getDefaultResolution(x, y);
    EXPECT_EQ(x, 1.0);

    FormatCodecColorProperty background(FormatCodecColorProperty::kBackground);
    PixelValue color(5);
    background.getColor(color);
    EXPECT_EQ(color.pixelType, 0);
    EXPECT_EQ(color.lowWord, 0u);
    PixelValue red(8);
    red.lowWord = 0xFF0000FF;
    // setColor changes the role along with the colour, replacing the background role given at
    // construction, and the clone carries both.
    background.setColor(red, FormatCodecColorProperty::kForeground);
    std::unique_ptr<FormatCodecPropertyInterface> copy(background.clone());
    static_cast<FormatCodecColorProperty*>(copy.get())->getColor(color);
    EXPECT_EQ(color.lowWord, 0xFF0000FFu);
    EXPECT_EQ(static_cast<FormatCodecColorProperty*>(copy.get())->getRole(), 1);

    FormatCodecAssociation association(2);
    EXPECT_EQ(association.getId(), FormatCodecPropertyInterface::kAssociation);
    EXPECT_EQ(association.getAssociatedData(), nullptr);
}

TEST(CodecProperty, TransparencyKeysAndTablesOnlyForTheirKind)
{
    const uint8_t keys[6] = {1, 2, 3, 4, 5, 6};
    FormatCodecTransparency palette(FormatCodecTransparency::kIndexTable);
    palette.setKeys24(2, keys);
    uint8_t out[8] = {};
    EXPECT_FALSE(palette.getKeys24(out));
    EXPECT_EQ(palette.getCount(), 0);
    uint8_t table[256];
    for (int index = 0; index < 256; ++index)
        table[index] = static_cast<uint8_t>(255 - index);
    palette.setIndexTable(table);
    // keys has 6 bytes and a gray table is not this object's kind, so the call must be dropped
    // before it copies anything. The index table read back afterwards is still the reversed one,
    // 255 down to 0.
    palette.setGrayTable(keys);
    EXPECT_EQ(palette.getCount(), 256);
    uint8_t back[256] = {};
    EXPECT_TRUE(palette.getIndexTable(back));
    EXPECT_FALSE(palette.getGrayTable(back));
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[255], 0);

    FormatCodecTransparency key(FormatCodecTransparency::kKeyColors);
    uint32_t wide[2] = {};
    EXPECT_FALSE(key.getKeys24As32(wide));
    key.setKeys24(2, keys);
    EXPECT_EQ(key.getBitsPerEntry(), 24);
    EXPECT_TRUE(key.getKeys24(out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), std::string("\1\2\3\4\5\6", 6));
    EXPECT_FALSE(key.getKeys32(wide));
    // Widening puts a zero byte after each three: 1 2 3 0, then 4 5 6 0. getKeys32 refuses the
    // same keys, since these entries have 24 bits.
    EXPECT_TRUE(key.getKeys24As32(wide));
    const uint8_t widened[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    EXPECT_EQ(std::memcmp(wide, widened, 8), 0);
    std::unique_ptr<FormatCodecPropertyInterface> copy(key.clone());
    // Replaces the two 24 bit keys of key by one 16 bit key; the clone keeps its own bytes, so its
    // last one still reads 6.
    key.setKeys16(1, keys);
    EXPECT_TRUE(static_cast<FormatCodecTransparency*>(copy.get())->getKeys24(out));
    EXPECT_EQ(out[5], 6);

    // A count the keys cannot have changes nothing.
    key.setKeys64(-1, keys);
    // 536870911 keys of 8 bytes come to 4294967288, more than an int32_t holds, and keys has only
    // 6 bytes, so the count must be refused before anything is copied or replaced.
    key.setKeys64(std::numeric_limits<int32_t>::max() / 4, keys);
    EXPECT_EQ(key.getCount(), 1);
    EXPECT_EQ(key.getBitsPerEntry(), 16);
    // A count of zero is valid and clears the keys, so null is accepted with it; afterwards even
    // the getter of the matching width answers false.
    key.setKeys32(0, nullptr);
    EXPECT_EQ(key.getCount(), 0);
    EXPECT_FALSE(key.getKeys32(wide));
}

TEST(CodecProperty, CorrelationsStartUnrotatedAtTheOrigin)
{
    FormatCodecGeoCorrelation geo;
    EXPECT_EQ(geo.getId(), FormatCodecPropertyInterface::kCorrelation);
    EXPECT_EQ(geo.getAccessMode(), FormatCodecPropertyInterface::kReportedOnly);
    EXPECT_TRUE(geo.isValid());
    EXPECT_FALSE(geo.isGeoreferenced());
    Vector2d scale, pixel;
    geo.getScale(scale);
    geo.getPixelSize(pixel);
    EXPECT_EQ(scale.x, 1.0);
    EXPECT_EQ(pixel.y, 1.0);
    int32_t rasterType = 0;
    geo.getRasterType(rasterType);
    EXPECT_EQ(rasterType, 1);
    EXPECT_FALSE(geo.hasCoordinateSystem());
    EXPECT_FALSE(geo.hasCitation());
    StringBuffer name;
    geo.getCoordinateSystemName(name);
    // An unset name still has a byte length of 1, so the length does not tell whether there is
    // one; hasCoordinateSystem does.
    EXPECT_EQ(name.byteLength(), 1);

    geo.setOrigin(Point3d{10, 20, 0});
    geo.setCoordinateSystem(26915);
    geo.setCitation(AsciiStringBuffer("UTM"));
    const int32_t pair[2] = {3, 4};
    geo.setIntPair(pair);
    std::unique_ptr<FormatCodecPropertyInterface> copy(geo.clone());
    auto* copied = dynamic_cast<FormatCodecGeoCorrelation*>(copy.get());
    ASSERT_NE(copied, nullptr);
    Point3d origin;
    copied->getOrigin(origin);
    EXPECT_EQ(origin.y, 20.0);
    EXPECT_TRUE(copied->hasCoordinateSystem());
    EXPECT_TRUE(copied->hasCitation());
    int32_t back[2] = {};
    copied->getIntPair(back);
    EXPECT_EQ(back[1], 4);
}

TEST(CodecProperty, WithoutTextsEveryNameIsTheSame)
{
    // Derived so that its constructor can call _loadTexts, here with two different ids. With no
    // texts loaded the id makes no difference, and the description comes out equal to the name as
    // well.
    struct Named : FormatCodecBooleanProperty {
        explicit Named(int32_t nameId) : FormatCodecBooleanProperty(false) { _loadTexts(nameId); }
    };
    Named gamma(11105), interlacing(11185);
    EXPECT_EQ(gamma.getName(), interlacing.getName());
    EXPECT_EQ(gamma.getDescription(), interlacing.getName());
}
