/*
 * Checks the content element kinds against the exact text they write, the links they keep between
 * each other, and the way they read back. Most tests build elements on the stack, join them by raw
 * pointer and compare the output with an expected string. Reading takes two steps: a builder
 * parses the attributes and leaves references as unresolved entries of a kind number and an id
 * list, and a later resolve step turns those into pointers. The round-trip test joins both
 * directions by writing a document, reading it and writing it again.
 */
#include "ContentTestSupport.h"

#include "kvxcore/strings/UUID.h"

#include <algorithm>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// The default is the content document form, in which these elements write themselves; the tests
// pass other flags to show the prefix changing or the output staying empty.
std::string written(KVXPropertySet& element, uint32_t flags = kKVXXMLContent)
{
    return kvxWritten(element, flags);
}

// A space follows each id, the last one included, so the result can be compared directly with the
// text of a reference attribute such as entityRefs="ch ".
std::string idsOf(const KVXEntity::EntityList& list)
{
    std::string out;
    for (KVXEntity* e : list.elements())
        out += kvxText(e->id()) + " ";
    return out;
}

} // namespace

TEST(ElementKindsTest, EachKindWritesItsElementAndItsReferences)
{
    KVXClass b1{u"b1"}, b2{u"b2"};
    KVXClass cls{u"c"};
    // An element with no body closes itself in one tag, and attributes that hold nothing are left
    // out.
    EXPECT_EQ(written(cls), "<kvx:Class id=\"c\"/>");
    cls.addBaseClass(&b1);
    cls.addBaseClass(&b2);
    cls.setLabel(u"L");
    // b1 is both a base class and a referenced property set, and it shows up in refs as well as
    // classRefs: the two lists are independent, and neither removes duplicates of the other.
    cls.referencePropertySet(&b1);
    cls.addProperty(u"p", u"v", u"c", u"", u"");
    EXPECT_EQ(written(cls), "<kvx:Class id=\"c\" label=\"L\" refs=\"b1 \" classRefs=\"b1 b2 \">"
                            "<kvx:Property name=\"p\" value=\"v\" category=\"c\"/></kvx:Class>");
    // The caller's start tag does not stop a kind from writing its own element.
    EXPECT_EQ(written(cls, kKVXXMLContent | kKVXXMLElementStarted).rfind("<kvx:Class id=\"c\"", 0), 0u);
    // rfind with position 0 tests for a prefix, so this checks just the start of the text: the
    // model flag replaces the kvx prefix with another one.
    EXPECT_EQ(written(cls, kKVXXMLContent | kKVXXMLModel).rfind("<zArezi:Class ", 0), 0u);

    KVXFeature feature{u"f"};
    feature.addClass(&b2);
    EXPECT_EQ(written(feature), "<kvx:Feature id=\"f\" classRefs=\"b2 \"/>");

    KVXEntity entity{u"e"}, child{u"ch"};
    entity.addChildEntity(&child);
    entity.addClass(&b1);
    entity.addFeature(&feature);
    // One call gives two attributes, because closing a set also stores its set id.
    entity.setClosed(u"S");
    EXPECT_EQ(written(entity),
              "<kvx:Entity id=\"e\" setId=\"S\" closed=\"true\" entityRefs=\"ch \" classRefs=\"b1 \" featureRefs=\"f \"/>");
    // Parents are not written: they follow from their children's lists.
    EXPECT_EQ(written(child), "<kvx:Entity id=\"ch\"/>");

    // One branch is three levels deep and the other one level, so the output shows where each end
    // tag falls. Children are written in full inside their parent, in the order added and after
    // its properties, whereas entities and features appear as references.
    KVXObject top{u"top", &entity, nullptr};
    KVXObject inner{u"inner", &child, nullptr};
    KVXObject innermost{u"innermost", &child, nullptr};
    KVXObject sibling{u"sibling", &entity, nullptr};
    top.addChildObject(&inner);
    inner.addChildObject(&innermost);
    top.addChildObject(&sibling);
    top.addFeature(&feature);
    top.addProperty(u"p", u"v", u"c", u"", u"");
    EXPECT_EQ(written(top), "<kvx:Object id=\"top\" entityRef=\"e\" featureRefs=\"f \">"
                            "<kvx:Property name=\"p\" value=\"v\" category=\"c\"/>"
                            "<kvx:Object id=\"inner\" entityRef=\"ch\"><kvx:Object id=\"innermost\" entityRef=\"ch\"/>"
                            "</kvx:Object><kvx:Object id=\"sibling\" entityRef=\"e\"/></kvx:Object>");

    KVXGroup group{u"g"};
    EXPECT_EQ(written(group), "<kvx:Group id=\"g\"/>");
    // Members of different kinds share one list and are written in the order they were added, by
    // id alone. The object top is not written out again inside the group.
    group.addMember(&cls);
    group.addMember(&top);
    EXPECT_EQ(written(group), "<kvx:Group id=\"g\" contentElementRefs=\"c top \"/>");

    // Elements belong to content documents only.
    for (KVXPropertySet* element : std::vector<KVXPropertySet*>{&cls, &feature, &entity, &top, &group})
        for (uint32_t flags : {uint32_t(kKVXXMLSectionContent), uint32_t(kKVXXMLDescriptor), 0u})
            EXPECT_EQ(written(*element, flags), "") << flags;
}

// Writing is what gives an element its id: a new one is drawn from the generator and stored in the
// element. That is why the second write gives the same bytes as the first. The base class gets its
// id during the same write, since classRefs has to name it.
TEST(ElementKindsTest, ElementsWithoutIdsTakeNewOnesWhenWritten)
{
    KVXCore::KVXUUID ids;
    KVXClass base;
    KVXClass cls;
    cls.addBaseClass(&base);
    const std::string first = kvxSerialize(cls, kKVXXMLContent, &ids);
    // These two stop the test if an id is missing, because the expected text below is built from
    // both ids.
    ASSERT_EQ(cls.id().chars(), 22u);
    ASSERT_EQ(base.id().chars(), 22u);
    EXPECT_NE(kvxText(cls.id()), kvxText(base.id()));
    EXPECT_EQ(first, "<kvx:Class id=\"" + kvxText(cls.id()) + "\" classRefs=\"" + kvxText(base.id()) + " \"/>");
    EXPECT_EQ(kvxSerialize(cls, kKVXXMLContent, &ids), first);
}

TEST(ElementKindsTest, AnObjectWithoutAnEntityCannotBeWritten)
{
    KVXCore::KVXUUID ids;
    // The default constructor makes an object without an entity, a state the other constructor
    // refuses. Parsing adds the id and label but no entity, as no entityRef is given.
    KVXObject object;
    KVXXMLBuildable::tUnresolvedList unresolved;
    object.parseAttributeList(KVXAttributeList{"id", "o", "label", "l"}, unresolved);
    EXPECT_EQ(object.entity(), nullptr);
    std::string raised;
    // Raised once the start tag and the property-set attributes are out.
    EXPECT_EQ(kvxWrittenBeforeRaise([&](KVXXMLSerializer& s) { object.serializeXML(s, kKVXXMLContent); }, raised),
              "<kvx:Object id=\"o\" label=\"l\"");
    EXPECT_EQ(raised, "KVXNullPointerException: The entity reference in object should not be NULL");
}

TEST(ElementKindsTest, ObjectsAreMadeWithAnIdAndAnEntity)
{
    KVXEntity entity{u"e"};
    // Both arguments are invalid here and the message speaks of the id, so the id is checked
    // before the entity.
    EXPECT_KVX_THROW(KVXObject(u"", nullptr, nullptr), KVXCore::KVXInvalidArgumentException,
                     u"An new object ID was not provided");
    EXPECT_KVX_THROW(KVXObject(u"o", nullptr, nullptr), KVXCore::KVXInvalidArgumentException,
                     u"Objects cannot be created without a valid entity");
    KVXObject object{u"o", &entity, nullptr};
    EXPECT_EQ(object.entity(), &entity);
    EXPECT_EQ(object.parent(), nullptr);
    EXPECT_TRUE(object.children().empty());
}

// Follows the parent pointer and the child list together, since a change to one has to show in the
// other. The entity is declared first and so outlives the objects that point to it.
TEST(ElementKindsTest, TheObjectTreeStaysConsistent)
{
    KVXEntity entity{u"e"};
    KVXObject first{u"first", &entity, nullptr};
    KVXObject second{u"second", &entity, nullptr};
    KVXObject child{u"child", &entity, nullptr};
    KVXObject other{u"other", &entity, nullptr};
    first.addChildObject(&child);
    // Adding a child its parent already holds changes nothing, so the list stays at one entry.
    first.addChildObject(&child);
    EXPECT_EQ(first.children().size(), 1u);
    EXPECT_EQ(child.parent(), &first);
    // Moving takes the child from its former parent.
    second.addChildObject(&child);
    EXPECT_TRUE(first.children().empty());
    EXPECT_EQ(child.parent(), &second);
    // A removal asked of a former parent has to fail without clearing the link to the present one.
    // Strangers and null also give false instead of an exception.
    EXPECT_FALSE(first.removeChildObject(&child));
    EXPECT_EQ(child.parent(), &second);
    EXPECT_FALSE(first.removeChildObject(&other));
    EXPECT_FALSE(first.removeChildObject(nullptr));
    EXPECT_TRUE(second.removeChildObject(&child));
    EXPECT_EQ(child.parent(), nullptr);
    EXPECT_TRUE(second.children().empty());

    // A cycle would leave the objects out of every document, or write
    // without end: refused, and nothing changes.
    first.addChildObject(&second);
    second.addChildObject(&child);
    EXPECT_TRUE(child.hasAncestor(&first));
    EXPECT_FALSE(first.hasAncestor(&child));
    // The three candidates would close cycles of different lengths: first is the grandparent,
    // second the parent, and child the object itself. They are refused with the same message.
    for (KVXObject* ancestor : {&first, &second, &child}) {
        EXPECT_KVX_THROW(child.addChildObject(ancestor), KVXCore::KVXInvalidArgumentException,
                         u"An object cannot become a child of itself or of one of its descendants");
    }
    // The refusal must come before the move. If the ancestor were first taken from its former
    // parent, second would already have lost first here.
    EXPECT_EQ(first.parent(), nullptr);
    EXPECT_EQ(second.parent(), &first);
    EXPECT_TRUE(child.children().empty());
    EXPECT_EQ(first.children().size(), 1u);

    // A deleted object leaves its parent, and its children lose theirs.
    KVXObject* middle = new KVXObject(u"middle", &entity, nullptr);
    other.addChildObject(middle);
    middle->addChildObject(&first);
    delete middle;
    EXPECT_TRUE(other.children().empty());
    EXPECT_EQ(first.parent(), nullptr);
}

TEST(ElementKindsTest, EntitiesLinkBothSidesOnceInTheOrderLinked)
{
    // Linked against their address order, which must not show in the output;
    // enough of them that the parent's list is indexed.
    std::vector<std::unique_ptr<KVXEntity>> children;
    // The ids run from e0 to e39, and the order they are linked in is decided by the sort below.
    for (int i = 0; i < 40; ++i)
        children.emplace_back(new KVXEntity(KVXString(("e" + std::to_string(i)).c_str())));
    // The greater-than of unique_ptr compares the held addresses, so the children end up in
    // descending address order. A list kept by address would then come out reversed and fail the
    // comparison.
    std::sort(children.begin(), children.end(),
              [](const std::unique_ptr<KVXEntity>& a, const std::unique_ptr<KVXEntity>& b) { return a > b; });
    KVXEntity parent{u"parent"};
    std::string expected;
    for (auto& c : children) {
        parent.addChildEntity(c.get());
        // The second add must leave one entry, and expected gets the id once per child.
        parent.addChildEntity(c.get());
        expected += kvxText(c->id()) + " ";
    }
    // Null is ignored without an exception, and the list compared next shows no trace of it.
    parent.addChildEntity(nullptr);
    EXPECT_EQ(idsOf(parent.childEntities()), expected);
    EXPECT_EQ(written(parent), "<kvx:Entity id=\"parent\" entityRefs=\"" + expected + "\"/>");
    for (auto& c : children) {
        // The parent side was never set by hand: addChildEntity fills both lists, and adding twice
        // still leaves one parent.
        EXPECT_EQ(idsOf(c->parentEntities()), "parent ");
        EXPECT_TRUE(c->hasParentEntity(&parent));
        EXPECT_TRUE(parent.hasChildEntity(c.get()));
    }

    // A second parent; then the first parent goes, and the children forget it.
    auto* second = new KVXEntity(u"second");
    second->addChildEntity(children[3].get());
    // This makes second both parent and child of the same entity. Entities accept such a cycle,
    // unlike objects, and deleting second must then clear it from both lists.
    children[3]->addChildEntity(second);
    EXPECT_EQ(idsOf(children[3]->parentEntities()), "parent second ");
    delete second;
    EXPECT_EQ(idsOf(children[3]->parentEntities()), "parent ");
    EXPECT_TRUE(children[3]->childEntities().empty());
    // The id is copied before the reset, as the entity is gone afterwards.
    const std::string gone = kvxText(children[3]->id()) + " ";
    children[3].reset();
    std::string remaining = expected;
    // The leading letter and trailing space make the match exact: "e3 " is not found inside "e13 "
    // or "e31 ".
    remaining.erase(remaining.find(gone), gone.size());
    EXPECT_EQ(idsOf(parent.childEntities()), remaining);
    EXPECT_FALSE(parent.hasChildEntity(nullptr));

    // An entity that names itself keeps both lists and is freed cleanly.
    auto* self = new KVXEntity(u"self");
    self->addChildEntity(self);
    EXPECT_EQ(idsOf(self->childEntities()), "self ");
    EXPECT_EQ(idsOf(self->parentEntities()), "self ");
    delete self;
}

// Kind numbers are local to the element: 0 stands for refs throughout, while 1 is classRefs on a
// class and entityRefs on an entity. The refs entry comes first wherever it stands among the
// attributes, and the others follow in attribute order. A repeated name keeps its first value, and
// names must match exactly, prefix and case included.
TEST(ElementKindsTest, ReferenceAttributesBecomeUnresolvedEntries)
{
    struct Case {
        const char* kind;
        KVXAttributeList attributes;
        const char* expected;
    } cases[] = {
        {"Class", {"refs", "r1 r2 ", "classRefs", "b1 b2 ", "classRefs", "later"}, "0:r1 r2 |1:b1 b2 "},
        {"Feature", {"classRefs", "c ", "kvx:classRefs", "prefixed", "refs", "r"}, "0:r|1:c "},
        {"Entity", {"featureRefs", "f ", "classRefs", "c ", "entityRefs", "e ", "featureRefs", "twice"},
         "3:f |2:c |1:e "},
        {"Object", {"featureRefs", "f1 f2", "entityRef", "two ids", "entityRefs", "not mine"}, "2:f1 f2|1:two ids"},
        {"Group", {"contentElementRefs", "a b ", "ContentElementRefs", "case"}, "1:a b "},
        {"Properties", {"classRefs", "not mine", "refs", "x"}, "0:x"},
    };
    KVXXMLElementBuilder builder;
    for (Case& c : cases) {
        KVXXMLBuildable::tUnresolvedList unresolved;
        std::unique_ptr<KVXPropertySet> element;
        const std::string kind = c.kind;
        // The kind string selects the builder call, and a name not listed falls through to a plain
        // property set.
        if (kind == "Class")
            element.reset(builder.buildClass(c.attributes, unresolved));
        else if (kind == "Feature")
            element.reset(builder.buildFeature(c.attributes, unresolved));
        else if (kind == "Entity")
            element.reset(builder.buildEntity(c.attributes, unresolved));
        else if (kind == "Object")
            element.reset(builder.buildObject(c.attributes, unresolved));
        else if (kind == "Group")
            element.reset(builder.buildGroup(c.attributes, unresolved));
        else
            element.reset(builder.buildPropertySet(c.attributes, unresolved));
        // The id text is kept as written, trailing space included. "two ids" passes unsplit even
        // for entityRef, which names a single entity, so parsing does not check the count.
        EXPECT_EQ(kvxUnresolved(unresolved), c.expected) << kind;
        // A built element belongs to no content yet and gets no id, as none of the cases has an id
        // attribute.
        EXPECT_EQ(element->content(), nullptr);
        EXPECT_TRUE(element->id().isEmpty());
    }

    KVXXMLBuildable::tUnresolvedList unresolved;
    // The second string is the function the exception reports. A plain content element reports the
    // property set's function, while the other derived kinds report their own.
    const std::pair<KVXPropertySet*, const char*> refusing[] = {
        {new KVXClass, "KVXToolkit::KVXClass::parseAttributeList"},
        {new KVXFeature, "KVXToolkit::KVXFeature::parseAttributeList"},
        {new KVXEntity, "KVXToolkit::KVXEntity::parseAttributeList"},
        {new KVXObject, "KVXToolkit::KVXObject::parseAttributeList"},
        {new KVXGroup, "KVXToolkit::KVXGroup::parseAttributeList"},
        {new KVXContentElement, "KVXToolkit::KVXPropertySet::parseAttributeList"},
        {new KVXPropertySet, "KVXToolkit::KVXPropertySet::parseAttributeList"},
    };
    for (const auto& r : refusing) {
        // Ownership is taken before the call that raises, so the element is freed on either path.
        std::unique_ptr<KVXPropertySet> owned(r.first);
        try {
            r.first->parseAttributeList(nullptr, unresolved);
            ADD_FAILURE() << "nothing raised by " << r.second;
        } catch (const KVXCore::KVXInvalidArgumentException& e) {
            EXPECT_EQ(std::string(e.function()), r.second);
            EXPECT_EQ(wide(e.message()), u"No attributes provided");
        }
    }
    // The refusals came before anything was added to the shared list.
    EXPECT_TRUE(unresolved.empty());
    EXPECT_KVX_THROW(builder.buildClass(nullptr, unresolved), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
}

TEST(ElementKindsTest, WrittenContentReadsBackEqualAndWritesTheSameBytes)
{
    KVXCore::KVXUUID ids;
    // Shared sets, classes with bases, features, an entity hierarchy, nested
    // objects and a group, as a content document holds them.
    KVXPropertySet shared(u"shared & <set>");
    shared.setId(u"s1");
    shared.setSchemaId(u"schema");
    shared.addProperty(u"colour", u"r\u00e9d \"quoted\"", u"look", u"string", u"");
    KVXClass base{u"base"}, cls{u"cls"};
    cls.addBaseClass(&base);
    cls.addBaseClass(&base);
    cls.referencePropertySet(&shared);
    // This set is owned by cls, so it is written inside it and not listed among the top-level
    // elements. The child object still references it by id further down, which means resolving
    // must also find nested sets.
    KVXPropertySet* nested = cls.addPropertySet(KVXString(u"nested"));
    nested->setId(u"n1");
    nested->setClosed(u"closed-set");
    nested->addProperty(u"depth", u"1", u"", u"number", u"mm");
    base.addProperty(u"b", u"base value", u"c", u"", u"");
    KVXFeature feature{u"feature"};
    feature.addClass(&cls);
    KVXEntity root{u"root"}, leaf{u"leaf"};
    root.addChildEntity(&leaf);
    root.addClass(&cls);
    leaf.addClass(&cls);
    root.addFeature(&feature);
    KVXObject top{u"top", &root, nullptr};
    KVXObject child{u"child", &leaf, nullptr};
    top.addChildObject(&child);
    child.addFeature(&feature);
    child.referencePropertySet(nested);
    KVXGroup group{u"group"};
    group.addMember(&cls);
    group.addMember(&child);
    // The group names itself, so resolving must find an id whose element is the one holding the
    // reference.
    group.addMember(&group);

    // The child object is missing from the list because top writes it; listing it as well would
    // write it twice.
    const std::vector<KVXPropertySet*> elements{&shared, &base, &cls, &feature, &root, &leaf, &top, &group};
    const std::string document = kvxWriteAll(elements, &ids);
    EXPECT_EQ(kvxWriteAll(elements, &ids), document);
    EXPECT_TRUE(kvxWellFormedForBoth(document)) << document;

    KVXElementReader reader;
    kvxParse(document, reader);
    // Resolving has to wait until parsing is done, because references can point forward: root
    // names leaf, which is written after it.
    reader.resolve();
    ASSERT_EQ(reader.topLevel.size(), elements.size());
    EXPECT_EQ(kvxWriteAll(reader.topLevel, &ids), document);

    // What the lookups see is the same too.
    auto* readChild = dynamic_cast<KVXObject*>(reader.byId["child"]);
    ASSERT_NE(readChild, nullptr);
    EXPECT_EQ(kvxValues(readChild->getAllProperties(true)), kvxValues(child.getAllProperties(true)));
    // The property is held by base alone. The child reaches it through its entity leaf or through
    // its feature, both of which lead to cls and from there to the base class.
    EXPECT_EQ(kvxValueOf(readChild->findProperty(u"b", u"c", false)), "base value");
    EXPECT_EQ(readChild->parent(), reader.byId["top"]);
    auto* readNested = reader.byId["n1"];
    EXPECT_TRUE(readNested->isClosed());
    EXPECT_EQ(kvxText(readNested->getSetId()), "closed-set");
}
