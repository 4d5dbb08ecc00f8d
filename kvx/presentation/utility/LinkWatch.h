#ifndef KVX_PRESENTATION_UTILITY_LINKWATCH_H
#define KVX_PRESENTATION_UTILITY_LINKWATCH_H

#include "kvxcore/base/Owner.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace KVXToolkit {

// The links of a presentation object to objects that others own (resources,
// sections, contents, property references). The links never own; the watch
// observes each linked object so that the holder is told when one is deleted
// and drops its pointer, instead of keeping one into freed memory. Links are
// counted: an object linked from two slots stays observed until both let go.
// Holder::_linkDeleted(gone) clears every slot that points at gone.
template <typename Holder>
class KVXLinkWatch : public KVXCore::KVXOwner {
public:
    explicit KVXLinkWatch(Holder* holder) : _holder(holder) {}
    KVXLinkWatch(const KVXLinkWatch&) = delete;
    KVXLinkWatch& operator=(const KVXLinkWatch&) = delete;
    ~KVXLinkWatch() override
    {
        for (const Watched& watched : _watched)
            watched.first->unobserve(this);
    }

    // Moves a slot from what it links to the new object (either may be null).
    template <typename T>
    void relink(T*& slot, T* object)
    {
        if (slot == object)
            return;
        if (object)
            _watch(object);
        T* former = slot;
        slot = object;
        if (former)
            _release(former);
    }

    void ownableDeleted(KVXCore::KVXOwnable* gone) override
    {
        for (size_t i = 0; i < _watched.size(); ++i) {
            if (_watched[i].first == gone) {
                _watched.erase(_watched.begin() + std::ptrdiff_t(i));
                break;
            }
        }
        _holder->_linkDeleted(gone);
    }

private:
    typedef std::pair<KVXCore::KVXOwnable*, uint32_t> Watched;

    void _watch(KVXCore::KVXOwnable* object)
    {
        for (Watched& watched : _watched) {
            if (watched.first == object) {
                ++watched.second;
                return;
            }
        }
        _watched.emplace_back(object, 1u);
        object->observe(this);
    }
    void _release(KVXCore::KVXOwnable* object)
    {
        for (size_t i = 0; i < _watched.size(); ++i) {
            if (_watched[i].first == object) {
                if (--_watched[i].second == 0) {
                    _watched.erase(_watched.begin() + std::ptrdiff_t(i));
                    object->unobserve(this);
                }
                return;
            }
        }
    }

    Holder* _holder;
    std::vector<Watched> _watched;
};

} // namespace KVXToolkit

#endif
