/*
 * Checks single properties and the containers that hold them. A property is filled from attributes
 * or by its constructor and written with the prefix that the flags select. A container finds
 * properties by category and name, lists them in insertion or key order, and can own or merely
 * reference other containers. Much of the file is about ownership: a property may be listed in
 * several containers but has one owner, and the others watch it so that they can forget it when it
 * is deleted. The round-trip test joins writing, parsing and the element builder.
 */
#include "PackageTestSupport.h"

#include "kvx/package/content/Property.h"
#include "kvx/package/xml/XMLElementBuilder.h"
#include "kvx/package/utility/PropertyContainer.h"

#include "kvxcore/base/Pointer.h"
#include "kvxcore/strings/UUID.h"

#include <algorithm>
#include <memory>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Records which ownables it was told were deleted.
struct Watcher : KVXCore::KVXOwner {
    // The pointers kept here refer to deleted objects, so they may be compared by address but not
    // followed.
    std::vector<KVXCore::KVXOwnable*> deleted;
    void ownableDeleted(KVXCore::KVXOwnable* o) override { deleted.push_back(o); }
};

// An empty category walks the whole container. The category is not part of the returned text, so
// tests that need it have to check it separately.
std::vector<std::string> orderOf(KVXPropertyContainer& c, const KVXString& category = KVXString())
{
    std::vector<std::string> names;
    // No null check is needed: an unknown category still gives an iterator here, one that is
    // invalid from the start. getProperties differs and returns null for it.
    KVXCore::KVXPointer<KVXPropertyContainer::PropertyIterator> it(c.getPropertiesInOrder(category));
    for (; it->valid(); it->next())
        names.push_back(it->get()->name().toUTF8<std::string>() + "=" + it->get()->value().toUTF8<std::string>());
    return names;
}

} // namespace

TEST(PropertyTest, ParsingAndWrittenForms)
{
    // The second name comes too late, because the first match for a field wins whether or not it
    // has a prefix.
    KVXProperty p;
    p.parseAttributeList(KVXAttributeList{"kvx:name", "first", "name", "second", "rIrez:value", "v & <w>",
                                          "category", "Drawing", "zArezi:type", "string", "dEvaziz:units", "mm",
                                          "Data:units", "no", "other", "x"});
    EXPECT_EQ(wide(p.name()), u"first");
    EXPECT_EQ(wide(p.value()), u"v & <w>");
    EXPECT_EQ(wide(p.units()), u"mm");
    EXPECT_KVX_THROW(p.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException, u"No attributes provided");

    const std::string attributes = " name=\"first\" value=\"v &amp; &lt;w&gt;\" category=\"Drawing\" type=\"string\" "
                                   "units=\"mm\"/>";
    // Beside 0x40, the low bits 1, 2 and 8 pick rIrez:, zArezi: and Data:, and without them the
    // prefix is kvx:. In 0x11 the bit 0x10 outweighs the low bit, and 0x0 and 0x20 give no prefix.
    struct Case {
        uint32_t flags;
        std::string prefix;
    } const cases[] = {
        {0x10, "kvx:"}, {0x41, "rIrez:"}, {0x42, "zArezi:"}, {0x48, "Data:"}, {0x40, "kvx:"},
        {0x100, "kvx:"}, {0x201, "rIrez:"}, {0x0, ""}, {0x20, ""}, {0x11, "kvx:"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvxSerialize(p, c.flags), "<" + c.prefix + "Property" + attributes) << c.flags;

    KVXProperty sparse(u"n", u"", u"", u"", u"");
    // The extras go in with zz before aa to show that prefixes are written in sorted order, while
    // attributes under one prefix keep the order in which they were added: a before c.
    sparse.extraAttributes()[KVXString(u"zz")].emplace_back(KVXString(u"b"), KVXString(u"2"));
    sparse.extraAttributes()[KVXString(u"aa")].emplace_back(KVXString(u"a"), KVXString(u"1"));
    sparse.extraAttributes()[KVXString(u"aa")].emplace_back(KVXString(u"c"), KVXString(u"3"));
    // Writing the copy instead of the original also proves that the extras are copied.
    KVXProperty copy(sparse);
    EXPECT_EQ(kvxSerialize(copy, 0x10), "<kvx:Property name=\"n\" aa:a=\"1\" aa:c=\"3\" zz:b=\"2\"/>");
}

TEST(PropertyTest, OnlyTheFieldNamesThemselvesOrBehindAPrefixAreTaken)
{
    // The rows cover near misses in spelling and case, prefixes without a colon, and doubled
    // prefixes. Data:name is not taken although Data: can be written, and a bare kvx: names no
    // field. In the last row an empty value still counts as the first match, so "late" and "cm"
    // are ignored.
    struct Case {
        KVXAttributeList attributes;
        const char* expected; // name|value|category|type|units
    } cases[] = {
        {{"names", "a", "nam", "b", "Name", "c", "n", "d"}, "||||"},
        {{"valu", "a", "values", "b", "categor", "c", "types", "d", "unit", "e", "u", "f"}, "||||"},
        {{"kvx:type", "t", "type", "late", "dEvaziz:category", "c", "rIrez:units", "u"}, "||c|t|u"},
        {{"kvx:names", "a", "Data:name", "b", "kvx:", "c", "zArezi:value", "v", "value", "w"}, "|v|||"},
        {{"kvxname", "a", "dEvazizvalue", "b", "kvx:kvx:name", "c", "name", "n"}, "n||||"},
        {{"name", "", "name", "late", "units", "", "kvx:units", "cm"}, "||||"},
    };
    for (Case& c : cases) {
        KVXProperty p;
        p.parseAttributeList(c.attributes);
        // Joining the five fields with bars shows a value that landed in the wrong field: "|v|||"
        // means that value alone was set.
        EXPECT_EQ(wide(p.name()) + u"|" + wide(p.value()) + u"|" + wide(p.category()) + u"|" + wide(p.type()) +
                      u"|" + wide(p.units()),
                  wide(KVXString(c.expected)))
            << c.expected;
    }
}

TEST(PropertyTest, TypeUnitsAndExtrasFollowEverySetAndStayApartInCopies)
{
    // The rows give type, units and extras none, one or all of their values, so a property has to
    // work when just some of these are present.
    struct Case {
        const char16_t* type;
        const char16_t* units;
        bool extra;
        std::string written;
    } const cases[] = {
        {u"", u"", false, "<kvx:Property name=\"n\" value=\"v\" category=\"c\"/>"},
        {u"number", u"", false, "<kvx:Property name=\"n\" value=\"v\" category=\"c\" type=\"number\"/>"},
        {u"", u"mm", false, "<kvx:Property name=\"n\" value=\"v\" category=\"c\" units=\"mm\"/>"},
        {u"", u"", true, "<kvx:Property name=\"n\" value=\"v\" category=\"c\" x:a=\"1\"/>"},
        {u"number", u"mm", true,
         "<kvx:Property name=\"n\" value=\"v\" category=\"c\" type=\"number\" units=\"mm\" x:a=\"1\"/>"},
    };
    for (const Case& c : cases) {
        KVXProperty p(u"n", u"v", u"c", c.type, c.units);
        if (c.extra)
            p.extraAttributes()[KVXString(u"x")].emplace_back(KVXString(u"a"), KVXString(u"1"));
        // Reading through a const reference uses the const accessors, which must answer with empty
        // text and an empty map when nothing was set.
        const KVXProperty& view = p;
        EXPECT_EQ(wide(view.type()), c.type);
        EXPECT_EQ(wide(view.units()), c.units);
        EXPECT_EQ(view.extraAttributes().size(), c.extra ? 1u : 0u);
        EXPECT_EQ(kvxSerialize(p, 0x10), c.written);

        // A copy carries everything, and changing it leaves the original as it was.
        KVXProperty copy(p);
        EXPECT_EQ(kvxSerialize(copy, 0x10), c.written);
        // The three changes hit type, units and extras of the copy, and writing p again afterwards
        // would reveal storage that both still shared.
        copy.setType(u"text");
        copy.setUnits(u"cm");
        copy.extraAttributes()[KVXString(u"y")].emplace_back(KVXString(u"b"), KVXString(u"2"));
        EXPECT_EQ(kvxSerialize(p, 0x10), c.written);
        EXPECT_EQ(kvxSerialize(copy, 0x10), "<kvx:Property name=\"n\" value=\"v\" category=\"c\" type=\"text\" "
                                            "units=\"cm\"" + std::string(c.extra ? " x:a=\"1\"" : "") + " y:b=\"2\"/>");

        // Clearing takes the text away again; a field given its own or another's text keeps it.
        copy.setType(u"");
        // Here the new text comes from the very field being set, so the setter must not drop the
        // old text before it has taken the new one.
        copy.setUnits(copy.units());
        EXPECT_EQ(wide(copy.type()), u"");
        EXPECT_EQ(wide(copy.units()), u"cm");
        // In the rows without a type this clears the units, since the text taken over is empty.
        p.setUnits(p.type());
        EXPECT_EQ(wide(p.units()), c.type);
    }

    KVXProperty parsed;
    // An empty type fills its field like other text does, so the later type is not used.
    parsed.parseAttributeList(KVXAttributeList{"type", "", "units", "in", "type", "late", "kvx:units", "cm"});
    EXPECT_EQ(wide(parsed.type()), u"");
    EXPECT_EQ(wide(parsed.units()), u"in");
}

TEST(PropertyContainerTest, AddingReplacesByCategoryAndName)
{
    KVXPropertyContainer c;
    KVXProperty* first = c.addProperty(u"a", u"1", u"cat", u"", u"");
    c.addProperty(u"b", u"2", u"cat", u"", u"");
    c.addProperty(u"a", u"3", u"other", u"", u"");
    Watcher watcher;
    // The watcher has to be registered before the replacement, since it learns of the deletion
    // through a callback.
    first->observe(&watcher);
    // The key is category and name together, so "a" in category other survives when "a" in cat is
    // replaced.
    KVXProperty* newer = c.addProperty(u"a", u"4", u"cat", u"", u"");
    // The older one is deleted and the newer goes to the end.
    EXPECT_EQ(watcher.deleted, (std::vector<KVXCore::KVXOwnable*>{first}));
    EXPECT_EQ(orderOf(c), (std::vector<std::string>{"b=2", "a=3", "a=4"}));
    EXPECT_EQ(c.findProperty(u"a", u"cat"), newer);
    EXPECT_EQ(newer->owner(), &c);
    EXPECT_EQ(c.findProperty(u"a", u"none"), nullptr);

    // Without ownership the container holds a copy and leaves the original alone.
    KVXProperty outside(u"x", u"9", u"cat", u"", u"");
    // The original lives on the stack, so a container that took it over would later delete
    // something that was never allocated with new.
    KVXProperty* copy = c.addProperty(&outside, false);
    EXPECT_NE(copy, &outside);
    EXPECT_EQ(outside.owner(), nullptr);
    EXPECT_EQ(copy->owner(), &c);
    EXPECT_EQ(orderOf(c, u"cat"), (std::vector<std::string>{"b=2", "a=4", "x=9"}));

    // By category in name order; all categories in category order.
    std::vector<std::string> keyed;
    // Categories sort first and names within them, which puts "a" of other behind "x" of cat.
    KVXCore::KVXPointer<KVXPropertyContainer::PropertyKVIterator> all(c.getProperties(KVXString()));
    for (; all->valid(); all->next())
        keyed.push_back(all->key().toUTF8<std::string>() + all->value()->category().toUTF8<std::string>());
    EXPECT_EQ(keyed, (std::vector<std::string>{"acat", "bcat", "xcat", "aother"}));
    // For an unknown category the keyed form returns null, while the ordered form below returns an
    // iterator with nothing in it. Callers of the keyed form must check before use.
    EXPECT_EQ(c.getProperties(u"none"), nullptr);
    KVXCore::KVXPointer<KVXPropertyContainer::PropertyIterator> none(c.getPropertiesInOrder(u"none"));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->valid());

    // A null property or container raises KVXNullPointerException, unlike a null attribute list,
    // which raises KVXInvalidArgumentException.
    EXPECT_KVX_THROW(c.addProperty(nullptr, true), KVXCore::KVXNullPointerException, u"Property was null");
    EXPECT_KVX_THROW(c.removeProperty(nullptr, true), KVXCore::KVXNullPointerException, u"Property was null");
    EXPECT_KVX_THROW(c.addPropertyContainer(nullptr), KVXCore::KVXNullPointerException,
                     u"Property container was null");
}

TEST(PropertyContainerTest, RemovingAndOwnership)
{
    Watcher watcher;
    KVXPropertyContainer c;
    KVXProperty* doomed = c.addProperty(u"d", u"", u"", u"", u"");
    doomed->observe(&watcher);
    c.removeProperty(doomed, true);
    EXPECT_EQ(watcher.deleted.size(), 1u);

    KVXProperty* freed = c.addProperty(u"f", u"", u"", u"", u"");
    // With false the property is released instead of deleted: it has no owner afterwards, and the
    // caller must delete it.
    c.removeProperty(freed, false);
    EXPECT_EQ(freed->owner(), nullptr);
    EXPECT_EQ(c.propertyCount(), 0u);
    // Asking for all categories gives an iterator even when the container is empty. Null is the
    // answer for a named category that does not exist.
    KVXCore::KVXPointer<KVXPropertyContainer::PropertyKVIterator> nothing(c.getProperties(KVXString()));
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->valid());
    delete freed;

    // A property that another container took over is only observed here:
    // deleting it elsewhere makes this container forget it.
    auto* a = new KVXPropertyContainer;
    KVXPropertyContainer b;
    KVXProperty* shared = a->addProperty(u"s", u"1", u"", u"", u"");
    // Ownership moves to b, but a still lists the property and now just watches it.
    b.addProperty(shared, true);
    EXPECT_EQ(shared->owner(), &b);
    KVXProperty* replacing = new KVXProperty(u"s", u"2", u"", u"", u"");
    // Replacing normally deletes the older property. Here a is not its owner, so it may do no more
    // than drop it from its own list.
    a->addProperty(replacing, true);
    // The replaced property belonged to b, which keeps it.
    EXPECT_EQ(b.findProperty(u"s", u""), shared);
    EXPECT_EQ(a->findProperty(u"s", u""), replacing);
    b.addProperty(u"t", u"", u"", u"", u"");
    KVXProperty* t = b.findProperty(u"t", u"");
    // The same handover in the other direction: a becomes the owner of t, so the removal from b,
    // although it asks for deletion, merely makes b forget t. The later removal from a does delete
    // it.
    a->addProperty(t, true);
    b.removeProperty(t, true);
    EXPECT_EQ(a->findProperty(u"t", u""), t);
    a->removeProperty(t, true);
    EXPECT_EQ(a->findProperty(u"t", u""), nullptr);
    // This frees the replacing property, which a owns, and must leave the shared one to b.
    delete a;
    EXPECT_EQ(b.findProperty(u"s", u""), shared);

    KVXProperty* observedOnly = new KVXProperty(u"o", u"", u"", u"", u"");
    KVXPropertyContainer first, second;
    first.addProperty(observedOnly, true);
    second.addProperty(observedOnly, true);
    first.removeProperty(observedOnly, true);
    // first was no longer the owner: the property lives on in second.
    EXPECT_EQ(second.findProperty(u"o", u""), observedOnly);
    // Having let go of the property, first must stop watching it too, or its deletion would still
    // be reported to a container that no longer lists it.
    EXPECT_FALSE(observedOnly->isObservedBy(&first));
}

TEST(PropertyContainerTest, SubContainersAndCopies)
{
    KVXCore::KVXUUID ids;
    auto* owned = new KVXPropertyContainer(u"owned");
    owned->addProperty(u"o", u"1", u"", u"", u"");
    // This container lives on the stack and is handed over by reference alone, so holder must not
    // free it.
    KVXPropertyContainer referenced(u"ref");
    referenced.addProperty(u"r", u"2", u"", u"", u"");

    KVXPropertyContainer holder(u"holder");
    holder.addPropertyContainer(owned);
    // With no properties or references of its own, holder gets no element, and just the container
    // it owns is written.
    EXPECT_EQ(kvxSerialize(holder.serializer(), 0x10, &ids),
              "<Properties id=\"owned\"><kvx:Property name=\"o\" value=\"1\"/></Properties>");
    // The reference gives holder an element of its own, written after the owned container as its
    // sibling, not around it. Each id in refs is followed by a space, the last one too.
    holder.referencePropertyContainer(&referenced);
    EXPECT_EQ(kvxSerialize(holder.serializer(), 0x41, &ids),
              "<rIrez:Properties id=\"owned\"><rIrez:Property name=\"o\" value=\"1\"/></rIrez:Properties>"
              "<rIrez:Properties id=\"holder\" refs=\"ref \"/>");
    // The search by id covers owned containers but not referenced ones, and an empty id finds
    // nothing.
    EXPECT_EQ(holder.findPropertyContainer(u"owned"), owned);
    EXPECT_EQ(holder.findPropertyContainer(u"ref"), nullptr);
    EXPECT_EQ(holder.findPropertyContainer(u""), nullptr);

    KVXPropertyContainer::ContainerList all;
    holder.getAllPropertyContainers(all);
    EXPECT_EQ(all, (KVXPropertyContainer::ContainerList{owned, &referenced}));

    holder.addProperty(u"h", u"5", u"", u"", u"");
    KVXPropertyContainer taker;
    // The taker already has a property with the same name as the one inside the owned container.
    // It stays, because that container is handed over whole and its properties are not merged into
    // the taker.
    taker.addProperty(u"o", u"old", u"", u"", u"");
    // The property h is copied, so both sides list it afterwards. The owned container moves to the
    // taker, and holder keeps a reference to it behind its older one.
    taker.copyProperties(&holder, true, true);
    EXPECT_EQ(orderOf(taker), (std::vector<std::string>{"o=old", "h=5"}));
    EXPECT_EQ(orderOf(holder), (std::vector<std::string>{"h=5"}));
    KVXPropertyContainer::ContainerList list;
    taker.getOwnedPropertyContainers(list);
    EXPECT_EQ(list, (KVXPropertyContainer::ContainerList{owned}));
    list.clear();
    // The source kept what it gave up as references, so the taker refers to it as well.
    taker.getReferencedPropertyContainers(list);
    EXPECT_EQ(list, (KVXPropertyContainer::ContainerList{&referenced, owned}));
    list.clear();
    holder.getReferencedPropertyContainers(list);
    EXPECT_EQ(list, (KVXPropertyContainer::ContainerList{&referenced, owned}));

    KVXPropertyContainer viewer;
    // With both flags false nothing changes owner. The container owned by the taker becomes a
    // reference first, then the two references of the taker follow, so owned appears twice:
    // duplicates are kept.
    viewer.copyProperties(&taker, false, false);
    list.clear();
    viewer.getReferencedPropertyContainers(list);
    EXPECT_EQ(list, (KVXPropertyContainer::ContainerList{owned, &referenced, owned}));
    // Copies in category and name order.
    EXPECT_EQ(orderOf(viewer), (std::vector<std::string>{"h=5", "o=old"}));
    list.clear();
    viewer.removeAllPropertyContainers(list);
    // The duplicate counts here too: three entries for two distinct containers.
    EXPECT_EQ(list.size(), 3u);
    // Source and target are the same here, so the lists being read are also the ones being written
    // to.
    viewer.copyProperties(&viewer, true, true);
    list.clear();
    // Holder gave up its owned container earlier, so once its references are gone no containers
    // are left.
    holder.removeReferencedPropertyContainers(list);
    list.clear();
    holder.getAllPropertyContainers(list);
    EXPECT_TRUE(list.empty());
}

TEST(PropertyContainerTest, IdsComeFromTheSerializerAndStay)
{
    KVXCore::KVXUUID ids;
    KVXPropertyContainer anonymousRef;
    anonymousRef.addProperty(u"r", u"1", u"", u"", u"");
    KVXPropertyContainer c;
    // The referenced container is not written itself, yet it needs an id as well, because refs has
    // to name it.
    c.referencePropertyContainer(&anonymousRef);
    const std::string first = kvxSerialize(c.serializer(), 0x10, &ids);
    ASSERT_EQ(c.id().chars(), 22u);
    ASSERT_EQ(anonymousRef.id().chars(), 22u);
    EXPECT_NE(c.id(), anonymousRef.id());
    EXPECT_EQ(first, "<Properties id=\"" + c.id().toUTF8<std::string>() + "\" refs=\"" +
                         anonymousRef.id().toUTF8<std::string>() + " \"/>");
    // The ids given by the first write are kept, so a second write yields the same text although
    // the generator could supply new ones.
    EXPECT_EQ(kvxSerialize(c.serializer(), 0x10, &ids), first);
    for (KVXCore::KVXWChar u : std::u16string(wide(c.id())))
        EXPECT_TRUE(u != u'/' && u != u'=');

    // A container with nothing in it writes no element, whatever the flags.
    KVXPropertyContainer empty;
    EXPECT_EQ(kvxSerialize(empty.serializer(), 0x41, &ids), "");
}

TEST(PropertyContainerTest, RoundTripThroughExpatWithTheElementBuilder)
{
    KVXCore::KVXUUID ids;
    KVXPropertyContainer c(u"props");
    // The values hold an accent, markup characters and quotes, so that escaping and unescaping
    // must both work to get the same text back.
    c.addProperty(u"Title", u"Plan \u00E9tage <1> & \"2\"", u"Drawing", u"string", u"");
    c.addProperty(u"Width", u"841.5", u"Paper", u"double", u"mm");
    // XML parsers turn a literal line break or tab in an attribute into a space, so these survive
    // only if the writer emits them as character references.
    c.addProperty(u"Note", u"line one\nline two\ttab", u"Drawing", u"", u"");
    // This character takes two UTF-16 units, which must be written as one character to come back
    // unchanged.
    c.addProperty(u"\U0001F600", u"emoji", u"", u"", u"");
    const std::string doc = kvxSerialize(c.serializer(), 0x41, &ids);

    KVXXMLElementBuilder builder;
    KVXPropertyContainer back;
    KVXRecordingCallback reader;
    reader.onStart = [&](const char* name, KVXXMLAttributes attributes) {
        // Dropping the prefix lets the same comparison work for names written with other flags.
        std::string element = KVXXMLStripPrefix(name);
        if (element == "Property")
            back.addProperty(builder.buildProperty(attributes), true);
        else if (element == "Properties")
            back.setId(attributes[1]);
    };
    kvxParse(doc, reader);
    // The rebuilt container was filled in document order, so equal lists mean that properties are
    // written in the order they were added.
    EXPECT_EQ(orderOf(back), orderOf(c));
    EXPECT_EQ(kvxSerialize(back.serializer(), 0x41, &ids), doc);
    EXPECT_EQ(wide(back.findProperty(u"Note", u"Drawing")->value()), u"line one\nline two\ttab");
}

TEST(PropertyContainerTest, AnEmptyContainerAnswersAlikeWhetherItEverHeldAnything)
{
    // A container keeps its lists only from its first write on; one never
    // written to must answer as one whose properties and containers all left.
    KVXCore::KVXUUID ids;
    KVXPropertyContainer untouched;
    KVXPropertyContainer emptied;
    KVXPropertyContainer other;
    // A property, an owned container and a reference each pass through once, so that the lists
    // exist but are empty afterwards.
    KVXProperty* p = emptied.addProperty(u"n", u"v", u"cat", u"", u"");
    emptied.removeProperty(p, true);
    emptied.addPropertyContainer(&other);
    emptied.referencePropertyContainer(&other);
    KVXPropertyContainer::ContainerList taken;
    emptied.removeAllPropertyContainers(taken);
    // The same container was both added and referenced, so it comes back twice.
    ASSERT_EQ(taken.size(), 2u);

    for (KVXPropertyContainer* c : {&untouched, &emptied}) {
        SCOPED_TRACE(c == &untouched ? "untouched" : "emptied");
        KVXProperty absent(u"n", u"v", u"cat", u"", u"");
        EXPECT_EQ(c->findProperty(u"n", u"cat"), nullptr);
        EXPECT_EQ(c->propertyCount(), 0u);
        EXPECT_TRUE(c->propertiesInOrder().empty());
        EXPECT_TRUE(orderOf(*c).empty());
        EXPECT_TRUE(orderOf(*c, u"cat").empty());
        KVXCore::KVXPointer<KVXPropertyContainer::PropertyKVIterator> all(c->getProperties(KVXString()));
        ASSERT_TRUE(all);
        EXPECT_FALSE(all->valid());
        EXPECT_EQ(c->getProperties(u"cat"), nullptr);
        EXPECT_TRUE(c->id().isEmpty());
        EXPECT_EQ(c->findPropertyContainer(u"x"), nullptr);
        EXPECT_FALSE(c->removePropertyContainer(&other));
        KVXPropertyContainer::ContainerList lists;
        c->getAllPropertyContainers(lists);
        c->removeAllPropertyContainers(lists);
        EXPECT_TRUE(lists.empty());
        // The property is on the stack and not held here, so the request to delete must be
        // ignored: without ownership there is nothing to free.
        c->removeProperty(&absent, true);
        EXPECT_EQ(absent.owner(), nullptr);
        EXPECT_EQ(kvxSerialize(c->serializer(), 0x41, &ids), "");
        EXPECT_EQ(kvxSerialize(c->serializer(), 0x10, &ids), "");
        // Writing an empty container must not give it an id, since no element was written that
        // would carry one.
        EXPECT_TRUE(c->id().isEmpty());
    }
    // The first write works on either, and an id set on an empty one stays.
    untouched.setId(u"given");
    EXPECT_EQ(wide(untouched.id()), u"given");
    untouched.addProperty(u"n", u"v", u"cat", u"", u"");
    EXPECT_EQ(orderOf(untouched, u"cat"), std::vector<std::string>{"n=v"});
    EXPECT_EQ(kvxSerialize(untouched.serializer(), 0x10, &ids),
              "<Properties id=\"given\"><kvx:Property name=\"n\" value=\"v\" category=\"cat\"/></Properties>");
}

TEST(PropertyContainerTest, FewAndManyPropertiesAnswerAlikeBeforeAndAfterAKeyedWalk)
{
    // A small container searches its list, a larger one (or one walked by
    // key) a keyed list: every lookup, replacement and removal must agree.
    struct Case {
        int count;
        bool walkFirst;
    };
    for (const Case& k : {Case{3, false}, Case{3, true}, Case{12, false}, Case{12, true}}) {
        SCOPED_TRACE(std::to_string(k.count) + (k.walkFirst ? " walked" : ""));
        KVXPropertyContainer c;
        // The iterator is dropped at once. The point is the keyed walk itself, made before the
        // first property arrives, so that later additions must keep the keyed list up to date.
        if (k.walkFirst)
            KVXCore::KVXPointer<KVXPropertyContainer::PropertyKVIterator>(c.getProperties(KVXString()));
        // Even numbers go to category even and odd ones to odd, so with a count of 3 the container
        // holds p0 and p2 in even and p1 in odd.
        for (int i = 0; i < k.count; ++i)
            c.addProperty(KVXString(("p" + std::to_string(i)).c_str()), u"v", i % 2 ? u"odd" : u"even", u"", u"");
        // Replaced in place of its key, removed by deletion elsewhere.
        c.addProperty(u"p0", u"new", u"even", u"", u"");
        auto* other = new KVXPropertyContainer;
        KVXProperty* lent = new KVXProperty(u"lent", u"1", u"odd", u"", u"");
        c.addProperty(lent, true);
        // The second container takes over ownership while c still lists the property, so deleting
        // other deletes lent and c has to drop it.
        other->addProperty(lent, true);
        ASSERT_EQ(lent->owner(), other);
        delete other;
        EXPECT_EQ(c.findProperty(u"lent", u"odd"), nullptr);
        // The replacement swapped one property for another and lent came and went, so the count is
        // back at its starting value.
        EXPECT_EQ(c.propertyCount(), uint32_t(k.count));
        EXPECT_EQ(c.findProperty(u"p0", u"even")->value(), KVXString(u"new"));
        // The name exists but in the other category, so a lookup must compare both parts of the
        // key.
        EXPECT_EQ(c.findProperty(u"p1", u"even"), nullptr);
        for (int i = 1; i < k.count; ++i)
            EXPECT_NE(c.findProperty(KVXString(("p" + std::to_string(i)).c_str()), i % 2 ? u"odd" : u"even"), nullptr)
                << i;
        std::vector<std::string> keyed;
        KVXCore::KVXPointer<KVXPropertyContainer::PropertyKVIterator> odd(c.getProperties(u"odd"));
        for (; odd->valid(); odd->next())
            keyed.push_back(odd->key().toUTF8<std::string>());
        std::vector<std::string> expected;
        for (int i = 1; i < k.count; i += 2)
            expected.push_back("p" + std::to_string(i));
        // Names sort as text and not as numbers: with 12 properties the order is p1, p11, p3, p5,
        // p7, p9.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keyed, expected);
        // Emptying a category drops it.
        for (int i = 1; i < k.count; i += 2)
            c.removeProperty(c.findProperty(KVXString(("p" + std::to_string(i)).c_str()), u"odd"), true);
        EXPECT_EQ(c.getProperties(u"odd"), nullptr);
        // Replacing p0 moved it to the end of the insertion order, so p2 now comes first among the
        // even ones.
        EXPECT_EQ(orderOf(c, u"even").front(), "p2=v");
    }
}
