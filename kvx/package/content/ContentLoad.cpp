// Reading a content's document: the parse and the hooks that keep each
// element and resolve the ids it names.
#include "kvx/package/content/Content.h"

#include "kvx/package/content/Class.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Feature.h"
#include "kvx/package/content/Group.h"
#include "kvx/package/content/Object.h"
#include "kvx/package/content/PropertySet.h"
#include "kvx/package/reader/PackageReader.h"
#include "kvx/package/reader/XMLParseDriver.h"
#include "kvx/package/utility/ElementMaps.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include <utility>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

// Calls cut(start, end) for every id of a reference text, as the range of
// its units: only U+0020 separates, and runs of it give no empty ids.
template <typename Cut>
void splitIds(const KVXString& text, Cut cut)
{
    const KVXCore::KVXWChar* chars = text;
    const uint32_t length = text.chars();
    for (uint32_t i = 0; i < length;) {
        while (i < length && chars[i] == u' ')
            ++i;
        const uint32_t start = i;
        while (i < length && chars[i] != u' ')
            ++i;
        if (i > start)
            cut(start, i);
    }
}

// The id of a reference text between the units start and end, as a string of its own.
KVXString idAt(const KVXString& text, uint32_t start, uint32_t end)
{
    return start == 0 && end == text.chars() ? KVXString(text) : text.substring(start, end - start);
}

// The units of a reference text between start and end.
KVXCore::KVXIdSlots::Text unitsAt(const KVXString& text, uint32_t start, uint32_t end)
{
    return KVXCore::KVXIdSlots::Text(static_cast<const KVXCore::KVXWChar*>(text) + start, end - start);
}

// Calls take(id) for every id of a reference text. Each id is a string of
// its own, which take may keep.
template <typename Take>
void forEachId(const KVXString& text, Take take)
{
    splitIds(text, [&](uint32_t start, uint32_t end) { take(idAt(text, start, end)); });
}

// Appends (owner, id) to the list for every id of a reference text. The
// text goes into the list's block once, and each id is where it stands in it.
template <typename Owner>
void deferEachId(const KVXString& text, KVXDeferredIds<Owner>& list, Owner* owner)
{
    const uint32_t length = text.chars();
    if (length == 0)
        return;
    const size_t base = list.units.size();
    // Documents are far below this; events fed by hand need not be.
    if (base + length > UINT32_MAX)
        KVX_THROW(KVXCore::KVXMemoryException, u"Too many deferred references",
                  "KVXToolkit::KVXContent::load");
    bool any = false;
    splitIds(text, [&](uint32_t start, uint32_t end) {
        if (!any) {
            list.units.append(static_cast<const KVXCore::KVXWChar*>(text), length);
            any = true;
        }
        list.entries.push_back({owner, uint32_t(base + start), end - start});
    });
}

// Calls add(found) for every id of a reference text that the kind holds, in
// the text's order; ids it does not hold are passed over. Each id is hashed
// where it stands in the text, without a string of its own.
template <typename Element, typename Add>
void addEachHeld(const KVXContentIdIndex& ids, KVXContentIdIndex::Kind<Element> kind, const KVXString& text, Add add)
{
    splitIds(text, [&](uint32_t start, uint32_t end) {
        if (Element* found = ids.find(kind, KVXContentIdIndex::probeOf(unitsAt(text, start, end))))
            add(found);
    });
}

// Room for one more entry, growing by doubling, so the push after it cannot fail.
template <typename Vector>
void roomForOneMore(Vector& vector)
{
    if (vector.size() == vector.capacity())
        vector.reserve(2 * vector.size() + 1);
}

// Resolves deferred (owner, id) entries in their order: add(owner, found)
// for each id the kind holds. By the end of the document the owners and the
// table slots of the ids lie all over the heap: the owner (near(owner) is
// what add will touch) and the id's slot are fetched a few entries ahead,
// the id hashed once, so the misses overlap instead of queueing.
template <typename Owner, typename Element, typename Near, typename Add>
void resolveDeferred(const KVXContentIdIndex& ids, KVXContentIdIndex::Kind<Element> kind,
                     const KVXDeferredIds<Owner>& list, Near near, Add add)
{
    typedef KVXContentIdIndex::Probe Probe;
    typedef typename KVXDeferredIds<Owner>::Entry Entry;
    constexpr size_t kAhead = 8;
    auto ahead = [&](const Entry& entry) {
        __builtin_prefetch(near(entry.owner));
        const Probe probe = KVXContentIdIndex::probeOf(list.id(entry));
        ids.prefetch(kind, probe);
        return probe;
    };
    const std::vector<Entry>& entries = list.entries;
    Probe probes[kAhead] = {};
    const size_t count = entries.size();
    for (size_t i = 0; i < count && i < kAhead; ++i)
        probes[i] = ahead(entries[i]);
    for (size_t i = 0; i < count; ++i) {
        const Probe probe = probes[i % kAhead];
        if (i + kAhead < count)
            probes[i % kAhead] = ahead(entries[i + kAhead]);
        if (Element* found = ids.find(kind, probe))
            add(entries[i].owner, found);
    }
}

} // namespace

KVXCore::KVXInputStream* KVXContent::_openDocument(const char* function)
{
    KVXCore::KVXInputStream* stream = getInputStream();
    if (!stream) {
        KVXString message(u"The content document is not in the package: ");
        message.append(href());
        KVX_THROW(KVXCore::KVXIOException, message, function);
    }
    return stream;
}

void KVXContent::_parseContentDocument(KVXCore::KVXInputStream& stream, KVXXMLCallback& callback)
{
    KVXXMLReadGuard guarded(stream, "KVXToolkit::KVXContent::_parseContentDocument");
    KVXXMLParseDocument(guarded, callback);
}

void KVXContent::load(KVXContentReader* filter, uint32_t providerFlags)
{
    const char* function = "KVXToolkit::KVXContent::load";
    if (!packageReader())
        KVX_THROW(KVXCore::KVXIllegalStateException,
                  u"If a package reader is not set load cannot be called on the content", function);
    if (_loaded)
        return;
    KVXCore::KVXPointer<KVXCore::KVXInputStream> stream(_openDocument(function));
    // Mask and filter hold for this document; its end sets both back.
    _beginParse(providerFlags, filter);
    try {
        _parseContentDocument(*stream, static_cast<KVXContentReader&>(*this));
    } catch (...) {
        // Half a document is never taken for the whole: what it gave goes.
        _resetParse();
        unload();
        throw;
    }
    _resetParse();
    _loaded = true;
}

void KVXContent::load(KVXXMLCallback& callback)
{
    const char* function = "KVXToolkit::KVXContent::load";
    if (!packageReader())
        KVX_THROW(KVXCore::KVXIllegalStateException,
                  u"If a package reader is not set load cannot be called on the content", function);
    KVXCore::KVXPointer<KVXCore::KVXInputStream> stream(_openDocument(function));
    _parseContentDocument(*stream, callback);
}

const char* KVXContent::provideVersion(const char* version)
{
    _version = KVXString(version ? version : "");
    return version;
}

template <typename Element>
Element* KVXContent::_keep(KVXCore::KVXStringKeySkipList<Element*>& map, std::vector<Element*>& setAside,
                       Element* element, const char16_t* kind)
{
    KVXCore::KVXPointer<Element> held(element);
    // Without an id the elements would all fall onto one key.
    if (element->id().isEmpty() && _manager)
        element->setId(_manager->getIDProvider()->next(true));
    const KVXString& key = element->id();
    // One lookup finds what the id holds and the place the element takes.
    auto& table = _ids.*_kindOf(map);
    Element*& indexed = table[key];
    Element* previous = indexed;
    if (previous == element) {
        held.release();
        return nullptr;
    }
    try {
        if (previous) {
            roomForOneMore(setAside);
            roomForOneMore(_replaced);
        }
        map.insert(key, element, true);
    } catch (...) {
        if (!previous)
            table.erase(key);
        throw;
    }
    indexed = element;
    held.release();
    if (previous) {
        setAside.push_back(previous);
        _replaced.push_back(tReplacedElement{kind, key});
    }
    return previous;
}

void KVXContent::_deferSets(KVXPropertySet* set, const KVXString& text)
{
    deferEachId(text, _deferredPropertySets, set);
}

KVXClass* KVXContent::provideClass(KVXClass* element, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    if (!element)
        return nullptr;
    _keep(_classes, _setAside.classes, element, u"class");
    element->setContent(this);
    for (const auto& entry : unresolved) {
        if (entry.kind == 0)
            _deferSets(element, entry.text);
        else if (entry.kind == 1)
            deferEachId(entry.text, _deferredBaseClasses, element);
    }
    return element;
}

KVXFeature* KVXContent::provideFeature(KVXFeature* element, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    if (!element)
        return nullptr;
    _keep(_features, _setAside.features, element, u"feature");
    element->setContent(this);
    for (const auto& entry : unresolved) {
        if (entry.kind == 0)
            _deferSets(element, entry.text);
        else if (entry.kind == 1)
            addEachHeld(_ids, _kindOf(_classes), entry.text, [&](KVXClass* found) { element->addClass(found); });
    }
    return element;
}

KVXEntity* KVXContent::provideEntity(KVXEntity* element, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    if (!element)
        return nullptr;
    _keep(_entities, _setAside.entities, element, u"entity");
    element->setContent(this);
    for (const auto& entry : unresolved) {
        switch (entry.kind) {
        case 0:
            _deferSets(element, entry.text);
            break;
        case 1:
            deferEachId(entry.text, _deferredChildEntities, element);
            break;
        case 2:
            addEachHeld(_ids, _kindOf(_classes), entry.text, [&](KVXClass* found) { element->addClass(found); });
            break;
        case 3:
            addEachHeld(_ids, _kindOf(_features), entry.text,
                        [&](KVXFeature* found) { element->addFeature(found); });
            break;
        default:
            break;
        }
    }
    return element;
}

KVXObject* KVXContent::provideObject(KVXObject* element, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    if (!element)
        return nullptr;
    const char* function = "KVXToolkit::KVXContent::provideObject";
    // An object draws its entity: one that names none could not be written.
    KVXEntity* entity = nullptr;
    bool named = false;
    for (const auto& entry : unresolved)
        if (entry.kind == 1 && !named) {
            named = true;
            entity = _held(_entities, entry.text);
        }
    if (!entity) {
        // Not kept: a child leaves its parent as it goes.
        delete element;
        KVX_THROW(KVXCore::KVXIllegalStateException, u"An entity could not be found for the object.", function);
    }
    element->setEntity(entity);
    // The object set aside leaves the tree, and its children stay in it.
    if (KVXObject* previous = _keep(_objects, _setAside.objects, element, u"object")) {
        if (previous->parent())
            previous->parent()->removeChildObject(previous);
        while (!previous->children().empty())
            previous->removeChildObject(previous->children().back());
    }
    element->setContent(this);
    for (const auto& entry : unresolved) {
        if (entry.kind == 0)
            _deferSets(element, entry.text);
        else if (entry.kind == 2)
            addEachHeld(_ids, _kindOf(_features), entry.text,
                        [&](KVXFeature* found) { element->addFeature(found); });
    }
    return element;
}

KVXGroup* KVXContent::provideGroup(KVXGroup* element, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    if (!element)
        return nullptr;
    _keep(_groups, _setAside.groups, element, u"group");
    element->setContent(this);
    // Once one member waits for the end of the section, those after it wait
    // too, so the members keep the document's order.
    bool waiting = false;
    for (const auto& entry : unresolved) {
        if (entry.kind == 0)
            _deferSets(element, entry.text);
        else if (entry.kind == 1)
            forEachId(entry.text, [&](KVXString&& id) {
                KVXContentElement* found = waiting ? nullptr : findElement(id);
                if (found) {
                    element->addMember(found);
                } else {
                    waiting = true;
                    _deferredGroupMembers.emplace_back(element, std::move(id));
                }
            });
    }
    return element;
}

KVXPropertySet* KVXContent::provideSharedProperty(KVXPropertySet* set, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    if (!set)
        return nullptr;
    _keep(_sharedPropertySets, _setAside.sets, set, u"shared property set");
    set->setContent(this);
    for (const auto& entry : unresolved)
        if (entry.kind == 0)
            _deferSets(set, entry.text);
    return set;
}

KVXObject* KVXContent::provideChildObject(KVXObject* child, KVXObject* parent,
                                          KVXXMLBuildable::tUnresolvedList& unresolved)
{
    if (!child)
        return nullptr;
    if (parent) {
        KVXCore::KVXPointer<KVXObject> held(child);
        parent->addChildObject(child);
        held.release();
    }
    return provideObject(child, unresolved);
}

KVXPropertySet* KVXContent::providePropertySet(KVXPropertySet* set, KVXPropertyContainer* owner,
                                               KVXXMLBuildable::tUnresolvedList& unresolved)
{
    if (!set)
        return nullptr;
    {
        KVXCore::KVXPointer<KVXPropertySet> held(set);
        if (!owner)
            KVX_THROW(KVXCore::KVXNullPointerException, u"A property set must have an owner",
                      "KVXToolkit::KVXContent::providePropertySet");
        owner->addPropertyContainer(set);
        held.release();
    }
    // Only an index for the references of this document: the owner owns it.
    if (!set->id().isEmpty())
        _ids.nestedSets[set->id()] = set;
    for (const auto& entry : unresolved)
        if (entry.kind == 0)
            _deferSets(set, entry.text);
    return set;
}

void KVXContent::resolveClasses()
{
    KVXDeferredIds<KVXClass> entries;
    entries.swap(_deferredBaseClasses);
    resolveDeferred(
        _ids, _kindOf(_classes), entries, [](KVXClass* owner) { return &owner->baseClasses(); },
        [](KVXClass* owner, KVXClass* base) { owner->addBaseClass(base); });
}

void KVXContent::resolveEntities()
{
    KVXDeferredIds<KVXEntity> entries;
    entries.swap(_deferredChildEntities);
    resolveDeferred(
        _ids, _kindOf(_entities), entries, [](KVXEntity* owner) { return owner; },
        [](KVXEntity* owner, KVXEntity* child) { owner->addChildEntity(child); });
}

void KVXContent::resolveGroups()
{
    DeferredList<KVXGroup> entries;
    entries.swap(_deferredGroupMembers);
    for (auto& entry : entries)
        if (KVXContentElement* member = findElement(entry.second))
            entry.first->addMember(member);
}

void KVXContent::resolvePropertySets()
{
    KVXDeferredIds<KVXPropertySet> deferred;
    deferred.swap(_deferredPropertySets);
    // By the end of the document the owners lie all over the heap: each is
    // fetched a few entries ahead, and the list it appends to a little
    // later, once the owner is in, so the misses overlap instead of queueing.
    constexpr size_t kOwnerAhead = 16;
    constexpr size_t kListAhead = 8;
    const auto& entries = deferred.entries;
    const size_t count = entries.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kOwnerAhead < count) {
            const char* owner = reinterpret_cast<const char*>(entries[i + kOwnerAhead].owner);
            __builtin_prefetch(owner);
            __builtin_prefetch(owner + 64);
        }
        if (i + kListAhead < count)
            __builtin_prefetch(&entries[i + kListAhead].owner->referencedContainers());
        const auto& entry = entries[i];
        if (KVXPropertySet* set = _ids.findPropertySet(KVXContentIdIndex::probeOf(deferred.id(entry))))
            entry.owner->referencePropertySet(set);
    }
    _ids.nestedSets.clear();
}

} // namespace KVXToolkit
