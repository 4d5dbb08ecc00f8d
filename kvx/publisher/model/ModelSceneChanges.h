#ifndef KVX_PUBLISHER_MODEL_MODELSCENECHANGES_H
#define KVX_PUBLISHER_MODEL_MODELSCENECHANGES_H

#include "kvx/publisher/model/ModelSceneChangeHandler.h"
#include "kvx/publisher/model/TKColor.h"
#include "kvx/publisher/model/TKCuttingPlane.h"
#include "kvx/publisher/model/TKMatrix.h"
#include "kvx/publisher/model/TKVisibility.h"
#include "kvx/publisher/model/Y3DCamera.h"

#include <typeinfo>

namespace KVXToolkit {

// The nine kinds of scene change. The model scene takes them in as its own
// nested names (KVXModelScene::_Y3DColor and so on). Four carry a real 3D
// stream opcode; the five XML-only kinds refuse to be read or written as one.
namespace KVXModelSceneChanges {

// The base of the XML-only kinds: an opcode handler in name only.
class _Y3DXMLPseudoHandler : public BBaseOpcodeHandler, public KVXModelSceneChangeHandler {
public:
    _Y3DXMLPseudoHandler();
    _Y3DXMLPseudoHandler(const _Y3DXMLPseudoHandler& other);
    ~_Y3DXMLPseudoHandler() override;

    // Both raise KVXUnexpectedException.
    int Read(Y3DStreamToolkit& tk) override;
    int Write(Y3DStreamToolkit& tk) override;
};

class _Y3DColor : public TK_Color, public KVXModelSceneChangeHandler {
public:
    _Y3DColor();
    _Y3DColor(const _Y3DColor& other);
    ~_Y3DColor() override;

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    KVXModelSceneChangeHandler* copy() const override;
    bool needsInstance() const override { return true; }
};

class _Y3DCuttingPlanes : public TK_Cutting_Plane, public KVXModelSceneChangeHandler {
public:
    _Y3DCuttingPlanes();
    _Y3DCuttingPlanes(const _Y3DCuttingPlanes& other);
    ~_Y3DCuttingPlanes() override;

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    KVXModelSceneChangeHandler* copy() const override;
    bool needsInstance() const override { return false; }
};

// A modelling matrix (opcode 0x25) or a texture matrix (0x24).
class _Y3DTransform : public TK_Matrix, public KVXModelSceneChangeHandler {
public:
    explicit _Y3DTransform(unsigned char opcode);
    _Y3DTransform(const _Y3DTransform& other);
    ~_Y3DTransform() override;

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    KVXModelSceneChangeHandler* copy() const override;
    bool needsInstance() const override { return true; }
};

class _Y3DVisibility : public TK_Visibility, public KVXModelSceneChangeHandler {
public:
    _Y3DVisibility();
    _Y3DVisibility(const _Y3DVisibility& other);
    ~_Y3DVisibility() override;

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    KVXModelSceneChangeHandler* copy() const override;
    bool needsInstance() const override { return true; }
};

class _Y3DCamera : public Y3DCamera, public _Y3DXMLPseudoHandler {
public:
    _Y3DCamera(const Y3DCamera& camera, bool smoothTransition);
    _Y3DCamera(const _Y3DCamera& other);
    ~_Y3DCamera() override;

    bool getSmoothTransition() const { return _smoothTransition; }

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    KVXModelSceneChangeHandler* copy() const override;
    bool needsInstance() const override { return false; }

private:
    bool _smoothTransition;
};

// Attribute codes that have names in the XML.
enum Y3DAttributeCode : int32_t {
    kY3DAttributeColor = 2,
    kY3DAttributeCuttingPlane = 4,
    kY3DAttributeModellingMatrix = 8,
    kY3DAttributeTextureMatrix = 16,
    kY3DAttributeVisibility = 32,
};

class _Y3DAttributeLock : public _Y3DXMLPseudoHandler {
public:
    _Y3DAttributeLock();
    _Y3DAttributeLock(bool locked, int32_t attribute);
    _Y3DAttributeLock(const _Y3DAttributeLock& other);
    ~_Y3DAttributeLock() override;

    bool isLocked() const { return _locked; }
    int32_t getAttribute() const { return _attribute; }

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    KVXModelSceneChangeHandler* copy() const override;
    bool needsInstance() const override { return true; }

private:
    bool _locked;
    int32_t _attribute;
};

// With an id it opens the changes of that instance; with an empty id it
// closes the innermost open one.
class _Y3DInstance : public _Y3DXMLPseudoHandler {
public:
    _Y3DInstance();
    explicit _Y3DInstance(const KVXCore::KVXString& id);
    _Y3DInstance(const _Y3DInstance& other);
    ~_Y3DInstance() override;

    const KVXCore::KVXString& getId() const { return _id; }

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    KVXModelSceneChangeHandler* copy() const override;
    bool needsInstance() const override { return false; }

private:
    KVXCore::KVXString _id;
};

// Each field is -1 when unset; visibility and transparency are otherwise 0 or 1.
class _Y3DInstanceOptions : public _Y3DXMLPseudoHandler {
public:
    _Y3DInstanceOptions();
    _Y3DInstanceOptions(int16_t visibility, int16_t transparency, int32_t geometricVariation);
    _Y3DInstanceOptions(const _Y3DInstanceOptions& other);
    ~_Y3DInstanceOptions() override;

    int16_t getVisibility() const { return _visibility; }
    int16_t getTransparency() const { return _transparency; }
    int32_t getGeometricVariationIndex() const { return _geometricVariation; }

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    KVXModelSceneChangeHandler* copy() const override;
    bool needsInstance() const override { return true; }

private:
    int16_t _visibility;
    int16_t _transparency;
    int32_t _geometricVariation;
};

// 1 shaded, 2 edges, 3 (or any other value) shaded with edges.
class _Y3DDisplayMode : public _Y3DXMLPseudoHandler {
public:
    _Y3DDisplayMode();
    explicit _Y3DDisplayMode(int32_t mode);
    _Y3DDisplayMode(const _Y3DDisplayMode& other);
    ~_Y3DDisplayMode() override;

    int32_t getMode() const { return _mode; }

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    KVXModelSceneChangeHandler* copy() const override;
    bool needsInstance() const override { return false; }

private:
    int32_t _mode;
};

// The change a handler is, or null for one that is no change. A cast
// across the handler hierarchy is slow, above all a failed one: the exact
// type of the nine kinds decides first, and only another type is cast.
// The exact tests compare the type records' addresses, not their names
// (a compare of names runs a long common prefix per kind); a record
// repeated in another library fails them and takes the cast, which gives
// the same answer.
KVXModelSceneChangeHandler* ChangeOf(BBaseOpcodeHandler* handler);
// The instance change a change is (of the kind or derived from it), or null.
const _Y3DInstance* InstanceOf(const KVXModelSceneChangeHandler* change);
// The handler as the Target it is, or null; a handler of the exact Kind
// (the kind a scene makes for that target) is taken without the cast.
template <typename Target, typename Kind>
Target* As(BBaseOpcodeHandler* handler)
{
    if (handler && &typeid(*handler) == &typeid(Kind))
        return static_cast<Kind*>(handler);
    return dynamic_cast<Target*>(handler);
}

} // namespace KVXModelSceneChanges

} // namespace KVXToolkit

#endif
