#ifndef KVX_PACKAGE_CONTENTPRESENTATIONRESOURCE_H
#define KVX_PACKAGE_CONTENTPRESENTATIONRESOURCE_H

#include "kvx/package/Resource.h"

namespace KVXToolkit {

// The resource of a section's content presentations. Until the presentations
// themselves are held in memory, it carries what its descriptor element says
// (role, title, object id, size, content ids) and the bytes of its entry
// through a save unchanged.
class KVXContentPresentationResource : public KVXResource {
public:
    explicit KVXContentPresentationResource(KVXPackageReader* reader);
    ~KVXContentPresentationResource() override;

    // In the descriptor form a "ContentPresentationResource" element; in the
    // other forms the plain resource's output.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
};

} // namespace KVXToolkit

#endif
