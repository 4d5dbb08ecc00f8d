#include "kvx/package/utility/ContentIdIndex.h"

#include "kvx/package/content/Class.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Feature.h"
#include "kvx/package/content/Group.h"
#include "kvx/package/content/Object.h"

namespace KVXToolkit {

KVXContentElement* KVXContentIdIndex::findElement(const KVXCore::KVXString& id) const
{
    if (KVXObject* object = find(&KVXContentIdIndex::objects, id))
        return object;
    if (KVXGroup* group = find(&KVXContentIdIndex::groups, id))
        return group;
    if (KVXEntity* entity = find(&KVXContentIdIndex::entities, id))
        return entity;
    if (KVXFeature* feature = find(&KVXContentIdIndex::features, id))
        return feature;
    return find(&KVXContentIdIndex::classes, id);
}

KVXPropertySet* KVXContentIdIndex::findPropertySet(const KVXCore::KVXString& id) const
{
    if (KVXPropertySet* set = find(&KVXContentIdIndex::sharedSets, id))
        return set;
    return find(&KVXContentIdIndex::nestedSets, id);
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
