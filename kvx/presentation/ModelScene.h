#ifndef KVX_PRESENTATION_MODELSCENE_H
#define KVX_PRESENTATION_MODELSCENE_H

#include "kvx/publisher/model/HandlerBuilders.h"
#include "kvx/publisher/model/ModelSceneChanges.h"

#include "kvx/package/xml/XML.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/String.h"

#include <new>
#include <utility>
#include <vector>

namespace KVXToolkit {

class KVXInstance;

// The editing interface of a 3D view: the handler getters of the three
// builders (colour, modelling and texture matrix, visibility and cutting
// planes; every other getter raises) and direct setters for the camera, the
// display mode, the current instance and its options and attribute locks.
// Every edit becomes a scene change that goes to the scene's observer; the
// observer decides what to keep and appends it to the change list, which
// the scene owns and writes in order as "ModelScene".
//
// Changes of one instance are bracketed in the list: an instance change
// with the instance's id opens the bracket, one with an empty id closes it.
class KVXModelScene : public KVXAttributeHandlerBuilder,
                      public KVXGeometryHandlerBuilder,
                      public KVXFeatureHandlerBuilder,
                      public BaseOpcodeHandlerObserver,
                      public KVXXMLSerializable {
public:
    typedef KVXModelSceneChanges::_Y3DXMLPseudoHandler _Y3DXMLPseudoHandler;
    typedef KVXModelSceneChanges::_Y3DColor _Y3DColor;
    typedef KVXModelSceneChanges::_Y3DCuttingPlanes _Y3DCuttingPlanes;
    typedef KVXModelSceneChanges::_Y3DTransform _Y3DTransform;
    typedef KVXModelSceneChanges::_Y3DVisibility _Y3DVisibility;
    typedef KVXModelSceneChanges::_Y3DCamera _Y3DCamera;
    typedef KVXModelSceneChanges::_Y3DAttributeLock _Y3DAttributeLock;
    typedef KVXModelSceneChanges::_Y3DInstance _Y3DInstance;
    typedef KVXModelSceneChanges::_Y3DInstanceOptions _Y3DInstanceOptions;
    typedef KVXModelSceneChanges::_Y3DDisplayMode _Y3DDisplayMode;

    KVXModelScene();
    // Deletes the changes, the last first.
    ~KVXModelScene() override;

    // Each hands out a new change bound to the scene, not yet recorded: the
    // caller fills it and calls NotifyObserver(0), after which the observer
    // owns it. One never notified stays the caller's to delete.
    BBaseOpcodeHandler& getColorHandler() override;
    BBaseOpcodeHandler& getModellingMatrixHandler() override;
    BBaseOpcodeHandler& getVisibilityHandler() override;
    BBaseOpcodeHandler& getCuttingPlaneHandler() override;
    BBaseOpcodeHandler& getTextureMatrixHandler() override;

    // Each queues its change through the observer at once.
    virtual void setCurrentInstance(KVXInstance* instance);
    // Closes an open instance first. An empty id is refused
    // (KVXInvalidArgumentException): it is the closing marker.
    virtual void setCurrentInstanceID(const KVXCore::KVXString& id);
    virtual void setCamera(const Y3DCamera& camera, bool smoothTransition);
    virtual void setGeometricVariationIndex(int index);
    virtual void setVisibility(bool visible);
    virtual void setTransparency(bool transparent);
    virtual void lockAttribute(int attribute);
    virtual void unlockAttribute(int attribute);
    // 1 shaded, 2 edges, 3 shaded with edges.
    virtual void setDisplayMode(int mode);
    // Nothing; a replay calls it before the first change.
    virtual void open();
    // Closes an open instance.
    virtual void close();

    // "ModelScene" with every change in order. The instance brackets become
    // "InstanceAttributes" elements; a closing change without an open
    // bracket is passed over and a bracket left open is closed, so the
    // element always ends where it began.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    bool instanceOpen() const { return _instanceOpen; }
    const KVXCore::KVXString& currentInstanceID() const { return _currentInstanceId; }

protected:
    // A new change; KVXMemoryException "Failed to allocate handler" naming
    // the function when there is no memory for it.
    template <typename Kind, typename... Arguments>
    static Kind* _NewChange(const char* function, Arguments&&... arguments)
    {
        Kind* made = nullptr;
        try {
            made = new (std::nothrow) Kind(std::forward<Arguments>(arguments)...);
        } catch (const std::bad_alloc&) {
            made = nullptr;
        }
        if (!made)
            KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate handler", function);
        return made;
    }

    // The recorded changes, in arrival order; owned.
    std::vector<KVXModelSceneChangeHandler*> _changes;
    bool _instanceOpen;
    KVXCore::KVXString _currentInstanceId;

private:
    KVXModelScene(const KVXModelScene&) = delete;
    KVXModelScene& operator=(const KVXModelScene&) = delete;

    // A new change bound to the scene, handed out unrecorded.
    template <typename Kind, typename... Arguments>
    BBaseOpcodeHandler& _handOut(const char* function, Arguments&&... arguments);
    // A new change sent through the observer; discarded when the observer refuses it.
    template <typename Kind, typename... Arguments>
    void _queue(const char* function, Arguments&&... arguments);
};

} // namespace KVXToolkit

#endif
