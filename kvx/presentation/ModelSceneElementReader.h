#ifndef KVX_PRESENTATION_MODELSCENEELEMENTREADER_H
#define KVX_PRESENTATION_MODELSCENEELEMENTREADER_H

#include "kvx/package/xml/XML.h"

#include <memory>
#include <vector>

class BBaseOpcodeHandler;

namespace KVXToolkit {

class KVXModelScene;

// The half of the presentation reader that turns the scene-change elements
// inside a model-view node back into calls on the node's scene. A handler
// the scene hands out for a "Color", "ModellingMatrix", "TextureMatrix",
// "Visibility" or "CuttingPlane" element is this reader's until that
// element ends, when it goes to the scene; one left behind (its element
// never ended, or another change element began inside it) is deleted, so
// no handler is ever recorded or deleted twice.
class KVXModelSceneElementReader {
public:
    // The most planes one "CuttingPlane" element takes; a larger count skips it.
    static const int kMaximumPlanes = 4096;

    KVXModelSceneElementReader();
    ~KVXModelSceneElementReader();

    // An element starting at the depth; the scene is that of the current
    // node when it is a model-view node, else null. Elements that lack what
    // they need are passed over.
    void start(const char* name, KVXXMLAttributes attributes, KVXModelScene* scene, int depth);
    // The element that started at the depth ends.
    void end(const char* name, int depth);
    // Drops the handler held and the planes.
    void reset();

private:
    KVXModelSceneElementReader(const KVXModelSceneElementReader&) = delete;
    KVXModelSceneElementReader& operator=(const KVXModelSceneElementReader&) = delete;

    // The change the scene handed out becomes the one held for the element.
    void _hold(BBaseOpcodeHandler& handler, int depth);
    void _channel(KVXXMLAttributes attributes);
    void _plane(KVXXMLAttributes attributes);
    void _userAttributes(KVXXMLAttributes attributes);

    std::unique_ptr<BBaseOpcodeHandler> _pending;
    int _pendingDepth;
    // The planes of the open "CuttingPlane", four floats each, at most its count.
    std::vector<float> _planes;
    int _planeCount;
    bool _planesOpen;
};

} // namespace KVXToolkit

#endif
