#ifndef KVX_PACKAGE_CONTENTMANAGER_H
#define KVX_PACKAGE_CONTENTMANAGER_H

#include "kvx/package/Content.h"
#include "kvx/package/XML.h"

#include "kvxcore/Owner.h"
#include "kvxcore/String.h"

#include <map>
#include <vector>

namespace KVXToolkit {

// The content documents of a package by content id, and the primary one.
// A content is owned, or only observed when it is lent by another manager;
// either way it is forgotten when it is deleted elsewhere.
class KVXContentManager : public KVXXMLSerializable, public KVXCore::KVXOwner, public KVXCore::KVXOwnable {
public:
    explicit KVXContentManager(KVXPackageReader* reader = nullptr);
    // Deletes the contents it owns and stops observing the others.
    ~KVXContentManager() override;

    // For an id, the content held under it or null. For the empty id the
    // primary content, made when none is held.
    virtual KVXContent* getContent(const KVXCore::KVXString& id);
    // Keeps a content whose id is not held yet (owned, or observed when
    // own is false) and returns it; a held id returns the held content.
    virtual KVXContent* insertContent(KVXContent* content, bool own = true);
    // The removed content, or null when none was held or it was deleted.
    virtual KVXContent* removeContent(const KVXCore::KVXString& id, const KVXCore::KVXString& newPrimaryId,
                                      bool deleteContent);
    // The "Contents" element of the manifest form.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    void ownershipReleased(KVXCore::KVXOwnable* ownable) override;
    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

    uint32_t contentCount() const { return uint32_t(_contents.size()); }
    // The contents in ascending id order.
    std::vector<KVXContent*> contents() const;
    KVXContent* primaryContent() const { return _primary; }
    bool holds(const KVXContent* content) const;
    KVXPackageReader* packageReader() const { return _packageReader; }

protected:
    // The content made for the empty id when none is held.
    virtual KVXContent* _createContent();

private:
    KVXContentManager(const KVXContentManager&) = delete;
    KVXContentManager& operator=(const KVXContentManager&) = delete;

    void _forget(KVXContent* content);

    KVXPackageReader* _packageReader;
    std::map<KVXCore::KVXString, KVXContent*> _contents;
    KVXContent* _primary;
};

} // namespace KVXToolkit

#endif
