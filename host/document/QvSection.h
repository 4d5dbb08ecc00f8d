#ifndef KVXHOST_DOCUMENT_QVSECTION_H
#define KVXHOST_DOCUMENT_QVSECTION_H

#include "kvxapp/Section.h"
#include "platform/com/ComTypes.h"

#include <atomic>
#include <cstdint>

namespace KVXToolkit {
class KVXResource;
} // namespace KVXToolkit

// The host's section: an application section with the title, plot order,
// name and change state the host shows for it.
class QvSection : public KVXApplicationFramework::KVXAppSection {
public:
    // Whether the section has changes since it was last saved. One word for
    // the flags and the count of marks, changed atomically: worker threads
    // mark a section while the host thread saves it.
    class ChangeState {
    public:
        void markChanged()
        {
            // The count above the flags wraps without touching them.
            uint32_t seen = _bits.load(std::memory_order_relaxed);
            while (!_bits.compare_exchange_weak(seen, (seen | kChanged) + kMark, std::memory_order_relaxed)) {
            }
        }
        // A save that succeeded clears the changes; one that failed keeps them.
        void setSaved(bool saved)
        {
            uint32_t seen = _bits.load(std::memory_order_relaxed);
            while (!_bits.compare_exchange_weak(seen, saved ? (seen | kLastSaved) & ~kChanged : seen & ~kLastSaved,
                                                std::memory_order_relaxed)) {
            }
        }
        bool changed() const { return _bits.load(std::memory_order_relaxed) & kChanged; }
        bool lastSaved() const { return _bits.load(std::memory_order_relaxed) & kLastSaved; }
        int marks() const { return int(_bits.load(std::memory_order_relaxed) / kMark); }

    private:
        static constexpr uint32_t kChanged = 1;
        static constexpr uint32_t kLastSaved = 2;
        static constexpr uint32_t kMark = 4;
        std::atomic<uint32_t> _bits{0};
    };

    explicit QvSection(const KVXCore::KVXString& sectionType);

    // From the toolkit section; E_POINTER for a null out, E_FAIL without a
    // toolkit section.
    virtual HRESULT getTitle(KVXCore::KVXString* title);
    virtual HRESULT getPlotOrder(double* plotOrder);
    virtual HRESULT setTitle(const KVXCore::KVXString& title);
    // Also moves the section to its new place in the order of the document
    // that owns it.
    virtual HRESULT setPlotOrder(double plotOrder);
    // The toolkit section's name (empty without one).
    virtual void name(KVXCore::KVXString& name) const;
    // The same, for callers on other threads; E_FAIL without a section.
    virtual HRESULT getName(KVXCore::KVXString* name);
    // Copies the bytes of the resource of that href into a new local file
    // the caller removes; E_FAIL when there is no such resource or no bytes.
    virtual HRESULT extractResource(const KVXCore::KVXString& href, KVXCore::KVXString* path);
    // The section takes the resource over (deleted on failure).
    virtual HRESULT addResource(KVXToolkit::KVXResource* resource);
    virtual ChangeState* changeState() { return &_changeState; }
    // Forgets what the host has drawn of the section, as when the section
    // has just come into a document; the host draws it anew.
    virtual void invalidate() { ++_invalidations; }

    int invalidations() const { return _invalidations; }

private:
    // A lock of four bytes, where a document holds a section for every
    // sheet: 0 free, 1 held, 2 held with a thread waiting. Waiters sleep.
    class ResourceLock {
    public:
        void lock();
        void unlock();

    private:
        std::atomic<uint32_t> _state{0};
    };

    ChangeState _changeState;
    int _invalidations;
    // Worker threads extract and add resources while the host thread runs.
    ResourceLock _resourceLock;
};

#endif
