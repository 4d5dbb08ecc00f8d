#ifndef KVX_PACKAGE_CONTENT_H
#define KVX_PACKAGE_CONTENT_H

#include "kvx/package/XML.h"

#include "kvxcore/Owner.h"
#include "kvxcore/Stream.h"
#include "kvxcore/String.h"

namespace KVXToolkit {

class KVXContentManager;
class KVXPackageReader;

// One content document of a package as the manifest and the package writer
// see it: its id, its entry, and its bytes in the package it was read from.
// The elements of a content document are the content model's; until they are
// in memory a content is carried through a save unchanged.
class KVXContent : public KVXXMLBuildable, public KVXXMLSerializable, public KVXCore::KVXOwnable {
public:
    KVXContent(KVXPackageReader* reader, const KVXCore::KVXString& contentId);
    ~KVXContent() override;

    using KVXXMLBuildable::parseAttributeList;
    // The manifest's "Content" element: its first "contentId".
    void parseAttributeList(KVXXMLAttributes attributes) override;
    // The manifest entry (0x10); the document forms need the content model.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    // The content id followed by ".content.xml".
    virtual KVXCore::KVXString href() const;
    // A new stream over the document in the package it was read from, or null.
    virtual KVXCore::KVXInputStream* getInputStream();
    // Whether the document's elements are in memory (never for a read content here).
    virtual bool isLoaded() const { return _loaded; }
    virtual bool isResourceLoaded(const KVXCore::KVXString& resourceObjectId) const;
    virtual void mergeContent(KVXContent* other, bool flag);
    // Whether mergeContent can take this content's elements into another or
    // another's into this one. The elements belong to the content model,
    // which is not held here, so a content is only carried as it stands.
    virtual bool canMerge() const { return false; }

    const KVXCore::KVXString& contentId() const { return _contentId; }
    void setContentId(const KVXCore::KVXString& id) { _contentId = id; }
    KVXContentManager* contentManager() const { return _contentManager; }
    void setContentManager(KVXContentManager* manager) { _contentManager = manager; }
    KVXPackageReader* packageReader() const { return _packageReader; }

protected:
    void _setLoaded(bool loaded) { _loaded = loaded; }

private:
    KVXContent(const KVXContent&) = delete;
    KVXContent& operator=(const KVXContent&) = delete;

    KVXPackageReader* _packageReader;
    KVXCore::KVXString _contentId;
    KVXContentManager* _contentManager;
    bool _loaded;
};

} // namespace KVXToolkit

#endif
