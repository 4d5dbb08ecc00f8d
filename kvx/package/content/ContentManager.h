#ifndef KVX_PACKAGE_CONTENTMANAGER_H
#define KVX_PACKAGE_CONTENTMANAGER_H

#include "kvx/package/content/Content.h"
#include "kvx/package/xml/XML.h"

#include "kvxcore/base/Owner.h"
#include "kvxcore/containers/SkipList.h"
#include "kvxcore/strings/String.h"
#include "kvxcore/strings/UUID.h"

#include <unordered_set>
#include <vector>

namespace KVXToolkit {

class KVXPackageReader;

// The content documents of one package by content id, the primary one (the
// content the empty id stands for), and the source of new ids for contents
// and their elements. A content is owned, or only observed while another
// owner has it; either way it is forgotten when it is deleted elsewhere.
class KVXContentManager : public KVXCore::KVXOwner, public KVXCore::KVXOwnable, public KVXXMLSerializable {
public:
    explicit KVXContentManager(KVXPackageReader* reader = nullptr);
    // Deletes the contents no other owner has and stops observing the others.
    ~KVXContentManager() override;

    // The content held under the id, else a new one: on the package reader
    // when one is given (its id may come later), else a new, loaded content
    // with a new id for an empty one.
    virtual KVXContent* addContent(const KVXCore::KVXString& id = KVXCore::KVXString(),
                                   KVXPackageReader* reader = nullptr);
    // Keeps a content built elsewhere (owned, or only observed when own is
    // false) unless its id is held already; returns it either way.
    virtual KVXContent* insertContent(KVXContent* content, bool own = true);
    // Takes the content out and hands it back, or deletes it when the
    // manager owned it and is asked to; null when none is held. A new
    // primary id that names no other content is refused before anything
    // changes.
    virtual KVXContent* removeContent(const KVXCore::KVXString& id, const KVXCore::KVXString& newPrimaryId,
                                      bool deleteContent);
    // The content under the id, or null. The empty id stands for the
    // primary content, made when the manager holds none.
    virtual KVXContent* getContent(const KVXCore::KVXString& id);
    // The manifest's "Contents" element (0x10), the primary content first.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    void ownershipReleased(KVXCore::KVXOwnable* ownable) override;
    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

    KVXCore::KVXUUID* getIDProvider() const { return _idProvider; }
    uint32_t contentCount() const { return _contents.size(); }
    // The contents in ascending id order.
    std::vector<KVXContent*> contents() const;
    KVXContent* primaryContent() const { return _primary; }
    bool holds(const KVXContent* content) const;
    KVXPackageReader* packageReader() const { return _packageReader; }

private:
    friend class KVXContent;

    KVXContentManager(const KVXContentManager&) = delete;
    KVXContentManager& operator=(const KVXContentManager&) = delete;

    // A held content is about to take a new id: it moves to that key, or
    // the change is refused when another content holds the key.
    void _contentIdChanging(KVXContent* content, const KVXCore::KVXString& id);
    void _forget(KVXContent* content);

    KVXContent* _primary;
    KVXCore::KVXStringKeySkipList<KVXContent*> _contents;
    // Inserted to be observed only: never deleted here, owner or none.
    std::unordered_set<const KVXContent*> _observedOnly;
    KVXCore::KVXUUID* _idProvider;
    KVXPackageReader* _packageReader;
};

} // namespace KVXToolkit

#endif
