/*
 * Turns scenes, their changes and whole resources into short texts that tests can compare, and
 * feeds documents into a resource. A fragment of scene elements goes through kvxWithScene into a
 * complete document, through kvxReadInto into the resource, and comes back by way of
 * kvxFirstModelView and kvxSceneXML. KVXRecordingScene serves tests that drive a scene directly:
 * it keeps the handlers it is notified of and logs the operations called, and changeList and calls
 * give both as one line each. Pointers to nodes and changes returned here are for looking at; the
 * caller does not delete them.
 */
#ifndef KVX_TESTS_PRESENTATION_SCENETESTSUPPORT_H
#define KVX_TESTS_PRESENTATION_SCENETESTSUPPORT_H

#include "tests/presentation/PresentationTestSupport.h"

#include "kvx/presentation/ContentPresentationModelViewNode.h"
#include "kvx/presentation/ModelScene.h"

#include <string>
#include <vector>

// A change in a few words: "instance A", "instance -" (closing), "colour",
// "camera", "visibility 3/1", "modelling", "texture", "cut 2", "lock 8",
// "unlock 8", "options 1/-1/-1", "display 2".
inline std::string kvxChangeText(const KVXToolkit::KVXModelSceneChangeHandler* change)
{
    using KVXToolkit::KVXModelScene;
    // A real case: KVXRecordingScene stores null for a notified handler that is not a model scene
    // change.
    if (!change)
        return "null";
    // An instance change with an empty id is the one that closes an instance, shown as "-".
    if (auto* i = dynamic_cast<const KVXModelScene::_Y3DInstance*>(change))
        return "instance " + (i->getId().isEmpty() ? std::string("-") : kvxText(i->getId()));
    if (dynamic_cast<const KVXModelScene::_Y3DColor*>(change))
        return "colour";
    if (dynamic_cast<const KVXModelScene::_Y3DCamera*>(change))
        return "camera";
    if (auto* v = dynamic_cast<const KVXModelScene::_Y3DVisibility*>(change))
        return "visibility " + std::to_string(v->GetMask()) + "/" + std::to_string(v->GetValue());
    // Both matrices share one class and only the opcode tells them apart: 0x25 gives "modelling",
    // any other value "texture".
    if (auto* t = dynamic_cast<const KVXModelScene::_Y3DTransform*>(change))
        return t->Opcode() == 0x25 ? "modelling" : "texture";
    if (auto* c = dynamic_cast<const KVXModelScene::_Y3DCuttingPlanes*>(change))
        return "cut " + std::to_string(c->GetCount());
    // Locking and unlocking are one class too; the flag picks the word and the number is the
    // attribute's.
    if (auto* l = dynamic_cast<const KVXModelScene::_Y3DAttributeLock*>(change))
        return (l->isLocked() ? "lock " : "unlock ") + std::to_string(l->getAttribute());
    // The order is visibility, transparency, variation index: "options 1/-1/-1" has 1 for the
    // visibility and -1 for the other two.
    if (auto* o = dynamic_cast<const KVXModelScene::_Y3DInstanceOptions*>(change))
        return "options " + std::to_string(o->getVisibility()) + "/" + std::to_string(o->getTransparency()) + "/" +
               std::to_string(o->getGeometricVariationIndex());
    if (auto* d = dynamic_cast<const KVXModelScene::_Y3DDisplayMode*>(change))
        return "display " + std::to_string(d->getMode());
    return "unknown";
}

// A model scene that keeps whatever it is notified, as it comes, and logs
// the operations called on it.
class KVXRecordingScene : public KVXToolkit::KVXModelScene {
public:
    // The overrides below write their entry before they call the base class, so a call that throws
    // is still in the log.
    std::vector<std::string> log;
    // Handlers notified, as their addresses.
    std::vector<const void*> notified;

    // A reference to the scene's own list, not a copy, so it also shows changes notified later.
    const std::vector<KVXToolkit::KVXModelSceneChangeHandler*>& changes() const { return _changes; }
    // Every change in a few words, joined by ", ".
    std::string changeList() const
    {
        // The separator is added only when some text is already there: an instance "A" and a
        // colour give "instance A, colour".
        std::string out;
        for (auto* change : _changes)
            out += (out.empty() ? "" : ", ") + kvxChangeText(change);
        return out;
    }
    std::string calls() const
    {
        std::string out;
        for (const std::string& call : log)
            out += (out.empty() ? "" : ", ") + call;
        return out;
    }

    // Unlike the other overrides, this one does not call the base class, so none of the base's own
    // handling of a notification takes place. Each handler is stored, whatever its type and
    // whatever state the scene is in.
    void notify(BBaseOpcodeHandler* handler, int) override
    {
        auto* change = dynamic_cast<KVXToolkit::KVXModelSceneChangeHandler*>(handler);
        // This is the address of the BBaseOpcodeHandler part. Compare it with a pointer of that
        // type, since a pointer to another base of the same object may hold a different address.
        notified.push_back(handler);
        // Stored even when the cast gave null, so both lists stay equally long as far as
        // notifications fill them, and a foreign handler shows as "null".
        _changes.push_back(change);
    }
    void open() override
    {
        log.push_back("open");
        KVXModelScene::open();
    }
    void close() override
    {
        log.push_back("close");
        KVXModelScene::close();
    }
    void setCurrentInstanceID(const KVXCore::KVXString& id) override
    {
        log.push_back("instance " + kvxText(id));
        KVXModelScene::setCurrentInstanceID(id);
    }
    void setCamera(const Y3DCamera& camera, bool smooth) override
    {
        // Only the smooth flag reaches the log; the camera's values do not.
        log.push_back(smooth ? "camera smooth" : "camera");
        KVXModelScene::setCamera(camera, smooth);
    }
    void setVisibility(bool visible) override
    {
        log.push_back(visible ? "visible" : "invisible");
        KVXModelScene::setVisibility(visible);
    }
    void setTransparency(bool transparent) override
    {
        log.push_back(transparent ? "transparent" : "opaque");
        KVXModelScene::setTransparency(transparent);
    }
    void setGeometricVariationIndex(int index) override
    {
        log.push_back("variation " + std::to_string(index));
        KVXModelScene::setGeometricVariationIndex(index);
    }
    void lockAttribute(int attribute) override
    {
        log.push_back("lock " + std::to_string(attribute));
        KVXModelScene::lockAttribute(attribute);
    }
    void unlockAttribute(int attribute) override
    {
        log.push_back("unlock " + std::to_string(attribute));
        KVXModelScene::unlockAttribute(attribute);
    }
    void setDisplayMode(int mode) override
    {
        log.push_back("display " + std::to_string(mode));
        KVXModelScene::setDisplayMode(mode);
    }
};

// The scene's "ModelScene" element as the presentation document holds it.
inline std::string kvxSceneXML(KVXToolkit::KVXModelScene& scene)
{
    // The qualified name switches off virtual dispatch: KVXModelScene's own writer runs even when
    // the scene is of a derived class.
    return kvxSerialize([&](KVXToolkit::KVXXMLSerializer& s) { scene.KVXModelScene::serializeXML(s, 0x20); });
}

// Only x and the projection can be chosen; the ten values between them are fixed, so two cameras
// made here differ in nothing else.
inline Y3DCamera kvxCamera(float x = 1.0f, int32_t projection = 0)
{
    return Y3DCamera(x, 2, 3, 0, 0, 0, 0, 1, 0, 10, 5, projection);
}

// A colour change of the scene, notified; raises what the observer raises,
// deleting the handler first.
inline void kvxNotifyColour(KVXToolkit::KVXModelScene& scene, float red = 0.5f)
{
    BBaseOpcodeHandler& handler = scene.getColorHandler();
    auto& colour = dynamic_cast<TK_Color&>(handler);
    colour.SetChannelRGB(*colour.GetChannel(0), red, 0.0f, 0.0f, 0);
    try {
        // Once this returns normally, the handler is left to the observer and is not touched here
        // again.
        handler.NotifyObserver(0);
    } catch (...) {
        // On an exception the observer has not taken the handler, so it is still this function's
        // to delete. The bare throw passes on the same exception with its type intact.
        delete &handler;
        throw;
    }
}

// Reads the document into the resource as a section does.
inline void kvxReadInto(KVXToolkit::KVXContentPresentationResource& resource, const std::string& document)
{
    resource.startDocument();
    try {
        kvxParse(document, resource);
    } catch (...) {
        // Starting a document again drops what the broken one had already built, so a failed read
        // leaves an empty resource. endDocument is not called on this path.
        resource.startDocument();
        throw;
    }
    resource.endDocument();
}

// The presentation document the resource writes.
inline std::string kvxDocumentOf(KVXToolkit::KVXContentPresentationResource& resource)
{
    KVXCore::KVXUUID ids;
    return kvxSerialize(resource, KVXToolkit::kKVXXMLPresentation, &ids);
}

// Everything the stream holds; the stream is deleted.
inline std::string kvxDrained(KVXCore::KVXInputStream* stream)
{
    // Takes ownership at once, so the stream is freed even if a read throws. A null stream gives
    // an empty string.
    std::unique_ptr<KVXCore::KVXInputStream> owned(stream);
    std::string out;
    char buffer[256];
    while (owned && owned->available() > 0) {
        const size_t n = owned->read(buffer, sizeof buffer);
        // Without this, a stream that reports bytes as available but delivers none would keep the
        // loop running forever.
        if (n == 0)
            break;
        // Only the n bytes just read are valid: 600 bytes may arrive as 256, 256 and 88, and the
        // rest of the buffer is then left from the round before.
        out.append(buffer, n);
    }
    return out;
}

// The first model-view node the resource read, null when none.
inline KVXToolkit::KVXContentPresentationModelViewNode* kvxFirstModelView(
    KVXToolkit::KVXContentPresentationResource& resource)
{
    // The iterator is the caller's to delete, hence the unique_ptr. The node returned is not tied
    // to it and outlives it.
    std::unique_ptr<KVXCore::KVXVectorIterator<KVXToolkit::KVXContentPresentationNode*>> nodes(resource.getNodes());
    for (; nodes->valid(); nodes->next())
        if (auto* node = dynamic_cast<KVXToolkit::KVXContentPresentationModelViewNode*>(nodes->get()))
            return node;
    return nullptr;
}

// A document with one presentation, view and model-view node "m" around the scene elements.
inline std::string kvxWithScene(const std::string& scene, const std::string& nodeAttributes = std::string())
{
    // nodeAttributes is pasted directly behind id="m", so text that is not empty must begin with a
    // space. Both arguments go in as raw XML, without escaping.
    return "<ContentPresentation version=\"1.0\"><Presentations><Presentation id=\"p\"><Views><View id=\"v\">"
           "<Nodes><ModelViewNode id=\"m\"" +
           nodeAttributes + "><ModelScene>" + scene +
           "</ModelScene></ModelViewNode></Nodes></View></Views></Presentation></Presentations>"
           "</ContentPresentation>";
}

#endif
