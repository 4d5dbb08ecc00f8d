/*
 * Turns each editing call on a 3D scene into a newly allocated change object and writes the
 * recorded changes out as XML. The handler getters return a change for the caller to fill and
 * notify later, while the setters build a complete one and notify at once; both bind it to this
 * scene first, so NotifyObserver comes back here. The instance setters and close keep
 * _instanceOpen in step with the brackets they queue. Writing does not rely on that flag: it
 * counts the brackets found in the list.
 */
#include "kvx/presentation/ModelScene.h"

#include "kvx/package/content/Instance.h"
#include "kvx/package/writer/XMLSerializer.h"

#include <memory>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXModelScene::KVXModelScene() : KVXXMLSerializable(KVXString()), _instanceOpen(false) {}

KVXModelScene::~KVXModelScene()
{
    for (auto change = _changes.rbegin(); change != _changes.rend(); ++change)
        delete *change;
}

template <typename Kind, typename... Arguments>
BBaseOpcodeHandler& KVXModelScene::_handOut(const char* function, Arguments&&... arguments)
{
    Kind* change = _NewChange<Kind>(function, std::forward<Arguments>(arguments)...);
    change->SetObserver(this);
    return *change;
}

template <typename Kind, typename... Arguments>
void KVXModelScene::_queue(const char* function, Arguments&&... arguments)
{
    // Until release, the pointer here owns the change, so an exception from NotifyObserver deletes
    // it. An observer that throws must therefore not have kept the pointer, or the change would be
    // deleted twice.
    std::unique_ptr<Kind> change(_NewChange<Kind>(function, std::forward<Arguments>(arguments)...));
    change->SetObserver(this);
    change->NotifyObserver(0);
    // The observer has it now.
    change.release();
}

BBaseOpcodeHandler& KVXModelScene::getColorHandler()
{
    return _handOut<_Y3DColor>("KVXToolkit::KVXModelScene::getColorHandler");
}

BBaseOpcodeHandler& KVXModelScene::getModellingMatrixHandler()
{
    // Both matrix getters build the same kind of change; only this byte tells them apart, 0x25
    // here and 0x24 for the texture matrix.
    return _handOut<_Y3DTransform>("KVXToolkit::KVXModelScene::getModellingMatrixHandler", (unsigned char)0x25);
}

BBaseOpcodeHandler& KVXModelScene::getVisibilityHandler()
{
    return _handOut<_Y3DVisibility>("KVXToolkit::KVXModelScene::getVisibilityHandler");
}

BBaseOpcodeHandler& KVXModelScene::getCuttingPlaneHandler()
{
    return _handOut<_Y3DCuttingPlanes>("KVXToolkit::KVXModelScene::getCuttingPlaneHandler");
}

BBaseOpcodeHandler& KVXModelScene::getTextureMatrixHandler()
{
    return _handOut<_Y3DTransform>("KVXToolkit::KVXModelScene::getTextureMatrixHandler", (unsigned char)0x24);
}

void KVXModelScene::setCurrentInstance(KVXInstance* instance)
{
    if (!instance)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"An instance must be provided",
                  "KVXToolkit::KVXModelScene::setCurrentInstance");
    setCurrentInstanceID(instance->id());
}

void KVXModelScene::setCurrentInstanceID(const KVXString& id)
{
    static const char* const kFunction = "KVXToolkit::KVXModelScene::setCurrentInstanceID";
    // Checked before anything is queued, so a refused id leaves the instance that was open still
    // open.
    if (id.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"An instance id must be provided", kFunction);
    // Each flag moves only once the observer has taken the change.
    if (_instanceOpen) {
        // Built without an id, this is the closing change. Selecting B while A is open queues the
        // closing change and then B; selecting A again also closes and reopens it, as the ids are
        // not compared.
        _queue<_Y3DInstance>(kFunction);
        _instanceOpen = false;
    }
    _queue<_Y3DInstance>(kFunction, id);
    _instanceOpen = true;
}

void KVXModelScene::setCamera(const Y3DCamera& camera, bool smoothTransition)
{
    _queue<_Y3DCamera>("KVXToolkit::KVXModelScene::setCamera", camera, smoothTransition);
}

void KVXModelScene::setGeometricVariationIndex(int index)
{
    // The arguments are visibility, transparency and variation index, with -1 for those a call
    // does not set: setVisibility(true) passes 1, -1, -1.
    _queue<_Y3DInstanceOptions>("KVXToolkit::KVXModelScene::setGeometricVariationIndex", int16_t(-1), int16_t(-1),
                                int32_t(index));
}

void KVXModelScene::setVisibility(bool visible)
{
    _queue<_Y3DInstanceOptions>("KVXToolkit::KVXModelScene::setVisibility", int16_t(visible ? 1 : 0), int16_t(-1),
                                int32_t(-1));
}

void KVXModelScene::setTransparency(bool transparent)
{
    _queue<_Y3DInstanceOptions>("KVXToolkit::KVXModelScene::setTransparency", int16_t(-1),
                                int16_t(transparent ? 1 : 0), int32_t(-1));
}

void KVXModelScene::lockAttribute(int attribute)
{
    _queue<_Y3DAttributeLock>("KVXToolkit::KVXModelScene::lockAttribute", true, int32_t(attribute));
}

void KVXModelScene::unlockAttribute(int attribute)
{
    _queue<_Y3DAttributeLock>("KVXToolkit::KVXModelScene::unlockAttribute", false, int32_t(attribute));
}

void KVXModelScene::setDisplayMode(int mode)
{
    _queue<_Y3DDisplayMode>("KVXToolkit::KVXModelScene::setDisplayMode", int32_t(mode));
}

void KVXModelScene::open() {}

void KVXModelScene::close()
{
    // A second close, or one with no instance selected, queues nothing.
    if (!_instanceOpen)
        return;
    _queue<_Y3DInstance>("KVXToolkit::KVXModelScene::close");
    _instanceOpen = false;
}

void KVXModelScene::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    serializer.startElement(u"ModelScene");
    // Counts the instance elements still open. For the ids empty, A, empty, B, the first is
    // skipped, A raises the count to 1, the next empty id returns it to 0, and B leaves 1 for the
    // loop after the changes to end.
    size_t open = 0;
    for (KVXModelSceneChangeHandler* change : _changes) {
        if (const auto* instance = dynamic_cast<const _Y3DInstance*>(change)) {
            if (!instance->getId().isEmpty()) {
                ++open;
            } else if (open == 0) {
                // Ending an element here would end "ModelScene" itself.
                continue;
            } else {
                --open;
            }
        }
        change->serializeXML(serializer, flags);
    }
    for (; open > 0; --open)
        serializer.endElement();
    serializer.endElement();
}

} // namespace KVXToolkit
