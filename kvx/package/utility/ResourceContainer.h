#ifndef KVX_PACKAGE_UTILITY_RESOURCECONTAINER_H
#define KVX_PACKAGE_UTILITY_RESOURCECONTAINER_H

#include "kvx/package/resources/Resource.h"
#include "kvx/package/xml/XML.h"
#include "kvx/package/utility/ResourceTextTable.h"
#include "kvx/package/utility/SharedText.h"

#include "kvxcore/containers/Functors.h"
#include "kvxcore/containers/Iterator.h"
#include "kvxcore/base/Owner.h"
#include "kvxcore/containers/SkipList.h"
#include "kvxcore/strings/String.h"
#include "kvxcore/strings/UUID.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace KVXToolkit {

// The resources of one section, owned or observed, indexed by href, object
// id, role, MIME type and parent. The indexes key on the resources' own
// texts: href, role, MIME type and a non-empty object id stay unchanged while
// a resource is held.
class KVXResourceContainer : public KVXCore::KVXOwner {
    struct _WideLess {
        bool operator()(const KVXCore::KVXWChar* left, const KVXCore::KVXWChar* right) const
        {
            return KVXCore::KVXWideCompareNullSafe(left, right) < 0;
        }
    };
    struct _AddressLess {
        bool operator()(const KVXResource* left, const KVXResource* right) const
        {
            return reinterpret_cast<uintptr_t>(left) < reinterpret_cast<uintptr_t>(right);
        }
    };
    // The role and MIME indexes: the resources of each text in the order
    // added, the texts in code-unit order. An addition costs one lookup among
    // the few texts, whatever the number of resources; a resource leaves at
    // once through its place, which its held entry carries, so that a place
    // costs no allocation of its own.
    // The texts are keyed by a counted share of the resources' own copy, so
    // that a group costs no text of its own; a group is its two ends, so
    // that a node takes the smaller allocation.
    struct _Member;
    struct _Group {
        _Member* first = nullptr;
        _Member* last = nullptr;
    };
    struct _TextLess {
        typedef void is_transparent;
        bool operator()(const KVXSharedText& left, const KVXSharedText& right) const { return left.get() < right.get(); }
        bool operator()(const KVXSharedText& left, const KVXCore::KVXString& right) const { return left.get() < right; }
        bool operator()(const KVXCore::KVXString& left, const KVXSharedText& right) const { return left < right.get(); }
    };
    typedef std::map<KVXSharedText, _Group, _TextLess> _TextIndex;
    // A place in one group, inside the resource's held entry: the walk
    // finds the resource from the place (_ResourceAt), and the group from
    // the resource's text, so the place names neither.
    struct _Member {
        _Member* previous = nullptr;
        _Member* next = nullptr;
    };
    typedef std::multimap<KVXResource*, KVXResource*, _AddressLess> _ParentLinks;

    // The walk of both iterators: the resources of one text, or of every
    // text, in the index's order. It asks the container for the next one
    // after the resource it stands on, whatever form the container has
    // taken meanwhile.
    class _Range {
    public:
        // text: the one text walked, or null for every text.
        _Range(KVXResourceContainer* container, bool mime, const KVXCore::KVXString* text)
            : _container(container), _mime(mime), _one(text != nullptr)
        {
            if (text)
                _text = *text;
            reset();
        }
        void reset() { _current = _container->_first(_mime, _one ? &_text : nullptr, _key); }
        bool valid() const { return _current != nullptr; }
        bool next()
        {
            if (!_current)
                return false;
            _current = _container->_after(_current, _mime, _one, _key);
            return _current != nullptr;
        }
        // Raise "No more elements" past the end.
        KVXResource*& value(const char* function);
        const KVXCore::KVXWChar* const& key(const char* function);

    private:
        KVXResourceContainer* _container;
        bool _mime;
        bool _one;
        KVXCore::KVXString _text;
        KVXResource* _current = nullptr;
        const KVXCore::KVXWChar* _key = nullptr;
    };

public:
    typedef KVXCore::KVXWCharKeySkipList<KVXResource*> ResourceList;

    // Resources of a range of the role index.
    class ResourceIterator : public KVXCore::KVXIterator<KVXResource*> {
    public:
        ResourceIterator(KVXResourceContainer* container, bool mime, const KVXCore::KVXString& text)
            : _range(container, mime, &text)
        {
        }
        ~ResourceIterator() override = default;
        void reset() override { _range.reset(); }
        bool valid() override { return _range.valid(); }
        bool next() override { return _range.next(); }
        KVXResource*& get() override { return _range.value("KVXToolkit::KVXResourceContainer::ResourceIterator::get"); }

    private:
        _Range _range;
    };

    // (role, resource) pairs of a range of the role index.
    class ResourceKVIterator : public KVXCore::KVXKVIterator<const KVXCore::KVXWChar*, KVXResource*> {
    public:
        ResourceKVIterator(KVXResourceContainer* container, bool mime) : _range(container, mime, nullptr) {}
        ~ResourceKVIterator() override = default;
        void reset() override { _range.reset(); }
        bool valid() override { return _range.valid(); }
        bool next() override { return _range.next(); }
        const KVXCore::KVXWChar* const& key() override
        {
            return _range.key("KVXToolkit::KVXResourceContainer::ResourceKVIterator::key");
        }
        KVXResource*& value() override
        {
            return _range.value("KVXToolkit::KVXResourceContainer::ResourceKVIterator::value");
        }

    private:
        _Range _range;
    };

    // Writes the container: "Toc" in the manifest form, "Resources" in the
    // descriptor form.
    class _Serializer : public KVXXMLSerializable {
    public:
        explicit _Serializer(KVXResourceContainer* container) : _container(container) {}
        void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    private:
        KVXResourceContainer* _container;
    };

    KVXResourceContainer();
    // Deletes every resource it owns and stops observing the others.
    ~KVXResourceContainer() override;

    void ownershipReleased(KVXCore::KVXOwnable* ownable) override;
    // A held resource that is being deleted elsewhere leaves every index.
    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

    // Takes ownership (own) or observes. A resource without href receives a
    // new 22-character one. With replace, the resource indexed under the same
    // href is taken out (and deleted with deleteReplaced when owned) and
    // returned; without it, an indexed href or object id keeps the earlier
    // resource. Null for no resource.
    virtual KVXResource* addResource(KVXResource* resource, bool own, bool replace, bool deleteReplaced,
                                     KVXResource* parent);
    // Null when nothing is held under the resource's href; the resource when
    // it is handed back; null as well when it was deleted.
    KVXResource* removeResource(KVXResource* resource, bool deleteResource);
    // Null when no role sorts at or after the given one. Otherwise the
    // removed resources (none when deleted), past their end: reset first.
    KVXCore::KVXIterator<KVXResource*>* removeResourcesByRole(const KVXCore::KVXString& role, bool deleteResources);

    // In insertion order within a role; roles in code-unit order. New
    // iterators the caller deletes; null when they cannot be allocated.
    ResourceIterator* resourcesOfRole(const KVXCore::KVXString& role);
    // The one resourcesOfRole would walk first, or null; made no iterator.
    KVXResource* firstResourceOfRole(const KVXCore::KVXString& role);
    ResourceKVIterator* allResourcesByRole();
    // The one allResourcesByRole would walk first, or null; made no iterator.
    KVXResource* firstResource();
    // The same over the MIME index.
    ResourceIterator* resourcesOfMimeType(const KVXCore::KVXString& mimeType);
    ResourceKVIterator* allResourcesByMimeType();
    KVXResource* findResourceByHREF(const KVXCore::KVXString& href) const;
    // The same, given the hash a resource kept for this very text
    // (KVXResource::hrefHash, read together with it), which spares hashing
    // it again; 0 works it out.
    KVXResource* findResourceByHREF(const KVXCore::KVXString& href, uint32_t hrefHash) const;
    KVXResource* findResourceByObjectID(const KVXCore::KVXString& objectId) const;
    uint32_t resourceCount() const { return _big ? _big->byHref.size() : _smallCount; }
    // Past the small form, a number that no container gave before and that
    // changes whenever a resource comes or goes: what was worked out from
    // the resources held stays true of them while it stays the same. 0 in
    // the small form.
    uint64_t heldStamp() const { return _big ? _big->stamp : 0; }
    ResourceList::Iterator* getResourcesByHREF();
    // Whether the resource is held, whatever the indexes say.
    bool holdsResource(const KVXResource* resource) const;

    const KVXCore::KVXString& name() const { return _name; }
    void setName(const KVXCore::KVXString& name) { _name = name; }
    KVXXMLSerializable& resourceSerializer() { return _serializer; }

protected:
    // Takes the resource out of every index; null when it was deleted.
    virtual KVXResource* _removeResource(KVXResource* resource, bool deleteResource);
    // As findResourceByHREF of the resource's href, hashed at most once for
    // all that the container does with the resource.
    KVXResource* _hrefHolderOf(KVXResource& resource);

private:
    KVXResourceContainer(const KVXResourceContainer&) = delete;
    KVXResourceContainer& operator=(const KVXResourceContainer&) = delete;

    // The href (or object id) index: a table for finding a resource by its
    // text, and the skip list of the same entries in text order, made when
    // the order is first asked for and kept up from then on. A package being
    // read fills and replaces its entries without a walk down the list.
    class _KeyedIndex {
    public:
        typedef KVXResourceTextTable::Key Key;
        explicit _KeyedIndex(KVXResourceTextTable::Keyed keyed) : _lookup(keyed) {}
        // The key of a string held by a resource: hashed once for every
        // lookup of the same text.
        static Key KeyOf(const KVXCore::KVXString& text) { return KVXResourceTextTable::KeyOf(text, text.chars()); }
        KVXResource* const* find(const KVXCore::KVXString& text) const { return _lookup.find(KeyOf(text)); }
        KVXResource** find(const Key& key) { return const_cast<KVXResource**>(_lookup.find(key)); }
        KVXResource** find(const KVXCore::KVXString& text) { return find(KeyOf(text)); }
        // As the skip list's insert: true when the text was new. The key's
        // text is the holder's own.
        bool insert(const Key& key, KVXResource* resource, bool replace);
        bool insert(const KVXCore::KVXString& text, KVXResource* resource, bool replace)
        {
            return insert(KeyOf(text), resource, replace);
        }
        // Erases the text's entry only while it names that resource; true when it did.
        bool erase(const Key& key, const KVXResource* resource);
        void clear();
        uint32_t size() const { return uint32_t(_lookup.size()); }
        ResourceList::Iterator* iterator();

    private:
        // Made when the order is first asked for: most sections never walk it.
        std::unique_ptr<ResourceList> _ordered;
        KVXResourceTextTable _lookup;
    };

    // Resources held beside another of the same href (or object id) that the
    // index names, in the order added: the earliest takes the index entry when
    // it falls free.
    typedef std::pair<const KVXCore::KVXWChar*, uint64_t> _ShadowKey;
    struct _ShadowLess {
        bool operator()(const _ShadowKey& left, const _ShadowKey& right) const
        {
            int order = KVXCore::KVXWideCompareNullSafe(left.first, right.first);
            return order != 0 ? order < 0 : left.second < right.second;
        }
    };
    typedef std::map<_ShadowKey, KVXResource*, _ShadowLess> _Shadows;

    // Parent links and shadows: most containers, one per section, never
    // hold either, so they are made on first use, not carried by each.
    struct _Rare {
        _ParentLinks parentLinks;
        // Each child's own link among parentLinks, kept here rather than in
        // every held entry.
        std::map<const KVXResource*, _ParentLinks::iterator, _AddressLess> childLinks;
        _Shadows hrefShadows;
        _Shadows objectIdShadows;
    };

    // A held resource with its places in the indexes, so that it leaves each
    // of them at once. Found by the resource's address, which it names.
    struct _Held {
        // First, so that a place leads back to its entry.
        _Member role;
        _Member mime;
        // Null once the teardown has dealt with it.
        KVXResource* resource;
        uint64_t sequence;
        // Whether it had its object id when it was added.
        bool objectIdAtAdd;
        bool hrefShadowed;
        bool objectIdShadowed;
        // Whether the rare parts hold a link of it to its parent.
        bool hasChildLink;
        // Its number among the entries of the held index, in the padding.
        uint32_t number;
    };
    // The resource whose role (or, with mime, MIME) place this is.
    static KVXResource* _ResourceAt(const _Member* member, bool mime);

    // Every held resource, also those that share an href or object id with
    // another and so are not in those indexes; the sequence keeps the order
    // in which they were added. Found by address in one step, not a walk
    // down a tree; the entries stay in place, as the role and MIME lists
    // link them. A flat table of slots, each the hash of a resource's
    // address beside the number of its entry: a probe reads no entry but
    // the one it ends on, and growing or closing a gap reads none, so that
    // a large container is not paid for in cache misses. A container of one
    // resource costs its entry alone.
    class _HeldIndex {
    public:
        _HeldIndex() = default;
        ~_HeldIndex();
        _Held* find(const KVXCore::KVXOwnable* key) const;
        // The entry of the key, and whether it is new (made blank, with its
        // key). Nothing changes when memory runs out.
        std::pair<_Held*, bool> emplace(KVXResource* resource);
        // The entry is kept for the next one added, so that replacing
        // resources one by one allocates nothing here.
        void erase(_Held* held);
        size_t size() const { return _size; }
        template <typename Visit> void forEach(Visit visit) const
        {
            for (size_t slot = 0; slot < _capacity; ++slot)
                if (_slots[slot].entry)
                    visit(_entry(_slots[slot].entry - 1));
        }

    private:
        struct _Slot {
            uint32_t hash;
            uint32_t entry; // the entry's number + 1; 0 for a free slot
        };

        _HeldIndex(const _HeldIndex&) = delete;
        _HeldIndex& operator=(const _HeldIndex&) = delete;
        static uint32_t _Hash(const KVXCore::KVXOwnable* key);
        // The slot holding the entry of that number, which is indexed.
        size_t _slotOf(uint32_t hash, uint32_t number) const;
        _Held* _entry(uint32_t number) const;
        // A blank entry from the free ones or the last block; a new block
        // when both are used up. Nothing changes when memory runs out.
        _Held* _take();
        void _grow();

        // The first two slots are the index's own: a container of one
        // resource makes no table.
        _Slot _few[2] = {};
        _Slot* _slots = _few;
        size_t _capacity = 2; // a power of two, at most half full
        size_t _size = 0;
        // The entries, carved from blocks of 16, 16, 32, ... 512 entries
        // and then of 1024 each, so that an entry costs no allocation of its
        // own, its number gives its place, and all go at once with the
        // index. Erased entries wait, linked through their role place, for
        // the next ones added.
        std::vector<std::unique_ptr<_Held[]>> _blocks;
        uint32_t _made = 0;
        _Held* _free = nullptr;
    };

    // Every index of a container past its small form.
    struct _Indexes {
        _Indexes()
            : byHref(KVXResourceTextTable::Keyed::href),
              byObjectId(KVXResourceTextTable::Keyed::objectId),
              lastRole(byRole.end()),
              lastMime(byMime.end())
        {
        }
        _KeyedIndex byHref;
        _KeyedIndex byObjectId;
        _TextIndex byRole;
        _TextIndex byMime;
        _TextIndex::iterator lastRole;
        _TextIndex::iterator lastMime;
        _HeldIndex heldIndex;
        std::unique_ptr<_Rare> rare;
        uint64_t stamp = 0;
    };

    // The small form, which most containers (one per section) keep: up to
    // kSmallMost resources, each with its object id at addition or not, in
    // the order added, found by a scan and put in order when walked. A
    // resource that shares an href or object id with one held, or that has
    // a parent, or one past the most, moves them all into the indexes.
    struct _Small {
        KVXResource* resource;
        bool objectIdAtAdd;
    };
    static const uint32_t kSmallMost = 8;

    void _serialize(KVXXMLSerializer& serializer, uint32_t flags);
    // Every resource in the role index's order.
    template <typename Visit> void _forEachByRole(Visit visit);
    // The walk of the iterators (key: the text of the resource returned).
    KVXResource* _first(bool mime, const KVXCore::KVXString* text, const KVXCore::KVXWChar*& key);
    KVXResource* _after(KVXResource* current, bool mime, bool one, const KVXCore::KVXWChar*& key);
    int _smallAt(const KVXCore::KVXOwnable* resource) const;
    // Whether the small form may take the resource beside those it holds.
    bool _smallTakes(const KVXResource* resource) const;
    void _smallAppend(KVXResource* resource);
    // The small form's resources in the order of one index.
    std::vector<KVXResource*> _smallInOrder(bool mime) const;
    // Moves the small form into the indexes; nothing changes when memory runs out.
    void _promote();
    // Enters a resource that is new to the container in every index.
    // hrefKey: the key of the resource's href, when worked out already.
    _Held* _enterHeld(KVXResource* resource, bool objectIdAtAdd, bool replace,
                      const _KeyedIndex::Key* hrefKey = nullptr);
    KVXResource* _hrefHolder(const KVXCore::KVXString& href) const;
    // The key of the resource's href, from the hash it keeps when known;
    // worked out and kept otherwise.
    static _KeyedIndex::Key _HrefKeyOf(KVXResource& resource);
    _Held* _find(const KVXResource* resource);
    // Indexes the resource under its text, or, when another holds that text
    // and replace is not set, shadows it; with replace an earlier holder that
    // stays in the container is shadowed instead.
    void _index(_KeyedIndex& index, const KVXCore::KVXString& text, const _KeyedIndex::Key& key, _Held& held,
                bool& shadowed, bool replace, bool objectIds);
    // Takes the resource out of one text index; the earliest shadowed holder
    // of the same text takes its place.
    void _unindex(_KeyedIndex& index, const KVXCore::KVXString& text, const _KeyedIndex::Key& key, _Held& held,
                  bool& shadowed, bool objectIds);
    _Rare& _rareParts();
    _Shadows& _shadows(bool objectIds)
    {
        return objectIds ? _rareParts().objectIdShadows : _rareParts().hrefShadows;
    }
    void _dropParentLinks(_Held& held);
    // last: the group entered last, or the index's end.
    void _enter(_TextIndex& index, _TextIndex::iterator& last, const KVXCore::KVXString& text, _Member& member);
    void _leave(_TextIndex& index, _TextIndex::iterator& last, const KVXCore::KVXString& text, _Member& member);
    // The group of a text held in the index: last when it is that one.
    static _TextIndex::iterator _GroupOf(_TextIndex& index, _TextIndex::iterator last, const KVXCore::KVXString& text);
    // The group whose first (front) or last place this is, found by the
    // resource's text; should that text have changed while it was held, by
    // the ends of every group. The index's end when none.
    static _TextIndex::iterator _GroupEndingAt(_TextIndex& index, _TextIndex::iterator last,
                                               const KVXCore::KVXString& text, const _Member& member, bool front);

    KVXCore::KVXUUID _ids;
    KVXCore::KVXString _name;
    _Serializer _serializer;
    _Small* _small = nullptr;
    uint32_t _smallCount = 0;
    uint32_t _smallCapacity = 0;
    std::unique_ptr<_Indexes> _big;
    uint64_t _nextSequence;
    // Set while the destructor deletes the resources: a notice of one of them
    // going only marks its entry, as the indexes are gone already.
    bool _tearingDown;
};

} // namespace KVXToolkit

#endif
