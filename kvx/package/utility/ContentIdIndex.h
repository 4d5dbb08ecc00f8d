#ifndef KVX_PACKAGE_UTILITY_CONTENTIDINDEX_H
#define KVX_PACKAGE_UTILITY_CONTENTIDINDEX_H

#include "kvxcore/containers/IdTable.h"
#include "kvxcore/strings/String.h"

namespace KVXToolkit {

class KVXClass;
class KVXContentElement;
class KVXEntity;
class KVXFeature;
class KVXGroup;
class KVXInstance;
class KVXObject;
class KVXPropertySet;

// What a content holds by id, kind by kind, hashed: the lookups of a parse
// and a merge, beside the content's ordered maps (which keep the id order
// for walks and writes). Each kind's table is small and contiguous, so a
// lookup touches little memory. Owns nothing.
class KVXContentIdIndex {
public:
    // Short ids sit in their slots, so most lookups read nothing else.
    template <typename Element>
    using Table = KVXCore::KVXIdTable<Element*, KVXCore::KVXIdSlots::ShortKeysInSlot>;
    // An id hashed once, for the lookups that search several kinds.
    typedef KVXCore::KVXIdSlots::ShortKeysInSlot::Probe Probe;
    // One kind of what the index holds.
    template <typename Element>
    using Kind = Table<Element> KVXContentIdIndex::*;

    Table<KVXClass> classes;
    Table<KVXFeature> features;
    Table<KVXEntity> entities;
    Table<KVXObject> objects;
    Table<KVXGroup> groups;
    Table<KVXInstance> instances;
    Table<KVXPropertySet> sharedSets;
    // The nested sets of the parse under way; owned by their owners.
    Table<KVXPropertySet> nestedSets;

    static Probe probeOf(const KVXCore::KVXString& id) { return Table<KVXClass>::probeOf(id); }
    // The same for a part of a text, which must outlive the probe.
    static Probe probeOf(KVXCore::KVXIdSlots::Text id) { return KVXCore::KVXIdSlots::ShortKeysInSlot::probe(id); }

    template <typename Element>
    Element* find(Kind<Element> kind, const KVXCore::KVXString& id) const
    {
        Element* const* found = (this->*kind).find(id);
        return found ? *found : nullptr;
    }
    // The same for an id hashed already; the probe's id is still held.
    template <typename Element>
    Element* find(Kind<Element> kind, const Probe& probe) const
    {
        Element* const* found = (this->*kind).find(probe);
        return found ? *found : nullptr;
    }
    // Starts reading where a lookup of the probe in the kind begins.
    template <typename Element>
    void prefetch(Kind<Element> kind, const Probe& probe) const
    {
        (this->*kind).prefetch(probe);
    }
    // The object, group, entity, feature or class of the id, in this order
    // of precedence.
    KVXContentElement* findElement(const KVXCore::KVXString& id) const;
    // The shared set of the id, else the nested set of the parse under way.
    KVXPropertySet* findPropertySet(const Probe& probe) const
    {
        if (KVXPropertySet* set = find(&KVXContentIdIndex::sharedSets, probe))
            return set;
        return find(&KVXContentIdIndex::nestedSets, probe);
    }

    // Clears the kind under the id.
    template <typename Element>
    void erase(Kind<Element> kind, const KVXCore::KVXString& id)
    {
        (this->*kind).erase(id);
    }
    void clear();
};

} // namespace KVXToolkit

#endif
