#ifndef KVX_PRESENTATION_UTILITY_PRESENTATIONINDEX_H
#define KVX_PRESENTATION_UTILITY_PRESENTATIONINDEX_H

#include "kvxcore/Iterator.h"
#include "kvxcore/Owner.h"
#include "kvxcore/SkipList.h"
#include "kvxcore/String.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KVXToolkit {

class KVXContentPresentation;
class KVXContentPresentationNode;
class KVXContentPresentationView;

// The views and nodes of a resource's presentations by id, and the nodes in
// the order they were entered (an object entered twice is listed twice).
// An id answers the object entered under it last; when that one leaves, the
// latest of the others still held answers again. Nothing is owned; every
// object entered is observed, and one that is deleted leaves the index, so
// a lookup never answers a freed object.
class KVXPresentationIndex : public KVXCore::KVXOwner {
public:
    KVXPresentationIndex() = default;
    // Stops observing everything entered.
    ~KVXPresentationIndex() override;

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

    void ownableDeleted(KVXCore::KVXOwnable* gone) override;

private:
    KVXPresentationIndex(const KVXPresentationIndex&) = delete;
    KVXPresentationIndex& operator=(const KVXPresentationIndex&) = delete;

    // Per id, every object entered under it that is still held, by the
    // number of its latest entry: the highest answers.
    template <typename Element>
    class _ById {
    public:
        void enter(const KVXCore::KVXString& id, uint64_t number, Element* element);
        void leave(const KVXCore::KVXString& id, uint64_t number);
        Element* find(const KVXCore::KVXString& id) const;
        void clear() { _entered.clear(); }

    private:
        KVXCore::KVXStringKeySkipList<std::map<uint64_t, Element*>> _entered;
    };

    // What the index holds of one object: the ids it was entered under, each
    // with the number of its latest entry, and its places in the node list
    // (nearly always one of each).
    struct Entry {
        KVXContentPresentationNode* node = nullptr;
        KVXContentPresentationView* view = nullptr;
        std::vector<std::pair<KVXCore::KVXString, uint64_t>> ids;
        std::vector<size_t> places;
    };

    Entry& _watch(KVXCore::KVXOwnable* object);
    template <typename Element>
    void _enterId(Entry& entry, _ById<Element>& table, Element* element);
    void _forget(KVXCore::KVXOwnable* object, bool observed);
    void _compact();

    _ById<KVXContentPresentationNode> _nodesById;
    _ById<KVXContentPresentationView> _viewsById;
    // Numbers the entries, so that the latest of an id is known.
    uint64_t _lastEntry = 0;
    // Null where a node has left; compacted when half of it is gaps.
    std::vector<KVXContentPresentationNode*> _nodeList;
    size_t _listed = 0;
    std::unordered_map<KVXCore::KVXOwnable*, Entry> _entries;
};

} // namespace KVXToolkit

#endif
