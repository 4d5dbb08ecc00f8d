#ifndef KVXAPP_SECTION_H
#define KVXAPP_SECTION_H

#include "kvxapp/MessageDispatcher.h"
#include "kvxapp/PackageMessages.h"
#include "kvxcore/base/Owner.h"
#include "kvxcore/containers/SkipList.h"
#include "kvx/package/sections/SectionTypeText.h"

#include <array>
#include <cstdint>

namespace KVXToolkit {
class KVXContent;
class KVXObjectDefinition;
class KVXResourceContainer;
} // namespace KVXToolkit

namespace KVXApplicationFramework {

class KVXAppGlobalSection;

// The application object of one section of an open document: it follows the
// loading of its toolkit section, reads the section's descriptor once it is
// available and tells its own listeners when the section is ready.
// (The section type is sectionType(): type() is the handlers' type id.)
class KVXAppSection : public KVXAppMessageDispatcher,
                      public KVXAppDocumentReadyMessage::Handler,
                      public KVXAppManifestReadyMessage::Handler,
                      public KVXAppManifestAvailableMessage::Handler,
                      public KVXAppResourceReadyMessage::Handler,
                      public KVXAppResourceFoundMessage::Handler,
                      public KVXAppResourceAvailableMessage::Handler,
                      public KVXCore::KVXOwnable,
                      public KVXCore::KVXOwner {
public:
    typedef KVXCore::KVXStringKeySkipList<KVXToolkit::KVXContent*> ContentList;

    explicit KVXAppSection(const KVXCore::KVXString& sectionType);
    ~KVXAppSection() override;

    virtual const KVXCore::KVXString& sectionType() const { return _type.get(); }
    virtual KVXAppMessageDispatcher* parentDispatcher() const;
    virtual KVXToolkit::KVXSection* toolkitSection() const { return _toolkitSection; }
    // Takes the section over; a section this one owned before is deleted.
    virtual void setToolkitSection(KVXToolkit::KVXSection* section);
    virtual void setGlobalSection(KVXAppGlobalSection* globalSection) { _globalSection = globalSection; }
    KVXAppGlobalSection* globalSection() const { return _globalSection; }
    // A new object definition of the section's and its global section's
    // object-definition resources; the caller deletes it.
    virtual KVXToolkit::KVXObjectDefinition* getObjectDefinition();
    virtual void getContentDefinition(ContentList& contents);

    KVXAppMessage::Response* handle(KVXAppDocumentReadyMessage* message) override;
    KVXAppMessage::Response* handle(KVXAppManifestReadyMessage* message) override;
    KVXAppMessage::Response* handle(KVXAppManifestAvailableMessage* message) override;
    KVXAppMessage::Response* handle(KVXAppResourceReadyMessage* message) override;
    KVXAppMessage::Response* handle(KVXAppResourceFoundMessage* message) override;
    KVXAppMessage::Response* handle(KVXAppResourceAvailableMessage* message) override;

    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

    KVXToolkit::KVXManifest* manifest() const { return _manifest; }
    int32_t foundCount() const { return int32_t(_foundCount); }
    bool descriptorRead() const { return _descriptorRead; }

    // The six embedded handlers, for registration with a document; those of
    // the resource messages under the toolkit section as their key.
    void registerLoadingHandlers(KVXAppMessageDispatcher& document);
    void unregisterLoadingHandlers(KVXAppMessageDispatcher& document);
    // The message types of those handlers, for a document that drops every
    // section's registrations at once.
    static std::array<uint64_t, 6> LoadingMessageTypes();

protected:
    // Raises std::bad_alloc, keeping the one set before.
    void setParentDispatcher(KVXAppMessageDispatcher* parent);

private:
    KVXAppMessage::Response* _dispatchOnSection(KVXAppMessage* message);
    KVXAppMessage::Response* _dispatchOnTarget(KVXAppMessage* message);
    void _readDescriptor(KVXToolkit::KVXSectionDescriptorReader* namedReader);
    bool _isReady();
    KVXToolkit::KVXResourceContainer* _containerToCount() const;

    KVXToolkit::KVXSection* _toolkitSection;
    KVXAppGlobalSection* _globalSection;
    KVXToolkit::KVXSectionTypeText _type;
    KVXToolkit::KVXManifest* _manifest;
    // One word with the flags: a document holds a section for every sheet.
    // A section counts one found message per resource it holds, far below
    // the limit.
    uint32_t _foundCount : 30;
    uint32_t _descriptorRead : 1;
    // The parent dispatcher, which few sections have, is held apart.
    uint32_t _hasParent : 1;
};

} // namespace KVXApplicationFramework

#endif
