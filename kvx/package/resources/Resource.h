#ifndef KVX_PACKAGE_RESOURCE_H
#define KVX_PACKAGE_RESOURCE_H

#include "kvx/package/xml/XML.h"
#include "kvx/package/utility/PropertyContainer.h"
#include "kvx/package/utility/SharedText.h"

#include "kvxcore/base/Owner.h"
#include "kvxcore/streams/Stream.h"
#include "kvxcore/strings/String.h"
#include "kvxcore/containers/Vector.h"
#include "kvxcore/zip/Zip.h"

#include <memory>

namespace KVXToolkit {

class KVXPackageReader;

// The roles the system knows, in the order in which they are defined. A role
// is free text otherwise; roles compare exactly.
namespace KVXResourceRole {
inline constexpr KVXCore::KVXWChar k2DStreamingGraphics[] = u"2d streaming graphics";
inline constexpr KVXCore::KVXWChar k3DStreamingGraphics[] = u"3d streaming graphics";
inline constexpr KVXCore::KVXWChar kDescriptor[] = u"descriptor";
inline constexpr KVXCore::KVXWChar kThumbnail[] = u"thumbnail";
inline constexpr KVXCore::KVXWChar k2DVectorOverlay[] = u"2d vector overlay";
inline constexpr KVXCore::KVXWChar k2DVectorMarkup[] = u"2d vector markup";
inline constexpr KVXCore::KVXWChar kNMXMarkup[] = u"NMX markup";
inline constexpr KVXCore::KVXWChar kPreview[] = u"preview";
inline constexpr KVXCore::KVXWChar kOverlayPreview[] = u"overlay preview";
inline constexpr KVXCore::KVXWChar kMarkupPreview[] = u"markup preview";
inline constexpr KVXCore::KVXWChar kRasterOverlay[] = u"raster overlay";
inline constexpr KVXCore::KVXWChar kRasterMarkup[] = u"raster markup";
inline constexpr KVXCore::KVXWChar kFont[] = u"font";
inline constexpr KVXCore::KVXWChar kMetadata[] = u"metadata";
inline constexpr KVXCore::KVXWChar kPackageSignature[] = u"package signature";
inline constexpr KVXCore::KVXWChar kSectionSignature[] = u"section signature";
inline constexpr KVXCore::KVXWChar kFilesetSignature[] = u"fileset signature";
inline constexpr KVXCore::KVXWChar kObjectDefinition[] = u"object definition";
inline constexpr KVXCore::KVXWChar kMarkupObjectDefinition[] = u"markup object definition";
inline constexpr KVXCore::KVXWChar kTexture[] = u"texture";
inline constexpr KVXCore::KVXWChar kContentPresentation[] = u"content presentation";
inline constexpr KVXCore::KVXWChar kMarkupContentPresentation[] = u"markup content presentation";
inline constexpr KVXCore::KVXWChar kAnimation[] = u"animation";
inline constexpr KVXCore::KVXWChar kNote[] = u"note";
inline constexpr KVXCore::KVXWChar k3DMarkupGraphics[] = u"3D markup graphics";
inline constexpr KVXCore::KVXWChar kContentDefinition[] = u"content definition";
inline constexpr KVXCore::KVXWChar kIcon[] = u"icon";

inline constexpr size_t kKnownCount = 27;
inline constexpr const KVXCore::KVXWChar* kKnown[kKnownCount] = {
    k2DStreamingGraphics, k3DStreamingGraphics, kDescriptor, kThumbnail, k2DVectorOverlay, k2DVectorMarkup,
    kNMXMarkup, kPreview, kOverlayPreview, kMarkupPreview, kRasterOverlay, kRasterMarkup, kFont, kMetadata,
    kPackageSignature, kSectionSignature, kFilesetSignature, kObjectDefinition, kMarkupObjectDefinition, kTexture,
    kContentPresentation, kMarkupContentPresentation, kAnimation, kNote, k3DMarkupGraphics, kContentDefinition,
    kIcon,
};
} // namespace KVXResourceRole

// One entry of a package. It hands out its bytes either from a stream that
// its maker attached, or, when read from a package, from the host's package
// reader by href.
class KVXResource : public KVXXMLBuildable,
                    public KVXXMLSerializable,
                    public KVXPropertyContainer,
                    public KVXCore::KVXOwnable {
public:
    // A resource of a package being read; every text empty.
    explicit KVXResource(KVXPackageReader* reader);
    // A resource made by this system.
    KVXResource(const KVXCore::KVXString& title, const KVXCore::KVXString& role, const KVXCore::KVXString& mimeType,
                const KVXCore::KVXString& href);
    ~KVXResource() override;

    using KVXXMLBuildable::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    virtual void setObjectId(const KVXCore::KVXString& objectId);
    // Names the entry in a package being written: folder\entry.extension.
    // An empty object id becomes the entry name.
    virtual void setPublishedName(const KVXCore::KVXString& folder, const KVXCore::KVXString& entryName);
    // A new stream the caller deletes, or null. An attached stream is handed
    // out once; a package reader is asked anew on every call.
    virtual KVXCore::KVXInputStream* getInputStream(bool flag);
    // While the bytes are those of the package the resource was read from, a
    // new stream over their stored form (KVXPackageReader::extractStored) for
    // a writer that copies them unchanged; null otherwise. A kind that makes
    // its bytes anew answers null.
    virtual KVXCore::KVXInputStream* getStoredInputStream(const KVXCore::KVXString& password,
                                                          KVXCore::tZipStoredEntry& stored);

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    // The stream stays the caller's until getInputStream hands it back; one
    // attached earlier is forgotten, not deleted. A size of 0 takes what the
    // stream reports as available.
    void attachInputStream(KVXCore::KVXInputStream* stream, int32_t size);
    // The parent object id becomes the parent's object id (cleared for none).
    void setParentResource(const KVXResource* parent);
    // Appends the id unless an equal one is held; true when appended.
    bool insertContentID(const KVXCore::KVXString& id);

    int32_t size() const { return _size; }
    void setSize(int32_t size) { _size = size; }
    const KVXCore::KVXString& internalHref() const
    {
        return _rare() ? _rare()->internalHref.get() : KVXSparseText::Empty();
    }
    void setInternalHref(const KVXCore::KVXString& href);
    const KVXCore::KVXOrderedVector<KVXCore::KVXString>& contentIds() const
    {
        return _rare() && _rare()->contentIds ? *_rare()->contentIds : _NoContentIds();
    }
    KVXCore::KVXOrderedVector<KVXCore::KVXString>& contentIds();
    const KVXCore::KVXString& title() const { return _named ? _named->title : KVXSparseText::Empty(); }
    void setTitle(const KVXCore::KVXString& title);
    const KVXCore::KVXString& role() const { return _roleAndMimeType.first(); }
    void setRole(const KVXCore::KVXString& role) { _roleAndMimeType.setFirst(role); }
    const KVXCore::KVXString& mimeType() const { return _roleAndMimeType.second(); }
    void setMimeType(const KVXCore::KVXString& mimeType) { _roleAndMimeType.setSecond(mimeType); }
    const KVXCore::KVXString& href() const { return _href; }
    void setHref(const KVXCore::KVXString& href)
    {
        _href = href;
        _hrefHash = 0;
    }
    // The href's hash as a container's href table works it out, kept so that
    // one resource's additions, lookups and removals hash it once; 0 while
    // not known. A new href forgets it.
    uint32_t hrefHash() const { return _hrefHash; }
    void keepHrefHash(uint32_t hash) { _hrefHash = hash; }
    const KVXCore::KVXString& objectId() const { return _named ? _named->objectId : KVXSparseText::Empty(); }
    const KVXCore::KVXString& parentObjectId() const
    {
        return _rare() ? _rare()->parentObjectId.get() : KVXSparseText::Empty();
    }
    void setParentObjectId(const KVXCore::KVXString& id);
    KVXPackageReader* packageReader() const { return _packageReader; }
    void setPackageReader(KVXPackageReader* reader) { _packageReader = reader; }
    bool hasAttachedStream() const { return _rare() && _rare()->attached; }

private:
    KVXResource(const KVXResource&) = delete;
    KVXResource& operator=(const KVXResource&) = delete;
    static const KVXCore::KVXOrderedVector<KVXCore::KVXString>& _NoContentIds();

    // What most resources of a package being read never set, made when
    // first given: one pointer in each resource in place of four.
    struct _Rare {
        KVXSparseText internalHref;
        // Most resources belong to no content: their list is made when first written.
        std::unique_ptr<KVXCore::KVXOrderedVector<KVXCore::KVXString>> contentIds;
        KVXSparseText parentObjectId;
        KVXCore::KVXInputStream* attached = nullptr;
    };
    _Rare& _rareParts();
    KVXCore::KVXInputStream* _attached() const { return _rare() ? _rare()->attached : nullptr; }

    // The title and object id, made when either is first given: the
    // entries of a manifest have neither, those of a descriptor mostly both.
    // The rare parts hang from it, where they cost the block no larger
    // allocation and the resource no pointer of its own.
    struct _Named {
        KVXCore::KVXString title;
        KVXCore::KVXString objectId;
        std::unique_ptr<_Rare> rare;
    };
    _Named& _namedParts();
    _Rare* _rare() const { return _named ? _named->rare.get() : nullptr; }

    int32_t _size;
    // Beside the size, where it costs no room of its own.
    uint32_t _hrefHash = 0;
    std::unique_ptr<_Named> _named;
    // The few roles and MIME types of a package, shared by its resources.
    KVXSharedTextPair _roleAndMimeType;
    KVXCore::KVXString _href;
    KVXPackageReader* _packageReader;
};

} // namespace KVXToolkit

#endif
