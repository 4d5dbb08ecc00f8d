/*
 * Turns the attributes of one XML element into one newly allocated model object, with a separate
 * virtual build for each kind of element. A build allocates its type without throwing and passes
 * the pointer to the shared template _build, which refuses null, has the object read its own
 * attributes through parseAttributeList, and deletes it if that throws. Six of the builds also
 * pass on an unresolved list, by reference, to that same call. The builder keeps nothing between
 * builds, so they can be called in any order.
 */
#include "kvx/package/xml/XMLElementBuilder.h"

#include "kvx/package/sections/Bookmark.h"
#include "kvx/package/content/Class.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Feature.h"
#include "kvx/package/content/Group.h"
#include "kvx/package/content/Instance.h"
#include "kvx/package/sections/Interface.h"
#include "kvx/package/content/Object.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/content/PropertySet.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/sections/Units.h"

#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationModelViewNode.h"
#include "kvx/presentation/ContentPresentationNode.h"
#include "kvx/presentation/ContentPresentationReferenceNode.h"
#include "kvx/presentation/ContentPresentationView.h"
#include "kvx/presentation/PropertyReference.h"

#include "kvxcore/base/Exception.h"

#include <new>

namespace KVXToolkit {

// Kept out of the template in the header, so that KVX_THROW and the exception type are needed only
// here. It does not return, which lets _build use the pointer after its null test without an else
// branch.
void KVXXMLElementBuilder::_RefuseAllocation(const char* function)
{
    KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate KVXXMLBuildable object", function);
}

// The string passed first is the name an allocation failure reports, so it has to follow the
// method when one is renamed or copied. The builds that pass _kBuild report _build instead of
// their own name.
KVXClass* KVXXMLElementBuilder::buildClass(KVXXMLAttributes attributes, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    // The nothrow form gives null when there is no memory for the object, which is what _build
    // tests; plain new would throw past that test. The list makes _build call the two-argument
    // parseAttributeList.
    return _build("KVXToolkit::KVXXMLElementBuilder::buildClass", new (std::nothrow) KVXClass(),
                  attributes, unresolved);
}

KVXFeature* KVXXMLElementBuilder::buildFeature(KVXXMLAttributes attributes,
                                               KVXXMLBuildable::tUnresolvedList& unresolved)
{
    return _build("KVXToolkit::KVXXMLElementBuilder::buildFeature", new (std::nothrow) KVXFeature(),
                  attributes, unresolved);
}

KVXEntity* KVXXMLElementBuilder::buildEntity(KVXXMLAttributes attributes, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    return _build("KVXToolkit::KVXXMLElementBuilder::buildEntity", new (std::nothrow) KVXEntity(),
                  attributes, unresolved);
}

KVXObject* KVXXMLElementBuilder::buildObject(KVXXMLAttributes attributes, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    return _build("KVXToolkit::KVXXMLElementBuilder::buildObject", new (std::nothrow) KVXObject(),
                  attributes, unresolved);
}

KVXGroup* KVXXMLElementBuilder::buildGroup(KVXXMLAttributes attributes, KVXXMLBuildable::tUnresolvedList& unresolved)
{
    return _build("KVXToolkit::KVXXMLElementBuilder::buildGroup", new (std::nothrow) KVXGroup(),
                  attributes, unresolved);
}

KVXPropertySet* KVXXMLElementBuilder::buildPropertySet(KVXXMLAttributes attributes,
                                                       KVXXMLBuildable::tUnresolvedList& unresolved)
{
    return _build("KVXToolkit::KVXXMLElementBuilder::buildPropertySet", new (std::nothrow) KVXPropertySet(),
                  attributes, unresolved);
}

KVXInstance* KVXXMLElementBuilder::buildInstance(KVXXMLAttributes attributes)
{
    // With no list the parameter pack of _build is empty, and parseAttributeList gets the
    // attributes alone.
    return _build(_kBuild, new (std::nothrow) KVXInstance(), attributes);
}

// An element without an id attribute yields a presentation whose id is still empty; its
// serializeXML assigns one when it writes the "Presentation" element.
KVXContentPresentation* KVXXMLElementBuilder::buildContentPresentation(KVXXMLAttributes attributes)
{
    return _build(_kBuild, new (std::nothrow) KVXContentPresentation(), attributes);
}

KVXContentPresentationView* KVXXMLElementBuilder::buildContentPresentationView(KVXXMLAttributes attributes)
{
    return _build(_kBuild, new (std::nothrow) KVXContentPresentationView(), attributes);
}

KVXPropertyReference* KVXXMLElementBuilder::buildPropertyReference(KVXXMLAttributes attributes)
{
    return _build(_kBuild, new (std::nothrow) KVXPropertyReference(), attributes);
}

KVXContentPresentationNode* KVXXMLElementBuilder::buildContentPresentationNode(KVXXMLAttributes attributes)
{
    return _build(_kBuild, new (std::nothrow) KVXContentPresentationNode(), attributes);
}

KVXContentPresentationReferenceNode* KVXXMLElementBuilder::buildContentPresentationReferenceNode(
    KVXXMLAttributes attributes)
{
    return _build(_kBuild, new (std::nothrow) KVXContentPresentationReferenceNode(), attributes);
}

KVXContentPresentationModelViewNode* KVXXMLElementBuilder::buildContentPresentationModelViewNode(
    KVXXMLAttributes attributes)
{
    // One call reads the reference node's attributes, then resetFlags and the namespace
    // declarations; if a later step throws, _build still deletes the whole node.
    return _build(_kBuild, new (std::nothrow) KVXContentPresentationModelViewNode(), attributes);
}

KVXBookmark* KVXXMLElementBuilder::buildBookmark(KVXXMLAttributes attributes)
{
    return _build(_kBuild, new (std::nothrow) KVXBookmark(), attributes);
}

KVXDependency* KVXXMLElementBuilder::buildDependency(KVXXMLAttributes attributes)
{
    return _build(_kBuild, new (std::nothrow) KVXDependency(), attributes);
}

KVXInterface* KVXXMLElementBuilder::buildManifestInterface(KVXXMLAttributes attributes)
{
    return _build(_kBuild, new (std::nothrow) KVXInterface(), attributes);
}

KVXPaper* KVXXMLElementBuilder::buildPaper(KVXXMLAttributes attributes)
{
    return _build(_kBuild, new (std::nothrow) KVXPaper(), attributes);
}

KVXProperty* KVXXMLElementBuilder::buildProperty(KVXXMLAttributes attributes)
{
    return _build(_kBuild, new (std::nothrow) KVXProperty(), attributes);
}

KVXSource* KVXXMLElementBuilder::buildSource(KVXXMLAttributes attributes)
{
    return _build(_kBuild, new (std::nothrow) KVXSource(), attributes);
}

KVXUnits* KVXXMLElementBuilder::buildUnits(KVXXMLAttributes attributes)
{
    // T is deduced from the new expression, so the delete after a failed read acts on the exact
    // type allocated.
    return _build(_kBuild, new (std::nothrow) KVXUnits(), attributes);
}

} // namespace KVXToolkit
