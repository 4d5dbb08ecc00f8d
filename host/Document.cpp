#include "host/Document.h"

#include "host/PackageReader.h"
#include "host/document/QvSection.h"
#include "kvxapp/PackageMessages.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/base/KindTest.h"
#include "kvxcore/base/Pointer.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvxcore/containers/Functors.h"
#include "kvx/package/reader/DuplicateAttributeFilter.h"
#include "kvx/package/reader/SectionDescriptorReader.h"
#include "kvx/package/utility/ResourceTextTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace KVXHost {

namespace {

// The fewest resources of a section whose order the load keeps.
const size_t kKeptOrderLeast = 64;

// The hrefs of a section's resources, copied as they were. A section of
// few resources keeps them in strings that stay from one section to the
// next, so that most need no heap block of their own; a larger one keeps
// the wide ones without a zero unit (all but none) one after another in one
// block, each with its terminator, and only the others as strings.
class HrefSnapshot {
public:
    // Takes the hrefs in place of those held, in the room they had, and
    // with them their kept hashes when asked (0 otherwise).
    void take(const std::vector<KVXToolkit::KVXResource*>& resources, bool hashes)
    {
        _entries.clear();
        _strings = 0;
        _used = 0;
        if (resources.size() < kKeptOrderLeast) {
            for (const KVXToolkit::KVXResource* resource : resources)
                _entries.push_back(_Entry{_keepString(resource->href()), hashes ? resource->hrefHash() : 0});
            return;
        }
        size_t units = 0;
        for (const KVXToolkit::KVXResource* resource : resources)
            units += size_t(resource->href().chars()) + 1;
        if (_units.size() < units)
            _units.resize(units);
        _entries.reserve(resources.size());
        for (const KVXToolkit::KVXResource* resource : resources) {
            const KVXCore::KVXString& href = resource->href();
            _entries.push_back(
                _Entry{_takeWide(href) ? uint32_t(_used - href.chars() - 1) : _keepString(href),
                       hashes ? resource->hrefHash() : 0});
        }
    }

    size_t size() const { return _entries.size(); }
    // The href, held here or given through the string of the caller's
    // (which may be reused from one href to the next).
    const KVXCore::KVXString& get(size_t i, KVXCore::KVXString& href) const
    {
        const uint32_t entry = _entries[i].place;
        if (entry & kString)
            return _held[entry & ~kString];
        href = static_cast<const KVXCore::KVXWChar*>(_units.data() + entry);
        return href;
    }
    // The hash the resource kept for that href when it was taken (0 when
    // none): it is the text's, so it holds for the copy.
    uint32_t hash(size_t i) const { return _entries[i].hash; }

private:
    static constexpr uint32_t kString = 0x80000000u;

    uint32_t _keepString(const KVXCore::KVXString& href)
    {
        if (_strings < _held.size())
            _held[_strings] = href;
        else
            _held.push_back(href);
        return uint32_t(_strings++) | kString;
    }

    bool _takeWide(const KVXCore::KVXString& href)
    {
        const uint32_t length = href.chars();
        if (href.isFixedASCII() || _used + size_t(length) + 1 > kString)
            return false;
        KVXCore::KVXWChar* out = _units.data() + _used;
        if (length)
            std::memcpy(out, static_cast<const KVXCore::KVXWChar*>(href), size_t(length) * 2);
        out[length] = 0;
        if (_hasZeroUnit(out, length))
            return false;
        _used += size_t(length) + 1;
        return true;
    }

    // Four units a step: a lane is zero where subtracting one borrows out
    // of a lane whose top bit was clear.
    static bool _hasZeroUnit(const KVXCore::KVXWChar* text, size_t count)
    {
        uint64_t found = 0;
        size_t i = 0;
        for (; i + 4 <= count; i += 4) {
            uint64_t word;
            std::memcpy(&word, text + i, 8);
            found |= (word - 0x0001000100010001ull) & ~word & 0x8000800080008000ull;
        }
        for (; i < count; ++i)
            found |= text[i] == 0;
        return found != 0;
    }

    std::vector<KVXCore::KVXWChar> _units;
    size_t _used = 0;
    struct _Entry {
        // Where a wide href starts in the block, or (with kString) which string.
        uint32_t place;
        uint32_t hash;
    };
    std::vector<_Entry> _entries;
    // Only the first are this section's; the rest keep their room.
    std::vector<KVXCore::KVXString> _held;
    size_t _strings = 0;
};

} // namespace

using namespace KVXApplicationFramework;
using KVXCore::KVXPointer;
using KVXCore::KVXString;

HostGlobalSection::HostGlobalSection(KVXToolkit::KVXGlobalSection* section) : KVXAppGlobalSection(section->type())
{
    setToolkitSection(section);
}

HostDocument::HostDocument() : _loaded(false) {}

HostDocument::~HostDocument()
{
    // Going, the document sends nothing more: every registration for the
    // loading messages goes by its type at once, not one by one.
    for (uint64_t type : KVXAppSection::LoadingMessageTypes())
        _unregisterAllOfType(type);
    _clear(false);
}

void HostDocument::_clear(bool oneByOne)
{
    _keptOrders.clear();
    // Going unwatched, nobody reads the lists between two deletions: the
    // manifest and the document forget every section at once.
    if (!oneByOne && !_watched() && (!_manifest || _manifest->forgetSectionsOwnedElsewhere()))
        _removeAllSections();
    for (KVXAppSection* section : sections()) {
        // A section added by hand, not loaded here, never registered any.
        if (oneByOne) {
            try {
                section->unregisterLoadingHandlers(*this);
            } catch (const KVXCore::KVXDoesNotExistException&) {
            }
        }
        removeSection(section, true);
    }
    for (KVXAppGlobalSection* global : globalSections())
        removeSection(global, true);
    setManifest(nullptr);
    _manifest.reset();
    _reader.reset();
    _password.clear();
    _loaded = false;
}

bool HostDocument::_goesOn(KVXAppMessage::Response* response)
{
    // Senders go on only on exactly "continue"; no answer also goes on.
    return !response || response->status() == KVXAppMessage::Response::kContinue;
}

bool HostDocument::_send(KVXAppMessage* message, const KVXToolkit::KVXSection* section)
{
    KVXAppMessage::Response* slot = nullptr;
    // A message about one section is delivered to that section and to the
    // document's own listeners only.
    dispatch(message, &slot, section);
    KVXPointer<KVXAppMessage::Response> answer(slot);
    return _goesOn(answer.get());
}

void HostDocument::_unlock()
{
    bool triedOne = false;
    for (int attempt = 0; attempt < kPasswordAttempts; ++attempt) {
        KVXAppPackageEncryptedMessage encrypted;
        KVXAppMessage::Response* slot = nullptr;
        dispatch(&encrypted, &slot);
        KVXPointer<KVXAppMessage::Response> answer(slot);
        auto* given = dynamic_cast<KVXAppPackageEncryptedMessage::Response*>(answer.get());
        if (!given || given->status() != KVXAppMessage::Response::kContinue) {
            // No (further) password: report what the last one did.
            if (triedOne)
                KVX_THROW(KVXCore::KVXIOException, u"Wrong password", "KVXHost::HostDocument::load");
            KVX_THROW(KVXCore::KVXIOException, u"Password required", "KVXHost::HostDocument::load");
        }
        triedOne = true;
        // An empty password offered to be tried opens nothing: it is refused
        // like any wrong one, and the next request may bring the right one.
        if (!given->password().isEmpty()) {
            _reader->setPassword(given->password());
            try {
                _reader->checkPassword();
                _password = given->password();
                return;
            } catch (const KVXCore::KVXIOException& e) {
                if (KVXString(e.message()) != KVXString(u"Wrong password"))
                    throw;
            }
        }
    }
    KVX_THROW(KVXCore::KVXIOException, u"Wrong password", "KVXHost::HostDocument::load");
}

bool HostDocument::load(const KVXString& path)
{
    _clear();
    try {
        _reader = HostPackageReader::Open(path);
        if (_reader->isEncrypted())
            _unlock();
        _manifest.reset(new KVXToolkit::KVXManifest(KVXString(), _reader.get()));
        _reader->readManifest(*_manifest);
        setManifest(_manifest.get());

        KVXAppManifestAvailableMessage available;
        if (!_send(&available)) {
            _clear();
            return false;
        }
        for (KVXToolkit::KVXSection* global : _manifest->globalSections()) {
            if (auto* typed = dynamic_cast<KVXToolkit::KVXGlobalSection*>(global))
                addSection(new HostGlobalSection(typed), true, nullptr, true);
        }
        for (KVXToolkit::KVXSection* toolkit : _manifest->sections()) {
            auto* section = new QvSection(toolkit->type());
            section->setToolkitSection(toolkit);
            addSection(section, true, nullptr, true);
            section->registerLoadingHandlers(*this);
        }
        KVXAppManifestReadyMessage ready(_manifest.get());
        KVXAppDocumentReadyMessage documentReady;
        // A listener that stops a step stops the load: nothing half-loaded stays.
        if (!_send(&ready) || !_send(&documentReady)) {
            _clear();
            return false;
        }
        _readGlobalDescriptors();
        if (!_loadSections()) {
            _clear();
            return false;
        }
    } catch (...) {
        _clear();
        throw;
    }
    _loaded = true;
    return true;
}

void HostDocument::_readGlobalDescriptors()
{
    for (KVXAppGlobalSection* global : globalSections()) {
        KVXToolkit::KVXGlobalSection* toolkit = global->toolkitSection();
        if (!toolkit)
            continue;
        KVXPointer<KVXToolkit::KVXResourceContainer::ResourceIterator> descriptors(
            toolkit->resourcesOfRole(KVXString(KVXToolkit::KVXResourceRole::kDescriptor)));
        if (!descriptors || !descriptors->valid())
            continue;
        KVXToolkit::KVXReadRepairingDuplicateAttributes(
            toolkit, [toolkit] { toolkit->readDescriptor(static_cast<KVXToolkit::KVXSectionDescriptorReader*>(nullptr)); });
    }
}

void HostDocument::_orderByPlotOrder()
{
    // Known once the descriptors are read: those sections take their places
    // among themselves by plot order (equal ones keep the manifest's order);
    // a section whose descriptor was not read (or whose kind reads none) has
    // none and keeps its place.
    std::vector<KVXAppSection*> ordered = sections();
    KVXCore::KVXKindTest<KVXToolkit::KVXSectionDescriptorReader> readsDescriptor;
    auto known = [&readsDescriptor](KVXAppSection* section) {
        KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        return section->descriptorRead() && toolkit && readsDescriptor(toolkit);
    };
    auto plotOrder = [](KVXAppSection* section) {
        const double value = section->toolkitSection()->plotOrder();
        return std::isnan(value) ? HUGE_VAL : value;
    };
    auto before = [&](KVXAppSection* a, KVXAppSection* b) { return plotOrder(a) < plotOrder(b); };
    // Whether they are in order already, and how many there are, without a
    // list of them: the sections are all held while this runs.
    size_t knownCount = 0;
    bool inOrder = true;
    KVXAppSection* last = nullptr;
    for (KVXAppSection* section : ordered) {
        if (!known(section))
            continue;
        ++knownCount;
        if (last && before(section, last))
            inOrder = false;
        last = section;
    }
    if (inOrder)
        return;
    if (knownCount == ordered.size()) {
        // All of them take part: sorted in place.
        std::stable_sort(ordered.begin(), ordered.end(), before);
    } else {
        std::vector<size_t> places;
        std::vector<KVXAppSection*> sorted;
        places.reserve(knownCount);
        sorted.reserve(knownCount);
        for (size_t i = 0; i < ordered.size(); ++i) {
            if (known(ordered[i])) {
                places.push_back(i);
                sorted.push_back(ordered[i]);
            }
        }
        std::stable_sort(sorted.begin(), sorted.end(), before);
        for (size_t i = 0; i < places.size(); ++i)
            ordered[places[i]] = sorted[i];
        // Freed before the reorder builds its own lists, with every section held.
    }
    _reorderSections(ordered);
}

std::vector<KVXToolkit::KVXResource*> HostDocument::ResourcesInOrder(KVXToolkit::KVXSection& section)
{
    bool oneEach = false;
    return _inOrder(section, oneEach);
}

std::vector<KVXToolkit::KVXResource*> HostDocument::resourcesInOrder(KVXToolkit::KVXSection& section) const
{
    // The same resources (the stamp), every one of them (one for each href
    // then), their hrefs still in strict order: sorting them again would
    // give this order, one for each href.
    const auto kept = _keptOrders.find(&section);
    if (kept != _keptOrders.end() && kept->second.stamp == section.heldStamp() &&
        kept->second.resources.size() == section.resourceCount()) {
        const std::vector<KVXToolkit::KVXResource*>& resources = kept->second.resources;
        size_t i = 1;
        while (i < resources.size() &&
               KVXCore::KVXWideCompareNullSafe(resources[i - 1]->href(), resources[i]->href()) < 0)
            ++i;
        if (i >= resources.size())
            return resources;
    }
    return ResourcesInOrder(section);
}

std::vector<KVXToolkit::KVXResource*> HostDocument::_inOrder(KVXToolkit::KVXSection& section, bool& oneEach)
{
    // One resource held apart from the indexes, as a sheet's descriptor
    // often is: it is its own order.
    if (section.heldStamp() == 0 && section.resourceCount() == 1) {
        oneEach = true;
        return std::vector<KVXToolkit::KVXResource*>{section.firstResource()};
    }
    typedef std::pair<const KVXCore::KVXWChar*, KVXToolkit::KVXResource*> Held;
    std::vector<Held> held;
    held.reserve(section.resourceCount());
    KVXPointer<KVXToolkit::KVXResourceContainer::ResourceKVIterator> all(section.allResourcesByRole());
    for (; all && all->valid(); all->next())
        held.emplace_back(static_cast<const KVXCore::KVXWChar*>(all->value()->href()), all->value());
    KVXToolkit::KVXSortByText(held);
    auto order = [](const Held& a, const Held& b) { return KVXCore::KVXWideCompareNullSafe(a.first, b.first); };
    std::vector<KVXToolkit::KVXResource*> resources;
    resources.reserve(held.size());
    for (size_t i = 0; i < held.size();) {
        size_t next = i + 1;
        while (next < held.size() && order(held[i], held[next]) == 0)
            ++next;
        // Of resources that share an href, the one the section finds by it.
        resources.push_back(next - i == 1 ? held[i].second : section.findResourceByHREF(held[i].second->href()));
        i = next;
    }
    oneEach = resources.size() == held.size();
    return resources;
}

bool HostDocument::_loadSections()
{
    // The descriptors first: reading one completes the section's resources
    // and gives its plot order, by which the sections are then shown.
    const KVXString descriptorRole(KVXToolkit::KVXResourceRole::kDescriptor);
    for (KVXAppSection* section : sections()) {
        KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        if (!toolkit)
            continue;
        if (const KVXToolkit::KVXResource* held = toolkit->firstResourceOfRole(descriptorRole)) {
            // A few resources are found without a hash: none is read then.
            KVXAppResourceAvailableMessage descriptor(toolkit, held->href(),
                                                      toolkit->heldStamp() ? held->hrefHash() : 0);
            if (!_send(&descriptor, toolkit))
                return false;
        }
    }
    _orderByPlotOrder();
    // Both reused from one section to the next.
    HrefSnapshot hrefs;
    KVXString href;
    for (KVXAppSection* section : sections()) {
        KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        if (!toolkit)
            continue;
        // By href, not by resource: a listener may take resources away.
        bool oneEach = false;
        const uint64_t stamp = toolkit->heldStamp();
        std::vector<KVXToolkit::KVXResource*> inOrder = _inOrder(*toolkit, oneEach);
        hrefs.take(inOrder, stamp != 0);
        // Sorting is what costs, and only with many resources.
        if (stamp != 0 && oneEach && inOrder.size() >= kKeptOrderLeast) {
            try {
                _keptOrders[toolkit] = _KeptOrder{stamp, std::move(inOrder)};
            } catch (const std::bad_alloc&) {
                // Unkept, the order is only worked out again.
            }
        }
        for (size_t i = 0; i < hrefs.size(); ++i) {
            KVXAppResourceFoundMessage found(toolkit);
            if (!_send(&found, toolkit))
                return false;
        }
        for (size_t i = 0; i < hrefs.size(); ++i) {
            const KVXString& held = hrefs.get(i, href);
            KVXAppResourceAvailableMessage available(toolkit, held, hrefs.hash(i));
            if (!_send(&available, toolkit))
                return false;
            KVXToolkit::KVXResource* resource = toolkit->findResourceByHREF(held, hrefs.hash(i));
            if (!resource)
                continue;
            KVXAppResourceReadyMessage ready(toolkit, resource);
            if (!_send(&ready, toolkit))
                return false;
        }
    }
    return true;
}

} // namespace KVXHost
