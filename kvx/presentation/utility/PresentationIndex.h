#ifndef KVX_PRESENTATION_UTILITY_PRESENTATIONINDEX_H
#define KVX_PRESENTATION_UTILITY_PRESENTATIONINDEX_H

#include "kvxcore/Iterator.h"
#include "kvxcore/Owner.h"
#include "kvxcore/SkipList.h"
#include "kvxcore/String.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace KVXToolkit {

class KVXContentPresentation;
class KVXContentPresentationNode;
class KVXContentPresentationView;

// The views and nodes of a resource's presentations by id, and the nodes in
// the order they were entered (an object entered twice is listed twice).
// A later object of an id takes the id from an earlier one. Nothing is
// owned; every object entered is observed, and one that is deleted leaves
// the index, so a lookup never answers a freed object.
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

    // What the index holds of one object: the ids it was entered under and
    // its places in the node list (nearly always one of each).
    struct Entry {
        KVXContentPresentationNode* node = nullptr;
        KVXContentPresentationView* view = nullptr;
        std::vector<KVXCore::KVXString> ids;
        std::vector<size_t> places;
    };

    Entry& _watch(KVXCore::KVXOwnable* object);
    void _forget(KVXCore::KVXOwnable* object, bool observed);
    void _compact();

    KVXCore::KVXStringKeySkipList<KVXContentPresentationNode*> _nodesById;
    KVXCore::KVXStringKeySkipList<KVXContentPresentationView*> _viewsById;
    // Null where a node has left; compacted when half of it is gaps.
    std::vector<KVXContentPresentationNode*> _nodeList;
    size_t _listed = 0;
    std::unordered_map<KVXCore::KVXOwnable*, Entry> _entries;
};

} // namespace KVXToolkit

#endif
