/*
 * Holds what a package manifest lists and writes it out as the "Manifest" element. The provide
 * methods receive what a parse delivers; a section goes into the plain or the global list and is
 * indexed by address, name and type. A deletion notice leaves a null in the list, so other
 * positions stay valid until _compact closes the gaps before a list is handed out. Sections and
 * the content manager may be owned elsewhere, so owner() decides whether the destructor deletes
 * them or just stops observing.
 */
#include "kvx/package/sections/Manifest.h"

#include "kvx/package/content/ContentManager.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/Interface.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXManifest::KVXManifest(const KVXString& objectId, KVXPackageReader* reader)
    : KVXManifestReader(reader, kProvideAll),
      _version(6.0),
      _objectId(objectId),
      _holes(0),
      _contentManager(nullptr)
{
    // With nothrow, a failed allocation gives null instead of std::bad_alloc and is reported as
    // the library's own memory exception.
    _contentManager = new (std::nothrow) KVXContentManager(reader);
    if (!_contentManager)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate content manager",
                  "KVXToolkit::KVXManifest::KVXManifest");
    _contentManager->own(this);
}

KVXManifest::~KVXManifest()
{
    for (auto& entry : _interfaces)
        delete entry.second;
    _interfaces.clear();

    _compact();
    // The destructor works on a copy, with the lists, indexes and manager pointer already emptied,
    // so a deletion notice that arrives during the deletes finds nothing to change. The _compact
    // before it keeps nulls out of the copy.
    SectionList all(_globalSections);
    all.insert(all.end(), _sections.begin(), _sections.end());
    _clearSections();
    KVXContentManager* manager = _contentManager;
    _contentManager = nullptr;
    for (KVXSection* section : all) {
        if (section->owner() == this) {
            _letGo(section);
            delete section;
        } else {
            // A section that lives on does not keep a manager that goes with us.
            if (manager && manager->owner() == this && section->contentManager() == manager)
                section->setContentManager(nullptr);
            section->unobserve(this);
        }
    }
    if (manager) {
        if (manager->owner() == this) {
            _letGo(manager);
            delete manager;
        } else {
            manager->unobserve(this);
        }
    }
}

double KVXManifest::provideVersion(double version)
{
    _version = version;
    return version;
}

const char* KVXManifest::provideObjectId(const char* objectId)
{
    _objectId = objectId;
    return objectId;
}

KVXDependency* KVXManifest::provideDependency(KVXDependency* dependency)
{
    // Dependencies are not kept. The object is taken and deleted, and the null returned leaves the
    // caller no pointer to it.
    delete dependency;
    return nullptr;
}

KVXInterface* KVXManifest::provideInterface(KVXInterface* interface)
{
    if (!interface)
        return nullptr;
    auto found = _interfaces.find(interface->objectId());
    if (found != _interfaces.end()) {
        // The first interface under an object id stays. Another object with the same id is deleted
        // and the caller goes on with the kept one; the comparison spares the kept one when it is
        // provided a second time.
        if (found->second != interface)
            delete interface;
        return found->second;
    }
    _interfaces.emplace(interface->objectId(), interface);
    return interface;
}

KVXProperty* KVXManifest::provideProperty(KVXProperty* property)
{
    return property ? addProperty(property, true) : nullptr;
}

KVXSection* KVXManifest::provideSection(KVXSection* section)
{
    if (!section)
        return nullptr;
    _Node node = _find(_Key(section));
    if (node == kNoNode) {
        const bool global = _isGlobal(section);
        SectionList& list = global ? _globalSections : _sections;
        std::vector<_Held>& beside = global ? _globalHeld : _plainHeld;
        // All the room first; from the entry among its type on nothing fails.
        _index.reserveOne(_keysOfNodes());
        list.push_back(section);
        // The list and the one beside it must stay equally long, so a failure takes back whatever
        // was appended and the manifest holds the same sections as before.
        try {
            beside.emplace_back();
            try {
                static_cast<_ByType::Place&>(beside.back()) = _sectionsByType.insert(section->type(), section);
            } catch (...) {
                beside.pop_back();
                throw;
            }
        } catch (...) {
            list.pop_back();
            throw;
        }
        // The position counts gaps too. As the third entry of the global list a section gets node
        // 0x80000002, as the third of the plain list 2.
        node = _Node(list.size() - 1) | (global ? kGlobalNode : 0);
        _index.insert(node, _keysOfNodes());
    }
    // The name index follows the latest provide; the names a section was
    // provided under before keep finding it until it goes.
    KVXSection*& named = _sectionsByName[section->name()];
    // The names count must equal the number of name entries leading to a section, because
    // _forgetSection relies on it. A section provided as "a", renamed "b" and provided again
    // counts 2; when another section is then provided as "b", the first drops to 1 and is still
    // found as "a".
    if (named != section) {
        if (named) {
            const _Node previous = _find(_Key(named));
            if (previous != kNoNode)
                --_heldOf(previous).names;
        }
        named = section;
        ++_heldOf(node).names;
    }
    if (!section->owner())
        section->own(this);
    else
        section->observe(this);
    section->setContentManager(_contentManager);
    return section;
}

KVXContent* KVXManifest::provideContent(KVXContent* content)
{
    if (!content)
        return nullptr;
    if (!_contentManager) {
        delete content;
        return nullptr;
    }
    // A second content of the same id is not kept by the manager.
    _contentManager->insertContent(content, true);
    // A content the manager did not take would have no holder, so it is deleted here, and null
    // tells the caller that its pointer is gone.
    if (!_contentManager->holds(content)) {
        delete content;
        return nullptr;
    }
    return content;
}

void KVXManifest::ownershipReleased(KVXCore::KVXOwnable* ownable)
{
    KVXPropertyContainer::ownershipReleased(ownable);
}

void KVXManifest::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    // Found by address: nothing more is asked of an object being taken apart.
    const _Node node = _find(ownable);
    if (node != kNoNode) {
        _forgetSection(node);
        return;
    }
    // The manager is already being deleted, so only the pointer is dropped. Whatever is neither a
    // held section nor the manager goes on to the property container.
    if (_contentManager && ownable == static_cast<KVXCore::KVXOwnable*>(_contentManager)) {
        _contentManager = nullptr;
        return;
    }
    KVXPropertyContainer::ownableDeleted(ownable);
}

// Insertion and lookup must both use the address of the ownable base, since with several bases it
// can differ from the address of the section itself, and deletion notices carry the ownable one.
const KVXCore::KVXOwnable* KVXManifest::_Key(const KVXSection* section)
{
    return static_cast<const KVXCore::KVXOwnable*>(section);
}

void KVXManifest::_placeAll() const noexcept
{
    for (_Node global : {_Node(0), kGlobalNode}) {
        const SectionList& list = _listOf(global);
        for (size_t at = 0; at < list.size(); ++at)
            if (list[at])
                _index.insert(_Node(at) | global, _keysOfNodes());
    }
}

void KVXManifest::_forgetSection(_Node node)
{
    const _Held& held = _heldOf(node);
    // A section tells its owners of its end before its own fields go, so its
    // name is still there: the entry under it is the usual one to drop. The
    // entries of names it was provided under before are looked for among all.
    KVXSection* const section = _listOf(node)[node & ~kGlobalNode];
    KVXSection** named = _sectionsByName.find(section->name());
    // Usually the count is 1 and the entry under the present name brings it to 0, with no search.
    // A section provided as "a" and again as "b" has 2, so one is left over and the whole name
    // table is searched.
    size_t left = held.names;
    if (named && *named == section) {
        _sectionsByName.erase(section->name());
        --left;
    }
    if (left > 0)
        _sectionsByName.eraseIf([section](KVXSection* entry) { return entry == section; });
    _sectionsByType.erase(held);
    // Out of the index while its entry still gives its key.
    _index.erase(_keyOf(node), _keysOfNodes());
    // Only a null is left; the entry beside it stays as well. Erasing either would shift later
    // entries and make their nodes point at the wrong section.
    _listOf(node)[node & ~kGlobalNode] = nullptr;
    ++_holes;
}

void KVXManifest::_clearSections()
{
    _globalSections.clear();
    _sections.clear();
    _globalHeld.clear();
    _plainHeld.clear();
    _index.clear();
    _holes = 0;
    _sectionsByName.clear();
    _sectionsByType.clear();
}

bool KVXManifest::forgetSectionsOwnedElsewhere()
{
    // Both loops below use the entries without a null test, so the gaps must go first. Ownership
    // is checked for every section before the first unobserve, so a false return leaves all
    // observing as it was.
    _compact();
    for (const SectionList* list : {&_globalSections, &_sections})
        for (const KVXSection* section : *list)
            if (section->owner() == this)
                return false;
    for (SectionList* list : {&_globalSections, &_sections})
        for (KVXSection* section : *list)
            section->unobserve(this);
    _clearSections();
    return true;
}

// Const because the list accessors call it. It renumbers the entries, so a node obtained earlier
// must not be used after it.
void KVXManifest::_compact() const
{
    if (_holes == 0)
        return;
    for (_Node global : {_Node(0), kGlobalNode}) {
        SectionList& list = _listOf(global);
        std::vector<_Held>& beside = global ? _globalHeld : _plainHeld;
        // Live entries slide down over the gaps in their order, and both lists move in step. With
        // A, null, C the third entry moves to position 1 and both lists shrink to 2.
        size_t kept = 0;
        for (size_t at = 0; at < list.size(); ++at) {
            if (!list[at])
                continue;
            list[kept] = list[at];
            beside[kept++] = beside[at];
        }
        list.resize(kept);
        beside.resize(kept);
    }
    _holes = 0;
    // The entries moved: every node is placed again, in the room there is.
    _index.reset();
    _placeAll();
}

const KVXManifest::SectionList& KVXManifest::sections() const
{
    _compact();
    return _sections;
}

const KVXManifest::SectionList& KVXManifest::globalSections() const
{
    _compact();
    return _globalSections;
}

bool KVXManifest::holdsSection(const KVXSection* section) const
{
    return section && _find(_Key(section)) != kNoNode;
}

KVXSection* KVXManifest::findSection(const KVXString& name) const
{
    KVXSection* const* found = _sectionsByName.find(name);
    return found ? *found : nullptr;
}

// Sections are moved to the new manager only when the previous one is owned and deleted here;
// otherwise they keep the one they have. With a null manager the manifest holds none, and
// provideContent then deletes what it is given.
void KVXManifest::setContentManager(KVXContentManager* manager, bool own, bool deletePrevious)
{
    if (manager != _contentManager && deletePrevious) {
        if (_contentManager) {
            KVXContentManager* previous = _contentManager;
            _contentManager = nullptr;
            if (previous->owner() == this) {
                // Sections must not keep a manager that is deleted here.
                for (const SectionList* list : {&_globalSections, &_sections})
                    for (KVXSection* section : *list)
                        if (section && section->contentManager() == previous)
                            section->setContentManager(manager);
                _letGo(previous);
                delete previous;
            } else {
                previous->unobserve(this);
            }
        }
    } else if (_contentManager && _contentManager != manager) {
        _contentManager->unobserve(this);
    }
    _contentManager = manager;
    if (!manager)
        return;
    if (own) {
        if (manager->owner() != this)
            manager->own(this);
    } else {
        manager->observe(this);
    }
}

// Sections keep the manager they had. The destructor and deletion notices look only at the manager
// in place here, so the one swapped out is up to the caller until it is put back.
KVXContentManager* KVXManifest::exchangeContentManager(KVXContentManager* manager)
{
    KVXContentManager* previous = _contentManager;
    _contentManager = manager;
    return previous;
}

KVXString KVXManifest::VersionText(double version)
{
    char narrow[32];
    // Two significant digits, with # keeping the trailing zero: 6.0 gives "6.0", where plain %g
    // would give "6". The C library may write the locale's decimal separator, which is why the
    // text is normalized below.
    std::snprintf(narrow, sizeof narrow, "%#2.2g", version);
    KVXCore::KVXWChar text[16] = {};
    // Stops after 15 characters, so the zero at the end of text survives. The cast to unsigned
    // char keeps bytes from 0x80 up from turning into large values by sign extension.
    for (size_t i = 0; i + 1 < 16 && narrow[i]; ++i)
        text[i] = KVXCore::KVXWChar(static_cast<unsigned char>(narrow[i]));
    KVXString::NormalizeDecimalPoint(text);
    return KVXString(text);
}

void KVXManifest::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    const KVXString version = VersionText(_version);
    // For version 6.0 the namespace is "KVX-Manifest:6.0", so it changes along with the version
    // attribute.
    KVXString ns(u"KVX-Manifest:");
    ns.append(version);
    serializer.startElement(u"Manifest", u"kvx:");
    serializer.addAttribute(u"kvx", ns, u"xmlns:");
    serializer.addAttribute(u"version", version);
    serializer.addAttribute(u"objectId", _objectId);
    if (_interfaces.empty())
        KVX_THROW(KVXCore::KVXDoesNotExistException, u"There must be at least one document interface",
                  "KVXToolkit::KVXManifest::serializeXML");

    serializer.startElement(u"Interfaces", u"kvx:");
    for (auto& entry : _interfaces)
        entry.second->serializeXML(serializer, flags);
    serializer.endElement();

    serializer.startElement(u"Properties", u"kvx:");
    // When there is no iterator, the "Properties" element is still written, just empty.
    KVXCore::KVXPointer<PropertyKVIterator> properties(getProperties(KVXString()));
    if (properties)
        for (; properties->valid(); properties->next())
            properties->value()->serializeXML(serializer, flags);
    serializer.endElement();

    if (_contentManager)
        _contentManager->serializeXML(serializer, flags);

    serializer.startElement(u"Sections", u"kvx:");
    // Global sections are written ahead of the plain ones. Both accessors compact first, so
    // neither loop meets a null.
    for (KVXSection* section : globalSections())
        section->serializeXML(serializer, flags);
    for (KVXSection* section : sections())
        section->serializeXML(serializer, flags);
    serializer.endElement();

    serializer.endElement();
}

std::vector<KVXInterface*> KVXManifest::interfaces() const
{
    std::vector<KVXInterface*> out;
    for (const auto& entry : _interfaces)
        out.push_back(entry.second);
    return out;
}

KVXManifest::SectionList KVXManifest::sectionsOfType(const KVXString& type) const
{
    // Needs no _compact, as _forgetSection takes a section out of this index at once.
    return _sectionsByType.values(type);
}

} // namespace KVXToolkit
