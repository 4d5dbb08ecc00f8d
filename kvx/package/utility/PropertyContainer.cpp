/*
 * Keeps a container's properties, unique by category and name, along with the containers it owns
 * and those it only references. These sit in a state made on first need. A list holds the
 * properties in the order added; past eight of them, or when a keyed iterator is asked for, a
 * keyed list is built beside it, and from then on both must change together. Owned properties and
 * containers are deleted with this one, referenced containers are not.
 */
#include "kvx/package/utility/PropertyContainer.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include <algorithm>
#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

// Up to this many properties a container finds one by walking its list.
const size_t kPropertiesInPlace = 8;

} // namespace

KVXPropertyContainer::KVXPropertyContainer(const KVXString& id)
{
    if (!id.isEmpty())
        _state().id = id;
}

KVXPropertyContainer::~KVXPropertyContainer()
{
    if (!_held())
        return;
    // The lists are swapped out before anything is deleted: a deletion that calls back into
    // ownableDeleted then finds an empty list and no keyed one, instead of changing the list being
    // walked.
    HeldProperties properties;
    properties.swap(_held()->ordered);
    _held()->byKey.reset();
    for (KVXProperty* p : properties) {
        if (p->owner() == this)
            delete p;
        else
            p->unobserve(this);
    }
    HeldContainers owned;
    owned.swap(_held()->owned);
    for (KVXPropertyContainer* c : owned)
        delete c;
    // The state goes last, since callbacks from the deletions above may still look at it. One
    // placed in a caller's room is only destructed, as its memory was not allocated here.
    if (_heldInRoom())
        _held()->~_State();
    else
        delete _held();
}

KVXPropertyContainer::_State& KVXPropertyContainer::_state()
{
    if (!_held())
        _stateBits = reinterpret_cast<uintptr_t>(new _State(this));
    return *_held();
}

void KVXPropertyContainer::_holdIn(StateRoom& room)
{
    if (_held())
        return;
    // The low bit marks a state built in the given room, and the destructor goes by that mark to
    // choose between a plain destructor call and delete. The room must therefore outlive the
    // container.
    _stateBits = reinterpret_cast<uintptr_t>(new (room.bytes) _State(this)) | 1;
}

KVXProperty* KVXPropertyContainer::_lookup(const KVXString& category, const KVXString& name) const
{
    if (!_held())
        return nullptr;
    if (const KeyedList* byKey = _held()->byKey.get()) {
        KVXProperty* const* found = byKey->find(category, name);
        return found ? *found : nullptr;
    }
    // No keyed list means at most eight properties, because addProperty builds one at the ninth,
    // so a plain walk is enough here.
    for (KVXProperty* p : _held()->ordered)
        if (p->name() == name && p->category() == category)
            return p;
    return nullptr;
}

KVXPropertyContainer::KeyedList& KVXPropertyContainer::_keyed()
{
    _State& state = _state();
    if (!state.byKey) {
        std::unique_ptr<KeyedList> byKey(new (std::nothrow) KeyedList);
        if (!byKey)
            KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate the keyed property list",
                      "KVXToolkit::KVXPropertyContainer::_keyed");
        for (KVXProperty* p : state.ordered)
            byKey->insert(p->category(), p->name(), p, true);
        // Stored only when filled, so a failed insert leaves no half-built list behind for _lookup
        // to use.
        state.byKey = std::move(byKey);
    }
    return *state.byKey;
}

const KVXPropertyContainer::HeldProperties& KVXPropertyContainer::_NoProperties()
{
    static const HeldProperties none;
    return none;
}

const KVXPropertyContainer::HeldContainers& KVXPropertyContainer::_NoContainers()
{
    static const HeldContainers none;
    return none;
}

// Nothing to do: removeProperty and addProperty take a property out of the lists before they
// disown it.
void KVXPropertyContainer::ownershipReleased(KVXCore::KVXOwnable*) {}

void KVXPropertyContainer::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    if (!_held())
        return;
    if (KVXProperty* property = dynamic_cast<KVXProperty*>(ownable))
        _forget(property);
}

const KVXString& KVXPropertyContainer::id() const
{
    static const KVXString none;
    return _held() ? _held()->id : none;
}

void KVXPropertyContainer::setId(const KVXString& id)
{
    // An empty id creates no state, but on a container that has one it clears the old id.
    if (_held() || !id.isEmpty())
        _state().id = id;
}

void KVXPropertyContainer::_setIdText(const char* id)
{
    if (_held() || *id)
        _state().id = id;
}

KVXProperty* KVXPropertyContainer::findProperty(const KVXString& name, const KVXString& category)
{
    return _lookup(category, name);
}

KVXPropertyContainer::PropertyKVIterator* KVXPropertyContainer::getProperties(const KVXString& category)
{
    // The iterators come from the keyed list, so asking for one builds it even for a container
    // with few properties.
    KeyedList& byKey = _keyed();
    if (category.isEmpty())
        return byKey.iterator();
    return byKey.iterator(category);
}

KVXPropertyContainer::PropertyIterator* KVXPropertyContainer::getPropertiesInOrder(const KVXString& category)
{
    if (category.isEmpty())
        return new (std::nothrow) KVXCore::KVXVectorIterator<KVXProperty*, KVXCore::KVXTK_STL_Allocator<KVXProperty*>>(
            propertiesInOrder().begin(), propertiesInOrder().end());
    KVXCore::KVXPointer<KVXCore::KVXCachingIterator<KVXProperty*>> matching(
        new (std::nothrow) KVXCore::KVXCachingIterator<KVXProperty*>(16));
    if (!matching)
        return nullptr;
    for (KVXProperty* p : propertiesInOrder())
        if (p->category() == category)
            matching->add(p);
    return matching.release();
}

// Removes the key only when it holds this very property, and a chain that
// becomes empty with it, so that an absent category has no chain.
bool KVXPropertyContainer::_eraseKey(const KVXProperty* property)
{
    // With no keyed list there is no key to erase, so the answer only tells whether this very
    // property is held; _dropOrdered does the actual removal.
    if (!_held()->byKey)
        return _lookup(property->category(), property->name()) == property;
    KeyedList& byKey = *_held()->byKey;
    KVXProperty** stored = byKey.find(property->category(), property->name());
    if (!stored || *stored != property || !byKey.erase(property->category(), property->name()))
        return false;
    if (byKey.size(property->category()) == 0)
        byKey.erase(property->category());
    return true;
}

void KVXPropertyContainer::_dropOrdered(KVXProperty* property)
{
    HeldProperties& ordered = _held()->ordered;
    ordered.erase(std::remove(ordered.begin(), ordered.end(), property), ordered.end());
}

void KVXPropertyContainer::_forget(KVXProperty* property)
{
    _eraseKey(property);
    _dropOrdered(property);
}

KVXProperty* KVXPropertyContainer::addProperty(const KVXString& name, const KVXString& value,
                                               const KVXString& category, const KVXString& type,
                                               const KVXString& units)
{
    return addProperty(new (std::nothrow) KVXProperty(name, value, category, type, units), true);
}

KVXProperty* KVXPropertyContainer::addProperty(KVXProperty* property, bool own)
{
    const char* function = "KVXToolkit::KVXPropertyContainer::addProperty";
    if (!property)
        KVX_THROW(KVXCore::KVXNullPointerException, u"Property was null", function);
    // With own false the caller keeps its property and a copy is stored; until released, this
    // pointer deletes the copy if an exception leaves the method.
    KVXCore::KVXPointer<KVXProperty> copy;
    if (!own) {
        copy.reset(new (std::nothrow) KVXProperty(*property));
        if (!copy)
            KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate new property", function);
        property = copy.get();
    }
    _State& state = _state();
    KVXProperty* old = _lookup(property->category(), property->name());
    // Adding a property that is held already must stop here, or the replacement below would delete
    // the very one being added.
    if (old == property)
        return property;
    property->own(this);
    try {
        if (old) {
            if (!_eraseKey(old)) {
                copy.release();
                delete property;
                return nullptr;
            }
            // The replacement is appended further down, so it does not take the old property's
            // place: replacing a in the order a, b gives b, a.
            _dropOrdered(old);
            // Only what this container owns is deleted; another owner keeps its own.
            if (old->owner() == this)
                delete old;
            else
                old->unobserve(this);
        }
        if (state.byKey)
            state.byKey->insert(property->category(), property->name(), property, true);
        state.ordered.push_back(property);
        // At the ninth property the size 9 exceeds the limit of 8, and _keyed builds its list from
        // the whole ordered one, the new property included.
        if (!state.byKey && state.ordered.size() > kPropertiesInPlace)
            _keyed();
    } catch (...) {
        // Takes the property out of both lists before it changes hands. One given with own true is
        // disowned and stays with the caller; a copy is deleted by its pointer as the exception
        // leaves.
        _forget(property);
        if (!copy)
            property->disown(this, true);
        throw;
    }
    copy.release();
    return property;
}

void KVXPropertyContainer::removeProperty(KVXProperty* property, bool deleteProperty)
{
    if (!property)
        KVX_THROW(KVXCore::KVXNullPointerException, u"Property was null",
                  "KVXToolkit::KVXPropertyContainer::removeProperty");
    // The lookup goes by category and name, so the property removed may be another object than the
    // one passed.
    KVXProperty* stored = _lookup(property->category(), property->name());
    if (!stored)
        return;
    if (!_eraseKey(stored))
        return;
    _dropOrdered(stored);
    // An owned property that is not to be deleted is disowned, which leaves it to the caller; one
    // with another owner is merely no longer observed.
    if (stored->owner() != this)
        stored->unobserve(this);
    else if (deleteProperty)
        delete stored;
    else
        stored->disown(this, true);
}

void KVXPropertyContainer::addPropertyContainer(KVXPropertyContainer* container)
{
    if (!container)
        KVX_THROW(KVXCore::KVXNullPointerException, u"Property container was null",
                  "KVXToolkit::KVXPropertyContainer::addPropertyContainer");
    _state().owned.push_back(container);
}

void KVXPropertyContainer::referencePropertyContainer(KVXPropertyContainer* container)
{
    _state().referenced.push_back(container);
}

void KVXPropertyContainer::getOwnedPropertyContainers(ContainerList& list)
{
    const HeldContainers& owned = ownedContainers();
    list.insert(list.end(), owned.begin(), owned.end());
}

void KVXPropertyContainer::getReferencedPropertyContainers(ContainerList& list)
{
    const HeldContainers& referenced = referencedContainers();
    list.insert(list.end(), referenced.begin(), referenced.end());
}

void KVXPropertyContainer::getAllPropertyContainers(ContainerList& list)
{
    getOwnedPropertyContainers(list);
    getReferencedPropertyContainers(list);
}

void KVXPropertyContainer::removeOwnedPropertyContainers(ContainerList& list, bool keepAsReferences)
{
    if (!_held())
        return;
    HeldContainers& owned = _held()->owned;
    // The caller's list receives the containers and, with them, the duty to delete them; clearing
    // below deletes nothing.
    list.insert(list.end(), owned.begin(), owned.end());
    if (keepAsReferences)
        _held()->referenced.append(owned.begin(), owned.end());
    owned.clear();
}

void KVXPropertyContainer::removeReferencedPropertyContainers(ContainerList& list)
{
    if (!_held())
        return;
    list.insert(list.end(), _held()->referenced.begin(), _held()->referenced.end());
    _held()->referenced.clear();
}

bool KVXPropertyContainer::removePropertyContainer(KVXPropertyContainer* container)
{
    if (!_held())
        return false;
    for (HeldContainers* list : {&_held()->owned, &_held()->referenced}) {
        // Owned entries are searched before referenced ones, each list from its end, and only the
        // first match goes. The container itself is not deleted, so an owned one passes to the
        // caller.
        for (size_t i = list->size(); i-- > 0;) {
            if ((*list)[i] == container) {
                list->erase(list->begin() + std::ptrdiff_t(i));
                return true;
            }
        }
    }
    return false;
}

void KVXPropertyContainer::removeAllPropertyContainers(ContainerList& list)
{
    removeOwnedPropertyContainers(list, false);
    removeReferencedPropertyContainers(list);
}

void KVXPropertyContainer::copyProperties(KVXPropertyContainer* source, bool takeOwned, bool keepReferencesInSource)
{
    // Copying a container into itself would replace what is being walked.
    if (!source || source == this)
        return;
    KVXCore::KVXPointer<PropertyKVIterator> properties(source->getProperties(KVXString()));
    if (properties)
        for (; properties->valid(); properties->next())
            addProperty(properties->value(), false);
    ContainerList referenced;
    if (takeOwned) {
        ContainerList taken;
        source->removeOwnedPropertyContainers(taken, keepReferencesInSource);
        _state().owned.append(taken.begin(), taken.end());
    } else {
        // When they are not taken, the source's owned containers become mere references here, and
        // the source still deletes them.
        source->getOwnedPropertyContainers(referenced);
    }
    source->getReferencedPropertyContainers(referenced);
    _state().referenced.append(referenced.begin(), referenced.end());
}

KVXPropertyContainer* KVXPropertyContainer::findPropertyContainer(const KVXString& id) const
{
    if (id.isEmpty())
        return nullptr;
    for (KVXPropertyContainer* c : ownedContainers())
        if (c->id() == id)
            return c;
    return nullptr;
}

void KVXPropertyContainer::_serialize(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!_held())
        return;
    // Owned containers are written ahead of this one's element, not inside it, and even when this
    // one has nothing of its own to write.
    for (KVXPropertyContainer* c : _held()->owned)
        c->serializer().serializeXML(serializer, flags);
    if (_held()->ordered.empty() && _held()->referenced.empty())
        return;
    KVXString prefix;
    if (flags & (kKVXXMLDescriptor | kKVXXMLContent | kKVXXMLSectionContent))
        prefix = _held()->serializer.namespacePrefix(flags);
    serializer.startElement(u"Properties", prefix);
    // A missing id is made up and stored before writing, so later references to this container
    // name the same id.
    if (id().isEmpty())
        setId(serializer.newObjectId(true));
    serializer.addAttribute(u"id", id());
    KVXString refs;
    for (KVXPropertyContainer* c : _held()->referenced) {
        if (c->id().isEmpty())
            c->setId(serializer.newObjectId(true));
        refs.append(c->id());
        // Each id is followed by a blank, the last one too: the ids 7 and 9 give "7 9 ".
        refs.append(u" ");
    }
    serializer.addAttribute(u"refs", refs);
    for (KVXProperty* p : _held()->ordered)
        p->serializeXML(serializer, flags);
    serializer.endElement();
}

} // namespace KVXToolkit
