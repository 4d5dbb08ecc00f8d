/*
 * Creates a package's resources, contents and defined objects from the attributes of their XML
 * elements. The methods share one scheme: allocate the object, let it read its attributes, then
 * give it to the caller, who owns it from then on. The resource builders pass the package reader
 * to the constructor, while the defined objects are built without one.
 */
#include "kvx/package/PackageElementBuilder.h"

#include "kvx/package/Content.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/DefinedObject.h"
#include "kvx/package/FontResource.h"
#include "kvx/package/GraphicResource.h"
#include "kvx/package/ImageResource.h"
#include "kvx/package/Resource.h"

#include "kvxcore/Exception.h"
#include "kvxcore/Pointer.h"

#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

// Argument is deduced from the call and passed by value, so a reader pointer, a string or an int
// each picks T's matching one-argument constructor. A null allocation becomes a KVXMemoryException
// that carries the given function name.
template <typename T, typename Argument>
T* build(KVXXMLAttributes attributes, Argument argument, const char* function)
{
    KVXCore::KVXPointer<T> object(new (std::nothrow) T(argument));
    if (!object)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate KVXXMLBuildable object", function);
    // If this throws, the guard deletes the half-filled object; release is reached only after
    // success.
    object->parseAttributeList(attributes);
    return object.release();
}

const char kBuild[] = "KVXToolkit::KVXXMLElementBuilder::_build";

} // namespace

KVXResource* KVXPackageElementBuilder::buildResource(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    return build<KVXResource>(attributes, reader, kBuild);
}

KVXFontResource* KVXPackageElementBuilder::buildFontResource(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    return build<KVXFontResource>(attributes, reader, kBuild);
}

KVXImageResource* KVXPackageElementBuilder::buildImageResource(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    return build<KVXImageResource>(attributes, reader, kBuild);
}

KVXGraphicResource* KVXPackageElementBuilder::buildGraphicResource(KVXXMLAttributes attributes,
                                                                   KVXPackageReader* reader)
{
    return build<KVXGraphicResource>(attributes, reader, kBuild);
}

KVXContentPresentationResource* KVXPackageElementBuilder::buildContentPresentationResource(KVXXMLAttributes attributes,
                                                                                        KVXPackageReader* reader)
{
    return build<KVXContentPresentationResource>(attributes, reader, kBuild);
}

// Does not go through build because this KVXContent constructor takes two arguments. The id starts
// empty so that parseAttributeList can take it from the contentId attribute or work it out from
// the href. A null reader makes the constructor throw.
KVXContent* KVXPackageElementBuilder::buildContent(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    KVXCore::KVXPointer<KVXContent> content(new (std::nothrow) KVXContent(reader, KVXString()));
    if (!content)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate KVXXMLBuildable object", kBuild);
    content->parseAttributeList(attributes);
    return content.release();
}

KVXDefinedObject* KVXPackageElementBuilder::buildDefinedObject(KVXXMLAttributes attributes)
{
    return build<KVXDefinedObject>(attributes, KVXString(), kBuild);
}

KVXDefinedObjectInstance* KVXPackageElementBuilder::buildDefinedObjectInstance(KVXXMLAttributes attributes,
                                                                              int sequenceNumber)
{
    return build<KVXDefinedObjectInstance>(attributes, sequenceNumber,
                                           "KVXToolkit::KVXXMLElementBuilder::buildDefinedObjectInstance");
}

} // namespace KVXToolkit
