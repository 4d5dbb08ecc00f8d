// Merging another content into this one: its elements, properties and
// nested sets matched by id, then its references rewired to this content's
// elements. What the merge adds or changes is journalled until the elements
// are all in, so a merge that fails leaves this content as it was.
#include "kvx/package/content/Content.h"

#include "kvx/package/content/Class.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Feature.h"
#include "kvx/package/content/Group.h"
#include "kvx/package/content/Object.h"
#include "kvx/package/content/PropertySet.h"
#include "kvx/package/utility/ElementMaps.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

// The function name handed to each KVXValuesInIdOrder call of the merge.
const char kMerge[] = "KVXToolkit::KVXContent::mergeContent";

// A property set owns and refers to property sets only (it refuses any other
// container), so its lists are walked as they stand, without copies.
template <typename Visit>
void forEachOwned(const KVXPropertySet& set, Visit visit)
{
    // The live list is being walked, so visit must not add or remove owned sets of this same set.
    // Code that does so takes a copy through ownedSets first.
    for (KVXPropertyContainer* container : set.ownedContainers())
        visit(static_cast<KVXPropertySet*>(container));
}

template <typename Visit>
void forEachReferenced(const KVXPropertySet& set, Visit visit)
{
    // The same holds here: a visit may add references to another set, as
    // _acquirePropertySetReferences does, but not to the one being walked.
    for (KVXPropertyContainer* container : set.referencedContainers())
        visit(static_cast<KVXPropertySet*>(container));
}

std::vector<KVXPropertySet*> ownedSets(const KVXPropertySet& set)
{
    std::vector<KVXPropertySet*> out;
    out.reserve(set.ownedContainers().size());
    forEachOwned(set, [&](KVXPropertySet* owned) { out.push_back(owned); });
    return out;
}

// Whether an item is in a list that grows while items are appended: a short
// list is searched, a long one indexed once, so appending m items to a list
// of n costs n + m, never n times m.
template <typename List>
class Membership {
    typedef typename List::value_type Item;

public:
    explicit Membership(const List& list) : _list(list) {}
    // With 16 items or fewer the list is scanned and no index is built. At 17 the first call puts
    // all 17 in the index, and at 18 the next call adds just the last one. This works because the
    // list grows at its end; an item removed or replaced after indexing would still be reported as
    // held.
    bool contains(Item item)
    {
        if (_list.size() <= kSearched) {
            for (Item held : _list)
                if (held == item)
                    return true;
            return false;
        }
        for (; _indexed < _list.size(); ++_indexed)
            _index.insert(_list[_indexed]);
        return _index.count(item) != 0;
    }

private:
    static constexpr size_t kSearched = 16;
    // A reference, not a copy: the list must outlive this object, and appends made elsewhere are
    // seen through it.
    const List& _list;
    std::unordered_set<Item> _index;
    size_t _indexed = 0;
};

// Appends each counterpart of the source list that the destination list
// does not hold yet, and is not the element itself when skipSelf is given.
// The destination is the live list that append grows.
template <typename Item, typename Counterpart, typename Append>
void rewire(const std::vector<Item>& source, const std::vector<Item>& destination, const void* skipSelf,
            Counterpart counterpart, Append append)
{
    // Because held watches the list that append grows, repeats in the source are dropped too. If
    // the source is a, b, a with counterparts A and B, and the destination already has A, then
    // just B is appended.
    Membership<std::vector<Item>> held(destination);
    for (Item item : source) {
        Item mapped = counterpart(item);
        // A null counterpart, meaning an item that was not mapped or is of another kind, is passed
        // over without an error.
        if (!mapped || mapped == skipSelf || held.contains(mapped))
            continue;
        append(mapped);
    }
}

} // namespace

// What phase 1 changed in elements that were here before, and what it
// made, undone in the opposite order unless the merge commits. Inside what
// the merge made nothing is recorded: it goes as a whole.
class KVXContent::_MergeJournal {
public:
    explicit _MergeJournal(KVXContent& content) : _content(content) {}
    ~_MergeJournal()
    {
        // Leaving the scope without commit(), as an exception does, triggers the undoing.
        if (!_committed)
            _rollBack();
    }
    void commit() { _committed = true; }

    // The new element itself goes into the owner field, and kind tells _rollBack which map and
    // which static type it belongs to.
    void made(KVXPropertySet* element, int kind) { _entries.push_back(Entry{kMade, kind, element, nullptr, {}}); }
    void setAdded(KVXPropertySet* owner, KVXPropertySet* set)
    {
        _entries.push_back(Entry{kSetAdded, 0, owner, set, {}});
    }
    void propertyAdded(KVXPropertySet* owner, KVXProperty* property)
    {
        _entries.push_back(Entry{kPropertyAdded, 0, owner, property, {}});
    }
    void valueChanged(KVXProperty* property)
    {
        // Takes the three old values now, so it must be called before the property is changed.
        // Their order here is the order in which _rollBack reads them back.
        _entries.push_back(Entry{kValueChanged, 0, nullptr, property,
                                 {property->value(), property->type(), property->units()}});
    }
    void adopted(KVXObject* parent, KVXObject* child) { _entries.push_back(Entry{kAdopted, 0, parent, child, {}}); }

    // Each kind stands for one element map of the content. A wrong kind would make _rollBack cast
    // the element to the wrong type.
    enum ElementKind { kShared, kClass, kFeature, kEntity, kObject, kGroup };

private:
    enum What { kMade, kSetAdded, kPropertyAdded, kValueChanged, kAdopted };
    struct Entry {
        What what;
        int kind;
        KVXPropertySet* owner;
        // Holds a KVXPropertySet, KVXProperty or KVXObject pointer depending on what. It has to be
        // cast back to exactly the type it was stored as, since a void pointer cannot be adjusted
        // between base and derived classes.
        void* item;
        KVXString old[3];
    };

    template <typename Element>
    void _unmake(KVXCore::KVXStringKeySkipList<Element*>& map, KVXPropertySet* made)
    {
        Element* element = static_cast<Element*>(made);
        // The map may have another element under this id, or none, so the entry is let go just
        // when it is this very element, and before the element is deleted.
        if (_content._held(map, element->id()) == element)
            _content._letGo(map, element->id());
        delete element;
    }

    void _rollBack()
    {
        // Newest first, so that dependents go before what they rest on: an object made on a new
        // entity is deleted before that entity, and a child before its parent. It also restores
        // repeated changes correctly: a value going from 1 to 2 to 3 left the entries 1 and 2,
        // which are set back as 2 and then 1.
        for (auto it = _entries.rbegin(); it != _entries.rend(); ++it) {
            Entry& e = *it;
            switch (e.what) {
            case kMade:
                switch (e.kind) {
                case kShared:
                    _unmake(_content._sharedPropertySets, e.owner);
                    break;
                case kClass:
                    _unmake(_content._classes, e.owner);
                    break;
                case kFeature:
                    _unmake(_content._features, e.owner);
                    break;
                case kEntity:
                    _unmake(_content._entities, e.owner);
                    break;
                case kObject:
                    _unmake(_content._objects, e.owner);
                    break;
                default:
                    _unmake(_content._groups, e.owner);
                    break;
                }
                break;
            case kSetAdded: {
                KVXPropertySet* set = static_cast<KVXPropertySet*>(e.item);
                // Deleted once its owner has given it up; if the owner refuses, the set is left
                // where it is.
                if (e.owner->removePropertyContainer(set))
                    delete set;
                break;
            }
            case kPropertyAdded:
                e.owner->removeProperty(static_cast<KVXProperty*>(e.item), true);
                break;
            case kValueChanged: {
                KVXProperty* property = static_cast<KVXProperty*>(e.item);
                property->setValue(e.old[0]);
                property->setType(e.old[1]);
                property->setUnits(e.old[2]);
                break;
            }
            case kAdopted:
                // The object existed before the merge, so it is detached from the new parent but
                // not deleted.
                static_cast<KVXObject*>(e.owner)->removeChildObject(static_cast<KVXObject*>(e.item));
                break;
            }
        }
    }

    KVXContent& _content;
    std::vector<Entry> _entries;
    bool _committed = false;
};

// With keepExisting a property that both sides have keeps the value it has here; without it the
// other content's value, type and units replace it. Properties and elements missing here are added
// in both cases. A null content or this content itself is a no-op.
void KVXContent::mergeContent(KVXContent* other, bool keepExisting)
{
    if (!other || other == this)
        return;
    if (!_loaded)
        load(nullptr, KVXContentReader::kProvideAll);
    if (!other->isLoaded())
        other->load(nullptr, KVXContentReader::kProvideAll);
    _mergeMapping.clear();
    // Room for twice the number of top-level elements, to cut down on rehashing. Nested sets are
    // mapped as well and are not counted, so the map may still grow.
    _mergeMapping.reserve(2 * size_t(other->_sharedPropertySets.size() + other->_classes.size() +
                                     other->_features.size() + other->_entities.size() + other->_objects.size() +
                                     other->_groups.size()));
    try {
        // What the references need is checked first, so that once the
        // elements are all in nothing can fail.
        _validateMerge(*other);
        {
            // The inner scope ends the journal before the references are merged. If _mergeElements
            // throws, the journal rolls back on the way to the catch block below; after commit()
            // nothing is undone any more.
            _MergeJournal journal(*this);
            _mergeElements(*other, keepExisting, journal);
            journal.commit();
        }
        _mergeReferences(*other);
    } catch (...) {
        // The mapping holds plain pointers into both contents, and after a rollback some of them
        // point to deleted elements, so it must not survive the call.
        _mergeMapping.clear();
        throw;
    }
    _mergeMapping.clear();
}

// Works in two walks over the other content: the first gathers the sets that will get a
// counterpart, the second checks each reference against them. Both read the other content and
// change neither, so a throw from here needs no rollback.
void KVXContent::_validateMerge(KVXContent& other)
{
    // Every set the mapping will hold: the other content's elements and
    // shared sets with all they own, and the objects below its roots.
    std::unordered_set<const KVXPropertySet*> mapped;
    std::vector<KVXPropertySet*> tops;
    std::vector<KVXPropertySet*> walk;
    // tops is kept for the second walk, while walk is used up by the first.
    auto addTop = [&](KVXPropertySet* set) {
        tops.push_back(set);
        walk.push_back(set);
    };
    for (KVXPropertySet* s : KVXValuesInIdOrder(other._sharedPropertySets, kMerge))
        addTop(s);
    for (KVXClass* s : KVXValuesInIdOrder(other._classes, kMerge))
        addTop(s);
    for (KVXFeature* s : KVXValuesInIdOrder(other._features, kMerge))
        addTop(s);
    for (KVXEntity* s : KVXValuesInIdOrder(other._entities, kMerge))
        addTop(s);
    for (KVXGroup* s : KVXValuesInIdOrder(other._groups, kMerge))
        addTop(s);
    const std::vector<KVXObject*> objects = KVXValuesInIdOrder(other._objects, kMerge);
    std::vector<KVXObject*> trees;
    // Starts at the objects without a parent, the same starting points _mergeObjects uses, so what
    // is reached here is what the element phase will reach.
    for (KVXObject* s : objects)
        if (!s->parent())
            trees.push_back(s);
    std::unordered_set<const KVXObject*> reached;
    reached.reserve(objects.size() * 2);
    while (!trees.empty()) {
        KVXObject* object = trees.back();
        trees.pop_back();
        // An object met a second time is not expanded again, which also ends the walk if the
        // children form a loop.
        if (!reached.insert(object).second)
            continue;
        walk.push_back(object);
        for (KVXObject* child : object->children().elements())
            trees.push_back(child);
    }
    for (KVXObject* s : objects) {
        // An object that no root leads to, for example one whose parent does not list it as a
        // child, would never be visited by _mergeObjects and so would have no counterpart.
        if (!reached.count(s))
            KVX_THROW(KVXCore::KVXUnexpectedException, u"Object was not found for merging references",
                      "KVXToolkit::KVXContent::_mergeRefsObjects");
        tops.push_back(s);
    }
    mapped.reserve(walk.size() * 2);
    while (!walk.empty()) {
        KVXPropertySet* set = walk.back();
        walk.pop_back();
        // The set may come up both as a top and as something owned; its nested sets are pushed
        // once.
        if (!mapped.insert(set).second)
            continue;
        forEachOwned(*set, [&](KVXPropertySet* owned) { walk.push_back(owned); });
    }
    // Every set the references walk visits names only sets of the mapping.
    // The walk meets each set of the mapping at most once: sets are owned once.
    walk = tops;
    while (!walk.empty()) {
        KVXPropertySet* set = walk.back();
        walk.pop_back();
        forEachReferenced(*set, [&](KVXPropertySet* referenced) {
            // If a set refers to a shared set of the same content, that one is in mapped and
            // passes. A reference to a set belonging to some third content has nothing here to be
            // rewired to, so the whole merge is refused.
            if (!mapped.count(referenced))
                KVX_THROW(KVXCore::KVXUnexpectedException, u"Missing a set to set mapping for merging references",
                          "KVXToolkit::KVXContent::_acquirePropertySetReferences");
        });
        forEachOwned(*set, [&](KVXPropertySet* owned) { walk.push_back(owned); });
    }
}

// Merges properties and nested sets using a stack of steps instead of recursion, and records each
// source and its destination in _mergeMapping for the reference phase. Pass matchById as true for
// a destination that was here before and false for one just made, which has no nested sets to
// match. References between sets are not touched here.
void KVXContent::_mergePropertySet(KVXPropertySet* source, KVXPropertySet* destination, bool keepExisting,
                                   bool matchById, _MergeJournal& journal)
{
    struct Step {
        KVXPropertySet* source;
        KVXPropertySet* destination;
        bool matchById;
        // Made by this merge: nothing inside it is journalled.
        bool made;
    };
    // In every step made is the opposite of matchById: a match is looked for just in sets that
    // were here before, and a set made below starts with matchById false.
    std::vector<Step> steps{Step{source, destination, matchById, !matchById}};
    while (!steps.empty()) {
        const Step step = steps.back();
        steps.pop_back();
        // A set met twice keeps its first counterpart and is merged once.
        if (!_mergeMapping.emplace(step.source, step.destination).second)
            continue;
        KVXPropertySet* to = step.destination;
        for (KVXProperty* property : step.source->propertiesInOrder()) {
            // Properties correspond when both name and category agree. The qualified call uses the
            // base class's search even if a derived class overrides or hides it.
            KVXProperty* held = to->KVXPropertyContainer::findProperty(property->name(), property->category());
            if (held) {
                if (keepExisting)
                    continue;
                // Has to come before the three setters, as the journal reads the old values from
                // the property itself.
                if (!step.made)
                    journal.valueChanged(held);
                held->setValue(property->value());
                held->setType(property->type());
                held->setUnits(property->units());
            } else {
                KVXProperty* copy = to->addProperty(property, false);
                if (!step.made)
                    journal.propertyAdded(to, copy);
            }
        }

        const std::vector<KVXPropertySet*> sources = ownedSets(*step.source);
        if (sources.empty())
            continue;
        // Sets made below may grow the destination's list: the held ones are
        // taken first.
        std::vector<KVXPropertySet*> held = step.matchById ? ownedSets(*to) : std::vector<KVXPropertySet*>();
        // The first held set of each id; sets without an id are matched by
        // their label, set id and schema id, each once, so merging a content
        // again does not copy them again.
        std::unordered_map<std::u16string, KVXPropertySet*> byId;
        std::vector<KVXPropertySet*> unnamed;
        for (KVXPropertySet* set : held) {
            if (set->id().isEmpty())
                unnamed.push_back(set);
            else
                byId.emplace(std::u16string(static_cast<const KVXCore::KVXWChar*>(set->id()), set->id().chars()),
                             set);
        }
        for (KVXPropertySet* from : sources) {
            KVXPropertySet* match = nullptr;
            if (step.matchById) {
                if (!from->id().isEmpty()) {
                    auto found =
                        byId.find(std::u16string(static_cast<const KVXCore::KVXWChar*>(from->id()), from->id().chars()));
                    if (found != byId.end())
                        match = found->second;
                } else {
                    // Taken by reference so a used candidate can be blanked in the list. If the
                    // source has two sets without an id that look alike and the destination has
                    // one, the first is merged into it and the second is made new. Whether the set
                    // is closed has to agree as well.
                    for (KVXPropertySet*& candidate : unnamed) {
                        if (candidate && candidate->getLabel() == from->getLabel() &&
                            candidate->getSetId() == from->getSetId() &&
                            candidate->getSchemaId() == from->getSchemaId() &&
                            candidate->isClosed() == from->isClosed()) {
                            match = candidate;
                            candidate = nullptr;
                            break;
                        }
                    }
                }
            }
            if (match) {
                // The match is merged in a later step, not here. If it was made earlier in this
                // loop, its changes are journalled too, which does no harm: the rollback undoes
                // them before the set itself goes.
                steps.push_back(Step{from, match, true, step.made});
                continue;
            }
            // New sets are created in this loop, in source order, although the stack fills them
            // last one first. The order of the destination's list therefore follows the source.
            KVXPropertySet* made = to->addPropertySet(from->getLabel());
            if (!step.made)
                journal.setAdded(to, made);
            made->takeSetIdentity(*from);
            made->setId(from->id());
            // Registered so that a later source set with the same id is merged into this one
            // instead of being made a second time.
            if (step.matchById && !from->id().isEmpty())
                byId.emplace(std::u16string(static_cast<const KVXCore::KVXWChar*>(from->id()), from->id().chars()),
                             made);
            steps.push_back(Step{from, made, false, true});
        }
    }
}

namespace {

// A new element takes the label and the set identity of its source.
void takeIdentity(KVXPropertySet* made, const KVXPropertySet& source)
{
    made->setLabel(source.getLabel());
    made->takeSetIdentity(source);
}

} // namespace

// The order of the kinds matters: objects need their entity to be in this content already, so
// entities come before them. Classes, features and entities are made without any relations, since
// those may name elements not made yet; _mergeReferences adds them afterwards.
void KVXContent::_mergeElements(KVXContent& other, bool keepExisting, _MergeJournal& journal)
{
    for (KVXPropertySet* s : KVXValuesInIdOrder(other._sharedPropertySets, kMerge)) {
        if (KVXPropertySet* held = _held(_sharedPropertySets, s->id())) {
            _mergePropertySet(s, held, keepExisting, true, journal);
            continue;
        }
        // The label is given at creation, so just the set identity remains to be taken over,
        // unlike for the other kinds, which use takeIdentity.
        KVXPropertySet* made = addSharedPropertySet(s->getLabel(), s->id());
        if (!made)
            continue;
        // Noted before the new element is filled, so a failure during the filling still removes
        // it.
        journal.made(made, _MergeJournal::kShared);
        made->takeSetIdentity(*s);
        _mergePropertySet(s, made, keepExisting, false, journal);
    }
    // Each kind: matched by id, or made with the source's id and identity.
    auto mergeKind = [&](auto& theirs, auto& ours, int kind, auto make) {
        // Elements correspond by id alone; a held one is merged into and keeps its own label and
        // set identity.
        for (auto* s : KVXValuesInIdOrder(theirs, kMerge)) {
            if (auto* held = _held(ours, s->id())) {
                _mergePropertySet(s, held, keepExisting, true, journal);
                continue;
            }
            auto* made = make(s->id());
            if (!made)
                continue;
            journal.made(made, kind);
            takeIdentity(made, *s);
            _mergePropertySet(s, made, keepExisting, false, journal);
        }
    };
    mergeKind(other._classes, _classes, _MergeJournal::kClass,
              [this](const KVXString& id) { return addClass(nullptr, id); });
    mergeKind(other._features, _features, _MergeJournal::kFeature,
              [this](const KVXString& id) { return addFeature(nullptr, id); });
    mergeKind(other._entities, _entities, _MergeJournal::kEntity,
              [this](const KVXString& id) { return addEntity(nullptr, id); });
    _mergeObjects(other, keepExisting, journal);
    mergeKind(other._groups, _groups, _MergeJournal::kGroup, [this](const KVXString& id) { return addGroup(id); });
}

void KVXContent::_mergeObjects(KVXContent& other, bool keepExisting, _MergeJournal& journal)
{
    // Goes through the roots; each child is reached from its parent in _acquireChildObjects, which
    // keeps a parent in place before its children are made.
    for (KVXObject* s : KVXValuesInIdOrder(other._objects, kMerge)) {
        if (s->parent())
            continue;
        KVXObject* held = _held(_objects, s->id());
        if (held) {
            _mergePropertySet(s, held, keepExisting, true, journal);
        } else {
            // Looked up by id among this content's entities, which by now include the other
            // content's. An object that has no entity ends in the same exception, but an object
            // already held here needs no lookup.
            KVXEntity* entity = s->entity() ? _held(_entities, s->entity()->id()) : nullptr;
            if (!entity)
                KVX_THROW(KVXCore::KVXUnexpectedException,
                          u"Entity corresponding to object was not found in local content.",
                          "KVXToolkit::KVXContent::_mergeObjects");
            held = addObject(entity, nullptr, s->id());
            journal.made(held, _MergeJournal::kObject);
            takeIdentity(held, *s);
            _mergePropertySet(s, held, keepExisting, false, journal);
        }
        // Also done for a root that was already here, since the other content may have children
        // under it that are missing here.
        _acquireChildObjects(s, held, keepExisting, journal);
    }
}

// Walks the source tree and brings each child under the counterpart of its parent, finding held
// ones by id and making the rest. The destination must already be merged, as this method handles
// what is below it and not the object itself.
void KVXContent::_acquireChildObjects(KVXObject* source, KVXObject* destination, bool keepExisting,
                                      _MergeJournal& journal)
{
    const char* function = "KVXToolkit::KVXContent::_acquireChildObjects";
    const char16_t* inconsistent = u"Inconsistent object parent-child relationship found during merge.";
    // Depth first, each child's tree before its next sibling, without
    // recursion however deep the tree.
    struct Frame {
        KVXObject* source;
        KVXObject* destination;
        size_t next;
    };
    std::vector<Frame> frames{Frame{source, destination, 0}};
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next >= frame.source->children().size()) {
            frames.pop_back();
            continue;
        }
        // The position moves on before the child is entered, so the frame resumes at the next
        // sibling. Child and parent are copied out because the push_back at the end of the loop
        // may move the frames and leave the frame reference dangling.
        KVXObject* child = frame.source->children().elements()[frame.next++];
        KVXObject* parent = frame.destination;
        KVXObject* held = _held(_objects, child->id());
        if (held) {
            // Say the other content has C under P while here C is under Q. With keepExisting the
            // merge throws, as C cannot be both kept and moved. Without it C stays under Q and
            // just its properties and sets are merged, and the walk goes on below it. A held child
            // without a parent is adopted by P.
            if (keepExisting) {
                if (held->parent() != parent)
                    KVX_THROW(KVXCore::KVXUnexpectedException, inconsistent, function);
            } else if (!held->parent() && held != parent) {
                // Taking in an ancestor would close a loop in the tree.
                if (parent->hasAncestor(held))
                    KVX_THROW(KVXCore::KVXUnexpectedException, inconsistent, function);
                parent->addChildObject(held);
                journal.adopted(parent, held);
            }
            _mergePropertySet(child, held, keepExisting, true, journal);
        } else {
            KVXEntity* entity = child->entity() ? _held(_entities, child->entity()->id()) : nullptr;
            if (!entity)
                KVX_THROW(KVXCore::KVXUnexpectedException,
                          u"Entity corresponding to object was not found in local content.", function);
            // The parent is set at creation, so the journal entry for the new object covers its
            // place in the tree and no adoption is recorded.
            held = addObject(entity, parent, child->id());
            journal.made(held, _MergeJournal::kObject);
            takeIdentity(held, *child);
            _mergePropertySet(child, held, keepExisting, false, journal);
        }
        frames.push_back(Frame{child, held, 0});
    }
}

// Null for a set the element phase did not map; callers skip those.
KVXPropertySet* KVXContent::_counterpart(KVXPropertySet* source) const
{
    auto found = _mergeMapping.find(source);
    return found == _mergeMapping.end() ? nullptr : found->second;
}

// Needs the complete mapping, so it runs once every element has been merged. Walks source and
// destination in pairs and adds to each destination the counterparts of what its source refers to;
// references already there stay.
void KVXContent::_acquirePropertySetReferences(KVXPropertySet* source, KVXPropertySet* destination)
{
    std::vector<std::pair<KVXPropertySet*, KVXPropertySet*>> steps{{source, destination}};
    while (!steps.empty()) {
        auto step = steps.back();
        steps.pop_back();
        // Appended to the list the membership watches, which grows with it.
        Membership<KVXPropertyContainer::HeldContainers> held(step.second->referencedContainers());
        forEachReferenced(*step.first, [&](KVXPropertySet* set) {
            KVXPropertySet* mapped = _counterpart(set);
            // A set that was already here may hold the reference from before, or from an earlier
            // merge, and does not get it twice.
            if (mapped && !held.contains(mapped))
                step.second->referencePropertySet(mapped);
        });
        // Nested sets follow what each was merged into, with or without an id.
        forEachOwned(*step.first, [&](KVXPropertySet* owned) {
            if (KVXPropertySet* counterpart = _counterpart(owned))
                steps.emplace_back(owned, counterpart);
        });
    }
}

namespace {

// The counterpart in this content of an element of the other, as the kind
// of the list it goes into.
template <typename Element, typename Mapping>
Element* mappedAs(Mapping& mapping, Element* element)
{
    auto found = mapping.find(element);
    // The mapping stores counterparts as property sets, so the cast checks the kind at run time. A
    // mismatch gives null, which the callers skip.
    return found == mapping.end() ? nullptr : dynamic_cast<Element*>(found->second);
}

// Marked noreturn so that callers can go on as if the lookup had succeeded. The step is appended
// to the class name to give the function name in the exception.
[[noreturn]] void notFound(const char16_t* message, const char* step)
{
    KVX_THROW(KVXCore::KVXUnexpectedException, message, (std::string("KVXToolkit::KVXContent::") + step).c_str());
}

} // namespace

void KVXContent::_mergeReferences(KVXContent& other)
{
    // Finds the destination by id in the map of its own kind, whereas the elements it refers to
    // are found through the mapping. A miss throws, and by now the journal is committed, so this
    // is not rolled back.
    auto counterpartIn = [this](auto& map, auto* source, const char16_t* message, const char* step) {
        auto* held = _held(map, source->id());
        if (!held)
            notFound(message, step);
        return held;
    };
    for (KVXPropertySet* s : KVXValuesInIdOrder(other._sharedPropertySets, kMerge))
        _acquirePropertySetReferences(s, counterpartIn(_sharedPropertySets, s,
                                                       u"Property set was not found for merging references",
                                                       "_mergeRefsSharedProperties"));
    for (KVXClass* s : KVXValuesInIdOrder(other._classes, kMerge)) {
        KVXClass* d = counterpartIn(_classes, s, u"Class was not found for merging references", "_mergeRefsClasses");
        _acquirePropertySetReferences(s, d);
        // Every class was made before this loop began, so a class A can take a base class B that
        // comes after it in id order. Base classes it already has here are kept and the new ones
        // go behind them.
        rewire(s->baseClasses().elements(), d->baseClasses().elements(), nullptr,
               [this](KVXClass* c) { return mappedAs(_mergeMapping, c); }, [&](KVXClass* c) { d->addBaseClass(c); });
    }
    for (KVXFeature* s : KVXValuesInIdOrder(other._features, kMerge)) {
        KVXFeature* d =
            counterpartIn(_features, s, u"Feature was not found for merging references", "_mergeRefsFeatures");
        _acquirePropertySetReferences(s, d);
        rewire(s->classes().elements(), d->classes().elements(), nullptr,
               [this](KVXClass* c) { return mappedAs(_mergeMapping, c); }, [&](KVXClass* c) { d->addClass(c); });
    }
    for (KVXEntity* s : KVXValuesInIdOrder(other._entities, kMerge)) {
        KVXEntity* d =
            counterpartIn(_entities, s, u"Entity was not found for merging references", "_mergeRefsEntities");
        _acquirePropertySetReferences(s, d);
        for (KVXEntity* child : s->childEntities().elements()) {
            KVXEntity* mapped = mappedAs(_mergeMapping, child);
            // An entity must not become its own child.
            if (mapped && mapped != d)
                d->addChildEntity(mapped);
        }
        rewire(s->classes().elements(), d->classes().elements(), nullptr,
               [this](KVXClass* c) { return mappedAs(_mergeMapping, c); }, [&](KVXClass* c) { d->addClass(c); });
        rewire(s->features().elements(), d->features().elements(), nullptr,
               [this](KVXFeature* f) { return mappedAs(_mergeMapping, f); }, [&](KVXFeature* f) { d->addFeature(f); });
    }
    // Covers child objects as well as roots. Their place in the tree, and the entity of new ones,
    // were settled in the element phase, so set references and features are what is left.
    for (KVXObject* s : KVXValuesInIdOrder(other._objects, kMerge)) {
        KVXObject* d = counterpartIn(_objects, s, u"Object was not found for merging references", "_mergeRefsObjects");
        _acquirePropertySetReferences(s, d);
        rewire(s->features().elements(), d->features().elements(), nullptr,
               [this](KVXFeature* f) { return mappedAs(_mergeMapping, f); }, [&](KVXFeature* f) { d->addFeature(f); });
    }
    for (KVXGroup* s : KVXValuesInIdOrder(other._groups, kMerge)) {
        KVXGroup* d = counterpartIn(_groups, s, u"Group was not found for merging references", "_mergeRefsGroups");
        _acquirePropertySetReferences(s, d);
        // Members are mapped as general content elements because a group's list is not tied to one
        // kind; a member can even be another group, made in the element phase before this loop.
        rewire(s->members().elements(), d->members().elements(), d,
               [this](KVXContentElement* m) { return mappedAs(_mergeMapping, m); },
               [&](KVXContentElement* m) { d->addMember(m); });
    }
}

} // namespace KVXToolkit
