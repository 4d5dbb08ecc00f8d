#ifndef KVX_PRESENTATION_UTILITY_PRESENTATIONINDEX_H
#define KVX_PRESENTATION_UTILITY_PRESENTATIONINDEX_H

#include "kvxcore/containers/IdTable.h"
#include "kvxcore/containers/Iterator.h"
#include "kvxcore/strings/String.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace KVXToolkit {

class KVXContentPresentation;
class KVXContentPresentationNode;
class KVXContentPresentationView;
class KVXPresentationIndexLinks;

// The views and nodes of a resource's presentations by id, and the nodes in
// the order they were entered (an object entered twice is listed twice).
// An id answers the object entered under it last; when that one leaves, the
// latest of the others still held answers again. Nothing is owned; an
// object that is deleted leaves the index itself (through its links), so a
// lookup never answers a freed object.
class KVXPresentationIndex {
public:
    KVXPresentationIndex() = default;
    // Every object entered lets go of the index.
    ~KVXPresentationIndex();

    void enterNode(KVXContentPresentationNode* node);
    void enterView(KVXContentPresentationView* view);
    KVXContentPresentationNode* node(const KVXCore::KVXString& id);
    KVXContentPresentationView* view(const KVXCore::KVXString& id);
    // The nodes in the order entered; null without memory for the iterator.
    KVXCore::KVXVectorIterator<KVXContentPresentationNode*>* nodes() const;
    size_t nodeCount() const { return _listed; }

    // Every view and node of the presentation leaves the index.
    void forgetPresentation(KVXContentPresentation* presentation);
    void clear();

private:
    friend class KVXPresentationIndexLinks;

    KVXPresentationIndex(const KVXPresentationIndex&) = delete;
    KVXPresentationIndex& operator=(const KVXPresentationIndex&) = delete;

    struct _Entry;
    // Per id, the objects entered under it that are still held, newest first.
    struct _Id {
        KVXCore::KVXString id;
        _Entry* entry = nullptr;
        _Id* newer = nullptr;
        _Id* older = nullptr;
    };
    typedef KVXCore::KVXIdTable<_Id*> _IdTable;
    // What the index holds of one object.
    struct _Entry {
        KVXPresentationIndex* index = nullptr;
        // The object's entries in other indexes.
        _Entry* next = nullptr;
        KVXPresentationIndexLinks* links = nullptr;
        // Null once the object has left (the entry may still be listed).
        KVXContentPresentationNode* node = nullptr;
        KVXContentPresentationView* view = nullptr;
        _IdTable* table = nullptr;
        // The first id it was entered under, and any others (rare).
        _Id id;
        std::vector<std::unique_ptr<_Id>> otherIds;
        // Its places in the node list.
        uint32_t listed = 0;
    };

    _Entry& _entryOf(KVXPresentationIndexLinks& links);
    // A fresh entry from the blocks, which never move.
    _Entry& _newEntry();
    void _enterId(_Entry& entry, _IdTable& table, const KVXCore::KVXString& id);
    void _leaveId(_Id& held);
    // The object leaves; with unlink, its links let go of the entry too.
    void _forget(_Entry& entry, bool unlink);
    void _recycle(_Entry& entry) noexcept;
    void _compact();

    _IdTable _nodeIds;
    _IdTable _viewIds;
    // Stable storage for the entries, in blocks that double up to
    // kLargestBlock entries, so a large index takes few allocations and a
    // small one little room; those recycled are used again.
    static constexpr size_t kFirstBlock = 8;
    static constexpr size_t kLargestBlock = 1024;
    struct _Block {
        std::unique_ptr<_Entry[]> entries;
        size_t size;
    };
    std::vector<_Block> _blocks;
    // Entries handed out from the last block.
    size_t _usedInLast = 0;
    std::vector<_Entry*> _recycled;
    // The node list: entries in the order entered. An entry whose node has
    // left stays in it until it is compacted, when half of it is such.
    std::vector<_Entry*> _nodeList;
    size_t _listed = 0;
};

// What ties a node or view to the indexes that list it: each index keeps an
// entry for the object, and the object, as it is deleted, takes its entries
// out of them. A member of the indexed classes; a copy is tied to nothing.
class KVXPresentationIndexLinks {
public:
    KVXPresentationIndexLinks() = default;
    KVXPresentationIndexLinks(const KVXPresentationIndexLinks&) {}
    KVXPresentationIndexLinks& operator=(const KVXPresentationIndexLinks&) { return *this; }
    ~KVXPresentationIndexLinks();

private:
    friend class KVXPresentationIndex;
    KVXPresentationIndex::_Entry* _first = nullptr;
};

} // namespace KVXToolkit

#endif
