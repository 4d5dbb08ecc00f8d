/*
 * Constructs the objects that stand for package elements and passes each one, with the element's
 * attributes, to the inherited _build, whose result goes back to the caller. The builds differ
 * only in the class constructed and in what its constructor needs: the package reader, an empty
 * string or a sequence number. Nothing is read from the attributes here.
 */
#include "kvx/package/xml/PackageElementBuilder.h"

#include "kvx/package/content/Content.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/DefinedObject.h"
#include "kvx/package/resources/FontResource.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/resources/Resource.h"

#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXResource* KVXPackageElementBuilder::buildResource(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    // With the nothrow form a failed allocation skips the constructor and reaches _build as a null
    // pointer, instead of leaving this method as std::bad_alloc. The other builds follow the same
    // pattern.
    return _build(_kBuild, new (std::nothrow) KVXResource(reader), attributes);
}

KVXFontResource* KVXPackageElementBuilder::buildFontResource(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    return _build(_kBuild, new (std::nothrow) KVXFontResource(reader), attributes);
}

KVXImageResource* KVXPackageElementBuilder::buildImageResource(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    return _build(_kBuild, new (std::nothrow) KVXImageResource(reader), attributes);
}

KVXGraphicResource* KVXPackageElementBuilder::buildGraphicResource(KVXXMLAttributes attributes,
                                                                   KVXPackageReader* reader)
{
    return _build(_kBuild, new (std::nothrow) KVXGraphicResource(reader), attributes);
}

KVXContentPresentationResource* KVXPackageElementBuilder::buildContentPresentationResource(KVXXMLAttributes attributes,
                                                                                        KVXPackageReader* reader)
{
    return _build(_kBuild, new (std::nothrow) KVXContentPresentationResource(reader), attributes);
}

KVXContent* KVXPackageElementBuilder::buildContent(KVXXMLAttributes attributes, KVXPackageReader* reader)
{
    // The empty string only fills the constructor's id parameter until the attributes are read.
    return _build(_kBuild, new (std::nothrow) KVXContent(reader, KVXString()), attributes);
}

KVXDefinedObject* KVXPackageElementBuilder::buildDefinedObject(KVXXMLAttributes attributes)
{
    return _build(_kBuild, new (std::nothrow) KVXDefinedObject(KVXString()), attributes);
}

KVXDefinedObjectInstance* KVXPackageElementBuilder::buildDefinedObjectInstance(KVXXMLAttributes attributes,
                                                                              int sequenceNumber)
{
    // The sequence number goes in through the constructor because it comes from the caller, not
    // from the attributes. This build passes its own function name where the others pass _kBuild.
    return _build("KVXToolkit::KVXXMLElementBuilder::buildDefinedObjectInstance",
                  new (std::nothrow) KVXDefinedObjectInstance(sequenceNumber), attributes);
}

} // namespace KVXToolkit
