/*
 * Keeps contents in a map sorted by id and marks one of them as primary. Calling getContent with
 * an empty id makes the first content on demand and hands it to insertContent, which either owns
 * or observes it; removeContent and the destructor undo whichever applies. Deletion of a content
 * elsewhere arrives through ownableDeleted, which drops its entry. When the primary leaves a map
 * that still has entries, another takes its place, and serializeXML relies on that.
 */
#include "kvx/package/ContentManager.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/Exception.h"
#include "kvxcore/UUID.h"

#include <new>

namespace KVXToolkit {

KVXContentManager::KVXContentManager(KVXPackageReader* reader) : _packageReader(reader), _primary(nullptr) {}

KVXContentManager::~KVXContentManager()
{
    _notifyDelete();
    std::map<KVXCore::KVXString, KVXContent*> contents;
    // The map is emptied before any content is deleted, so a deletion callback that reaches
    // _forget finds nothing to erase and cannot invalidate the loop below.
    contents.swap(_contents);
    _primary = nullptr;
    for (auto& entry : contents) {
        KVXContent* content = entry.second;
        if (content->contentManager() == this)
            content->setContentManager(nullptr);
        if (content->owner() == this) {
            _letGo(content);
            delete content;
        } else {
            content->unobserve(this);
        }
    }
}

KVXContent* KVXContentManager::_createContent()
{
    KVXCore::KVXUUID ids;
    KVXContent* content = new (std::nothrow) KVXContent(nullptr, ids.next(true));
    if (!content)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate content",
                  "KVXToolkit::KVXContentManager::getContent");
    return content;
}

KVXContent* KVXContentManager::getContent(const KVXCore::KVXString& id)
{
    if (!id.isEmpty()) {
        auto found = _contents.find(id);
        return found == _contents.end() ? nullptr : found->second;
    }
    if (_primary)
        return _primary;
    // A new content is made only for an empty map; entries without a primary mean the bookkeeping
    // is broken, so this raises instead of picking one.
    if (!_contents.empty())
        KVX_THROW(KVXCore::KVXUnexpectedException, u"PrimaryContent should not be NULL if a content exists",
                  "KVXToolkit::KVXContentManager::getContent");
    return insertContent(_createContent(), true);
}

KVXContent* KVXContentManager::insertContent(KVXContent* content, bool own)
{
    if (!content)
        return nullptr;
    auto found = _contents.find(content->contentId());
    // The content passed in is then neither owned nor observed and stays with the caller, who must
    // compare the returned pointer to notice.
    if (found != _contents.end())
        return found->second;
    _contents.emplace(content->contentId(), content);
    if (own) {
        content->own(this);
        content->setContentManager(this);
    } else {
        // A lent content keeps its own manager; only an owned one is pointed at this manager.
        content->observe(this);
    }
    // Only an insertion into an empty map sets the primary, so later insertions leave it alone.
    if (_contents.size() == 1)
        _primary = content;
    return content;
}

KVXContent* KVXContentManager::removeContent(const KVXCore::KVXString& id, const KVXCore::KVXString& newPrimaryId,
                                             bool deleteContent)
{
    auto found = _contents.find(id);
    if (found == _contents.end())
        return nullptr;
    KVXContent* content = found->second;
    KVXContent* nextPrimary = _primary;
    if (content == _primary && !newPrimaryId.isEmpty()) {
        // Checked first, so a refused removal leaves the manager as it was.
        auto next = _contents.find(newPrimaryId);
        // The content being removed cannot be named as its own successor. For a content that is
        // not primary, newPrimaryId is ignored.
        if (next == _contents.end() || next == found)
            KVX_THROW(KVXCore::KVXUnexpectedException,
                      u"Could not set primary content since the requested content was not found",
                      "KVXToolkit::KVXContentManager::removeContent");
        nextPrimary = next->second;
    }
    _contents.erase(found);
    // With the entry already erased, begin() cannot yield the removed content. Removing primary
    // "b" from "a", "b" and "c" with an empty newPrimaryId makes "a" primary.
    if (content == _primary)
        _primary = !newPrimaryId.isEmpty() ? nextPrimary : _contents.empty() ? nullptr : _contents.begin()->second;
    if (content->contentManager() == this)
        content->setContentManager(nullptr);
    if (content->owner() == this) {
        // deleteContent affects owned contents only; an observed one is returned alive either way.
        if (deleteContent) {
            _letGo(content);
            delete content;
            return nullptr;
        }
        content->disown(this, true);
    } else {
        content->unobserve(this);
    }
    return content;
}

void KVXContentManager::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!(flags & kKVXXMLManifest) || _contents.empty())
        return;
    if (!_primary)
        KVX_THROW(KVXCore::KVXIllegalStateException,
                  u"The content manager has content, but the primary content was not set",
                  "KVXToolkit::KVXContentManager::serializeXML");
    serializer.startElement(u"Contents", u"kvx:");
    // Written first because insertContent makes the first content primary, so a manager filled in
    // document order ends up with the same one.
    _primary->serializeXML(serializer, flags);
    for (auto& entry : _contents)
        if (entry.second != _primary)
            entry.second->serializeXML(serializer, flags);
    serializer.endElement();
}

void KVXContentManager::_forget(KVXContent* content)
{
    // Searches by pointer, so it does not depend on the key matching the content's current id.
    for (auto it = _contents.begin(); it != _contents.end(); ++it) {
        if (it->second == content) {
            _contents.erase(it);
            break;
        }
    }
    if (_primary == content)
        _primary = _contents.empty() ? nullptr : _contents.begin()->second;
}

void KVXContentManager::ownershipReleased(KVXCore::KVXOwnable*) {}

void KVXContentManager::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    _forget(dynamic_cast<KVXContent*>(ownable));
}

std::vector<KVXContent*> KVXContentManager::contents() const
{
    std::vector<KVXContent*> out;
    out.reserve(_contents.size());
    for (const auto& entry : _contents)
        out.push_back(entry.second);
    return out;
}

bool KVXContentManager::holds(const KVXContent* content) const
{
    for (const auto& entry : _contents)
        if (entry.second == content)
            return true;
    return false;
}

} // namespace KVXToolkit
