// Reads outside bytes as a presentation document into a presentation
// resource, as a section does, model scenes included.
//
// A read that fails leaves the resource as it was. One that succeeds: every
// node listed is found by its id, and so is every view held, also when the
// object of that id read last has gone; each model-view node's changes
// replayed onto another node give the same scene, and copied into another
// node the same scene less the user attributes; the document
// written twice gives the same bytes, and read back it writes the same
// bytes again. Removing a presentation takes its views and nodes out of the
// index.
#include "fuzz/presentation/PresentationFuzzRead.h"

#include "kvx/presentation/ContentPresentation.h"
#include "kvx/presentation/ContentPresentationModelViewNode.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/presentation/ContentPresentationView.h"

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

KVXCore::KVXUUID& ids()
{
    static KVXCore::KVXUUID provider;
    return provider;
}

template <typename Write>
std::string written(Write write)
{
    KVXCore::KVXBufferOutputStream stream(4096, 0);
    KVXXMLSerializer serializer(&ids());
    serializer.attach(&stream);
    write(serializer);
    serializer.releaseStream();
    return std::string(reinterpret_cast<const char*>(stream.buffer()), stream.bytes());
}

std::string document(KVXContentPresentationResource& resource)
{
    return written([&](KVXXMLSerializer& s) { resource.serializeXML(s, kKVXXMLPresentation); });
}

std::string scene(KVXModelScene& scene)
{
    return written([&](KVXXMLSerializer& s) { scene.KVXModelScene::serializeXML(s, kKVXXMLPresentation); });
}

template <typename Element>
std::vector<Element*> all(KVXCore::KVXIterator<Element*>* iterator)
{
    std::unique_ptr<KVXCore::KVXIterator<Element*>> owned(iterator);
    if (!owned)
        std::abort();
    std::vector<Element*> out;
    for (; owned->valid(); owned->next())
        out.push_back(owned->get());
    return out;
}

// The scene as a copy without user attributes writes it: each
// "UserAttributes" element gone, and an element left empty by that closed
// in its start tag.
std::string withoutUserAttributes(std::string xml)
{
    for (size_t at; (at = xml.find("<UserAttributes")) != std::string::npos;) {
        xml.erase(at, xml.find("/>", at) + 2 - at);
        if (at < 2 || xml[at - 1] != '>' || xml[at - 2] == '/' || xml.compare(at, 2, "</") != 0)
            continue;
        // Only a start tag just before is the parent's, with nothing left in it.
        if (xml[xml.rfind('<', at - 1) + 1] == '/')
            continue;
        xml.replace(at - 1, xml.find('>', at) + 1 - (at - 1), "/>");
    }
    return xml;
}

void exercise(KVXContentPresentationResource& resource)
{
    for (KVXContentPresentationNode* node : all(resource.getNodes())) {
        KVXContentPresentationNode* found = node->id().isEmpty() ? node : resource.getNode(node->id());
        if (!found || found->id() != node->id())
            std::abort();
        auto* modelView = dynamic_cast<KVXContentPresentationModelViewNode*>(node);
        if (!modelView)
            continue;
        const std::string own = scene(*modelView);
        KVXContentPresentationModelViewNode replayed, copied;
        modelView->getModelSceneChanges(&replayed);
        copied.insertSceneChanges(modelView);
        if (scene(replayed) != own || scene(copied) != withoutUserAttributes(own))
            std::abort();
    }
    for (KVXContentPresentation* presentation : all(resource.getPresentations()))
        for (KVXContentPresentationView* view : all(presentation->getViews()))
            if (!view->id().isEmpty()) {
                KVXContentPresentationView* found = resource.getView(view->id());
                if (!found || found->id() != view->id())
                    std::abort();
            }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KVXContentPresentationResource resource(nullptr);
    resource.addPresentation(new KVXContentPresentation(u"held", u"held"));
    const std::string before = document(resource);
    if (!kvxFuzzRead(data, size, resource)) {
        if (document(resource) != before)
            std::abort();
        return 0;
    }
    exercise(resource);
    const std::string first = document(resource);
    if (document(resource) != first)
        std::abort();

    KVXContentPresentationResource again(nullptr);
    if (!kvxFuzzRead(first.data(), first.size(), again) || document(again) != first)
        std::abort();

    // Removed without being deleted, a presentation leaves nothing of it found.
    for (KVXContentPresentation* presentation : all(again.getPresentations())) {
        std::vector<KVXContentPresentationView*> views = all(presentation->getViews());
        again.removePresentation(presentation, false);
        for (KVXContentPresentationView* view : views)
            if (again.getView(view->id()) == view)
                std::abort();
        delete presentation;
    }
    if (!all(again.getNodes()).empty())
        std::abort();
    return 0;
}
