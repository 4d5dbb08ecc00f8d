/*
 * Checks how a lookup on a content element passes on to its ancestors, and how an element is
 * written as XML. Pairs are filed with put and read back with found or the kvxValues helpers,
 * which give plain text to compare, with "null" standing for no result. Two tests share the
 * ready-made Hierarchy. Three others link classes of their own: on two branches, in cycles and in
 * a chain of 50000. The last one turns to the written form and to which document flags give any
 * output.
 */
#include "ContentTestSupport.h"

#include "kvx/package/content/Content.h"

#include "kvxcore/strings/UUID.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// The default category is the one found asks for, so a pair filed under another would not turn up
// there. The two empty arguments leave no attribute in the XML that WritesOnlyIntoContentDocuments
// expects.
void put(KVXPropertySet* set, const char* name, const char* value, const char* category = "c")
{
    set->addProperty(name, value, category, u"", u"");
}

std::string found(KVXContentElement& element, const char* name, bool searchClosed = false)
{
    return kvxValueOf(element.findProperty(name, "c", searchClosed));
}

// A small inheritance: object -> entity -> class -> base class, with a
// feature and a parent object that pass nothing on.
struct Hierarchy {
    KVXClass base{u"base"};
    KVXClass cls{u"class"};
    KVXEntity entity{u"entity"};
    KVXFeature feature{u"feature"};
    // The entity is declared before the two objects because members are built in the order of
    // declaration and both constructors receive its address.
    KVXObject parent{u"parent", &entity, nullptr};
    KVXObject object{u"object", &entity, nullptr};
    KVXGroup group{u"group"};

    Hierarchy()
    {
        cls.addBaseClass(&base);
        entity.addClass(&cls);
        // The same feature hangs on the entity and on the object, so its pair has two ways to leak
        // into the object's lookups.
        entity.addFeature(&feature);
        object.addFeature(&feature);
        parent.addChildObject(&object);
        group.addMember(&cls);
        group.addMember(&object);
        // Each value names the element that holds it, so a result shows which element answered.
        put(&base, "fromBase", "base");
        put(&cls, "fromClass", "class");
        put(&entity, "fromEntity", "entity");
        put(&feature, "fromFeature", "feature");
        put(&parent, "fromParent", "parent");
    }
};

} // namespace

TEST(ContentElementTest, LookupsGoOnToTheAncestors)
{
    Hierarchy h;
    EXPECT_EQ(found(h.object, "fromEntity"), "entity");
    EXPECT_EQ(found(h.object, "fromClass"), "class");
    EXPECT_EQ(found(h.object, "fromBase"), "base");
    EXPECT_EQ(found(h.object, "fromFeature"), "null");
    EXPECT_EQ(found(h.object, "fromParent"), "null");
    EXPECT_EQ(found(h.entity, "fromBase"), "base");
    EXPECT_EQ(found(h.entity, "fromFeature"), "null");
    EXPECT_EQ(found(h.feature, "fromClass"), "null");
    // A feature does go on to classes of its own: the path is now feature, class, base.
    h.feature.addClass(&h.cls);
    EXPECT_EQ(found(h.feature, "fromBase"), "base");
    // A group neither looks into its members nor takes from them.
    EXPECT_EQ(found(h.group, "fromClass"), "null");
    EXPECT_EQ(kvxValues(h.group.getAllProperties(true)), "null");
    put(&h.group, "own", "group");
    EXPECT_EQ(found(h.group, "own"), "group");

    // A nearer element hides a farther one's pair.
    put(&h.cls, "fromBase", "class hides base");
    EXPECT_EQ(found(h.object, "fromBase"), "class hides base");
    // The three values are "entity", "class" and "class hides base"; the base's own value is gone
    // because its name was met nearer. By category the class's two pairs come the other way round,
    // fromBase ahead of fromClass.
    EXPECT_EQ(kvxValues(h.object.getAllProperties(false)), "entity class class hides base");
    EXPECT_EQ(kvxValues(h.object.getProperties(u"c", false)), "entity class hides base class");
    EXPECT_EQ(kvxValues(h.object.getProperties(u"none", false)), "null");
}

TEST(ContentElementTest, AncestorsAreWalkedLevelByLevel)
{
    KVXClass top{u"top"};
    KVXClass b1{u"b1"}, b2{u"b2"}, b1Base{u"b1-base"}, b2Base{u"b2-base"};
    top.addBaseClass(&b1);
    top.addBaseClass(&b2);
    b1.addBaseClass(&b1Base);
    b2.addBaseClass(&b2Base);
    put(&b1Base, "p1", "b1-base");
    put(&b2Base, "p2", "b2-base");
    put(&b1, "p3", "b1");
    put(&b2, "p4", "b2");
    // By level the walk is b1, b2, b1-base, b2-base, so b2 supplies p1 first. A walk to the end of
    // the first branch would meet b1-base before b2 and return the farther value.
    put(&b2, "p1", "b2 hides b1-base");
    EXPECT_EQ(kvxValues(top.getAllProperties(false)), "b1 b2 b2 hides b1-base b2-base");
    EXPECT_EQ(found(top, "p1"), "b2 hides b1-base");
}

TEST(ContentElementTest, SetsAreLookedUpOwnOrWithAncestors)
{
    Hierarchy h;
    KVXPropertySet* held = h.entity.addPropertySet(KVXString(u"held-by-entity"));
    held->setSetId(u"S");
    held->setSchemaId(u"schema");
    put(held, "inSet", "entity's set");
    // The find calls by set or schema id look into the element's own sets, so the object gets
    // nothing where the entity does. The get calls go on to the ancestors.
    EXPECT_EQ(kvxValueOf(h.object.findPropertyBySetId(u"S", u"inSet", u"c")), "null");
    EXPECT_EQ(kvxValues(h.object.getPropertiesBySetId(u"S")), "entity's set");
    EXPECT_EQ(kvxValues(h.object.getPropertiesBySchemaId(u"schema")), "entity's set");
    EXPECT_EQ(kvxValueOf(h.entity.findPropertyBySetId(u"S", u"inSet", u"c")), "entity's set");
    EXPECT_EQ(kvxValueOf(h.entity.findPropertyBySchemaId(u"schema", u"inSet", u"c")), "entity's set");
    EXPECT_EQ(kvxValues(h.object.getPropertiesBySchemaId(u"unknown")), "null");
    EXPECT_EQ(kvxValues(h.object.getPropertiesBySetId(u"unknown")), "null");
    EXPECT_EQ(h.object.findPropertySet(u"S", KVXPropertySet::kKeySetId), held);
    // An ancestor is never the answer itself.
    h.entity.setSetId(u"E");
    EXPECT_EQ(h.object.findPropertySet(u"E", KVXPropertySet::kKeySetId), nullptr);

    // The object's own set comes first; the group sees only its own.
    KVXPropertySet* own = h.object.addPropertySet(KVXString(u"own"));
    own->setSetId(u"S");
    EXPECT_EQ(h.object.findPropertySet(u"S", KVXPropertySet::kKeySetId), own);
    // The nearest set with the id answers alone: own is empty, and the entity's pair is not taken
    // in its place.
    EXPECT_EQ(kvxValues(h.object.getPropertiesBySetId(u"S")), "null");
    EXPECT_EQ(h.group.findPropertySet(u"S", KVXPropertySet::kKeySetId), nullptr);

    // Sets are listed for each path, the element's before its ancestors'.
    h.cls.addPropertySet(KVXString(u"class-set"));
    EXPECT_EQ(kvxLabels(h.object.getAllPropertySets(false)), "own held-by-entity class-set");
    // The class is now reached from the entity directly and through second, so its set is listed
    // twice, once for each path.
    KVXClass second{u"second"};
    second.addBaseClass(&h.cls);
    h.entity.addClass(&second);
    EXPECT_EQ(kvxLabels(h.object.getAllPropertySets(false)), "own held-by-entity class-set class-set");
}

TEST(ContentElementTest, WalksEndOnInheritanceCycles)
{
    KVXClass self{u"self"};
    self.addBaseClass(&self);
    KVXClass one{u"one"}, two{u"two"};
    one.addBaseClass(&two);
    two.addBaseClass(&one);
    put(&two, "inTwo", "two");
    two.addPropertySet(KVXString(u"two-set"))->setSetId(u"T");
    // An id nobody holds sends the lookup all the way round the cycle, where a walk that did not
    // notice visited elements would not return.
    for (KVXClass* c : {&self, &one, &two}) {
        EXPECT_EQ(found(*c, "missing", true), "null");
        EXPECT_EQ(c->findPropertySet(u"missing", KVXPropertySet::kKeyId), nullptr);
        EXPECT_EQ(kvxValues(c->getPropertiesBySetId(u"missing")), "null");
    }
    EXPECT_EQ(kvxValues(self.getAllProperties(true)), "null");
    EXPECT_EQ(kvxLabels(self.getAllPropertySets(true)), "null");
    EXPECT_EQ(found(one, "inTwo"), "two");
    EXPECT_EQ(kvxValues(one.getAllProperties(false)), "two");
    // The set T holds no pairs, so the values are "null" even with the set in reach.
    EXPECT_EQ(kvxValues(one.getPropertiesBySetId(u"T")), "null");
    // With a cycle among the ancestors, each is walked once.
    EXPECT_EQ(kvxLabels(one.getAllPropertySets(false)), "two-set");
    // The walk from two comes back to two by way of one, and must not list its set again.
    EXPECT_EQ(kvxLabels(two.getAllPropertySets(false)), "two-set");
}

TEST(ContentElementTest, LongInheritanceChainsNeedNoRecursion)
{
    // The vector owns the classes while the links are plain pointers. Growing it moves the
    // unique_ptr objects and not the classes, so the links stay valid.
    std::vector<std::unique_ptr<KVXClass>> chain;
    chain.emplace_back(new KVXClass(u"0"));
    for (int i = 1; i < 50000; ++i) {
        chain.emplace_back(new KVXClass(KVXString(std::to_string(i).c_str())));
        chain[i - 1]->addBaseClass(chain[i].get());
    }
    put(chain.back().get(), "last", "found");
    EXPECT_EQ(found(*chain.front(), "last"), "found");
    // A missing name takes the longest walk, 49999 links to the last class. With one nested call
    // for each link the stack could run out.
    EXPECT_EQ(found(*chain.front(), "missing"), "null");
    EXPECT_EQ(kvxLabels(chain.front()->getAllPropertySets(false)), "null");
}

TEST(ContentElementTest, WritesOnlyIntoContentDocuments)
{
    KVXCore::KVXUUID ids;
    KVXContentElement element(u"e");
    element.setLabel(u"plain");
    put(&element, "p", "v");
    element.addPropertySet(KVXString(u"nested"))->setId(u"n");
    EXPECT_EQ(kvxSerialize(element, kKVXXMLContent, &ids),
              "<kvx:ContentElement id=\"e\" label=\"plain\"><kvx:Property name=\"p\" value=\"v\" category=\"c\"/>"
              "<kvx:Properties id=\"n\" label=\"nested\"/></kvx:ContentElement>");
    // rfind with position 0 returns 0 exactly when the text starts with the given prefix.
    EXPECT_EQ(kvxSerialize(element, kKVXXMLContent | kKVXXMLSheet, &ids).rfind("<rIrez:ContentElement ", 0), 0u);
    EXPECT_EQ(kvxSerialize(element, kKVXXMLSectionContent, &ids), "");
    EXPECT_EQ(kvxSerialize(element, kKVXXMLDescriptor, &ids), "");
    EXPECT_EQ(kvxSerialize(element, 0, &ids), "");
    // With kKVXXMLElementStarted the caller opens the element and closes it again. The id and
    // label are left out, and just the pair and the nested set are written inside.
    EXPECT_EQ(kvxSerialize(
                  [&](KVXXMLSerializer& s) {
                      s.startElement(u"Outer");
                      element.serializeXML(s, kKVXXMLContent | kKVXXMLElementStarted);
                      s.endElement();
                  },
                  &ids),
              "<Outer><kvx:Property name=\"p\" value=\"v\" category=\"c\"/><kvx:Properties id=\"n\" "
              "label=\"nested\"/></Outer>");

    KVXContent content(&kvxContentManager(), u"c");
    KVXRenderable renderable(u"r", &content);
    EXPECT_EQ(renderable.content(), &content);
    EXPECT_EQ(kvxText(renderable.id()), "r");
    EXPECT_TRUE(renderable.getLabel().isEmpty());
}
