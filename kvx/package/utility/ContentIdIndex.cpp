#include "kvx/package/utility/ContentIdIndex.h"

#include "kvx/package/content/Class.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Feature.h"
#include "kvx/package/content/Group.h"
#include "kvx/package/content/Object.h"

namespace KVXToolkit {

KVXContentElement* KVXContentIdIndex::findElement(const KVXCore::KVXString& id) const
{
    // Hashed once for the five kinds: a group's members are mostly of a
    // later kind, so most of these lookups go through several tables.
    const Probe probe = probeOf(id);
    if (KVXObject* object = find(&KVXContentIdIndex::objects, probe))
        return object;
    if (KVXGroup* group = find(&KVXContentIdIndex::groups, probe))
        return group;
    if (KVXEntity* entity = find(&KVXContentIdIndex::entities, probe))
        return entity;
    if (KVXFeature* feature = find(&KVXContentIdIndex::features, probe))
        return feature;
    return find(&KVXContentIdIndex::classes, probe);
}

void KVXContentIdIndex::clear()
{
    classes.clear();
    features.clear();
    entities.clear();
    objects.clear();
    groups.clear();
    instances.clear();
    sharedSets.clear();
    nestedSets.clear();
}

} // namespace KVXToolkit
