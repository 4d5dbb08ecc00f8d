#include "kvxapp/Document.h"

#include "kvxapp/GlobalSection.h"
#include "kvxapp/Section.h"
#include "kvxcore/base/Exception.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/Interface.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/writer/PackageWriter.h"
#include "kvx/package/writer/extensions/6.01/PackageVersionExtension.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace KVXApplicationFramework {

using KVXCore::KVXString;

KVXAppDocument::KVXAppDocument() : _manifest(nullptr) {}

KVXAppDocument::~KVXAppDocument()
{
    std::vector<Watcher*> watchers;
    watchers.swap(_watchers);
    for (Watcher* watcher : watchers)
        watcher->documentEnded();
    // Sections it owns end with it, also those it removed and kept; the
    // others forget it, so nothing tells a deleted document about their
    // deletion later.
    std::vector<KVXAppSection*> sections = _orderedSections();
    for (const auto& global : _globalSections)
        if (global.second)
            sections.push_back(global.second);
    for (const auto& removed : _removedOwned)
        sections.push_back(removed.second);
    _clearSectionLists();
    _globalSections.clear();
    _removedOwned.clear();
    for (KVXAppSection* section : sections) {
        if (section->owner() == this)
            delete section;
        else
            _letGo(section);
    }
}

void KVXAppDocument::_clearSectionLists()
{
    _orderNodes.clear();
    _documentOrder = _Order::Chain();
    _unsettled.clear();
    _sectionIndex.clear();
    std::vector<_ByType::Place>().swap(_typePlaces);
    _sectionsByType.clear();
}

void KVXAppDocument::_removeAllSections()
{
    const std::vector<KVXAppSection*> held = sections();
    _clearSectionLists();
    for (KVXAppSection* section : held) {
        if (section->owner() == this)
            delete section;
        else
            section->unobserve(this);
    }
}

void KVXAppDocument::_keepRemoved(KVXAppSection* section)
{
    if (section->owner() == this)
        _removedOwned[_Key(section)] = section;
    else
        _removedOwned.erase(_Key(section));
}

const KVXCore::KVXOwnable* KVXAppDocument::_Key(const KVXAppSection* section)
{
    return static_cast<const KVXCore::KVXOwnable*>(section);
}

KVXAppDocument::_Order::Node KVXAppDocument::_heldNode(const KVXCore::KVXOwnable* key) const
{
    return key ? _sectionIndex.find(key, _keyOfNode()) : _Order::kNone;
}

void KVXAppDocument::addWatcher(Watcher* watcher)
{
    if (watcher && std::find(_watchers.begin(), _watchers.end(), watcher) == _watchers.end())
        _watchers.push_back(watcher);
}

void KVXAppDocument::removeWatcher(Watcher* watcher)
{
    _watchers.erase(std::remove(_watchers.begin(), _watchers.end(), watcher), _watchers.end());
}

bool KVXAppDocument::holdsSection(const KVXAppSection* section) const
{
    return section && _heldNode(_Key(section)) != _Order::kNone;
}

void KVXAppDocument::addSection(KVXAppSection* section, bool own, KVXAppSection* reference, bool after)
{
    if (!section)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"Section must be provided",
                  "KVXApplicationFramework::KVXAppDocument::addSection");
    if (auto* global = _asGlobal(section)) {
        _addGlobalSection(global, own);
        return;
    }
    // A section is in a document once: a second add would leave two places for it.
    if (holdsSection(section))
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"Section already belongs to this document",
                  "KVXApplicationFramework::KVXAppDocument::addSection");
    _Order::Node position = after ? _Order::kNone : _documentOrder.head;
    if (reference) {
        const _Order::Node held = _heldNode(_Key(reference));
        if (held == _Order::kNone)
            KVX_THROW(KVXCore::KVXDoesNotExistException, u"Reference section does not belong to this document",
                      "KVXApplicationFramework::KVXAppDocument::addSection");
        // Beside the reference where the user sees it.
        _settleOrder();
        position = held;
        if (after)
            position = _orderNodes.next(position);
    }
    // The room in the index and in the type places first: the node is
    // known once the section is in the order, and then nothing may fail
    // but the entry among its type.
    _sectionIndex.reserveOne(_keyOfNode());
    const _Order::Node order = _orderNodes.insert(_documentOrder, position, section);
    try {
        if (_typePlaces.size() <= order)
            _typePlaces.resize(size_t(order) + 1);
        _typePlaces[order] = _sectionsByType.insert(section->sectionType(), section);
    } catch (...) {
        _orderNodes.erase(_documentOrder, order);
        throw;
    }
    _sectionIndex.insert(order, _keyOfNode());
    for (const auto& global : _globalSections) {
        if (global.second && global.second->sectionType() == section->sectionType()) {
            section->setGlobalSection(global.second);
            break;
        }
    }
    if (own)
        section->own(this);
    else
        section->observe(this);
    _removedOwned.erase(_Key(section));
    for (Watcher* watcher : _watchers)
        watcher->sectionAdded(section);
}

KVXAppGlobalSection* KVXAppDocument::_asGlobal(KVXAppSection* section)
{
    return _isGlobal(section) ? dynamic_cast<KVXAppGlobalSection*>(section) : nullptr;
}

void KVXAppDocument::_addGlobalSection(KVXAppGlobalSection* globalSection, bool own)
{
    KVXAppGlobalSection*& held = _globalSections[globalSection->sectionType()];
    if (held && held != globalSection) {
        // Replaced: one the document owned is kept until it ends.
        KVXAppGlobalSection* replaced = held;
        _forgetGlobalSection(replaced);
        if (replaced->owner() == this)
            _keepRemoved(replaced);
        else
            replaced->unobserve(this);
    }
    _globalSections[globalSection->sectionType()] = globalSection;
    for (KVXAppSection* section : _sectionsByType.values(globalSection->sectionType()))
        section->setGlobalSection(globalSection);
    if (own)
        globalSection->own(this);
    else
        globalSection->observe(this);
    _removedOwned.erase(_Key(globalSection));
}

bool KVXAppDocument::_forgetGlobalSection(const KVXCore::KVXOwnable* globalSection)
{
    for (auto it = _globalSections.begin(); it != _globalSections.end(); ++it) {
        if (it->second && _Key(it->second) == globalSection) {
            // Nothing is asked of the global section: it may be going.
            KVXAppGlobalSection* found = it->second;
            const KVXString type = it->first;
            _globalSections.erase(it);
            for (KVXAppSection* section : _sectionsByType.values(type))
                if (section->globalSection() == found)
                    section->setGlobalSection(nullptr);
            return true;
        }
    }
    return false;
}

bool KVXAppDocument::holdsGlobalSection(const KVXAppGlobalSection* globalSection) const
{
    if (!globalSection)
        return false;
    auto found = _globalSections.find(globalSection->sectionType());
    return found != _globalSections.end() && found->second == globalSection;
}

void KVXAppDocument::_forget(_Order::Node held)
{
    KVXAppSection* section = _orderNodes.value(held);
    for (Watcher* watcher : _watchers)
        watcher->sectionRemoved(section);
    const KVXCore::KVXOwnable* key = _Key(section);
    // Out of the index while the node still leads to the section.
    _sectionIndex.erase(key, _keyOfNode());
    _orderNodes.erase(_documentOrder, held);
    _unsettled.erase(key);
    _sectionsByType.erase(_typePlaces[held]);
}

KVXAppSection* KVXAppDocument::removeSection(KVXAppSection* section, bool deleteSection)
{
    auto* global = section ? _asGlobal(section) : nullptr;
    if (global && holdsGlobalSection(global)) {
        _forgetGlobalSection(global);
    } else {
        const _Order::Node held = section ? _heldNode(_Key(section)) : _Order::kNone;
        if (held == _Order::kNone)
            KVX_THROW(KVXCore::KVXDoesNotExistException, u"Section not in document",
                      "KVXApplicationFramework::KVXAppDocument::removeSection");
        _forget(held);
    }
    if (section->owner() == this) {
        if (deleteSection) {
            delete section;
            return nullptr;
        }
        _keepRemoved(section);
        return section;
    }
    section->unobserve(this);
    return section;
}

void KVXAppDocument::ownershipReleased(KVXCore::KVXOwnable* ownable)
{
    // Another owner took a removed section over: it is no longer ours to end,
    // nor ours to hear of.
    if (_removedOwned.erase(ownable))
        ownable->unobserve(this);
}

void KVXAppDocument::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    // A section deleted elsewhere leaves the document; found by address, as
    // nothing more may be asked of an object being taken apart.
    const _Order::Node held = _heldNode(ownable);
    if (held != _Order::kNone)
        _forget(held);
    else
        _forgetGlobalSection(ownable);
    _removedOwned.erase(ownable);
}

void KVXAppDocument::_reorderSections(const std::vector<KVXAppSection*>& order)
{
    // Everything that may fail first, so that a failure changes nothing.
    // One lookup a section: a held section's place is its own, so repeats
    // show as equal places.
    std::vector<_Order::Node> places;
    places.reserve(order.size());
    for (KVXAppSection* section : order) {
        const _Order::Node held = section ? _heldNode(_Key(section)) : _Order::kNone;
        if (held == _Order::kNone)
            KVX_THROW(KVXCore::KVXDoesNotExistException, u"Section not in document",
                      "KVXApplicationFramework::KVXAppDocument::_reorderSections");
        places.push_back(held);
    }
    {
        // A held section's order node is its own: a bit a node shows a
        // repeat, in far less room than a sorted copy of the places.
        bool once = places.size() == _sectionIndex.size();
        std::vector<bool> named(once ? _typePlaces.size() : 0);
        for (size_t i = 0; once && i < places.size(); ++i) {
            once = !named[places[i]];
            named[places[i]] = true;
        }
        if (!once)
            KVX_THROW(KVXCore::KVXInvalidArgumentException, u"The order must name every section once",
                      "KVXApplicationFramework::KVXAppDocument::_reorderSections");
    }
    _unsettled.clear();
    // The nodes move, in the order and in their type groups, so every held
    // place stays valid and nothing can fail from here.
    _Order::Chain settled;
    for (_Order::Node place : places) {
        _orderNodes.moveToBack(settled, _documentOrder, place);
        _sectionsByType.moveToBack(_typePlaces[place]);
    }
    _documentOrder = settled;
}

std::vector<KVXAppSection*> KVXAppDocument::_orderedSections() const
{
    std::vector<KVXAppSection*> out;
    out.reserve(_documentOrder.size);
    _orderNodes.forEach(_documentOrder, [&out](KVXAppSection* section) { out.push_back(section); });
    return out;
}

std::vector<KVXAppSection*> KVXAppDocument::sections() const
{
    _settleOrder();
    return _orderedSections();
}

void KVXAppDocument::plotOrderChanged(KVXAppSection* section)
{
    if (holdsSection(section))
        _unsettled.insert(_Key(section));
}

void KVXAppDocument::_settleOrder() const
{
    if (_unsettled.empty())
        return;
    struct Entry {
        _Order::Node at;
        size_t position;
        double plotOrder;
    };
    // As the sections are shown: an unknown plot order last; a section
    // without a toolkit section has none, and nothing passes it on its account.
    auto plotOrderOf = [](const KVXAppSection* section) {
        const KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        if (!toolkit)
            return -HUGE_VAL;
        return std::isnan(toolkit->plotOrder()) ? HUGE_VAL : toolkit->plotOrder();
    };
    std::vector<Entry> moved, staying;
    moved.reserve(_unsettled.size());
    staying.reserve(_documentOrder.size);
    size_t position = 0;
    for (_Order::Node at = _documentOrder.head; at != _Order::kNone; at = _orderNodes.next(at), ++position) {
        KVXAppSection* section = _orderNodes.value(at);
        (_unsettled.count(_Key(section)) ? moved : staying).push_back({at, position, plotOrderOf(section)});
    }
    _unsettled.clear();
    // Equal plot orders keep the order they had, as a stable sort of the
    // whole order would give them.
    auto before = [](const Entry& a, const Entry& b) {
        return a.plotOrder < b.plotOrder || (a.plotOrder == b.plotOrder && a.position < b.position);
    };
    std::sort(moved.begin(), moved.end(), before);
    // Merged into the others; the nodes move, so every held place stays valid.
    _Order::Chain settled;
    auto next = moved.begin();
    for (const Entry& entry : staying) {
        for (; next != moved.end() && before(*next, entry); ++next)
            _orderNodes.moveToBack(settled, _documentOrder, next->at);
        _orderNodes.moveToBack(settled, _documentOrder, entry.at);
    }
    for (; next != moved.end(); ++next)
        _orderNodes.moveToBack(settled, _documentOrder, next->at);
    _documentOrder = settled;
}

std::vector<KVXAppSection*> KVXAppDocument::sectionsOfType(const KVXString& type) const
{
    return _sectionsByType.values(type);
}

void KVXAppDocument::setGlobalSection(KVXAppGlobalSection* globalSection)
{
    if (globalSection)
        _addGlobalSection(globalSection, false);
}

std::vector<KVXAppGlobalSection*> KVXAppDocument::globalSections() const
{
    std::vector<KVXAppGlobalSection*> out;
    for (const auto& entry : _globalSections)
        out.push_back(entry.second);
    return out;
}

void KVXAppDocument::save(const KVXCore::KVXFile& file, const KVXString& password, const KVXString& sourceProductVendor,
                          const KVXString& sourceProductName, const KVXString& sourceProductVersion,
                          const KVXString& kvxProductVendor, const KVXString& kvxProductVersion,
                          int32_t contentMergeMode, int32_t deflateLevel)
{
    if (_sectionIndex.empty())
        KVX_THROW(KVXCore::KVXDoesNotExistException, u"The document is empty (no sections)",
                  "KVXApplicationFramework::KVXAppDocument::save");
    _settleOrder();
    KVXToolkit::KVXPackageVersionExtension* extension = nullptr;
    if (_sectionIndex.size() == 1 && _orderNodes.value(_documentOrder.head)->sectionType() == kModelSectionType)
        extension = new KVXToolkit::KVXPackageVersionTypeInfoExtension(KVXString(KVXToolkit::KVXInterface::zAreziID));
    KVXToolkit::KVXPackageWriter writer(file, password, extension);
    if (!_manifest)
        KVX_THROW(KVXCore::KVXNullPointerException, u"The document manifest is NULL",
                  "KVXApplicationFramework::KVXAppDocument::save");
    writer.setContentManager(_manifest->contentManager(), false);
    writer.setContentMergeMode(contentMergeMode);
    for (const auto& entry : _globalSections) {
        if (entry.second && entry.second->toolkitSection())
            writer.addGlobalSection(entry.second->toolkitSection());
    }
    double plotOrder = 1.0;
    for (KVXAppSection* section : _orderedSections()) {
        KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        if (!toolkit)
            continue;
        toolkit->setPlotOrder(plotOrder);
        plotOrder += 1.0;
        writer.addSection(toolkit);
    }
    writer.write(sourceProductVendor, sourceProductName, sourceProductVersion, kvxProductVendor, kvxProductVersion,
                 deflateLevel);
}

} // namespace KVXApplicationFramework
