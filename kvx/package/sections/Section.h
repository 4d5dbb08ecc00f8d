#ifndef KVX_PACKAGE_SECTION_H
#define KVX_PACKAGE_SECTION_H

#include "kvx/package/sections/Source.h"
#include "kvx/package/xml/XML.h"
#include "kvx/package/xml/PackageElementBuilder.h"
#include "kvx/package/sections/SectionTypeText.h"
#include "kvx/package/utility/PropertyContainer.h"
#include "kvx/package/utility/ResourceContainer.h"

#include "kvxcore/containers/Functors.h"
#include "kvxcore/containers/Iterator.h"
#include "kvxcore/containers/SkipList.h"
#include "kvxcore/base/Owner.h"
#include "kvxcore/streams/Stream.h"
#include "kvxcore/strings/String.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>

namespace KVXToolkit {

class KVXContent;
class KVXContentManager;
class KVXContentPresentationReader;
class KVXContentResourceReader;
class KVXFontResource;
class KVXGraphicResource;
class KVXImageResource;
class KVXInterface;
class KVXObjectDefinition;
class KVXObjectDefinitionReader;
class KVXPackageReader;
class KVXPaper;
class KVXProperty;
class KVXResource;
class KVXSectionDescriptorReader;

// One self-contained part of a package: its identity, label, source,
// resources and properties. It reads its own descriptor and object
// definitions through readers, and writes its manifest entry and the content
// of its descriptor.
class KVXSection : public KVXXMLBuildable,
                   public KVXXMLSerializable,
                   public KVXCore::KVXOwnable,
                   public KVXResourceContainer,
                   public KVXPropertyContainer,
                   public KVXPackageElementBuilder {
public:
    // What the package writer does with the section.
    struct tPublishOptions {
        // The writer gives the section a new unique name when it is added.
        bool renameOnPublish = true;
        // The section has a descriptor, and writes its descriptor content.
        bool publishDescriptor = true;
        // The manifest entry lists the section's resources.
        bool listResourcesInManifest = true;
    };

    // Makes sections by type while a manifest is read.
    class Factory : public virtual KVXCore::KVXCoreMemory {
    public:
        explicit Factory(const KVXCore::KVXString& type);
        ~Factory() override;

        // A plain section of the given type, whatever the factory's own.
        virtual KVXSection* build(const KVXCore::KVXString& type, const KVXCore::KVXString& name,
                                  const KVXCore::KVXString& title, KVXPackageReader* reader);
        // A section of the factory's own class and type.
        virtual KVXSection* build(const KVXCore::KVXString& name, const KVXCore::KVXString& title,
                                  KVXPackageReader* reader);

        const KVXCore::KVXString& type() const { return _type.get(); }

    protected:
        // A new section of the kind; "Failed to allocate new section" names
        // the function when there is no memory for it.
        template <typename Kind>
        static KVXSection* _Make(const KVXCore::KVXString& name, const KVXCore::KVXString& title,
                                 KVXPackageReader* reader, const char* function)
        {
            KVXSection* section = new (std::nothrow) Kind(name, title, reader);
            if (!section)
                _OutOfMemory(function);
            return section;
        }
        [[noreturn]] static void _OutOfMemory(const char* function);

    private:
        Factory(const Factory&) = delete;
        Factory& operator=(const Factory&) = delete;

        KVXSectionTypeText _type;
    };

    // Resource content ids by resource, one entry per pair.
    typedef std::multimap<KVXResource*, KVXCore::KVXString, KVXCore::tKVXCompareLess<KVXResource*>> ContentMap;
    // (resource object id, content id) pairs, as getResourceContentMapping fills them.
    typedef std::multimap<KVXCore::KVXString, KVXCore::KVXString> ContentIdMap;

    // A section being made; the source is copied.
    KVXSection(const KVXCore::KVXString& type, const KVXCore::KVXString& title, const KVXCore::KVXString& objectId,
               double version, double plotOrder, const KVXSource& source);
    // A section being read from a package: version 0, plot order -1.
    KVXSection(const KVXCore::KVXString& type, const KVXCore::KVXString& name, const KVXCore::KVXString& title,
               KVXPackageReader* reader);
    ~KVXSection() override;

    using KVXXMLBuildable::parseAttributeList;
    // The manifest's "Section" attributes: "name", "type", "title".
    void parseAttributeList(KVXXMLAttributes attributes) override;
    // The name becomes type + "_" + id.
    virtual void rename(const KVXCore::KVXString& id);
    // Counts every change of any section's name, in any thread, so an index
    // by name knows when it must be rebuilt.
    static uint64_t NameChanges();
    static void NoteNameChange();
    virtual void setTitle(const KVXCore::KVXString& title);
    virtual void setLabel(const KVXCore::KVXString& label);
    virtual const KVXCore::KVXString& label() const;
    // Not owned; it is forgotten when it leaves the section's resources.
    virtual void setLabelIconResource(KVXResource* resource);
    virtual void setLabelIconResourceID(const KVXCore::KVXString& id);
    virtual const KVXCore::KVXString& labelIconResourceID() const;
    virtual const KVXCore::KVXString& initialURI() const;
    virtual void setInitialURI(const KVXCore::KVXString& uri);
    // A new interface for the section kind, which the caller deletes; none here.
    virtual KVXInterface* buildInterface();
    virtual void setPlotOrder(double plotOrder);

    // Parses the stream through the reader.
    virtual void readDescriptor(KVXSectionDescriptorReader& reader, KVXCore::KVXInputStream& stream);
    // The same on the resource's stream, which is deleted afterwards.
    virtual void readDescriptor(KVXSectionDescriptorReader& reader, KVXResource& resource);
    // Reads the first "descriptor" resource; returns it. The section kinds
    // read with their own reader when none is given.
    virtual KVXResource* readDescriptor(KVXSectionDescriptorReader* reader);
    // The section itself as the reader of its own descriptor, when it is one
    // (the section kinds are); null otherwise.
    virtual KVXSectionDescriptorReader* ownDescriptorReader();

    // Contents by the object id of the resource that names them.
    typedef KVXCore::KVXStringKeySkipList<KVXContent*> ContentList;

    // The content a "content definition" resource names, with the
    // resource's instances read into it once (through the filter); null for
    // another role, and, unless asked to load, for a content not loaded. A
    // resource that cannot be read whole leaves none of its instances.
    virtual KVXContent* getContentDefinition(KVXResource* resource, KVXContentResourceReader* filter, bool load);
    // The same for every "content definition" resource, in role order, into
    // the list (replacing), or into a new iterator of the contents in object
    // id order (null when there are none) that the caller deletes.
    virtual void getContentDefinition(ContentList& list, KVXContentResourceReader* filter, bool load);
    virtual KVXCore::KVXIterator<KVXContent*>* getContentDefinition(KVXContentResourceReader* filter, bool load);
    // Parses the stream into the reader.
    virtual void readContentResources(KVXContentResourceReader& reader, KVXCore::KVXInputStream& stream);
    // The resource's document under its object id, or with none that of every
    // "content definition" resource.
    virtual void readContentResources(KVXContentResourceReader& reader, KVXResource* resource);

    // Adds (object id, content id) for every resource content id.
    virtual void getResourceContentMapping(ContentIdMap& map) const;
    virtual void updateResourceContentMapping(KVXResource* resource, const KVXCore::KVXString& oldId,
                                              const KVXCore::KVXString& newId);
    virtual void updateResourceContentMapping(const KVXCore::KVXString& objectId, const KVXCore::KVXString& oldId,
                                              const KVXCore::KVXString& newId);

    // Parses the stream into the reader.
    virtual void getObjectDefinition(KVXObjectDefinitionReader& reader, KVXCore::KVXInputStream& stream);
    // The resource's document, or with none every resource of role "object
    // definition" and then of role "markup object definition".
    virtual void getObjectDefinition(KVXObjectDefinitionReader& reader, KVXResource* resource);
    // A new object definition on the section's package reader, read with the
    // provider flags from the resource (or all of them); the caller deletes it.
    virtual KVXObjectDefinition* getObjectDefinition(uint8_t providerFlags, KVXResource* resource);
    virtual KVXObjectDefinition* getObjectDefinition();

    // Parses the stream into the presentation reader. A document that
    // breaks off leaves the reader ready for the next one.
    virtual void readContentPresentations(KVXContentPresentationReader& reader, KVXCore::KVXInputStream& stream);
    // The resource's document, or with none every resource of role "content
    // presentation" and then of role "markup content presentation".
    virtual void readContentPresentations(KVXContentPresentationReader& reader, KVXResource* resource);
    // The resource's document read into the resource itself, which must be a
    // content presentation resource, with the provider flags (and the
    // filter, when one is given) set on it.
    virtual void readContentPresentations(uint8_t providerFlags, KVXResource* resource,
                                          KVXContentPresentationReader* filter = nullptr);
    // Once: every presentation resource that holds no presentation yet reads
    // its own document. Resources of those roles of another kind, or with no
    // bytes to give, are passed over.
    virtual void readContentPresentations();
    bool presentationsRead() const { return _presentationsRead; }

    // The section's resources replace one of the same href that is held.
    KVXResource* buildResource(KVXXMLAttributes attributes, KVXPackageReader* reader) override;
    KVXFontResource* buildFontResource(KVXXMLAttributes attributes, KVXPackageReader* reader) override;
    KVXImageResource* buildImageResource(KVXXMLAttributes attributes, KVXPackageReader* reader) override;
    KVXGraphicResource* buildGraphicResource(KVXXMLAttributes attributes, KVXPackageReader* reader) override;
    KVXContentPresentationResource* buildContentPresentationResource(KVXXMLAttributes attributes,
                                                                     KVXPackageReader* reader) override;

    // Enters the resource's content ids into the content map first.
    KVXResource* addResource(KVXResource* resource, bool own, bool replace, bool deleteReplaced,
                             KVXResource* parent) override;

    // Manifest form: the "Section" entry. Descriptor form: the hidden label
    // properties, the properties and the resources (when publishDescriptor).
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    void setSource(const KVXSource& source);
    const KVXSource& source() const { return _rareOrNone().source; }
    const tPublishOptions& getPublishOptions() const { return _publishOptions; }
    void setPublishOptions(const tPublishOptions& options) { _publishOptions = options; }

    const KVXCore::KVXString& type() const { return _type.get(); }
    const KVXCore::KVXString& name() const { return _name; }
    const KVXCore::KVXString& title() const { return _title; }
    KVXResource* labelIconResource() const { return _rareOrNone().labelIconResource; }
    const KVXCore::KVXString& objectId() const { return _rareOrNone().objectId; }
    void setObjectId(const KVXCore::KVXString& objectId)
    {
        if (_rare || !objectId.isEmpty())
            _rareParts().objectId = objectId;
    }
    double version() const { return _version; }
    void setVersion(double version) { _version = version; }
    double plotOrder() const { return _plotOrder; }
    KVXPackageReader* packageReader() const { return _packageReader; }
    // Not owned; the manifest sets it when it is given the section.
    KVXContentManager* contentManager() const { return _contentManager; }
    void setContentManager(KVXContentManager* manager) { _contentManager = manager; }
    const ContentMap& contentMap() const { return _rare && _rare->contentMap ? *_rare->contentMap : _NoContents(); }

protected:
    KVXResource* _removeResource(KVXResource* resource, bool deleteResource) override;

    // The one parse driver of the package model's documents. A stream that
    // reports bytes but hands none out is a read error (KVXIOException).
    static void _parseDocument(KVXCore::KVXInputStream& stream, KVXXMLCallback& reader);
    // A new stream over the resource's bytes, which the caller deletes; a
    // resource that has none to give raises KVXIOException.
    static KVXCore::KVXInputStream* _openStream(KVXResource& resource, const char* function);
    // What the kinds do with a property their reader delivers: kept, owned,
    // replacing one of the same category and name; with label handling the
    // hidden label properties also set the label fields. Returns null.
    KVXProperty* _keepProperty(KVXProperty* property, bool labels);
    // Kept, owned, replacing (and deleting) one of the same href. Returns null.
    KVXResource* _keepResource(KVXResource* resource);
    // Writes the descriptor content; the kinds call it inside their root.
    void _serializeDescriptorContent(KVXXMLSerializer& serializer, uint32_t flags);
    // The section version as the descriptor roots write it: two significant
    // digits with the point kept ("1.2", "1.0").
    KVXCore::KVXString _versionText() const;
    // The flags with the given section-kind flag set and the other kinds' cleared.
    static uint32_t _KindFlags(uint32_t flags, uint32_t kind);
    // The form in which a kind writes its descriptor root: the descriptor
    // flag without the manifest flag, which wins over it.
    static bool _IsDescriptorForm(uint32_t flags)
    {
        return (flags & kKVXXMLDescriptor) && !(flags & kKVXXMLManifest);
    }
    // Starts a descriptor root: the element with the kind's prefix, the
    // namespace declaration "xmlns:<kind>" = "KVX-<kind>:" + version, and
    // "version".
    void _startDescriptorRoot(KVXXMLSerializer& serializer, const KVXCore::KVXWChar* root,
                              const KVXCore::KVXWChar* kind, uint32_t flags);
    // A new interface of the given name and id; "Failed to allocate
    // interface" names the function when there is no memory for it.
    static KVXInterface* _NewInterface(const KVXCore::KVXWChar* name, const KVXCore::KVXWChar* objectId,
                                       const char* function);
    // The paper of a kind that has one, kept with the rare parts; null for none.
    const KVXPaper* _keptPaper() const { return _rare ? _rare->paper.get() : nullptr; }
    KVXPaper* _keptPaper() { return _rare ? _rare->paper.get() : nullptr; }
    // Takes the paper over; null removes the one kept.
    void _keepPaper(KVXPaper* paper);

private:
    KVXSection(const KVXSection&) = delete;
    KVXSection& operator=(const KVXSection&) = delete;
    // The container's folder name follows the section's name.
    using KVXResourceContainer::setName;

    template <typename Built>
    Built* _replaceSameHref(Built* resource);
    // Calls read(resource, stream) for the given resource or, when none is
    // given, for every resource of the roles in role-index order; each
    // stream is deleted after its read.
    template <typename Read>
    void _readResources(KVXResource* resource, std::initializer_list<const KVXCore::KVXWChar*> roles,
                        const char* function, Read read);
    void _addHiddenProperty(const KVXCore::KVXWChar* name, const KVXCore::KVXString& value);
    static const ContentMap& _NoContents();
    ContentMap& _contents();

    // What a section read from a package seldom holds: where it came from,
    // its label, its initial URI, an object id (a package gives none), the
    // content ids of its resources and a paper. Made when one of them is
    // first set.
    struct _Rare {
        // Where the paper is whole.
        _Rare();
        explicit _Rare(const KVXSource& from);
        ~_Rare();
        KVXSource source;
        KVXSparseText label;
        KVXSparseText labelIconResourceId;
        KVXSparseText initialURI;
        KVXResource* labelIconResource = nullptr;
        KVXSparseText objectId;
        std::unique_ptr<ContentMap> contentMap;
        std::unique_ptr<KVXPaper> paper;
    };
    _Rare& _rareParts();
    const _Rare& _rareOrNone() const { return _rare ? *_rare : _NoRare(); }
    static const _Rare& _NoRare();
    static bool _IsEmpty(const KVXSource& source);

    KVXSectionTypeText _type;
    KVXCore::KVXString _name;
    KVXCore::KVXString _title;
    double _version;
    double _plotOrder;
    std::unique_ptr<_Rare> _rare;
    KVXPackageReader* _packageReader;
    KVXContentManager* _contentManager;
    tPublishOptions _publishOptions;
    bool _presentationsRead;

protected:
    // A word of the kind's own (a sheet's colour), in the room the
    // section's own fields leave at their end.
    uint32_t _kindWord;
};

} // namespace KVXToolkit

#endif
