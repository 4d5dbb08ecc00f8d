#ifndef KVX_PACKAGE_PACKAGEELEMENTBUILDER_H
#define KVX_PACKAGE_PACKAGEELEMENTBUILDER_H

#include "kvx/package/xml/XML.h"
#include "kvx/package/xml/XMLElementBuilder.h"

namespace KVXToolkit {

class KVXContent;
class KVXContentPresentationResource;
class KVXDefinedObject;
class KVXDefinedObjectInstance;
class KVXFontResource;
class KVXGraphicResource;
class KVXImageResource;
class KVXPackageReader;
class KVXResource;

// The element builder with the builds of resources and defined objects. A
// resource is constructed on the package reader it will take its bytes
// from. As for every build, the object is the caller's; one whose attributes
// cannot be read is deleted and the exception passes on.
class KVXPackageElementBuilder : public KVXXMLElementBuilder {
public:
    ~KVXPackageElementBuilder() override = default;

    virtual KVXResource* buildResource(KVXXMLAttributes attributes, KVXPackageReader* reader);
    virtual KVXFontResource* buildFontResource(KVXXMLAttributes attributes, KVXPackageReader* reader);
    virtual KVXImageResource* buildImageResource(KVXXMLAttributes attributes, KVXPackageReader* reader);
    virtual KVXGraphicResource* buildGraphicResource(KVXXMLAttributes attributes, KVXPackageReader* reader);
    virtual KVXContentPresentationResource* buildContentPresentationResource(KVXXMLAttributes attributes,
                                                                             KVXPackageReader* reader);
    // A content document named in a manifest, on the reader, its id taken
    // from the attributes.
    virtual KVXContent* buildContent(KVXXMLAttributes attributes, KVXPackageReader* reader);
    // Built with an empty id.
    virtual KVXDefinedObject* buildDefinedObject(KVXXMLAttributes attributes);
    virtual KVXDefinedObjectInstance* buildDefinedObjectInstance(KVXXMLAttributes attributes, int sequenceNumber);
};

} // namespace KVXToolkit

#endif
