/*
 * Checks how a section builder picks the factory for an attribute list and who owns the factories
 * it is given. A build takes the type from the attributes, looks for a factory registered under
 * exactly that text and falls back to a plain section when there is none. The counting factory
 * defined here adds up its deletions in an int of the test, which shows what the builder deletes
 * at its end and what it hands back. Those counters are declared outside the builder's scope,
 * because they must outlive it.
 */
#include "tests/package/SectionTestSupport.h"

#include "kvx/package/sections/DataSection.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/ModelSection.h"
#include "kvx/package/sections/SectionBuilder.h"
#include "kvx/package/sections/SectionFactory.h"
#include "kvx/package/sections/SheetSection.h"

#include <typeinfo>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Counts its own deletion.
class CountedFactory : public KVXSection::Factory {
public:
    // The title marks the sections this factory builds, so a test can tell two factories of the
    // same type apart.
    CountedFactory(const char16_t* type, int* deleted, const char16_t* title = u"built by the counted factory")
        : KVXSection::Factory(type), _deleted(deleted), _title(title)
    {
    }
    ~CountedFactory() override { ++*_deleted; }
    using KVXSection::Factory::build;
    // The unnamed parameter is the title from the attributes; it is ignored in favour of the
    // factory's own.
    KVXSection* build(const KVXString& name, const KVXString&, KVXPackageReader* reader) override
    {
        // The qualified call runs the base class's four-argument build directly, with this
        // factory's type and title filled in.
        return KVXSection::Factory::build(type(), name, _title, reader);
    }

private:
    // Points to the test's counter, which must still exist when the factory is deleted.
    int* _deleted;
    const char16_t* _title;
};

} // namespace

TEST(SectionBuilderTest, BuildsTheClassRegisteredForTheType)
{
    KVXSectionBuilder builder;
    KVXAddSectionFactories(builder);
    EXPECT_EQ(builder.factoryCount(), 5u);
    KVXTestPackageReader reader;

    struct Case {
        std::vector<std::string> attributes;
        // A reference can be held here because type_info objects live until the program ends.
        const std::type_info& built;
        const char16_t* type;
        const char16_t* name;
    };
    const Case cases[] = {
        {{"type", "com.quorvex.kvx.rIrez", "name", "s1", "title", "T"}, typeid(KVXEPlotSection), u"com.quorvex.kvx.rIrez", u"s1"},
        {{"kvx:type", "com.quorvex.kvx.zArezi", "kvx:name", "m"}, typeid(KVXZAreziSection), u"com.quorvex.kvx.zArezi", u"m"},
        {{"type", "com.quorvex.kvx.Data"}, typeid(KVXDataSection), u"com.quorvex.kvx.Data", u""},
        {{"type", "com.quorvex.kvx.rIrezGlobal"}, typeid(KVXEPlotGlobalSection), u"com.quorvex.kvx.rIrezGlobal", u""},
        {{"type", "com.quorvex.kvx.zAreziGlobal"}, typeid(KVXZAreziGlobalSection), u"com.quorvex.kvx.zAreziGlobal", u""},
        // Unregistered, missing or differently prefixed types give plain sections.
        {{"type", "com.quorvex.kvx.history", "name", "h"}, typeid(KVXSection), u"com.quorvex.kvx.history", u"h"},
        {{"name", "n"}, typeid(KVXSection), u"", u"n"},
        {{"rIrez:type", "com.quorvex.kvx.rIrez"}, typeid(KVXSection), u"", u""},
        {{"type", "com.quorvex.kvx.RIREZ"}, typeid(KVXSection), u"com.quorvex.kvx.RIREZ", u""},
        // The first of two names counts.
        {{"name", "first", "kvx:name", "second", "type", "com.quorvex.kvx.Data"}, typeid(KVXDataSection),
         u"com.quorvex.kvx.Data", u"first"},
    };
    for (const Case& c : cases) {
        // The builder reads a plain array of C strings. The pointers refer to the strings in the
        // case, which outlive the build.
        std::vector<const char*> list;
        for (const std::string& t : c.attributes)
            list.push_back(t.c_str());
        // The null marks the end of the list, which carries no count.
        list.push_back(nullptr);
        std::unique_ptr<KVXSection> section(builder.build(list.data(), &reader));
        ASSERT_TRUE(section);
        // typeid on a reference to a polymorphic object gives its real class, so a plain section
        // cannot pass for one of the derived kinds.
        const KVXSection& built = *section;
        EXPECT_EQ(typeid(built), c.built) << c.attributes[1];
        // An unregistered type is kept as text although the class is plain. A type under the rIrez
        // prefix is not read at all and leaves it empty.
        EXPECT_EQ(wide(section->type()), c.type);
        EXPECT_EQ(wide(section->name()), c.name);
        EXPECT_EQ(section->packageReader(), &reader);
    }
    KVXAttributeList titled{"title", "The title", "type", "com.quorvex.kvx.rIrez"};
    std::unique_ptr<KVXSection> section(builder.build(titled, nullptr));
    EXPECT_EQ(wide(section->title()), u"The title");
    EXPECT_KVX_THROW(builder.build(nullptr, nullptr), KVXCore::KVXInvalidArgumentException, u"No attributes provided");
}

TEST(SectionBuilderTest, ATypeCloseToTheLastOneBuildsItsOwnClass)
{
    KVXSectionBuilder builder;
    KVXAddSectionFactories(builder);
    // In this order: each type is checked against the one built before it.
    struct Case {
        const char* type;
        const std::type_info& built;
        // The type text the section must report, which would show a type carried over from the
        // build before.
        const char16_t* kept;
    };
    const Case cases[] = {
        {"com.quorvex.kvx.rIrez", typeid(KVXEPlotSection), u"com.quorvex.kvx.rIrez"},
        {"com.quorvex.kvx.rIrezGlobal", typeid(KVXEPlotGlobalSection), u"com.quorvex.kvx.rIrezGlobal"},
        {"com.quorvex.kvx.rIrez", typeid(KVXEPlotSection), u"com.quorvex.kvx.rIrez"},
        {"com.quorvex.kvx.rIre", typeid(KVXSection), u"com.quorvex.kvx.rIre"},
        {"com.quorvex.kvx.rIrez", typeid(KVXEPlotSection), u"com.quorvex.kvx.rIrez"},
        {"com.quorvex.kvx.rIr\xc3\xa9z", typeid(KVXSection), u"com.quorvex.kvx.rIr\u00e9z"},
        {"com.quorvex.kvx.rIrez", typeid(KVXEPlotSection), u"com.quorvex.kvx.rIrez"},
        {"", typeid(KVXSection), u""},
        {"com.quorvex.kvx.rIrez", typeid(KVXEPlotSection), u"com.quorvex.kvx.rIrez"},
        {"com.quorvex.kvx.rIrez ", typeid(KVXSection), u"com.quorvex.kvx.rIrez "},
    };
    // One builder serves all the rows. Returning to the same type between the near misses tries a
    // longer, a shorter, an accented, an empty and a space-ended text right after it.
    for (const Case& c : cases) {
        KVXAttributeList attributes{"name", "n", "type", c.type};
        std::unique_ptr<KVXSection> section(builder.build(attributes, nullptr));
        const KVXSection& built = *section;
        EXPECT_EQ(typeid(built), c.built) << c.type;
        EXPECT_EQ(wide(section->type()), c.kept) << c.type;
        EXPECT_EQ(wide(section->name()), u"n") << c.type;
    }
}

TEST(SectionBuilderTest, AddFactoryReplacesAndHandsBack)
{
    // Declared before the inner scope, so the factories that the builder deletes at its end can
    // still count.
    int deleted = 0;
    {
        KVXSectionBuilder builder;
        EXPECT_KVX_THROW(builder.addFactory(nullptr), KVXCore::KVXInvalidArgumentException, u"No factory provided");
        // The refused null must not leave an entry behind.
        EXPECT_EQ(builder.factoryCount(), 0u);

        CountedFactory* first = new CountedFactory(u"x.type", &deleted, u"by the first");
        // Null means that no factory had this type before.
        EXPECT_EQ(builder.addFactory(first), nullptr);
        KVXAttributeList attributes{"type", "x.type", "name", "n"};
        // The temporary section lives to the end of the statement, long enough for its title to be
        // read.
        EXPECT_EQ(wide(std::unique_ptr<KVXSection>(builder.build(attributes, nullptr))->title()), u"by the first");
        CountedFactory* second = new CountedFactory(u"x.type", &deleted);
        // The replaced factory is returned and not deleted, so the caller has to take it over.
        EXPECT_EQ(builder.addFactory(second), first);
        EXPECT_EQ(builder.findFactory(u"x.type"), second);
        // The first factory is the caller's again; deleting it leaves the builder intact.
        delete first;
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(builder.factoryCount(), 1u);

        // This build asks for the same type as the one before the replacement, so it must reach
        // the second factory and not the first, which is deleted by now.
        std::unique_ptr<KVXSection> section(builder.build(attributes, nullptr));
        EXPECT_EQ(wide(section->title()), u"built by the counted factory");
        builder.addFactory(new CountedFactory(u"y.type", &deleted));
    }
    // The builder deleted the two it held.
    EXPECT_EQ(deleted, 3);
}

TEST(SectionBuilderTest, FactoriesAddedInAnyOrderAreFoundByTheirWholeType)
{
    int deleted = 0;
    {
        KVXSectionBuilder builder;
        KVXAddSectionFactories(builder);
        // Before, between and after the kinds' types, and prefixes of each other.
        const char16_t* added[] = {u"zz", u"a", u"com.quorvex.kvx.rIrezG", u"com.quorvex.kvx", u"com.quorvex.kvx.rIrezGlobalX"};
        // Kept in the order of the types so lookups can be compared by index; the builder owns the
        // factories.
        std::vector<KVXSection::Factory*> factories;
        for (const char16_t* type : added) {
            factories.push_back(new CountedFactory(type, &deleted));
            EXPECT_EQ(builder.addFactory(factories.back()), nullptr);
        }
        // The five standard kinds and the five added here.
        EXPECT_EQ(builder.factoryCount(), 10u);
        for (size_t i = 0; i < factories.size(); ++i)
            EXPECT_EQ(builder.findFactory(added[i]), factories[i]) << narrow(added[i]);
        for (const char16_t* type : {u"com.quorvex.kvx.rIrez", u"com.quorvex.kvx.rIrezGlobal", u"com.quorvex.kvx.Data"})
            EXPECT_EQ(wide(builder.findFactory(type)->type()), type);
        // Near misses: "com.quorvex.kvx." is one character longer than a registered type, and
        // "rIrezGl" falls between "rIrezG" and "rIrezGlobal".
        for (const char16_t* missing : {u"", u"b", u"com.quorvex.kvx.", u"com.quorvex.kvx.rIrezGl", u"zzz"})
            EXPECT_EQ(builder.findFactory(missing), nullptr) << narrow(missing);
        // A kind's factory replaced in the middle goes back to the caller.
        CountedFactory* sheets = new CountedFactory(u"com.quorvex.kvx.rIrez", &deleted);
        // The unique_ptr takes over the standard factory that was replaced, which the builder no
        // longer deletes.
        std::unique_ptr<KVXSection::Factory> kind(builder.addFactory(sheets));
        ASSERT_TRUE(kind);
        EXPECT_EQ(wide(kind->type()), u"com.quorvex.kvx.rIrez");
        EXPECT_EQ(builder.findFactory(u"com.quorvex.kvx.rIrez"), sheets);
        // The neighbour that shares the longest prefix must still be found after the replacement.
        EXPECT_EQ(builder.findFactory(u"com.quorvex.kvx.rIrezG"), factories[2]);
        EXPECT_EQ(builder.factoryCount(), 10u);
    }
    // Five added factories and the replacing one; the standard kinds do not count their deletion.
    EXPECT_EQ(deleted, 6);
}

TEST(SectionBuilderTest, DefaultFactoryHasNoType)
{
    // An empty type fits the fallback role: sections of unregistered types keep their own type
    // text, as the first test shows.
    EXPECT_TRUE(KVXSectionBuilder::DefaultFactory().type().isEmpty());
}
