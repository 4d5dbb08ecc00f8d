#ifndef KVX_PACKAGE_UTILITY_GRAPHWALK_H
#define KVX_PACKAGE_UTILITY_GRAPHWALK_H

#include "kvxcore/base/Exception.h"

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace KVXToolkit {

// Walks over references that come from documents, which may form cycles and
// whose paths may multiply. Both walks are iterative, so no depth of
// nesting or length of chain reaches the stack.

// The most entries a walk that lists every path hands out; past it the
// walk raises instead of growing without bound.
constexpr size_t kKVXWalkPathLimit = size_t(1) << 20;

// The non-null nodes of the list, each once, in the order first met; seen
// is left holding them all.
template <typename Node>
std::vector<Node*> KVXDistinct(const std::vector<Node*>& nodes, std::unordered_set<const Node*>& seen)
{
    std::vector<Node*> out;
    out.reserve(nodes.size());
    for (Node* node : nodes)
        if (node && seen.insert(node).second)
            out.push_back(node);
    return out;
}

// Breadth-first from the start nodes, each node visited once, the first
// time it is met; nodes already in visited are passed over. visit(node,
// next) looks at the node, appends the nodes below it to next and answers
// true to end the walk. A node met again on another path, or through a
// cycle, would only repeat what its first visit found, so a walk after the
// first hit, or after the first of each key, gives on graphs without cycles
// what a walk of every path gives, in the same order.
template <typename Node, typename Visit>
bool KVXWalkEachOnce(const std::vector<Node>& start, std::unordered_set<Node>& visited, Visit visit)
{
    std::vector<Node> queue;
    queue.reserve(start.size());
    for (Node node : start)
        if (visited.insert(node).second)
            queue.push_back(node);
    std::vector<Node> next;
    for (size_t i = 0; i < queue.size(); ++i) {
        next.clear();
        if (visit(queue[i], next))
            return true;
        for (Node node : next)
            if (visited.insert(node).second)
                queue.push_back(node);
    }
    return false;
}

// Whether a cycle is reachable from the root through expand(node, out).
template <typename Node, typename Expand>
bool KVXReachesCycle(Node root, Expand expand)
{
    enum State { kOpen, kDone };
    std::unordered_map<Node, State> state;
    struct Frame {
        std::vector<Node> next;
        size_t index;
    };
    std::vector<Frame> stack(1);
    state[root] = kOpen;
    expand(root, stack.back().next);
    stack.back().index = 0;
    std::vector<Node> path{root};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.index == top.next.size()) {
            state[path.back()] = kDone;
            path.pop_back();
            stack.pop_back();
            continue;
        }
        Node node = top.next[top.index++];
        auto found = state.find(node);
        if (found != state.end()) {
            if (found->second == kOpen)
                return true;
            continue;
        }
        state[node] = kOpen;
        path.push_back(node);
        stack.push_back(Frame{{}, 0});
        expand(node, stack.back().next);
    }
    return false;
}

// Breadth-first below the root, appending to out each node once for every
// path by which it is reached: exactly the walk's definition on graphs
// without cycles. Where a cycle is reachable, every path cannot be listed,
// and each node below the root is listed once instead. Raises when out
// would grow past kKVXWalkPathLimit entries.
template <typename Node, typename Expand>
void KVXWalkEveryPath(Node root, Expand expand, std::vector<Node>& out, const char* function)
{
    std::vector<Node> found;
    auto append = [&](const std::vector<Node>& more) {
        if (out.size() + found.size() + more.size() > kKVXWalkPathLimit)
            KVX_THROW(KVXCore::KVXMemoryException, u"The references reach too many paths to be listed", function);
        found.insert(found.end(), more.begin(), more.end());
    };
    std::vector<Node> next;
    expand(root, next);
    if (!KVXReachesCycle(root, expand)) {
        append(next);
        for (size_t i = 0; i < found.size(); ++i) {
            next.clear();
            expand(found[i], next);
            append(next);
        }
    } else {
        std::unordered_set<Node> visited{root};
        KVXWalkEachOnce(next, visited, [&](Node node, std::vector<Node>& below) {
            append(std::vector<Node>{node});
            expand(node, below);
            return false;
        });
    }
    out.insert(out.end(), found.begin(), found.end());
}

} // namespace KVXToolkit

#endif
