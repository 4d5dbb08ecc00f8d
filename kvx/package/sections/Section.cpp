/*
 * Implements the common section: its names, resources, content ids and the reading and writing of
 * its documents. Less common parts such as label, source, paper and content map sit in one _Rare
 * block, made when a value first needs it. Reads open a resource's stream and pass it to a
 * callback through _parseDocument. addResource and _removeResource keep the content map in step
 * with the resources held. serializeXML writes either the manifest entry or the descriptor
 * content.
 */
#include "kvx/package/sections/Section.h"

#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/FontResource.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/sections/Interface.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/resources/ObjectDefinition.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/reader/ObjectDefinitionReader.h"
#include "kvx/package/reader/SectionDescriptorReader.h"
#include "kvx/package/reader/XMLParseDriver.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include <cstdio>
#include <iterator>
#include <new>
#include <vector>
#include <atomic>

namespace KVXToolkit {

using KVXCore::KVXString;


KVXSection::Factory::Factory(const KVXString& type) : _type(type) {}

KVXSection::Factory::~Factory() = default;

// Throws, so a build method that calls this on a failed allocation never returns null.
void KVXSection::Factory::_OutOfMemory(const char* function)
{
    KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate new section", function);
}

KVXSection* KVXSection::Factory::build(const KVXString& type, const KVXString& name, const KVXString& title,
                                       KVXPackageReader* reader)
{
    KVXSection* section = new (std::nothrow) KVXSection(type, name, title, reader);
    if (!section)
        _OutOfMemory("KVXToolkit::KVXSection::Factory::build");
    return section;
}

// Uses the type this factory was made with; the other overload takes the type from its caller.
KVXSection* KVXSection::Factory::build(const KVXString& name, const KVXString& title, KVXPackageReader* reader)
{
    return build(_type, name, title, reader);
}

// The _Rare block is made here only if the source has something in it. The object id goes through
// its setter, and the name stays empty until rename or parseAttributeList gives one.
KVXSection::KVXSection(const KVXString& type, const KVXString& title, const KVXString& objectId, double version,
                       double plotOrder, const KVXSource& source)
    : _type(type),
      _title(title),
      _version(version),
      _plotOrder(plotOrder),
      _rare(_IsEmpty(source) ? nullptr : new _Rare(source)),
      _packageReader(nullptr),
      _contentManager(nullptr),
      _presentationsRead(false),
      _kindWord(0)
{
    setObjectId(objectId);
}

// Starts with version 0.0, plot order -1.0 and no _Rare block; the reader is kept as a plain
// pointer.
KVXSection::KVXSection(const KVXString& type, const KVXString& name, const KVXString& title, KVXPackageReader* reader)
    : _type(type),
      _name(name),
      _title(title),
      _version(0.0),
      _plotOrder(-1.0),
      _packageReader(reader),
      _contentManager(nullptr),
      _presentationsRead(false),
      _kindWord(0)
{
}

KVXSection::~KVXSection()
{
    _notifyDelete();
}

// Gives callers an empty map to refer to when the section has none, so that a read need not
// allocate one.
const KVXSection::ContentMap& KVXSection::_NoContents()
{
    // Never destroyed: sections may outlive the statics of other files.
    static const ContentMap* const none = new ContentMap;
    return *none;
}

KVXSection::_Rare::_Rare() = default;

KVXSection::_Rare::_Rare(const KVXSource& from) : source(from) {}

KVXSection::_Rare::~_Rare() = default;

const KVXSection::_Rare& KVXSection::_NoRare()
{
    // Never destroyed, like the empty content map.
    static const _Rare* const none = new _Rare;
    return *none;
}

// Makes the block on first use, so call it only to write. The setters below test first: an empty
// value given to a section without the block changes nothing and costs no allocation, but once the
// block exists an empty value must be stored, or the old one would stay.
KVXSection::_Rare& KVXSection::_rareParts()
{
    if (!_rare)
        _rare.reset(new _Rare);
    return *_rare;
}

// Takes ownership of the paper and frees the one held before. Null removes the paper, without
// making the block just for that.
void KVXSection::_keepPaper(KVXPaper* paper)
{
    std::unique_ptr<KVXPaper> kept(paper);
    if (_rare || kept)
        _rareParts().paper = std::move(kept);
}

// One non-empty part out of the four is enough for a source to count as given.
bool KVXSection::_IsEmpty(const KVXSource& source)
{
    return source.href().isEmpty() && source.provider().isEmpty() && source.objectId().isEmpty() &&
           source.defaultNamespace().isEmpty();
}

void KVXSection::setSource(const KVXSource& source)
{
    if (_rare || !_IsEmpty(source))
        _rareParts().source = source;
}

// Makes both the block and the map if needed, so it is meant for adding entries. Code that only
// erases looks at _rare directly.
KVXSection::ContentMap& KVXSection::_contents()
{
    _Rare& rare = _rareParts();
    if (!rare.contentMap)
        rare.contentMap.reset(new ContentMap);
    return *rare.contentMap;
}

void KVXSection::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXSection::parseAttributeList");
    static const char* const kNames[] = {"name", "type", "title"};
    // The index follows kNames: 0 is the name, 1 the type and 2 the title.
    KVXXMLReadAttributes(attributes, kKVXPrefixKVX, kNames, 3, [this](size_t which, const char* value) {
        if (which == 1)
            _type = KVXString(value);
        else
            (which == 0 ? _name : _title) = value;
    });
    // Counted after each parse, even when no name attribute was present, so the counter can rise
    // without a real change but does not miss one made here.
    NoteNameChange();
}

namespace {
// One counter for all sections in the process, not one for each section.
std::atomic<uint64_t> nameChanges{0};
}

// Two equal results mean that no name change was noted between the two calls. The value itself
// says nothing about which section changed.
uint64_t KVXSection::NameChanges()
{
    return nameChanges.load(std::memory_order_acquire);
}

void KVXSection::NoteNameChange()
{
    nameChanges.fetch_add(1, std::memory_order_acq_rel);
}

// Builds the name from the type and the id: type "com.quorvex.kvx.zArezi" with id "7" gives
// "com.quorvex.kvx.zArezi_7". Code that sets _name must also call NoteNameChange, or users of the
// counter keep relying on the old name.
void KVXSection::rename(const KVXString& id)
{
    KVXString name(_type.get());
    name.append(u"_");
    name.append(id);
    _name = name;
    NoteNameChange();
}

void KVXSection::setTitle(const KVXString& title)
{
    _title = title;
}

void KVXSection::setLabel(const KVXString& label)
{
    if (_rare || !label.isEmpty())
        _rareParts().label = label;
}

const KVXString& KVXSection::label() const
{
    return _rareOrNone().label;
}

// Only the pointer is stored here. _removeResource clears it when that resource leaves the
// section, so it does not dangle.
void KVXSection::setLabelIconResource(KVXResource* resource)
{
    if (_rare || resource)
        _rareParts().labelIconResource = resource;
}

void KVXSection::setLabelIconResourceID(const KVXString& id)
{
    if (_rare || !id.isEmpty())
        _rareParts().labelIconResourceId = id;
}

const KVXString& KVXSection::labelIconResourceID() const
{
    return _rareOrNone().labelIconResourceId;
}

const KVXString& KVXSection::initialURI() const
{
    return _rareOrNone().initialURI;
}

void KVXSection::setInitialURI(const KVXString& uri)
{
    if (_rare || !uri.isEmpty())
        _rareParts().initialURI = uri;
}

KVXInterface* KVXSection::buildInterface()
{
    return nullptr;
}

void KVXSection::setPlotOrder(double plotOrder)
{
    _plotOrder = plotOrder;
}

// The parser reads through the guard and not from the bare stream. The reads in this file all come
// through here, which makes it the one place to change how a document is parsed.
void KVXSection::_parseDocument(KVXCore::KVXInputStream& stream, KVXXMLCallback& reader)
{
    KVXXMLReadGuard guarded(stream, "KVXToolkit::KVXSection::_parseDocument");
    KVXXMLParseDocument(guarded, reader);
}

// Never returns null: a resource without a stream is an error, so callers may dereference the
// result. They also own it and hold it in a KVXPointer.
KVXCore::KVXInputStream* KVXSection::_openStream(KVXResource& resource, const char* function)
{
    KVXCore::KVXInputStream* stream = resource.getInputStream(false);
    if (!stream)
        KVX_THROW(KVXCore::KVXIOException, u"The resource has no input stream", function);
    return stream;
}

// Reads the given resource alone, whatever its role. With a null resource it reads those of each
// listed role instead, role by role in the order of the list. Each stream is released before the
// next one is opened, and an exception ends the whole run.
template <typename Read>
void KVXSection::_readResources(KVXResource* resource, std::initializer_list<const KVXCore::KVXWChar*> roles,
                                const char* function, Read read)
{
    auto readOne = [&](KVXResource& one) {
        KVXCore::KVXPointer<KVXCore::KVXInputStream> stream(_openStream(one, function));
        read(one, *stream);
    };
    if (resource)
        return readOne(*resource);
    for (const KVXCore::KVXWChar* role : roles) {
        KVXCore::KVXPointer<ResourceIterator> resources(resourcesOfRole(role));
        for (; resources && resources->valid(); resources->next())
            readOne(*resources->get());
    }
}

// The reader is told of the new document before any parsing; the two overloads that take a
// resource or only a reader end up here too.
void KVXSection::readDescriptor(KVXSectionDescriptorReader& reader, KVXCore::KVXInputStream& stream)
{
    reader.startDocument();
    _parseDocument(stream, reader);
}

void KVXSection::readDescriptor(KVXSectionDescriptorReader& reader, KVXResource& resource)
{
    KVXCore::KVXPointer<KVXCore::KVXInputStream> stream(_openStream(resource, "KVXToolkit::KVXSection::readDescriptor"));
    readDescriptor(reader, *stream);
}

// Null unless the section's own class is also a descriptor reader, so callers must test the
// result.
KVXSectionDescriptorReader* KVXSection::ownDescriptorReader()
{
    return dynamic_cast<KVXSectionDescriptorReader*>(this);
}

KVXResource* KVXSection::readDescriptor(KVXSectionDescriptorReader* reader)
{
    if (!reader)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A section descriptor reader interface must be provided",
                  "KVXToolkit::KVXSection::readDescriptor");
    KVXResource* descriptor = nullptr;
    {
        // Made once: every section of a document asks for it.
        static const KVXString* const role = new KVXString(KVXResourceRole::kDescriptor);
        // If several resources have the descriptor role, the first one is taken.
        KVXCore::KVXPointer<ResourceIterator> descriptors(resourcesOfRole(*role));
        if (descriptors && descriptors->valid())
            descriptor = descriptors->get();
    }
    if (!descriptor)
        KVX_THROW(KVXCore::KVXDoesNotExistException, u"This section does not have a descriptor",
                  "KVXToolkit::KVXSection::readDescriptor");
    // The document may list a resource of the descriptor's own href, which
    // then takes the descriptor's place: hand back what is held afterwards.
    KVXString href = descriptor->href();
    // The descriptor may be replaced and deleted during this call, so the pointer must not be used
    // after it. That is why the href was copied beforehand.
    readDescriptor(*reader, *descriptor);
    return findResourceByHREF(href);
}

namespace {

// Reads one resource under its object id, and sets the id (and a filter
// given for the read) back however the read ends.
class ResourceRead {
public:
    // The reader's own filter is saved before a new one is set. A null filter means that the
    // reader's filter is left alone, and _filtered remembers which case applies.
    ResourceRead(KVXContentResourceReader& reader, const KVXString& objectId, KVXContentResourceReader* filter)
        : _reader(reader), _filter(reader.filter()), _filtered(filter != nullptr)
    {
        if (filter)
            _reader.setFilter(filter);
        _reader.setResourceObjectID(objectId);
    }
    ~ResourceRead()
    {
        // The id goes back to empty, not to an earlier value, while the filter goes back to the
        // one found by the constructor. Nested reads on one reader would therefore lose the outer
        // id.
        _reader.setResourceObjectID(KVXString());
        if (_filtered)
            _reader.setFilter(_filter);
    }

private:
    KVXContentResourceReader& _reader;
    KVXContentResourceReader* _filter;
    bool _filtered;
};

} // namespace

// Finds the content that belongs to a resource and makes sure the resource has been parsed into
// it. Null means that the resource is null or has another role, or that the content is not loaded
// and load is false. A resource without a content id, or an id without content, throws.
KVXContent* KVXSection::getContentDefinition(KVXResource* resource, KVXContentResourceReader* filter, bool load)
{
    const char* function = "KVXToolkit::KVXSection::getContentDefinition";
    if (!resource || resource->role() != KVXResourceRole::kContentDefinition)
        return nullptr;
    // A single content id is looked up, even if the resource is mapped to several.
    auto named = contentMap().find(resource);
    if (named == contentMap().end())
        KVX_THROW(KVXCore::KVXUnexpectedException, u"Could not determine the content ID associated with resource.",
                  function);
    KVXContent* content = _contentManager ? _contentManager->getContent(named->second) : nullptr;
    if (!content)
        KVX_THROW(KVXCore::KVXUnexpectedException, u"No content found for the content resource.", function);
    if (load)
        content->load(nullptr, KVXContentReader::kProvideAll);
    else if (!content->isLoaded())
        return nullptr;
    const KVXString objectId = resource->objectId();
    // A resource that was read before is not parsed again, and the filter plays no part in that
    // case.
    if (content->isResourceLoaded(objectId))
        return content;
    KVXCore::KVXPointer<KVXCore::KVXInputStream> stream(_openStream(*resource, function));
    // The content is itself the reader, so parsing fills it directly.
    KVXContentResourceReader& reader = *content;
    try {
        ResourceRead read(reader, objectId, filter);
        _parseDocument(*stream, reader);
    } catch (...) {
        // Read again in full next time, never taken as read from half.
        content->unloadResource(objectId);
        throw;
    }
    return content;
}

// Collects the contents under the object ids of their resources and skips those for which the
// single lookup gives null. If one lookup throws, the entries added so far stay in the list.
void KVXSection::getContentDefinition(ContentList& list, KVXContentResourceReader* filter, bool load)
{
    KVXCore::KVXPointer<ResourceIterator> resources(resourcesOfRole(KVXResourceRole::kContentDefinition));
    for (; resources && resources->valid(); resources->next()) {
        KVXResource* resource = resources->get();
        if (KVXContent* content = getContentDefinition(resource, filter, load))
            list.insert(resource->objectId(), content, true);
    }
}

// Returns null when nothing was found, not an empty iterator. Otherwise the caller owns the
// iterator, which holds its own list of content pointers and does not depend on the local
// ContentList.
KVXCore::KVXIterator<KVXContent*>* KVXSection::getContentDefinition(KVXContentResourceReader* filter, bool load)
{
    ContentList list;
    getContentDefinition(list, filter, load);
    if (list.size() == 0)
        return nullptr;
    KVXCore::KVXPointer<KVXCore::KVXCachingIterator<KVXContent*>> contents(
        new (std::nothrow) KVXCore::KVXCachingIterator<KVXContent*>(16));
    KVXCore::KVXPointer<ContentList::ConstIterator> it(list.constIterator());
    if (!contents || !it)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate iterator",
                  "KVXToolkit::KVXSection::getContentDefinition");
    for (; it->valid(); it->next())
        contents->add(it->value());
    contents->reset();
    return contents.release();
}

void KVXSection::readContentResources(KVXContentResourceReader& reader, KVXCore::KVXInputStream& stream)
{
    _parseDocument(stream, reader);
}

// Each resource is read under its own object id, which is cleared again before the next one. The
// null filter keeps whatever filter the reader already has.
void KVXSection::readContentResources(KVXContentResourceReader& reader, KVXResource* resource)
{
    _readResources(resource, {KVXResourceRole::kContentDefinition}, "KVXToolkit::KVXSection::readContentResources",
                   [&](KVXResource& one, KVXCore::KVXInputStream& stream) {
                       ResourceRead read(reader, one.objectId(), nullptr);
                       readContentResources(reader, stream);
                   });
}

// Replaces the resource pointers by object ids. The given map is added to, not cleared first.
void KVXSection::getResourceContentMapping(ContentIdMap& map) const
{
    for (const auto& entry : contentMap())
        map.emplace(entry.first->objectId(), entry.second);
}

// Moves a resource from one content id to another, in both the resource's own id list and the
// section's map. An empty id skips its half: old "" with new "b" only adds, and old "a" with new
// "" only removes. Both places must change together, since getContentDefinition relies on the map
// and addResource fills it from the list.
void KVXSection::updateResourceContentMapping(KVXResource* resource, const KVXString& oldId, const KVXString& newId)
{
    if (!resource)
        KVX_THROW(KVXCore::KVXNullPointerException, u"The resource should not be null.",
                  "KVXToolkit::KVXSection::updateResourceContentMapping");
    if (!oldId.isEmpty()) {
        resource->contentIds().erase(oldId);
        if (ContentMap* map = _rare ? _rare->contentMap.get() : nullptr) {
            auto range = map->equal_range(resource);
            // Only entries with the old id go; other ids of the same resource stay. erase returns
            // the next position, so the loop never steps from an erased entry.
            for (auto it = range.first; it != range.second;)
                it = it->second == oldId ? map->erase(it) : std::next(it);
        }
    }
    // The map gets an entry only if insertContentID returns true.
    if (!newId.isEmpty() && resource->insertContentID(newId))
        _contents().emplace(resource, newId);
}

void KVXSection::updateResourceContentMapping(const KVXString& objectId, const KVXString& oldId, const KVXString& newId)
{
    KVXResource* resource = findResourceByObjectID(objectId);
    if (!resource)
        KVX_THROW(KVXCore::KVXNullPointerException, u"A resource with the given object ID was not found.",
                  "KVXToolkit::KVXSection::updateResourceContentMapping");
    updateResourceContentMapping(resource, oldId, newId);
}

void KVXSection::getObjectDefinition(KVXObjectDefinitionReader& reader, KVXCore::KVXInputStream& stream)
{
    _parseDocument(stream, reader);
}

// With a null resource, plain object definitions are read first and the markup ones after them,
// into the same reader.
void KVXSection::getObjectDefinition(KVXObjectDefinitionReader& reader, KVXResource* resource)
{
    _readResources(resource, {KVXResourceRole::kObjectDefinition, KVXResourceRole::kMarkupObjectDefinition},
                   "KVXToolkit::KVXSection::getObjectDefinition",
                   [&](KVXResource&, KVXCore::KVXInputStream& stream) { getObjectDefinition(reader, stream); });
}

// The flags are set before the read, as the definition is itself the reader. If the read throws,
// the KVXPointer frees the half-filled definition; otherwise the caller owns the result.
KVXObjectDefinition* KVXSection::getObjectDefinition(uint8_t providerFlags, KVXResource* resource)
{
    KVXCore::KVXPointer<KVXObjectDefinition> definition(new (std::nothrow) KVXObjectDefinition(_packageReader));
    if (!definition)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate instance tree",
                  "KVXToolkit::KVXSection::getObjectDefinition");
    definition->setProviderFlags(providerFlags);
    getObjectDefinition(*definition, resource);
    return definition.release();
}

// Reads with all provider flags set and from every object definition resource of the section.
KVXObjectDefinition* KVXSection::getObjectDefinition()
{
    return getObjectDefinition(uint8_t(KVXObjectDefinitionReader::kProvideAll), nullptr);
}

// A failed read ends with a second startDocument in place of endDocument, and the exception then
// goes on to the caller.
void KVXSection::readContentPresentations(KVXContentPresentationReader& reader, KVXCore::KVXInputStream& stream)
{
    reader.startDocument();
    try {
        _parseDocument(stream, reader);
    } catch (...) {
        reader.startDocument();
        throw;
    }
    reader.endDocument();
}

void KVXSection::readContentPresentations(KVXContentPresentationReader& reader, KVXResource* resource)
{
    _readResources(resource, {KVXResourceRole::kContentPresentation, KVXResourceRole::kMarkupContentPresentation},
                   "KVXToolkit::KVXSection::readContentPresentations",
                   [&](KVXResource&, KVXCore::KVXInputStream& stream) { readContentPresentations(reader, stream); });
}

// The resource serves as its own reader, so it must be a KVXContentPresentationResource; null or
// another type throws. The flags and the filter stay set on it after the read, and a null filter
// leaves the present one in place.
void KVXSection::readContentPresentations(uint8_t providerFlags, KVXResource* resource,
                                          KVXContentPresentationReader* filter)
{
    auto* presentations = dynamic_cast<KVXContentPresentationResource*>(resource);
    if (!presentations)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"The resource must be a content presentation resource",
                  "KVXToolkit::KVXSection::readContentPresentations");
    presentations->setProviderFlags(providerFlags);
    if (filter)
        presentations->setFilter(filter);
    readContentPresentations(*presentations, resource);
}

// Reads the section's unread presentation resources into themselves. The flag is set only after
// all of them succeed, so a call after a failure tries again, while later calls after a full pass
// return at once.
void KVXSection::readContentPresentations()
{
    if (_presentationsRead)
        return;
    // Collected before anything is parsed, so no resource iterator is still open while a read
    // runs.
    std::vector<KVXContentPresentationResource*> pending;
    for (const KVXCore::KVXWChar* role :
         {KVXResourceRole::kContentPresentation, KVXResourceRole::kMarkupContentPresentation}) {
        KVXCore::KVXPointer<ResourceIterator> resources(resourcesOfRole(role));
        for (; resources && resources->valid(); resources->next()) {
            auto* presentations = dynamic_cast<KVXContentPresentationResource*>(resources->get());
            // One read before keeps what it holds; one with no bytes has no document.
            if (presentations && presentations->empty() &&
                (presentations->packageReader() || presentations->hasAttachedStream()))
                pending.push_back(presentations);
        }
    }
    for (KVXContentPresentationResource* presentations : pending)
        readContentPresentations(*presentations, presentations);
    _presentationsRead = true;
}

// Clears the way for a newly built resource: if the section already holds another one with the
// same href, that one is removed and deleted. Pointers to the old resource are invalid afterwards.
// The new resource is only returned, not added, and a null one passes straight through.
template <typename Built>
Built* KVXSection::_replaceSameHref(Built* built)
{
    KVXCore::KVXPointer<Built> resource(built);
    if (resource) {
        // Found through the index, so held here: no second lookup.
        KVXResource* held = _hrefHolderOf(*resource);
        // The second test keeps the built resource from being deleted if it is the very one held.
        if (held && held != resource.get())
            _removeResource(held, true);
    }
    return resource.release();
}

// This and the four build methods below share one pattern: the base builder makes the resource,
// then _replaceSameHref drops an older one with the same href.
KVXResource* KVXSection::buildResource(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    return _replaceSameHref(KVXPackageElementBuilder::buildResource(attributes, reader));
}

KVXFontResource* KVXSection::buildFontResource(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    return _replaceSameHref(KVXPackageElementBuilder::buildFontResource(attributes, reader));
}

KVXImageResource* KVXSection::buildImageResource(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    return _replaceSameHref(KVXPackageElementBuilder::buildImageResource(attributes, reader));
}

KVXGraphicResource* KVXSection::buildGraphicResource(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    return _replaceSameHref(KVXPackageElementBuilder::buildGraphicResource(attributes, reader));
}

KVXContentPresentationResource* KVXSection::buildContentPresentationResource(KVXXMLAttributes attributes,
                                                                            KVXPackageReader* reader)
{
    return _replaceSameHref(KVXPackageElementBuilder::buildContentPresentationResource(attributes, reader));
}

// Enters the resource's existing content ids in the map before the container takes it. A resource
// with ids "a" and "b" is offered to the map once for each, and one without ids does not cause a
// map to be made.
KVXResource* KVXSection::addResource(KVXResource* resource, bool own, bool replace, bool deleteReplaced,
                                     KVXResource* parent)
{
    if (resource) {
        const KVXCore::KVXOrderedVector<KVXString>& ids = static_cast<const KVXResource*>(resource)->contentIds();
        for (size_t i = 0; i < ids.size(); ++i)
            _contents().emplace(resource, ids[uint32_t(i)]);
    }
    return KVXResourceContainer::addResource(resource, own, replace, deleteReplaced, parent);
}

// The map entries and the label icon are dropped first, because the base call may delete the
// resource and leave them pointing at nothing.
KVXResource* KVXSection::_removeResource(KVXResource* resource, bool deleteResource)
{
    if (resource) {
        if (_rare) {
            if (_rare->contentMap)
                _rare->contentMap->erase(resource);
            if (resource == _rare->labelIconResource)
                _rare->labelIconResource = nullptr;
        }
    }
    return KVXResourceContainer::_removeResource(resource, deleteResource);
}

// Hands the property to the section and always returns null, as _keepResource does. With labels
// set, the three special names are also copied into the section's fields, the reverse of what
// _serializeDescriptorContent does. The names must match in both places, or these values are lost
// between writing and reading.
KVXProperty* KVXSection::_keepProperty(KVXProperty* property, bool labels)
{
    if (!property)
        return nullptr;
    addProperty(property, true);
    if (labels) {
        const KVXString& name = property->name();
        if (name == u"_Label")
            setLabel(property->value());
        else if (name == u"_LabelIconResourceID")
            setLabelIconResourceID(property->value());
        else if (name == u"_InitialURI")
            setInitialURI(property->value());
    }
    return nullptr;
}

// The flags make the section own the resource, replace one already held and delete the one
// replaced.
KVXResource* KVXSection::_keepResource(KVXResource* resource)
{
    addResource(resource, true, true, true, nullptr);
    return nullptr;
}

void KVXSection::_addHiddenProperty(const KVXCore::KVXWChar* name, const KVXString& value)
{
    addProperty(KVXString(name), value, KVXString(u"hidden"), KVXString(), KVXString());
}

// Writes the label, icon id and initial URI as hidden properties of the section itself. They must
// be added before the property serializer runs, or they would not be in its output. Writing a
// descriptor therefore changes the section's property list.
void KVXSection::_serializeDescriptorContent(KVXXMLSerializer& serializer, uint32_t flags)
{
    const _Rare& rare = _rareOrNone();
    if (!rare.label.isEmpty())
        _addHiddenProperty(u"_Label", rare.label);
    // An icon resource wins over a stored icon id. It needs an object id to be referred to, so it
    // gets a new one if it has none.
    if (KVXResource* icon = rare.labelIconResource) {
        if (icon->objectId().isEmpty())
            icon->setObjectId(serializer.newObjectId(true));
        _addHiddenProperty(u"_LabelIconResourceID", icon->objectId());
    } else if (!rare.labelIconResourceId.isEmpty()) {
        _addHiddenProperty(u"_LabelIconResourceID", rare.labelIconResourceId);
    }
    if (!rare.initialURI.isEmpty())
        _addHiddenProperty(u"_InitialURI", rare.initialURI);
    KVXPropertyContainer::serializer().serializeXML(serializer, flags);
    resourceSerializer().serializeXML(serializer, flags);
}

void KVXSection::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // Done in every form, so the container has the current name before its resources are written.
    KVXResourceContainer::setName(_name);
    // The manifest form wins if both flags are set. With neither flag, or with the descriptor
    // turned off in the publish options, no XML is written.
    if (flags & kKVXXMLManifest) {
        serializer.startElement(u"Section", u"kvx:");
        serializer.addAttribute(u"type", _type.get());
        serializer.addAttribute(u"name", _name);
        serializer.addAttribute(u"title", _title);
        // Always an element, an empty one for a section from nowhere.
        if (_rare)
            _rare->source.serializeXML(serializer, flags);
        else
            KVXSource().serializeXML(serializer, flags);
        if (_publishOptions.listResourcesInManifest)
            resourceSerializer().serializeXML(serializer, flags);
        serializer.endElement();
    } else if ((flags & kKVXXMLDescriptor) && _publishOptions.publishDescriptor) {
        _serializeDescriptorContent(serializer, flags);
    }
}

// Two significant digits, with trailing zeros kept by the # flag: 8 gives "8.0" and 0 gives "0.0".
// A formatting error gives an empty string.
KVXString KVXSection::_versionText() const
{
    char text[64];
    int n = std::snprintf(text, sizeof text, "%#0.2g", _version);
    if (n < 0)
        return KVXString();
    // Whatever the locale, the decimal point is a point.
    for (char* p = text; *p; ++p)
        if (*p == ',')
            *p = '.';
    return KVXString(text);
}

// Replaces the kind bits and keeps all others, so exactly the given kind is set: descriptor plus
// sheet with kKVXXMLModel becomes descriptor plus model.
uint32_t KVXSection::_KindFlags(uint32_t flags, uint32_t kind)
{
    return (flags & ~uint32_t(kKVXXMLSheet | kKVXXMLModel | kKVXXMLData)) | kind;
}

// Opens the root element and leaves it open, so the caller must end it. Kind "zArezi" with version
// 8 gives xmlns:zArezi="KVX-zArezi:8.0" and version="8.0". The prefix is chosen from the flags, so
// set the kind with _KindFlags first.
void KVXSection::_startDescriptorRoot(KVXXMLSerializer& serializer, const KVXCore::KVXWChar* root,
                                      const KVXCore::KVXWChar* kind, uint32_t flags)
{
    KVXString version = _versionText();
    KVXString declaration(u"KVX-");
    declaration.append(kind);
    declaration.append(u":");
    declaration.append(version);
    serializer.startElement(root, namespacePrefix(flags));
    serializer.addAttribute(kind, declaration, u"xmlns:");
    serializer.addAttribute(u"version", version);
}

// Returns a new interface and never null. The function name is that of the calling method, so an
// allocation error names the section kind that asked.
KVXInterface* KVXSection::_NewInterface(const KVXCore::KVXWChar* name, const KVXCore::KVXWChar* objectId,
                                        const char* function)
{
    KVXInterface* interface = new (std::nothrow) KVXInterface(name, KVXInterface::viewerHref, objectId);
    if (!interface)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate interface", function);
    return interface;
}

} // namespace KVXToolkit
