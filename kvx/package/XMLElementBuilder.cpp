/*
 * Turns the attributes of a parsed XML element into a new object of the matching type. The public
 * methods differ only in the type they name and in whether they take a list of unresolved
 * references; the work is done by the build template, which allocates, fills and releases the
 * object. Elements that refer to others by id take the list, since their targets may not have been
 * read yet, and leave it to the caller to resolve the entries later.
 */
#include "kvx/package/XMLElementBuilder.h"

#include "kvx/package/Bookmark.h"
#include "kvx/package/Class.h"
#include "kvx/package/Entity.h"
#include "kvx/package/Feature.h"
#include "kvx/package/Group.h"
#include "kvx/package/Instance.h"
#include "kvx/package/Interface.h"
#include "kvx/package/Object.h"
#include "kvx/package/Paper.h"
#include "kvx/package/Property.h"
#include "kvx/package/PropertySet.h"
#include "kvx/package/Source.h"
#include "kvx/package/Units.h"

#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationModelViewNode.h"
#include "kvx/presentation/ContentPresentationNode.h"
#include "kvx/presentation/ContentPresentationReferenceNode.h"
#include "kvx/presentation/ContentPresentationView.h"
#include "kvx/presentation/PropertyReference.h"

#include "kvxcore/Exception.h"
#include "kvxcore/Pointer.h"

#include <new>

namespace KVXToolkit {

namespace {

// The parameter pack lets one template serve both forms. With a list, the two-argument
// parseAttributeList is called; with an empty pack, the one-argument form. The pack is taken by
// reference, so entries the object appends land in the caller's own list and not in a copy.
template <typename T, typename... Unresolved>
T* build(KVXXMLAttributes attributes, Unresolved&... unresolved)
{
    // Made without arguments, so T must be default-constructible. A KVXClass, for one, starts with
    // an empty id and no owning content.
    KVXCore::KVXPointer<T> object(new (std::nothrow) T());
    if (!object)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate KVXXMLBuildable object",
                  "KVXToolkit::KVXXMLElementBuilder::_build");
    // Held by the guard until it is filled, so a refused list leaks nothing.
    object->parseAttributeList(attributes, unresolved...);
    // From here on the caller owns the object and must delete it or hand it to an owner.
    return object.release();
}

} // namespace

// A "classRefs" attribute ends up in the list as an entry of kind 1. The returned class has no
// base classes until that entry is resolved.
KVXClass* KVXXMLElementBuilder::buildClass(KVXXMLAttributes attributes, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    return build<KVXClass>(attributes, unresolved);
}

KVXFeature* KVXXMLElementBuilder::buildFeature(KVXXMLAttributes attributes,
                                               KVXXMLBuildable::tUnresolvedList& unresolved)
{
    return build<KVXFeature>(attributes, unresolved);
}

KVXEntity* KVXXMLElementBuilder::buildEntity(KVXXMLAttributes attributes, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    return build<KVXEntity>(attributes, unresolved);
}

KVXObject* KVXXMLElementBuilder::buildObject(KVXXMLAttributes attributes, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    return build<KVXObject>(attributes, unresolved);
}

KVXGroup* KVXXMLElementBuilder::buildGroup(KVXXMLAttributes attributes, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    return build<KVXGroup>(attributes, unresolved);
}

KVXPropertySet* KVXXMLElementBuilder::buildPropertySet(KVXXMLAttributes attributes,
                                                       KVXXMLBuildable::tUnresolvedList& unresolved)
{
    return build<KVXPropertySet>(attributes, unresolved);
}

// No list is passed, so the one-argument parseAttributeList is chosen. A type built this way must
// keep that overload visible: declaring only the two-argument form would hide an inherited one,
// unless a using declaration brings it back as in KVXClass.
KVXInstance* KVXXMLElementBuilder::buildInstance(KVXXMLAttributes attributes)
{
    return build<KVXInstance>(attributes);
}

KVXContentPresentation* KVXXMLElementBuilder::buildContentPresentation(KVXXMLAttributes attributes)
{
    return build<KVXContentPresentation>(attributes);
}

KVXContentPresentationView* KVXXMLElementBuilder::buildContentPresentationView(KVXXMLAttributes attributes)
{
    return build<KVXContentPresentationView>(attributes);
}

KVXPropertyReference* KVXXMLElementBuilder::buildPropertyReference(KVXXMLAttributes attributes)
{
    return build<KVXPropertyReference>(attributes);
}

KVXContentPresentationNode* KVXXMLElementBuilder::buildContentPresentationNode(KVXXMLAttributes attributes)
{
    return build<KVXContentPresentationNode>(attributes);
}

KVXContentPresentationReferenceNode* KVXXMLElementBuilder::buildContentPresentationReferenceNode(
    KVXXMLAttributes attributes)
{
    return build<KVXContentPresentationReferenceNode>(attributes);
}

KVXContentPresentationModelViewNode* KVXXMLElementBuilder::buildContentPresentationModelViewNode(
    KVXXMLAttributes attributes)
{
    return build<KVXContentPresentationModelViewNode>(attributes);
}

KVXBookmark* KVXXMLElementBuilder::buildBookmark(KVXXMLAttributes attributes)
{
    return build<KVXBookmark>(attributes);
}

KVXDependency* KVXXMLElementBuilder::buildDependency(KVXXMLAttributes attributes)
{
    return build<KVXDependency>(attributes);
}

KVXInterface* KVXXMLElementBuilder::buildManifestInterface(KVXXMLAttributes attributes)
{
    return build<KVXInterface>(attributes);
}

KVXPaper* KVXXMLElementBuilder::buildPaper(KVXXMLAttributes attributes)
{
    return build<KVXPaper>(attributes);
}

KVXProperty* KVXXMLElementBuilder::buildProperty(KVXXMLAttributes attributes)
{
    return build<KVXProperty>(attributes);
}

KVXSource* KVXXMLElementBuilder::buildSource(KVXXMLAttributes attributes)
{
    return build<KVXSource>(attributes);
}

KVXUnits* KVXXMLElementBuilder::buildUnits(KVXXMLAttributes attributes)
{
    return build<KVXUnits>(attributes);
}

} // namespace KVXToolkit
