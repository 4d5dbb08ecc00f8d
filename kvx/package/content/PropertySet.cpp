/*
 * Groups properties into sets that own or refer to other sets, searches and collects across that
 * graph, and reads and writes it as XML. Owned sets form a tree that is freed and given its
 * content with explicit lists instead of recursion. References may lead back to a set already met,
 * so the searches carry a visited list that starts with the set itself. Closed sets limit how far
 * the property walks go, but the set a walk starts from is not held back by its own flag. Parsing
 * stores plain values at once and leaves references as unresolved entries for a later step.
 */
#include "kvx/package/content/PropertySet.h"

#include "kvx/package/utility/GraphWalk.h"
#include "kvx/package/utility/IdList.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include <cstring>
#include <new>
#include <unordered_set>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

typedef std::unordered_set<KVXPropertySet*> Visited;

void appendSets(const KVXPropertyContainer::HeldContainers& containers, KVXPropertySet::PropertySetList& out)
{
    // Containers that are not property sets are skipped. The results are appended, so a caller
    // that reuses a list must clear it first.
    for (KVXPropertyContainer* c : containers)
        if (KVXPropertySet* set = dynamic_cast<KVXPropertySet*>(c))
            out.push_back(set);
}

// The place of the name in the list, or count when it is not there.
size_t indexOf(const char* name, const char* const* list, size_t count)
{
    for (size_t k = 0; k < count; ++k)
        if (name[0] == list[k][0] && std::strcmp(name, list[k]) == 0)
            return k;
    return count;
}

// The set's own attributes, in the order of the switch in _parseAttributes.
enum OwnAttribute : size_t { kOwnId, kOwnLabel, kOwnSchemaId, kOwnSetId, kOwnClosed, kOwnRefs, kOwnCount };

// Every attribute of every set and element is tested against the own
// names: its first unit picks the one or two it could be.
size_t ownAttribute(const char* name)
{
    switch (name[0]) {
    case 'i':
        return KVXXMLIsName(name, "id") ? kOwnId : kOwnCount;
    case 'l':
        return KVXXMLIsName(name, "label") ? kOwnLabel : kOwnCount;
    case 's':
        // Two names begin with 's', so both are tried before giving up.
        return KVXXMLIsName(name, "schemaId") ? kOwnSchemaId : KVXXMLIsName(name, "setId") ? kOwnSetId : kOwnCount;
    case 'c':
        return KVXXMLIsName(name, "closed") ? kOwnClosed : kOwnCount;
    case 'r':
        return KVXXMLIsName(name, "refs") ? kOwnRefs : kOwnCount;
    default:
        return kOwnCount;
    }
}

} // namespace

KVXPropertySet::KVXPropertySet(const KVXString& label) : _closed(false), _content(nullptr)
{
    setLabel(label);
    // The room is a member of this class and does not exist while the base constructor runs, so it
    // can be handed over only here.
    _holdIn(_room);
}

KVXPropertySet::~KVXPropertySet()
{
    // Each owned container gives up its own before it goes, so a deep tree
    // from a document is freed in a loop.
    ContainerList pending;
    removeOwnedPropertyContainers(pending, false);
    // If A owns B and B owns C, A's list starts as [B]; B hands C to the list and is deleted with
    // nothing left to free, then C follows. Deleting B before it gave up C would nest the
    // destructors once per level.
    while (!pending.empty()) {
        KVXPropertyContainer* container = pending.back();
        pending.pop_back();
        container->removeOwnedPropertyContainers(pending, false);
        delete container;
    }
}

void KVXPropertySet::OwnedSets(const KVXPropertyContainer& container, PropertySetList& out)
{
    appendSets(container.ownedContainers(), out);
}

void KVXPropertySet::ReferencedSets(const KVXPropertyContainer& container, PropertySetList& out)
{
    appendSets(container.referencedContainers(), out);
}

void KVXPropertySet::_below(KVXPropertySet* set, PropertySetList& out)
{
    OwnedSets(*set, out);
    ReferencedSets(*set, out);
}

void KVXPropertySet::addPropertyContainer(KVXPropertyContainer* container)
{
    // A null container fails the cast as well, so it is refused here with the same exception.
    KVXPropertySet* set = dynamic_cast<KVXPropertySet*>(container);
    if (!set)
        KVX_THROW(KVXCore::KVXInvalidArgumentException,
                  u"Property sets only accept property set derived classes as containers to add.",
                  "KVXToolkit::KVXPropertySet::addPropertyContainer");
    addPropertySet(set);
}

void KVXPropertySet::referencePropertyContainer(KVXPropertyContainer* container)
{
    KVXPropertySet* set = dynamic_cast<KVXPropertySet*>(container);
    if (!set)
        KVX_THROW(KVXCore::KVXInvalidArgumentException,
                  u"Property sets only accept property set derived classes as containers to reference.",
                  "KVXToolkit::KVXPropertySet::referencePropertyContainer");
    referencePropertySet(set);
}

void KVXPropertySet::addPropertySet(KVXPropertySet* set)
{
    // The content is passed on before the container takes the set, and reaches the sets it owns as
    // well. A null set goes straight to the base call.
    if (set)
        set->setContent(_content);
    // The base is named explicitly: a virtual call would reach the override above, which calls
    // addPropertySet again without end.
    KVXPropertyContainer::addPropertyContainer(set);
}

KVXPropertySet* KVXPropertySet::addPropertySet(const KVXString& label)
{
    // The pointer keeps the new set until the container has it, so an exception while adding does
    // not leak it. Only then does release() give up the hold.
    KVXCore::KVXPointer<KVXPropertySet> set(new (std::nothrow) KVXPropertySet(label));
    if (!set)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate property set",
                  "KVXToolkit::KVXPropertySet::addPropertySet");
    addPropertySet(set.get());
    return set.release();
}

void KVXPropertySet::referencePropertySet(KVXPropertySet* set)
{
    // Named explicitly for the same reason as in addPropertySet. No content is passed on, since a
    // referenced set belongs elsewhere.
    KVXPropertyContainer::referencePropertyContainer(set);
}

void KVXPropertySet::takeSetIdentity(const KVXPropertySet& other)
{
    setSetId(other.getSetId());
    setSchemaId(other.getSchemaId());
    // Copied directly, because setClosed would raise when the other set's id is empty, and it
    // could not copy an open state.
    _closed = other._closed;
}

KVXPropertySet::_Identity& KVXPropertySet::_heldIdentity()
{
    if (!_identity) {
        _identity.reset(new (std::nothrow) _Identity());
        if (!_identity)
            KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate set identity",
                      "KVXToolkit::KVXPropertySet::setSetId");
    }
    return *_identity;
}

void KVXPropertySet::_setIdentity(KVXString _Identity::*field, const KVXString& value)
{
    // Without a block the getters already answer with an empty text, so there is nothing to store.
    // Once a block exists, an empty value must overwrite the old one.
    if (!_identity && value.isEmpty())
        return;
    _heldIdentity().*field = value;
}

void KVXPropertySet::setClosed(const KVXString& setId)
{
    if (setId.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException,
                  u"A property set cannot be made closed without providing a Set ID.",
                  "KVXToolkit::KVXPropertySet::setClosed");
    setSetId(setId);
    _closed = true;
}

void KVXPropertySet::setContent(KVXContent* content)
{
    // A set that already has this content is taken to have passed it to its owned sets, so the
    // walk ends here. The same test prunes whole branches below.
    if (!content || _content == content)
        return;
    _content = content;
    // Most sets own none, and most owned sets own none in turn: a walk
    // list only for those that do.
    if (ownedContainers().empty())
        return;
    PropertySetList pending;
    for (KVXPropertyContainer* owned : ownedContainers()) {
        KVXPropertySet* set = dynamic_cast<KVXPropertySet*>(owned);
        if (!set || set->_content == content)
            continue;
        // The first level is handled in place, and the list receives only the sets below it.
        // Referenced sets are left alone because they may belong to another content.
        set->_content = content;
        OwnedSets(*set, pending);
    }
    while (!pending.empty()) {
        KVXPropertySet* set = pending.back();
        pending.pop_back();
        if (set->_content == content)
            continue;
        set->_content = content;
        OwnedSets(*set, pending);
    }
}

// The pointer leads to the set's own text or to the shared empty one, so it is not the caller's to
// delete.
const KVXString* KVXPropertySet::key(int keyKind) const
{
    switch (keyKind) {
    case kKeyId:
        return &id();
    case kKeySchemaId:
        return &getSchemaId();
    case kKeySetId:
        return &getSetId();
    default:
        return nullptr;
    }
}

KVXPropertySet* KVXPropertySet::getPropertySet(const KVXString& key, int keyKind)
{
    // An unknown kind is turned away here, which lets the comparison below dereference key()
    // without a test.
    if (!this->key(keyKind) || (ownedContainers().empty() && referencedContainers().empty()))
        return nullptr;
    // A reference can lead back to this set, which must not be returned as its own sub-set.
    auto matches = [&](KVXPropertySet* set) { return set != this && *set->key(keyKind) == key; };
    // Depth first: a set's owned sub-sets as candidates, then the search
    // below each of them, then the same for its referenced sub-sets. A set
    // already searched is not searched again: it found nothing before.
    struct Frame {
        PropertySetList owned;
        PropertySetList referenced;
        int step;
        size_t index;
    };
    Visited visited{this};
    // Each frame passes through four steps: 0 compares the owned sets, 1 descends into them, 2
    // compares the referenced sets, 3 descends into those. If this set owns A and B and refers to
    // R, and A owns C, the order of comparison is A, B, C, R.
    std::vector<Frame> stack(1);
    OwnedSets(*this, stack.back().owned);
    ReferencedSets(*this, stack.back().referenced);
    stack.back().step = 0;
    stack.back().index = 0;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const PropertySetList& sets = frame.step < 2 ? frame.owned : frame.referenced;
        if (frame.step == 0 || frame.step == 2) {
            for (KVXPropertySet* set : sets)
                if (matches(set))
                    return set;
            // The index restarts for the descending step, which goes through the same list again.
            ++frame.step;
            frame.index = 0;
            continue;
        }
        if (frame.index == sets.size()) {
            if (++frame.step == 4)
                stack.pop_back();
            // After the pop the frame reference is dead, so the loop must start over before
            // touching it.
            continue;
        }
        // The index moves on and the set is copied out before the push below, which may reallocate
        // the stack and invalidate both frame and sets.
        KVXPropertySet* below = sets[frame.index++];
        if (!visited.insert(below).second)
            continue;
        stack.push_back(Frame{{}, {}, 0, 0});
        OwnedSets(*below, stack.back().owned);
        ReferencedSets(*below, stack.back().referenced);
    }
    return nullptr;
}

KVXProperty* KVXPropertySet::findPropertyInSet(const KVXString& key, const KVXString& name, const KVXString& category,
                                               int keyKind)
{
    KVXPropertySet* set = getPropertySet(key, keyKind);
    // The sub-set is searched with closed sets left out, so if it is itself closed its own
    // properties are found but nothing under it is.
    return set ? set->findProperty(name, category, false) : nullptr;
}

KVXProperty* KVXPropertySet::findProperty(const KVXString& name, const KVXString& category, bool searchClosed)
{
    if (KVXProperty* own = KVXPropertyContainer::findProperty(name, category))
        return own;
    KVXProperty* hit = nullptr;
    // The owned walk goes down owned sets only, the referenced walk down
    // referenced sets only; neither goes below a closed set unless asked.
    for (bool owned : {true, false}) {
        PropertySetList start;
        owned ? OwnedSets(*this, start) : ReferencedSets(*this, start);
        if (start.empty())
            continue;
        // Each pass has its own visited list. A set met in the owned pass must be entered again in
        // the referenced pass, since its referenced sets were not followed the first time.
        Visited visited{this};
        bool found = KVXWalkEachOnce(start, visited, [&](KVXPropertySet* set, PropertySetList& next) {
            // The set's own properties are tried before its closed flag is looked at, so a closed
            // set can give a hit itself. This differs from _collectWalk, which skips a closed set
            // entirely.
            hit = set->KVXPropertyContainer::findProperty(name, category);
            if (hit)
                return true;
            if (searchClosed || !set->isClosed())
                owned ? OwnedSets(*set, next) : ReferencedSets(*set, next);
            return false;
        });
        if (found)
            return hit;
    }
    return nullptr;
}

void KVXPropertySet::_takeProperties(PropertyList& out, SeenIndex& seen, const KVXString* category)
{
    auto take = [&](KVXProperty* property) {
        // The index decides by category and name together: "size" in category "a" does not hide
        // "size" in category "b", but a second "size" in "a" is dropped.
        if (seen.insert(property->category(), property->name(), property, false))
            out.push_back(property);
    };
    if (!category) {
        for (KVXProperty* property : propertiesInOrder())
            take(property);
        return;
    }
    // The container may give no iterator for the category, hence the null test in the loop
    // condition; the pointer disposes of the one it gives.
    KVXCore::KVXPointer<PropertyKVIterator> properties(KVXPropertyContainer::getProperties(*category));
    for (; properties && properties->valid(); properties->next())
        take(properties->value());
}

void KVXPropertySet::_collectWalk(PropertyList& out, SeenIndex& seen, const KVXString* category, bool searchClosed)
{
    // This set's properties are taken first and so hide equal ones found further down. Its own
    // closed flag is not tested.
    _takeProperties(out, seen, category);
    if (ownedContainers().empty() && referencedContainers().empty())
        return;
    // A closed set met on the way gives nothing, not even its own
    // properties, unless closed sets are searched.
    auto visit = [&](KVXPropertySet* set, PropertySetList& next) {
        if (set->isClosed() && !searchClosed)
            return false;
        set->_takeProperties(out, seen, category);
        // Both owned and referenced sets are followed from here, whichever pass is running, unlike
        // in findProperty.
        _below(set, next);
        return false;
    };
    // One visited list serves both passes, so a set reached by ownership and by reference is
    // gathered once, at its place in the owned pass.
    Visited visited{this};
    PropertySetList start;
    OwnedSets(*this, start);
    KVXWalkEachOnce(start, visited, visit);
    // ReferencedSets appends, so the owned sets must be removed first.
    start.clear();
    ReferencedSets(*this, start);
    KVXWalkEachOnce(start, visited, visit);
}

void KVXPropertySet::_collectProperties(PropertyList& out, SeenIndex& seen, const KVXString& category,
                                        bool searchClosed)
{
    _collectWalk(out, seen, &category, searchClosed);
}

void KVXPropertySet::_collectAllProperties(PropertyList& out, SeenIndex& seen, bool searchClosed)
{
    _collectWalk(out, seen, nullptr, searchClosed);
}

void KVXPropertySet::_collectPropertySets(PropertySetList& out, bool searchClosed)
{
    if (ownedContainers().empty() && referencedContainers().empty())
        return;
    KVXWalkEveryPath<KVXPropertySet*>(
        this,
        [&](KVXPropertySet* set, PropertySetList& next) {
            // A closed sub-set is not expanded unless asked for, while this set is expanded even
            // if it is closed. No visited list is used, because a set reached by two paths is to
            // be listed twice.
            if (set == this || searchClosed || !set->isClosed())
                _below(set, next);
        },
        out, "KVXToolkit::KVXPropertySet::_collectPropertySets");
}

KVXPropertySet::PropertyListIterator* KVXPropertySet::getProperties(const KVXString& category, bool searchClosed)
{
    PropertyList out;
    SeenIndex seen;
    _collectProperties(out, seen, category, searchClosed);
    return KVXIteratorOrNull(out);
}

KVXPropertySet::PropertyListIterator* KVXPropertySet::getAllProperties(bool searchClosed)
{
    PropertyList out;
    SeenIndex seen;
    _collectAllProperties(out, seen, searchClosed);
    return KVXIteratorOrNull(out);
}

KVXPropertySet::PropertySetIterator* KVXPropertySet::getAllPropertySets(bool searchClosed)
{
    PropertySetList out;
    _collectPropertySets(out, searchClosed);
    return KVXIteratorOrNull(out);
}

void KVXPropertySet::_serialize(KVXXMLSerializer& serializer, uint32_t flags)
{
    serializeXML(serializer, flags);
}

void KVXPropertySet::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // With kKVXXMLElementStarted the caller has opened the element and written its attributes, so
    // only the contents are written here and the closing is left to the caller.
    const bool wrap = !(flags & kKVXXMLElementStarted);
    if (wrap) {
        KVXString prefix;
        if (flags & (kKVXXMLDescriptor | kKVXXMLContent | kKVXXMLSectionContent))
            prefix = KVXPropertyContainer::serializer().namespacePrefix(flags);
        serializer.startElement(u"Properties", prefix);
        _serializeAttributes(serializer, flags);
    }
    // The flag speaks of this element alone. Passed on, it would make each owned set write its
    // contents without an element of its own.
    const uint32_t childFlags = flags & ~uint32_t(kKVXXMLElementStarted);
    for (KVXProperty* property : propertiesInOrder())
        property->serializeXML(serializer, childFlags);
    for (KVXPropertyContainer* owned : ownedContainers())
        owned->serializer().serializeXML(serializer, childFlags);
    if (wrap)
        serializer.endElement();
}

void KVXPropertySet::_serializeAttributes(KVXXMLSerializer& serializer, uint32_t)
{
    // The new id is stored in the set, so writing it again gives the same id. This makes
    // serialization change the set.
    if (id().isEmpty())
        setId(serializer.newObjectId(true));
    serializer.addAttribute(u"id", id());
    serializer.addAttribute(u"label", getLabel());
    serializer.addAttribute(u"schemaId", getSchemaId());
    serializer.addAttribute(u"setId", getSetId());
    if (_closed)
        serializer.addAttribute(u"closed", u"true");
    // Referenced sets appear only as ids here; the owned ones are written in full as nested
    // elements.
    serializer.addAttribute(u"refs", KVXIdList(serializer, referencedContainers()));
}

void KVXPropertySet::parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXPropertySet::parseAttributeList");
    _parseAttributes(attributes, unresolved, nullptr, nullptr, 0);
}

void KVXPropertySet::_parseAttributes(KVXXMLAttributes attributes, tUnresolvedList& unresolved,
                                      const char* const* names, const int32_t* kinds, size_t count)
{
    const size_t kMostNames = 32;
    // The arrays have 32 places and the seen mask has 32 bits, so names past the thirty-second are
    // not looked for.
    if (count > kMostNames)
        count = kMostNames;
    // The given names' values wait until the set's own are all read.
    size_t found[kMostNames];
    const char* values[kMostNames];
    size_t taken = 0;
    uint32_t seenOwn = 0;
    uint32_t seen = 0;
    // Each text is widened straight into the list's own entry; one that
    // cannot be leaves no entry behind.
    auto defer = [&](int32_t kind, const char* value) {
        unresolved.emplace_back();
        try {
            unresolved.back().kind = kind;
            unresolved.back().text = value;
        } catch (...) {
            unresolved.pop_back();
            throw;
        }
    };
    // Content documents name no prefixes, so the names are compared as they stand.
    for (size_t i = 0; attributes[i]; i += 2) {
        const char* name = attributes[i];
        const char* value = attributes[i + 1] ? attributes[i + 1] : "";
        const size_t own = ownAttribute(name);
        // There is no jump to the next attribute after a match: a name that is both the set's own
        // and among the given names is handled by both parts.
        if (own < kOwnCount && !(seenOwn & (1u << own))) {
            seenOwn |= 1u << own;
            switch (own) {
            case kOwnId:
                _setIdText(value);
                break;
            case kOwnLabel:
                // Assigned from the text in place, with no string in between.
                if (*value || _identity)
                    _heldIdentity().label = value;
                break;
            case kOwnSchemaId:
                setSchemaId(value);
                break;
            case kOwnSetId:
                setSetId(value);
                break;
            case kOwnClosed:
                // Only the exact text "true" closes the set; "TRUE" or "1" leaves it open. Unlike
                // setClosed, no set id is required here.
                _closed = std::strcmp(value, "true") == 0;
                break;
            default:
                // An entry is made even when "refs" is empty; its text is then empty too.
                defer(0, value);
                break;
            }
        }
        const size_t other = indexOf(name, names, count);
        if (other < count && !(seen & (1u << other))) {
            seen |= 1u << other;
            // The name's index is kept with its value so that its kind can be looked up after the
            // loop. The mask admits each name once, so taken cannot exceed count.
            found[taken] = other;
            values[taken++] = value;
        }
    }
    // With the names "entityRef" and "featureRefs" of kinds 1 and 2, the attributes
    // featureRefs="f", refs="s", entityRef="e" give the entries (0, "s"), (2, "f"), (1, "e"). The
    // values point into the attribute array, which must stay alive until here.
    for (size_t t = 0; t < taken; ++t)
        defer(kinds[found[t]], values[t]);
}

// This form has no list to put references in, so it reads nothing; a set is filled through the
// form that takes the unresolved list.
void KVXPropertySet::parseAttributeList(KVXXMLAttributes) {}

} // namespace KVXToolkit
