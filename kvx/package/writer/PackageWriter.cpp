#include "kvx/package/writer/PackageWriter.h"

#include "kvx/package/content/ContentManager.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/Interface.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/reader/PackageReader.h"
#include "kvx/package/utility/KVXPackageFileDescriptor.h"
#include "kvx/package/writer/XMLSerializer.h"
#include "kvx/package/writer/extensions/6.00/PackageVersionExtension.h"
#include "kvx/package/writer/extensions/6.01/PackageVersionExtension.h"
#include "kvx/package/writer/extensions/6.11/PackageVersionExtension.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/files/ReplacementFile.h"
#include "kvxcore/streams/StreamFileDescriptor.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <set>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

const char kSource[] = "KVXToolkit::KVXPackageWriter::";
const size_t kCopyBytes = 16384;
// Stored bytes go through in larger pieces: they are only passed on.
const size_t kStoredCopyBytes = 1 << 20;

const KVXCore::KVXWChar kSheetType[] = u"com.quorvex.kvx.rIrez";
const KVXCore::KVXWChar kModelType[] = u"com.quorvex.kvx.zArezi";
const KVXCore::KVXWChar kSheetGlobalType[] = u"com.quorvex.kvx.rIrezGlobal";
const KVXCore::KVXWChar kModelGlobalType[] = u"com.quorvex.kvx.zAreziGlobal";
const KVXCore::KVXWChar kDescriptorRole[] = u"descriptor";

// Roles written first, in this order, for the sections.
const KVXCore::KVXWChar* const kLeadingRoles[] = {u"thumbnail", u"font", u"2d streaming graphics",
                                                  u"3d streaming graphics", u"texture"};
// Roles whose presence needs the newest version.
const KVXCore::KVXWChar* const kNewestRoles[] = {u"content presentation", u"markup content presentation",
                                                 u"raster overlay"};

std::string fn(const char* operation)
{
    return std::string(kSource) + operation;
}

// Ties the serializer to one entry's stream for one document: however the
// writing ends, the serializer lets go of the stream before the stream goes,
// and after a failure writes nothing more into it.
class SerializerOnEntry {
public:
    SerializerOnEntry(KVXXMLSerializer& serializer, KVXCore::KVXOutputStream* entry) : _serializer(serializer)
    {
        _serializer.attach(entry);
    }
    ~SerializerOnEntry()
    {
        if (!_finished)
            _serializer.discardStream();
    }
    void finish()
    {
        _serializer.releaseStream();
        _finished = true;
    }

private:
    KVXXMLSerializer& _serializer;
    bool _finished = false;
};

KVXString descriptorName(const KVXSection* section)
{
    KVXString name(section->name());
    name.append(u"\\descriptor.xml");
    return name;
}

bool hasRole(KVXSection* section, const KVXCore::KVXWChar* role)
{
    KVXCore::KVXPointer<KVXResourceContainer::ResourceIterator> it(section->resourcesOfRole(role));
    return it && it->valid();
}

// Writes through a copy of a descriptor that is already open, so the file
// being written is never opened again by name.
class OpenFile : public KVXCore::KVXStreamFileDescriptor {
public:
    OpenFile(const KVXCore::KVXFile& file, int fd) : KVXStreamFileDescriptor(file, KVXString(u"wb")), _fd(fd) {}
    void open() override
    {
        const int copy = ::dup(_fd);
        FILE* stream = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
        if (!stream && copy >= 0)
            ::close(copy);
        adopt(stream);
    }

private:
    int _fd;
};

class OpenPackageFileDescriptor : public KVXPackageFileDescriptor {
public:
    OpenPackageFileDescriptor(const KVXCore::KVXFile& file, int32_t level, uint16_t major, uint16_t minor, int fd)
        : KVXPackageFileDescriptor(file, level, major, minor), _fd(fd)
    {
    }

protected:
    KVXCore::KVXFileDescriptor* _createOutputDescriptor() override { return new OpenFile(file(), _fd); }

private:
    int _fd;
};

} // namespace

KVXPackageWriter::KVXPackageWriter(const KVXCore::KVXFile& file, const KVXString& password,
                                   KVXPackageVersionExtension* extension)
    : _file(file), _password(password), _plotOrder(1.0), _serializer(nullptr), _extension(extension),
      _descriptor(nullptr), _manifest(nullptr), _sheetGlobalAdded(false), _modelGlobalAdded(false), _sheetCount(0),
      _modelCount(0), _mergeOn(false), _mergeMode(0)
{
}

KVXPackageWriter::~KVXPackageWriter()
{
    _remaps.clear();
    if (_manifest) {
        // Only sections the manifest still knows are alive.
        for (auto& entry : _previousManagers)
            if (_manifest->holdsSection(entry.first))
                entry.first->setContentManager(entry.second);
    }
    _previousManagers.clear();
    _writtenContents.reset();
    delete _extension;
    delete _serializer;
    delete _descriptor;
    _discard();
    delete _manifest;
    _ownContents.reset();
}

KVXPackageFileDescriptor* KVXPackageWriter::_createDescriptor(const KVXCore::KVXFile& file, int32_t level,
                                                              uint16_t major, uint16_t minor)
{
    if (_replacement)
        return new (std::nothrow) OpenPackageFileDescriptor(file, level, major, minor, _replacement->descriptor());
    return new (std::nothrow) KVXPackageFileDescriptor(file, level, major, minor);
}

void KVXPackageWriter::_ensureManifest()
{
    if (_manifest)
        return;
    _manifest = new (std::nothrow) KVXManifest(_uuid.uuid(true));
    if (!_manifest)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to create manifest", fn("_ensureManifest").c_str());
}

KVXResource* KVXPackageWriter::_makeDescriptorResource(KVXSection* section, const char* function)
{
    KVXResource* descriptor =
        new (std::nothrow) KVXResource(KVXString(), kDescriptorRole, u"text/xml", descriptorName(section));
    if (!descriptor)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate desriptor resource", function);
    KVXCore::KVXPointer<KVXCore::KVXIterator<KVXResource*>> removed(
        section->removeResourcesByRole(kDescriptorRole, true));
    section->addResource(descriptor, true, true, true, nullptr);
    return descriptor;
}

void KVXPackageWriter::addSection(KVXSection* section, KVXInterface* interface)
{
    const std::string function = fn("addSection");
    if (!section)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"No section provided", function.c_str());
    if (_mergeOn && section->contentManager())
        _recordManager(section, section->contentManager());
    if (_extension && !_extension->addSection(section, interface))
        return;
    if (dynamic_cast<KVXGlobalSection*>(section)) {
        addGlobalSection(section);
        return;
    }
    _ensureManifest();
    KVXInterface* chosen = interface ? interface : section->buildInterface();
    if (chosen)
        _manifest->provideInterface(chosen);

    const KVXSection::tPublishOptions options = section->getPublishOptions();
    if (options.renameOnPublish)
        section->rename(_uuid.next(true));
    if (options.publishDescriptor) {
        section->setPlotOrder(_plotOrder);
        _plotOrder += 1.0;
        _makeDescriptorResource(section, function.c_str());
    }
    _previousManagers.emplace_back(section, section->contentManager());
    _manifest->provideSection(section);
    _sections.push_back(section);
    if (section->type() == kSheetType)
        ++_sheetCount;
    else if (section->type() == kModelType)
        ++_modelCount;
}

void KVXPackageWriter::addGlobalSection(KVXSection* section)
{
    const std::string function = fn("addGlobalSection");
    if (!section)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"No section provided", function.c_str());
    if (_extension && !_extension->addGlobalSection(section))
        return;
    _ensureManifest();
    bool* added = section->type() == kSheetGlobalType   ? &_sheetGlobalAdded
                  : section->type() == kModelGlobalType ? &_modelGlobalAdded
                                                        : nullptr;
    if (added && *added) {
        KVXString message(u"Global section already exists [");
        message.append(section->type());
        message.append(u"]");
        KVX_THROW(KVXCore::KVXUnexpectedException, message, function.c_str());
    }
    if (added)
        *added = true;
    _makeDescriptorResource(section, function.c_str());
    _previousManagers.emplace_back(section, section->contentManager());
    _manifest->provideSection(section);
    _globalSections.push_back(section);
}

KVXInterface* KVXPackageWriter::addInterface(KVXInterface* interface)
{
    if (!interface)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"Interface must be specified", fn("addInterface").c_str());
    _ensureManifest();
    return _manifest->provideInterface(interface);
}

void KVXPackageWriter::setContentManager(KVXContentManager* manager, bool own)
{
    _ensureManifest();
    _manifest->setContentManager(manager, own, true);
}

void KVXPackageWriter::setContentMergeMode(int32_t mode)
{
    _mergeOn = true;
    _mergeMode = mode;
    KVXContentManager* manager = _manifest ? _manifest->contentManager() : nullptr;
    for (KVXSection* section : _sections)
        _recordManager(section, manager);
}

void KVXPackageWriter::_recordManager(KVXSection* section, KVXContentManager* manager)
{
    // A section keeps the first manager recorded for it.
    if (_managedSections.insert(section).second)
        _sectionManagers.emplace_back(section, manager);
}

void KVXPackageWriter::_mergeContent()
{
    std::set<KVXString> ids;
    for (auto& entry : _sectionManagers) {
        KVXSection::ContentIdMap map;
        entry.first->getResourceContentMapping(map);
        for (auto& pair : map)
            if (!pair.second.isEmpty())
                ids.insert(pair.second);
    }
    if (ids.empty())
        return;
    _ensureManifest();
    KVXContentManager* manager = _manifest->contentManager();
    // Only a manager that belongs to this writer may be changed.
    const bool ours = manager && manager->owner() == static_cast<KVXCore::KVXOwner*>(_manifest);
    std::vector<KVXContent*> excluded;
    std::vector<KVXContent*> lent;
    KVXContent* target = nullptr;
    // The content the others merge into, or its copy when it is lent.
    KVXContent* base = nullptr;

    if (_mergeMode != 0) {
        base = manager && (ours || manager->primaryContent()) ? manager->getContent(KVXString()) : nullptr;
        bool others = false;
        _forEachReference([&](KVXContentManager* from, const KVXString& contentId) {
            KVXContent* content = from->getContent(contentId);
            others = content && content != base;
            return !others;
        });
        if (!others || ours) {
            target = base;
        } else {
            // A lent content is never changed: the merge goes into a copy of
            // it, which the package holds in its place.
            _ownContents.reset(new KVXContentManager(nullptr));
            target = _ownContents->addContent(base ? base->contentId() : KVXString());
            if (base) {
                target->mergeContent(base, false);
                target->setVersion(base->version());
            }
        }
    }
    if (target) {
        std::set<std::pair<KVXContentManager*, KVXString>> merged;
        for (auto& entry : _sectionManagers) {
            KVXSection* section = entry.first;
            KVXContentManager* from = entry.second;
            if (!from)
                continue;
            // By resource, which a resource not yet given an object id has too.
            const std::vector<std::pair<KVXResource*, KVXString>> pairs(section->contentMap().begin(),
                                                                        section->contentMap().end());
            for (auto& pair : pairs) {
                if (pair.second.isEmpty())
                    continue;
                const auto key = std::make_pair(from, pair.second);
                if (!merged.count(key)) {
                    KVXContent* content = from->getContent(pair.second);
                    if (!content || content == target || content == base)
                        continue;
                    target->mergeContent(content, _mergeMode == 1);
                    merged.insert(key);
                    if (from == manager && ours)
                        manager->removeContent(pair.second, KVXString(), true);
                    else
                        excluded.push_back(content);
                }
                const bool targetHeld = static_cast<const KVXResource*>(pair.first)->contentIds().count(target->contentId()) != 0;
                section->updateResourceContentMapping(pair.first, pair.second, target->contentId());
                if (!ours)
                    _remaps.push_back({section, pair.first, pair.second, targetHeld ? KVXString() : target->contentId()});
            }
        }
    } else {
        // Gathered as they stand: every reference keeps its content.
        std::set<KVXContent*> seen;
        _forEachReference([&](KVXContentManager* from, const KVXString& contentId) {
            if (manager && manager->getContent(contentId))
                return true;
            KVXContent* content = from->getContent(contentId);
            if (content && seen.insert(content).second)
                lent.push_back(content);
            return true;
        });
    }

    // What the package lists, observed only: nothing changes hands.
    _writtenContents.reset(new KVXContentManager(nullptr));
    KVXContent* primary = target ? target : manager ? manager->primaryContent() : nullptr;
    if (primary)
        _writtenContents->insertContent(primary, false);
    if (manager)
        for (KVXContent* content : manager->contents())
            if (std::find(excluded.begin(), excluded.end(), content) == excluded.end())
                _writtenContents->insertContent(content, false);
    for (KVXContent* content : lent)
        _writtenContents->insertContent(content, false);
}

void KVXPackageWriter::_forEachReference(const std::function<bool(KVXContentManager*, const KVXString&)>& visit)
{
    for (auto& entry : _sectionManagers) {
        if (!entry.second)
            continue;
        KVXSection::ContentIdMap map;
        entry.first->getResourceContentMapping(map);
        for (auto& pair : map)
            if (!pair.second.isEmpty() && !visit(entry.second, pair.second))
                return;
    }
}

void KVXPackageWriter::_restoreContentManagers()
{
    // References changed in sections whose contents are lent go back, so the
    // open document keeps every content it refers to.
    for (auto it = _remaps.rbegin(); it != _remaps.rend(); ++it)
        it->section->updateResourceContentMapping(it->resource, it->newId, it->oldId);
    _remaps.clear();
    _sectionManagers.clear();
    _managedSections.clear();
    _mergeOn = false;
    _writtenContents.reset();
    _ownContents.reset();
}

void KVXPackageWriter::_giveSectionsTheirManagers()
{
    for (auto& entry : _previousManagers)
        entry.first->setContentManager(entry.second);
}

void KVXPackageWriter::_chooseExtension(const KVXString& interfaceId)
{
    KVXContentManager* written = _writtenContents ? _writtenContents.get()
                                 : _manifest      ? _manifest->contentManager()
                                                  : nullptr;
    if (written && written->contentCount() > 0)
        return;
    for (KVXSection* section : _sections)
        for (const KVXCore::KVXWChar* role : kNewestRoles)
            if (hasRole(section, role))
                return;
    if (_modelCount == 0)
        _extension = new KVXPackageVersion60Extension();
    else if (_modelCount == 1 && _sheetCount == 0)
        _extension = new KVXPackageVersionTypeInfoExtension(KVXString(KVXInterface::zAreziID));
    else
        _extension = new KVXPackageVersion611Extension(interfaceId);
}

void KVXPackageWriter::write(const KVXString& sourceProductVendor, const KVXString& sourceProductName,
                             const KVXString& sourceProductVersion, const KVXString& kvxProductVendor,
                             const KVXString& kvxProductVersion, int32_t level)
{
    const std::string function = fn("write");
    const KVXString products[5] = {sourceProductVendor, sourceProductName, sourceProductVersion, kvxProductVendor,
                                   kvxProductVersion};
    const KVXString interfaceId = _sheetCount   ? KVXString(KVXInterface::rIrezID)
                                  : _modelCount ? KVXString(KVXInterface::zAreziID)
                                                : KVXString();
    const bool merging = _mergeOn;
    try {
        if (merging)
            _mergeContent();
        if (!_extension)
            _chooseExtension(interfaceId);
        if (_extension && !_extension->prewrite(sourceProductVendor, sourceProductName, sourceProductVersion,
                                                kvxProductVendor, kvxProductVersion, level)) {
            if (merging)
                _restoreContentManagers();
            _giveSectionsTheirManagers();
            return;
        }
        if (!_manifest)
            KVX_THROW(KVXCore::KVXNullPointerException, u"Cannot write package - no manifest exists",
                      function.c_str());
        if (!_serializer) {
            _serializer = new (std::nothrow) KVXXMLSerializer(&_uuid);
            if (!_serializer)
                KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate serializer", function.c_str());
        }
        if (!_descriptor) {
            _openBeside();
            const uint16_t major = _extension ? _extension->majorVersion() : 6;
            const uint16_t minor = _extension ? _extension->minorVersion() : 20;
            _descriptor = _createDescriptor(KVXCore::KVXFile(_replacement->name()), level, major, minor);
            if (!_descriptor)
                KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate file descriptor", function.c_str());
            _descriptor->open();
        }
        _writeEntries(interfaceId, products);
        _descriptor->close();
        _commit();
    } catch (...) {
        if (_descriptor) {
            try {
                _descriptor->close();
            } catch (const KVXCore::KVXException&) {
                // The first failure is the one reported.
            }
        }
        _discard();
        if (merging)
            _restoreContentManagers();
        _giveSectionsTheirManagers();
        throw;
    }
    if (merging)
        _restoreContentManagers();
    _giveSectionsTheirManagers();
}

void KVXPackageWriter::_writeEntries(const KVXString& interfaceId, const KVXString* products)
{
    if (!_extension && !interfaceId.isEmpty()) {
        KVXString typeInfo(interfaceId);
        KVXWriteTypeInfoEntry(typeInfo, *_descriptor, _password, fn("write").c_str());
    }
    if (_extension)
        _extension->prewriteManifest(this, *_descriptor, _serializer, _password);

    {
        KVXCore::KVXPointer<KVXCore::KVXZippingOutputStream> entry(
            _descriptor->zip(u"manifest.xml", _password, true));
        static const KVXCore::KVXWChar* const names[5] = {u"SourceProductVendor", u"SourceProductName",
                                                          u"SourceProductVersion", u"KVXProductVendor",
                                                          u"KVXProductVersion"};
        for (int i = 0; i < 5; ++i)
            if (!products[i].isEmpty())
                _manifest->addProperty(names[i], products[i], KVXString(), KVXString(), KVXString());
        _manifest->addProperty(u"KVXToolkitVersion", kToolkitVersion, KVXString(), KVXString(), KVXString());
        KVXContentManager* held =
            _writtenContents ? _manifest->exchangeContentManager(_writtenContents.get()) : nullptr;
        try {
            SerializerOnEntry attached(*_serializer, entry.get());
            _manifest->serializeXML(*_serializer, kKVXXMLManifest);
            attached.finish();
        } catch (...) {
            if (_writtenContents)
                _manifest->exchangeContentManager(held);
            throw;
        }
        if (_writtenContents)
            _manifest->exchangeContentManager(held);
        entry->close();
    }
    if (_extension)
        _extension->postwriteManifest(this, *_descriptor, _serializer, _password);

    KVXContentManager* contents = _writtenContents ? _writtenContents.get() : _manifest->contentManager();
    if (contents) {
        for (KVXContent* content : contents->contents()) {
            if (content->isLoaded()) {
                KVXCore::KVXPointer<KVXCore::KVXZippingOutputStream> entry(
                    _descriptor->zip(content->href(), _password, true));
                SerializerOnEntry attached(*_serializer, entry.get());
                content->serializeXML(*_serializer, kKVXXMLContent);
                attached.finish();
                entry->close();
            } else {
                _serializeContent(content);
            }
        }
    }

    for (KVXSection* section : _globalSections) {
        _writeDescriptor(section);
        _writeResources(section, true);
    }
    for (KVXSection* section : _sections) {
        if (section->getPublishOptions().publishDescriptor)
            _writeDescriptor(section);
        _writeResources(section, false);
    }
    if (_extension)
        _extension->postwrite(this, *_descriptor, _serializer, _password);
}

void KVXPackageWriter::_writeDescriptor(KVXSection* section)
{
    KVXCore::KVXPointer<KVXCore::KVXZippingOutputStream> entry(
        _descriptor->zip(descriptorName(section), _password, true));
    SerializerOnEntry attached(*_serializer, entry.get());
    section->serializeXML(*_serializer, kKVXXMLDescriptor);
    attached.finish();
    entry->close();
}

void KVXPackageWriter::_writeResources(KVXSection* section, bool global)
{
    // Collected first: writing must not walk an index that could change.
    std::vector<KVXResource*> order;
    if (!global) {
        for (const KVXCore::KVXWChar* role : kLeadingRoles) {
            KVXCore::KVXPointer<KVXResourceContainer::ResourceIterator> it(section->resourcesOfRole(role));
            if (it)
                for (; it->valid(); it->next())
                    order.push_back(it->get());
        }
    }
    KVXCore::KVXPointer<KVXResourceContainer::ResourceKVIterator> all(section->allResourcesByRole());
    if (all) {
        for (; all->valid(); all->next()) {
            KVXResource* resource = all->value();
            const KVXString& role = resource->role();
            if (role == kDescriptorRole)
                continue;
            bool leading = false;
            if (!global)
                for (const KVXCore::KVXWChar* r : kLeadingRoles)
                    leading = leading || role == r;
            if (!leading)
                order.push_back(resource);
        }
    }
    for (KVXResource* resource : order)
        _serializeResource(section, resource);
}

void KVXPackageWriter::_copy(const KVXString& entryName, const std::function<KVXCore::KVXInputStream*()>& source,
                             const char* function)
{
    if (!_descriptor)
        KVX_THROW(KVXCore::KVXNullPointerException, u"No package descriptor exists", function);
    KVXCore::KVXPointer<KVXCore::KVXZippingOutputStream> entry(_descriptor->zip(entryName, _password, true));
    KVXCore::KVXPointer<KVXCore::KVXInputStream> in(source());
    if (!entry || !in) {
        if (entry)
            entry->close();
        KVX_THROW(KVXCore::KVXUnexpectedException, u"Error acquiring streams", function);
    }
    _pump(*in, *entry, kCopyBytes, function);
}

void KVXPackageWriter::_pump(KVXCore::KVXInputStream& in, KVXCore::KVXZippingOutputStream& entry, size_t pieceBytes,
                             const char* function)
{
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[pieceBytes]);
    if (!buffer)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate copy buffer", function);
    while (in.available() > 0) {
        const size_t n = in.read(buffer.get(), pieceBytes);
        // A source that promises bytes it cannot give would leave a short entry.
        if (n == 0)
            KVX_THROW(KVXCore::KVXIOException, u"Resource stream ended early", function);
        entry.write(buffer.get(), n);
    }
    entry.flush();
    // A stored entry's close fails unless every stored byte came.
    entry.close();
}

void KVXPackageWriter::_serializeContent(KVXContent* content)
{
    const std::string function = fn("_serializeContent");
    if (KVXPackageReader* reader = content->packageReader()) {
        KVXCore::tZipStoredEntry stored;
        if (KVXCore::KVXInputStream* raw = reader->extractStored(content->href(), _password, stored)) {
            _copyStored(content->href(), stored, raw, function.c_str());
            return;
        }
    }
    _copy(content->href(), [&] { return content->getInputStream(); }, function.c_str());
}

void KVXPackageWriter::_copyStored(const KVXString& entryName, const KVXCore::tZipStoredEntry& stored,
                                   KVXCore::KVXInputStream* source, const char* function)
{
    KVXCore::KVXPointer<KVXCore::KVXInputStream> in(source);
    if (!_descriptor)
        KVX_THROW(KVXCore::KVXNullPointerException, u"No package descriptor exists", function);
    KVXCore::KVXPointer<KVXCore::KVXZippingOutputStream> entry(_descriptor->zipStored(entryName, stored));
    _pump(*in, *entry, kStoredCopyBytes, function);
}

void KVXPackageWriter::_serializeResource(KVXSection* section, KVXResource* resource)
{
    const std::string function = fn("_serializeResource");
    KVXString name = resource->internalHref();
    if (name.isEmpty()) {
        name = section->name();
        name.append(u"\\");
        name.append(resource->href());
    }
    // Bytes the resource still has as its package stores them are copied so,
    // neither inflated nor deflated again.
    KVXCore::tZipStoredEntry stored;
    if (KVXCore::KVXInputStream* raw = resource->getStoredInputStream(_password, stored)) {
        _copyStored(name, stored, raw, function.c_str());
        return;
    }
    _copy(name, [&] { return resource->getInputStream(false); }, function.c_str());
}

void KVXPackageWriter::_openBeside()
{
    _replacement.reset(new KVXCore::KVXReplacementFile(_file.name(), fn("write").c_str()));
}

void KVXPackageWriter::_commit()
{
    _replacement->commit();
    _replacement.reset();
}

void KVXPackageWriter::_discard()
{
    _replacement.reset();
}

} // namespace KVXToolkit
