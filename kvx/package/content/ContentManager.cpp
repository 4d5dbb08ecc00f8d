/*
 * Keeps a package's contents in a map sorted by id and tracks one of them as primary. Contents
 * come in through addContent, which builds them, or insertContent, which takes them ready made;
 * the first to enter an empty map becomes primary. The map key must match the content's own id,
 * because lookups by content go through contentId(), so an id change has to pass through
 * _contentIdChanging first. Contents leave through removeContent, through _forget when they are
 * deleted elsewhere, or in the destructor, and when the primary leaves by the first two another
 * takes its place.
 */
#include "kvx/package/content/ContentManager.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include <new>

namespace KVXToolkit {

namespace {

KVXContent* held(const KVXCore::KVXStringKeySkipList<KVXContent*>& contents, const KVXCore::KVXString& id)
{
    KVXContent* const* found = contents.find(id);
    return found ? *found : nullptr;
}

// The first content in id order, or null.
KVXContent* first(const KVXCore::KVXStringKeySkipList<KVXContent*>& contents)
{
    return contents.size() ? contents.value(0) : nullptr;
}

} // namespace

KVXContentManager::KVXContentManager(KVXPackageReader* reader)
    : _primary(nullptr), _idProvider(new (std::nothrow) KVXCore::KVXUUID()), _packageReader(reader)
{
    if (!_idProvider)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate the id provider",
                  "KVXToolkit::KVXContentManager::KVXContentManager");
    // The provider makes its first id now, not when a content needs one.
    try {
        _idProvider->uuid(true);
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the provider has to be freed
        // here.
        delete _idProvider;
        throw;
    }
}

KVXContentManager::~KVXContentManager()
{
    delete _idProvider;
    _idProvider = nullptr;
    _primary = nullptr;
    // One content at a time leaves the map before it is dealt with: a
    // deletion that leads to others, which tell this manager, only makes
    // the map shorter.
    while (_contents.size()) {
        KVXContent* content = first(_contents);
        // A copy, so the key outlives the entry that erase takes away.
        const KVXCore::KVXString key = _contents.key(0);
        _contents.erase(key);
        if (content->contentManager() == this)
            content->setContentManager(nullptr);
        // A content with another owner, or one inserted to be observed, is merely left alone from
        // now on. What remains is owned here or has no owner, and is deleted.
        if ((content->owner() && content->owner() != this) || _observedOnly.count(content)) {
            content->unobserve(this);
        } else {
            _letGo(content);
            delete content;
        }
    }
    _notifyDelete();
}

KVXContent* KVXContentManager::addContent(const KVXCore::KVXString& id, KVXPackageReader* reader)
{
    // Also for the empty id with a reader: a content still waiting for its
    // id is handed out again rather than put aside.
    if ((!id.isEmpty() || reader) && held(_contents, id))
        return held(_contents, id);
    const char* function = "KVXToolkit::KVXContentManager::addContent";
    // The pointer deletes the new content on every early way out below; release() at the end hands
    // it over to the manager's ownership.
    KVXCore::KVXPointer<KVXContent> content(reader ? new (std::nothrow) KVXContent(reader, id)
                                                   : new (std::nothrow) KVXContent(this, id));
    if (!content)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate content", function);
    // A new id is new: should the provider ever repeat one, the held
    // content is kept rather than left without its key.
    if (KVXContent* existing = held(_contents, content->contentId()))
        return existing;
    // Keyed by contentId() and not by the id argument, since an empty argument may have become a
    // generated id during construction.
    _contents.insert(content->contentId(), content.get(), false);
    content->setContentManager(this);
    content->own(this);
    if (_contents.size() == 1)
        _primary = content.get();
    return content.release();
}

KVXContent* KVXContentManager::insertContent(KVXContent* content, bool own)
{
    // A held id leaves the map untouched and the caller gets its own pointer back, so the result
    // alone does not tell whether the content was taken in; holds() does.
    if (!content || held(_contents, content->contentId()))
        return content;
    _contents.insert(content->contentId(), content, false);
    if (own) {
        content->setContentManager(this);
        content->own(this);
    } else {
        content->observe(this);
        _observedOnly.insert(content);
    }
    if (_contents.size() == 1)
        _primary = content;
    return content;
}

KVXContent* KVXContentManager::removeContent(const KVXCore::KVXString& id, const KVXCore::KVXString& newPrimaryId,
                                             bool deleteContent)
{
    KVXContent* content = held(_contents, id);
    if (!content)
        return nullptr;
    KVXContent* nextPrimary = _primary;
    if (content == _primary) {
        // Checked before anything changes, so a refused removal loses nothing.
        if (!newPrimaryId.isEmpty()) {
            // With contents a, b and c and primary a, removing a with an empty new id makes b
            // primary, and with "c" makes c primary. Naming a itself, or an id not held, throws.
            // When b is removed the new primary id is ignored, as a stays primary.
            nextPrimary = held(_contents, newPrimaryId);
            if (!nextPrimary || nextPrimary == content)
                KVX_THROW(KVXCore::KVXUnexpectedException,
                          u"Could not set primary content since the requested content was not found",
                          "KVXToolkit::KVXContentManager::removeContent");
        }
    }
    // Read before the tie is cut, because it decides both how to cut it and, further down, whether
    // the content may be deleted.
    const bool owned = content->owner() == this;
    _observedOnly.erase(content);
    if (owned)
        content->disown(this, true);
    else
        content->unobserve(this);
    _contents.erase(id);
    // After the erase, so that first() cannot pick the content being removed; it gives null when
    // the map is now empty.
    if (content == _primary)
        _primary = !newPrimaryId.isEmpty() ? nextPrimary : first(_contents);
    if (content->contentManager() == this)
        content->setContentManager(nullptr);
    if (owned && deleteContent) {
        delete content;
        return nullptr;
    }
    return content;
}

KVXContent* KVXContentManager::getContent(const KVXCore::KVXString& id)
{
    if (!id.isEmpty())
        return held(_contents, id);
    if (_primary)
        return _primary;
    if (_contents.size())
        KVX_THROW(KVXCore::KVXUnexpectedException, u"PrimaryContent should not be NULL if a content exists",
                  "KVXToolkit::KVXContentManager::getContent");
    // Reached with an empty map, so the content made here also becomes the primary one.
    return addContent(KVXCore::KVXString(), nullptr);
}

void KVXContentManager::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!(flags & kKVXXMLManifest) || !_contents.size())
        return;
    if (!_primary)
        KVX_THROW(KVXCore::KVXIllegalStateException,
                  u"The content manager has content, but the primary content was not set",
                  "KVXToolkit::KVXContentManager::serializeXML");
    serializer.startElement(u"Contents", u"kvx:");
    _primary->serializeXML(serializer, flags);
    for (KVXContent* content : contents())
        if (content != _primary)
            content->serializeXML(serializer, flags);
    serializer.endElement();
}

void KVXContentManager::_contentIdChanging(KVXContent* content, const KVXCore::KVXString& id)
{
    // A content that is not held here, even if another one has its id, may change its id freely.
    if (held(_contents, content->contentId()) != content)
        return;
    if (held(_contents, id))
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A content with the provided ID already exists",
                  "KVXToolkit::KVXContent::setContentId");
    // The new key goes in before the old one comes out, so a failing insert leaves the content
    // reachable. This must run while contentId() still returns the old id, which the erase relies
    // on.
    _contents.insert(id, content, false);
    _contents.erase(content->contentId());
}

void KVXContentManager::_forget(KVXContent* content)
{
    // Compared by pointer, so deleting a stranger that shares an id with a held content does not
    // drop the held one. It also makes a late notice for a content already taken out harmless.
    if (!content || held(_contents, content->contentId()) != content)
        return;
    _contents.erase(content->contentId());
    _observedOnly.erase(content);
    if (_primary == content)
        _primary = first(_contents);
}

void KVXContentManager::ownershipReleased(KVXCore::KVXOwnable*) {}

void KVXContentManager::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    // The cast succeeds while the KVXContent part still exists, so the notice has to come no later
    // than that class's own destructor; a null result is ignored by _forget.
    _forget(dynamic_cast<KVXContent*>(ownable));
}

std::vector<KVXContent*> KVXContentManager::contents() const
{
    // A snapshot of the pointers, so a caller may change the map while going through it, though a
    // content deleted meanwhile leaves a dangling entry in the vector.
    std::vector<KVXContent*> out;
    out.reserve(_contents.size());
    KVXCore::KVXPointer<KVXCore::KVXStringKeySkipList<KVXContent*>::ConstIterator> it(_contents.constIterator());
    if (!it)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate iterator",
                  "KVXToolkit::KVXContentManager::contents");
    for (; it->valid(); it->next())
        out.push_back(it->value());
    return out;
}

bool KVXContentManager::holds(const KVXContent* content) const
{
    return content && held(_contents, content->contentId()) == content;
}

} // namespace KVXToolkit
