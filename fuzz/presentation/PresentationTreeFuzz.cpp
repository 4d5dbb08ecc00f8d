// Reads outside bytes as a presentation document into a presentation
// resource, the document's own reader. Then gives reference
// nodes URIs for the property references of their view, deletes some of
// those references, and writes: two writes give the same bytes, what is
// written parses, and reading and writing again settle at once. The
// descriptor pass and the resource lookup run on the whole tree.
#include "fuzz/presentation/PresentationFuzzRead.h"

#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationReferenceNode.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/presentation/ContentPresentationView.h"
#include "kvx/presentation/PropertyReference.h"

#include "kvx/package/reader/XMLParseDriver.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/UUID.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace KVXToolkit;

class Resource : public KVXContentPresentationResource {
public:
    Resource() : KVXContentPresentationResource(nullptr) {}
};

KVXCore::KVXUUID& ids()
{
    static KVXCore::KVXUUID provider;
    return provider;
}

std::string write(KVXContentPresentationContainer& presentations, uint32_t flags)
{
    KVXCore::KVXBufferOutputStream stream(4096, 0);
    KVXXMLSerializer serializer(&ids());
    serializer.attach(&stream);
    serializer.startElement(u"ContentPresentation");
    presentations.containerSerializer().serializeXML(serializer, flags);
    serializer.endElement();
    serializer.releaseStream();
    return std::string(reinterpret_cast<const char*>(stream.buffer()), stream.bytes());
}

template <typename Element, typename Visit>
void each(KVXCore::KVXIterator<Element*>* iterator, Visit visit)
{
    std::unique_ptr<KVXCore::KVXIterator<Element*>> owned(iterator);
    if (!owned)
        std::abort();
    for (; owned->valid(); owned->next())
        visit(owned->get());
}

// Every node below the container, its children after it.
void collect(KVXContentPresentationNodeContainer* container, std::vector<KVXContentPresentationNode*>& out)
{
    const size_t start = out.size();
    each(container->getNodes(), [&](KVXContentPresentationNode* node) { out.push_back(node); });
    for (size_t i = start; i < out.size(); ++i)
        each(out[i]->getNodes(), [&](KVXContentPresentationNode* node) { out.push_back(node); });
}

void exercise(Resource& resource)
{
    each(resource.getPresentations(), [&](KVXContentPresentation* presentation) {
        each(presentation->getViews(), [&](KVXContentPresentationView* view) {
            std::vector<KVXPropertyReference*> references;
            each(view->getPropertyReferences(), [&](KVXPropertyReference* r) { references.push_back(r); });
            std::vector<KVXContentPresentationNode*> nodes;
            collect(view, nodes);
            for (KVXContentPresentationNode* node : nodes) {
                if (node->_findResource() != &resource)
                    std::abort();
                auto* reference = dynamic_cast<KVXContentPresentationReferenceNode*>(node);
                if (!reference)
                    continue;
                for (KVXPropertyReference* r : references)
                    reference->setPropertyReferenceURI(r, r->name());
            }
            // Every other reference goes, and takes its URIs with it.
            for (size_t i = 0; i < references.size(); i += 2)
                view->removePropertyReference(references[i], true);
        });
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Resource resource;
    if (!kvxFuzzRead(data, size, resource))
        return 0;
    exercise(resource);
    write(resource, kKVXXMLDescriptor | kKVXXMLElementStarted);
    const std::string first = write(resource, kKVXXMLPresentation);
    if (write(resource, kKVXXMLPresentation) != first)
        std::abort();

    // Read back, every URI is kept by id, so the order of a node's URIs may
    // change once; from then on reading and writing change nothing.
    Resource again, third;
    if (!kvxFuzzRead(first.data(), first.size(), again))
        std::abort();
    const std::string second = write(again, kKVXXMLPresentation);
    if (!kvxFuzzRead(second.data(), second.size(), third))
        std::abort();
    if (write(third, kKVXXMLPresentation) != second)
        std::abort();
    return 0;
}
