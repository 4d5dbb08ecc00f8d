/*
 * Follows one toolkit section while its package loads: the document's messages arrive at the
 * handle() overloads and go on to the section's own listeners, whose status can end the handling.
 * A found message raises _foundCount; an available message looks the resource up, has the
 * descriptor read once, and sends a resource-ready message to the parent dispatcher, or to the
 * section's own listeners when there is no parent. When a ready message reaches this section's
 * handler, _foundCount helps decide whether the section itself is ready. The toolkit section must
 * therefore be attached first, and found messages must precede the ready ones.
 */
#include "kvxapp/Section.h"

#include "kvxapp/GlobalSection.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/resources/ObjectDefinition.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/reader/DuplicateAttributeFilter.h"
#include "kvx/package/reader/SectionDescriptorReader.h"

#include <mutex>
#include <unordered_map>

namespace KVXApplicationFramework {

using KVXCore::KVXPointer;
using KVXCore::KVXString;
using KVXToolkit::KVXResource;

namespace {

const int32_t kContinue = KVXAppMessage::Response::kContinue;

// Shared by every section: while a section re-announces its resources to find
// out whether it is ready, nested readiness tests answer at once.
bool gReadinessBusy = false;
// What a nested test gets: false until the last resource is announced, then true.
bool gReadinessBusyAnswer = false;

// Clears both flags on every way out, early return and exception included; a flag left set would
// make later tests of all sections return a stale answer.
struct ReadinessScope {
    ReadinessScope() { gReadinessBusy = true; }
    ~ReadinessScope()
    {
        gReadinessBusy = false;
        gReadinessBusyAnswer = false;
    }
};

// The parent dispatchers of the sections that have one; never destroyed, as
// a section may outlive the statics.
std::mutex gParentsLock;
std::unordered_map<const KVXAppSection*, KVXAppMessageDispatcher*>& Parents()
{
    // Made at the first call. Both users hold gParentsLock while they read or change the map.
    static auto* parents = new std::unordered_map<const KVXAppSection*, KVXAppMessageDispatcher*>;
    return *parents;
}

} // namespace

KVXAppSection::KVXAppSection(const KVXString& sectionType)
    : _toolkitSection(nullptr),
      _globalSection(nullptr),
      _type(sectionType),
      _manifest(nullptr),
      _foundCount(0),
      _descriptorRead(false),
      _hasParent(false)
{
}

KVXAppSection::~KVXAppSection()
{
    // Without this the map would keep an entry for a section that is gone.
    if (_hasParent)
        setParentDispatcher(nullptr);
    _notifyDelete();
    if (_toolkitSection && _toolkitSection->owner() == this) {
        KVXToolkit::KVXSection* section = _toolkitSection;
        // Cleared before the delete, so whatever the deletion calls back into finds no section
        // here.
        _toolkitSection = nullptr;
        delete section;
    }
}

KVXAppMessageDispatcher* KVXAppSection::parentDispatcher() const
{
    // The flag spares sections without a parent the lock and the lookup. While it is set the map
    // holds an entry, so at() finds one.
    if (!_hasParent)
        return nullptr;
    std::lock_guard<std::mutex> lock(gParentsLock);
    return Parents().at(this);
}

void KVXAppSection::setParentDispatcher(KVXAppMessageDispatcher* parent)
{
    std::lock_guard<std::mutex> lock(gParentsLock);
    if (parent)
        Parents()[this] = parent;
    else if (_hasParent)
        Parents().erase(this);
    // Written after the map has changed: when the insertion raises, the flag and any earlier entry
    // stay as they were.
    _hasParent = parent != nullptr;
}

void KVXAppSection::setToolkitSection(KVXToolkit::KVXSection* section)
{
    // Setting the held section again must do nothing: the steps below would delete it and then use
    // it.
    if (section == _toolkitSection)
        return;
    KVXToolkit::KVXSection* previous = _toolkitSection;
    _toolkitSection = section;
    // The section now goes by another name.
    KVXToolkit::KVXSection::NoteNameChange();
    // The new pointer is already stored, so an ownableDeleted() call for the previous section does
    // not match it and leaves it in place.
    if (previous && previous->owner() == this)
        delete previous;
    if (section)
        section->own(this);
}

void KVXAppSection::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    // Compared as KVXOwnable pointers, since the base part may lie at another address than the
    // section. Any other ownable is ignored.
    if (_toolkitSection && static_cast<KVXCore::KVXOwnable*>(_toolkitSection) == ownable)
        _toolkitSection = nullptr;
}

void KVXAppSection::registerLoadingHandlers(KVXAppMessageDispatcher& document)
{
    // Each cast picks one of the six handler bases, and with it the message type the registration
    // is for. The key below is read once, so setToolkitSection() comes first: changing the section
    // later does not move the registrations.
    document.registerMessageHandler(static_cast<KVXAppDocumentReadyMessage::Handler*>(this));
    document.registerMessageHandler(static_cast<KVXAppManifestReadyMessage::Handler*>(this));
    document.registerMessageHandler(static_cast<KVXAppManifestAvailableMessage::Handler*>(this));
    // The resource messages concern one section: a document that sends them
    // for the section's toolkit section asks no other section.
    document.registerMessageHandler(static_cast<KVXAppResourceReadyMessage::Handler*>(this), _toolkitSection);
    document.registerMessageHandler(static_cast<KVXAppResourceFoundMessage::Handler*>(this), _toolkitSection);
    document.registerMessageHandler(static_cast<KVXAppResourceAvailableMessage::Handler*>(this), _toolkitSection);
}

void KVXAppSection::unregisterLoadingHandlers(KVXAppMessageDispatcher& document)
{
    // No key is needed: the dispatcher finds a handler under any key, even if the toolkit section
    // has changed since. Each call removes one registration, so this pairs with one
    // registerLoadingHandlers().
    document.unregisterMessageHandler(static_cast<KVXAppDocumentReadyMessage::Handler*>(this));
    document.unregisterMessageHandler(static_cast<KVXAppManifestReadyMessage::Handler*>(this));
    document.unregisterMessageHandler(static_cast<KVXAppManifestAvailableMessage::Handler*>(this));
    document.unregisterMessageHandler(static_cast<KVXAppResourceReadyMessage::Handler*>(this));
    document.unregisterMessageHandler(static_cast<KVXAppResourceFoundMessage::Handler*>(this));
    document.unregisterMessageHandler(static_cast<KVXAppResourceAvailableMessage::Handler*>(this));
}

std::array<uint64_t, 6> KVXAppSection::LoadingMessageTypes()
{
    // Must list the same types as registerLoadingHandlers(): a document that drops registrations
    // by these types would keep pointers to handlers of a type left out.
    return {KVXAppDocumentReadyMessage::classType(), KVXAppManifestReadyMessage::classType(),
            KVXAppManifestAvailableMessage::classType(), KVXAppResourceReadyMessage::classType(),
            KVXAppResourceFoundMessage::classType(), KVXAppResourceAvailableMessage::classType()};
}

KVXAppMessage::Response* KVXAppSection::_dispatchOnSection(KVXAppMessage* message)
{
    // Stays null when no listener answers. A response put here belongs to the caller, who deletes
    // it.
    KVXAppMessage::Response* slot = nullptr;
    dispatch(message, &slot);
    return slot;
}

KVXAppMessage::Response* KVXAppSection::_dispatchOnTarget(KVXAppMessage* message)
{
    KVXAppMessageDispatcher* parent = parentDispatcher();
    if (!parent)
        return _dispatchOnSection(message);
    KVXAppMessage::Response* slot = nullptr;
    // Sent without a key, so it reaches the handlers of other sections too; they turn it away by
    // comparing the message's section.
    parent->dispatch(message, &slot);
    return slot;
}

KVXAppMessage::Response* KVXAppSection::handle(KVXAppDocumentReadyMessage* message)
{
    return _dispatchOnSection(message);
}

KVXAppMessage::Response* KVXAppSection::handle(KVXAppManifestAvailableMessage* message)
{
    return _dispatchOnSection(message);
}

KVXAppMessage::Response* KVXAppSection::handle(KVXAppManifestReadyMessage* message)
{
    // Stored before the listeners are asked, so they already see it through manifest(). The
    // section does not delete it.
    _manifest = message->manifest();
    return _dispatchOnSection(message);
}

KVXAppMessage::Response* KVXAppSection::handle(KVXAppResourceFoundMessage* message)
{
    if (!_toolkitSection || message->section() != _toolkitSection)
        return nullptr;
    // Counted before the listeners are asked, so foundCount() includes this resource for them.
    ++_foundCount;
    return _dispatchOnSection(message);
}

KVXAppMessage::Response* KVXAppSection::handle(KVXAppResourceAvailableMessage* message)
{
    if (!_toolkitSection || message->section() != _toolkitSection)
        return nullptr;

    KVXPointer<KVXAppMessage::Response> heard(_dispatchOnSection(message));
    if (heard && heard->status() != kContinue)
        return heard.release();
    KVXPointer<KVXAppResourceAvailableMessage::Response> answer(
        dynamic_cast<KVXAppResourceAvailableMessage::Response*>(heard.get()));
    // A listener's response of the right type is reused as the answer. Both pointers then hold the
    // same object, so one must let go or it would be deleted twice. A response of another type
    // stays in heard and is deleted on return.
    if (answer)
        heard.release();
    else
        answer.reset(new KVXAppResourceAvailableMessage::Response(false));

    const uint32_t hash = message->hrefHash();
    KVXResource* resource = nullptr;
    // Until the descriptor is read, the resources are looked up in the manifest's section of the
    // same name; afterwards in the toolkit section itself. With neither source the resource counts
    // as not found.
    if (_descriptorRead) {
        resource = _toolkitSection->findResourceByHREF(message->href(), hash);
    } else if (_manifest) {
        if (KVXToolkit::KVXSection* listed = _manifest->findSection(_toolkitSection->name()))
            resource = listed->findResourceByHREF(message->href(), hash);
    }
    if (!resource) {
        // Overrides a listener that answered true: the lookup has the last word.
        answer->setAvailable(false);
        return answer.release();
    }
    answer->setAvailable(true);

    if (!_descriptorRead && resource->role() == KVXToolkit::KVXResourceRole::kDescriptor) {
        // Set before anything is sent or read, so a nested available message cannot start a second
        // read. From here on lookups and counts use the toolkit section.
        _descriptorRead = true;
        KVXAppSectionDescriptorAvailableMessage available(_toolkitSection, resource);
        KVXToolkit::KVXSectionDescriptorReader* namedReader = nullptr;
        {
            KVXPointer<KVXAppMessage::Response> reply(_dispatchOnTarget(&available));
            if (reply) {
                if (auto* named = dynamic_cast<KVXAppSectionDescriptorAvailableMessage::Response*>(reply.get()))
                    namedReader = named->reader();
                answer->setStatus(reply->status());
            }
        }
        // A listener that stops keeps the descriptor from being read here, but the ready message
        // below is still sent.
        if (answer->status() == kContinue)
            _readDescriptor(namedReader);
    }

    KVXAppResourceReadyMessage ready(_toolkitSection, resource);
    KVXPointer<KVXAppMessage::Response> reply(_dispatchOnTarget(&ready));
    // The later reply wins: it replaces a status taken from the descriptor's reply.
    if (reply)
        answer->setStatus(reply->status());
    return answer.release();
}

void KVXAppSection::_readDescriptor(KVXToolkit::KVXSectionDescriptorReader* namedReader)
{
    struct {
        KVXToolkit::KVXSection* section;
        KVXToolkit::KVXSectionDescriptorReader* self;
        KVXToolkit::KVXSectionDescriptorReader* named;
    } job{_toolkitSection, _toolkitSection ? _toolkitSection->ownDescriptorReader() : nullptr, namedReader};
    // One captured pointer keeps the read within the function object itself.
    auto read = [&job] {
        // A section with its own reader reads through that one, and the named reader becomes its
        // root filter. Otherwise the named reader does the reading; with neither, nothing is read.
        if (job.self) {
            job.self->setRootFilter(job.named);
            job.section->readDescriptor(static_cast<KVXToolkit::KVXSectionDescriptorReader*>(nullptr));
        } else if (job.named) {
            job.section->readDescriptor(job.named);
        }
    };
    // A section that reads its own descriptor is its callback: no second cast.
    KVXToolkit::KVXXMLCallback* callback = job.self ? static_cast<KVXToolkit::KVXXMLCallback*>(job.self)
                                                    : dynamic_cast<KVXToolkit::KVXXMLCallback*>(_toolkitSection);
    // The callback is null when the section has no reader of its own and is not an XML callback
    // either.
    KVXToolkit::KVXReadRepairingDuplicateAttributes(callback, read);
}

KVXAppMessage::Response* KVXAppSection::handle(KVXAppResourceReadyMessage* message)
{
    // Resource messages may also arrive by a dispatch without a key, which reaches every section's
    // handler, so those for other sections are dropped here.
    if (!_toolkitSection || message->section() != _toolkitSection)
        return nullptr;
    KVXPointer<KVXAppMessage::Response> answer(_dispatchOnSection(message));
    if (answer && answer->status() != kContinue)
        return answer.release();
    if (_isReady()) {
        KVXAppSectionReadyMessage ready(this);
        KVXPointer<KVXAppMessage::Response> reply(_dispatchOnSection(&ready));
        if (reply) {
            // An answer is made only when there is a status to carry; if nobody replied, the
            // result stays null.
            if (!answer)
                answer.reset(new KVXAppResourceReadyMessage::Response());
            answer->setStatus(reply->status());
        }
    }
    return answer.release();
}

KVXToolkit::KVXResourceContainer* KVXAppSection::_containerToCount() const
{
    // The same choice of source as in the lookup of an available resource. The callers have
    // checked _toolkitSection, which is used here unchecked.
    if (_descriptorRead)
        return _toolkitSection;
    if (_manifest)
        return _manifest->findSection(_toolkitSection->name());
    return nullptr;
}

bool KVXAppSection::_isReady()
{
    // The announcements below can come back to this section's own ready handler, which tests
    // again; without this exit the two would call each other without end.
    if (gReadinessBusy)
        return gReadinessBusyAnswer;
    KVXToolkit::KVXResourceContainer* container = _containerToCount();
    if (!container)
        return false;
    const int64_t count = container->resourceCount();
    // With a manifest the counts must match: 3 resources listed need 3 found messages.
    if (_manifest)
        return count == _foundCount;
    // Without a manifest one more message must have been found than the container lists: 3
    // resources need a found count of 4. This point is reached only once the descriptor is read,
    // as there is no container before.
    if (count != int64_t(_foundCount) - 1)
        return false;

    // Without a manifest: announce every resource again; the section is ready
    // when no listener stops on any of them.
    ReadinessScope busy;
    int64_t countdown = count;
    KVXPointer<KVXToolkit::KVXResourceContainer::ResourceList::Iterator> resources(container->getResourcesByHREF());
    for (; resources && resources->valid(); resources->next()) {
        // Turned to true before the last resource is announced, not after, so that its nested test
        // sees it. For 3 resources the countdown goes 2, 1, 0, and the third announcement gets
        // true.
        if (--countdown == 0)
            gReadinessBusyAnswer = true;
        KVXAppResourceReadyMessage again(_toolkitSection, resources->value());
        KVXPointer<KVXAppMessage::Response> reply(_dispatchOnTarget(&again));
        if (reply && reply->status() != kContinue)
            return false;
    }
    return true;
}

KVXToolkit::KVXObjectDefinition* KVXAppSection::getObjectDefinition()
{
    if (!_toolkitSection)
        KVX_THROW(KVXCore::KVXNullPointerException, u"No attached toolkit section",
                  "KVXApplicationFramework::KVXAppSection::getObjectDefinition");
    KVXPointer<KVXToolkit::KVXObjectDefinition> definition(_toolkitSection->getObjectDefinition());
    KVXToolkit::KVXGlobalSection* global = _globalSection ? _globalSection->toolkitSection() : nullptr;
    // The section's own definition comes first and the global section's resources are read into
    // the same object. If the section yields none, the global ones are not read and null is
    // returned.
    if (definition && global) {
        KVXPointer<KVXToolkit::KVXResourceContainer::ResourceKVIterator> byRole(global->allResourcesByRole());
        for (; byRole && byRole->valid(); byRole->next()) {
            KVXResource* resource = byRole->value();
            if (resource->role() != KVXToolkit::KVXResourceRole::kObjectDefinition &&
                resource->role() != KVXToolkit::KVXResourceRole::kMarkupObjectDefinition)
                continue;
            // A resource that gives no stream is passed over, and the others still count.
            KVXPointer<KVXCore::KVXInputStream> stream(resource->getInputStream(false));
            if (stream)
                global->getObjectDefinition(*definition, *stream);
        }
    }
    return definition.release();
}

void KVXAppSection::getContentDefinition(ContentList& contents)
{
    if (!_toolkitSection)
        KVX_THROW(KVXCore::KVXNullPointerException, u"The toolkit section pointer is NULL, content cannot be loaded",
                  "KVXApplicationFramework::KVXAppSection::getContentDefinition");
    // Filled from the toolkit section alone: unlike getObjectDefinition(), nothing of the global
    // section is added here.
    _toolkitSection->getContentDefinition(contents, nullptr, true);
}

} // namespace KVXApplicationFramework
