/*
 * Implements the kinds of scene change and how each writes itself as XML. Some kinds build on a
 * toolkit opcode class and also work in a 3D stream; the others derive from a pseudo handler whose
 * Read and Write raise an exception, so they exist in XML only. A kind usually opens its element,
 * adds its values, lets the base class write the user attributes inside, and closes the element.
 * Instance changes differ: one change opens the element and a later one closes it, so the order in
 * which changes are serialized matters. ChangeOf and InstanceOf recover the change type from a
 * base pointer.
 */
#include "kvx/publisher/model/ModelSceneChanges.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

#include <new>
#include <type_traits>
#include <typeinfo>

namespace KVXToolkit {
namespace KVXModelSceneChanges {

using KVXCore::KVXString;

namespace {

// A copy of the change, or null when it cannot be allocated.
template <typename Kind>
KVXModelSceneChangeHandler* copyOf(const Kind& change)
{
    // The nothrow form covers only the memory of the object itself. Copying its members may still
    // throw bad_alloc, which is caught here so that both failures give null; other exceptions pass
    // through.
    try {
        return new (std::nothrow) Kind(change);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const char16_t* onOff(int16_t state)
{
    // Only 1 means on. Callers filter out negative values first, since those mean that the option
    // is not set.
    return state == 1 ? u"on" : u"off";
}

// For elements that hold a single attribute and no children.
void emptyElement(KVXXMLSerializer& serializer, const char16_t* element, const char16_t* attribute,
                  const KVXString& value)
{
    serializer.startElement(element);
    serializer.addAttribute(attribute, value);
    serializer.endElement();
}

} // namespace

// The XML-only base.

_Y3DXMLPseudoHandler::_Y3DXMLPseudoHandler() : BBaseOpcodeHandler(0xFF) {}

// Virtual bases are initialized by the most derived class, which is why KVXCoreMemory is named in
// the copy constructors. The opcode base is built afresh with 0xFF instead of being copied, and
// the change base drops the user attributes.
_Y3DXMLPseudoHandler::_Y3DXMLPseudoHandler(const _Y3DXMLPseudoHandler& other)
    : KVXCore::KVXCoreMemory(), BBaseOpcodeHandler(0xFF), KVXModelSceneChangeHandler(other)
{
}

_Y3DXMLPseudoHandler::~_Y3DXMLPseudoHandler() = default;

// Reached only if a change that exists in XML alone is used as a stream opcode; it raises instead
// of returning a status.
int _Y3DXMLPseudoHandler::Read(Y3DStreamToolkit&)
{
    KVX_THROW(KVXCore::KVXUnexpectedException, u"This handler cannot be materialized into the scene graph",
              "KVXToolkit::KVXModelScene::_Y3DXMLPseudoHandler::Read");
}

// The counterpart of Read: there is no opcode form to write, so this raises as well.
int _Y3DXMLPseudoHandler::Write(Y3DStreamToolkit&)
{
    KVX_THROW(KVXCore::KVXUnexpectedException, u"This handler cannot be serialized from the scene graph",
              "KVXToolkit::KVXModelScene::_Y3DXMLPseudoHandler::Write");
}

// Colour.

_Y3DColor::_Y3DColor() = default;

// The colour values come from TK_Color's copy; user attributes stay behind with the original.
_Y3DColor::_Y3DColor(const _Y3DColor& other)
    : KVXCore::KVXCoreMemory(), TK_Color(other), KVXModelSceneChangeHandler(other)
{
}

_Y3DColor::~_Y3DColor() = default;

KVXModelSceneChangeHandler* _Y3DColor::copy() const
{
    return copyOf(*this);
}

void _Y3DColor::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // The position in this table is the channel number, so its order must match the channel bits
    // tested below.
    static const char16_t* const kColourTypes[] = {u"diffuse", u"specular", u"mirror", u"transmission",
                                                   u"emission"};
    // One bit for each channel that is set. A value of 5, bits 0 and 2, writes a diffuse and a
    // mirror channel and skips the rest of the table.
    const int channels = GetChannels();
    serializer.startElement(u"Color");
    serializer.addAttribute(u"mask", GetMask());
    // Gloss and index are single numbers, so they become attributes of Color and must be added
    // before the Channels child is started.
    if (channels & (1 << TKO_Channel_Gloss))
        serializer.addAttribute(u"gloss", GetGloss());
    if (channels & (1 << TKO_Channel_Index))
        serializer.addAttribute(u"index", GetIndex());
    serializer.startElement(u"Channels");
    for (int i = 0; i < 5; ++i) {
        if (!(channels & (1 << i)))
            continue;
        const channel* c = GetChannel(i);
        serializer.startElement(u"Channel");
        serializer.addAttribute(u"type", KVXString(kColourTypes[i]));
        // A channel is given either by name or by its three colour components. A null or empty
        // name selects the components.
        if (c->m_name && c->m_name[0]) {
            serializer.addAttribute(u"name", KVXString(c->m_name));
        } else {
            serializer.addAttribute(u"red", c->m_rgb[0]);
            serializer.addAttribute(u"green", c->m_rgb[1]);
            serializer.addAttribute(u"blue", c->m_rgb[2]);
        }
        serializer.endElement();
    }
    // These two channels are written by name only and never with colour components, so they are
    // kept out of the loop above.
    for (int index : {int(TKO_Channel_Environment), int(TKO_Channel_Bump)}) {
        if (!(channels & (1 << index)))
            continue;
        const channel* c = GetChannel(index);
        serializer.startElement(u"Channel");
        serializer.addAttribute(u"type", KVXString(index == TKO_Channel_Bump ? u"bump" : u"environment"));
        // Only null is left out here; an empty name is still written, unlike in the loop above.
        if (c->m_name)
            serializer.addAttribute(u"name", KVXString(c->m_name));
        serializer.endElement();
    }
    // Closes Channels, so that the user attributes become a sibling of it inside Color.
    serializer.endElement();
    KVXModelSceneChangeHandler::serializeXML(serializer, flags);
    serializer.endElement();
}

// Cutting planes.

_Y3DCuttingPlanes::_Y3DCuttingPlanes() = default;

_Y3DCuttingPlanes::_Y3DCuttingPlanes(const _Y3DCuttingPlanes& other)
    : KVXCore::KVXCoreMemory(), TK_Cutting_Plane(other), KVXModelSceneChangeHandler(other)
{
}

_Y3DCuttingPlanes::~_Y3DCuttingPlanes() = default;

KVXModelSceneChangeHandler* _Y3DCuttingPlanes::copy() const
{
    return copyOf(*this);
}

void _Y3DCuttingPlanes::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    static const char16_t* const kCoefficients[] = {u"a", u"b", u"c", u"d"};
    serializer.startElement(u"CuttingPlane");
    serializer.addAttribute(u"count", GetCount());
    serializer.startElement(u"Planes");
    const float* planes = GetPlanes();
    // Planes lie one after another, four floats each: coefficient d of plane 1 is at 1 * 4 + 3 =
    // 7. With a count of 0 the Planes element is written empty and the array is not touched.
    for (int plane = 0; plane < GetCount(); ++plane) {
        serializer.startElement(u"Plane");
        for (int k = 0; k < 4; ++k)
            serializer.addAttribute(kCoefficients[k], planes[plane * 4 + k]);
        serializer.endElement();
    }
    serializer.endElement();
    KVXModelSceneChangeHandler::serializeXML(serializer, flags);
    serializer.endElement();
}

// Modelling and texture matrices.

_Y3DTransform::_Y3DTransform(unsigned char opcode) : TK_Matrix(opcode) {}

// Copying TK_Matrix must carry the opcode along, because serializeXML picks the element name from
// it.
_Y3DTransform::_Y3DTransform(const _Y3DTransform& other)
    : KVXCore::KVXCoreMemory(), TK_Matrix(other), KVXModelSceneChangeHandler(other)
{
}

_Y3DTransform::~_Y3DTransform() = default;

KVXModelSceneChangeHandler* _Y3DTransform::copy() const
{
    return copyOf(*this);
}

void _Y3DTransform::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // One class serves both matrix kinds. Opcode 0x25 gives ModellingMatrix and any other opcode
    // gives TextureMatrix, so a further matrix opcode would need its own case here.
    serializer.startElement(Opcode() == 0x25 ? u"ModellingMatrix" : u"TextureMatrix");
    // Writes the whole 4 by 4 matrix as one attribute of 16 numbers, in the order in which they
    // are stored.
    serializer.addAttribute(u"elements", GetMatrix(), 16);
    KVXModelSceneChangeHandler::serializeXML(serializer, flags);
    serializer.endElement();
}

// Visibility.

_Y3DVisibility::_Y3DVisibility() = default;

_Y3DVisibility::_Y3DVisibility(const _Y3DVisibility& other)
    : KVXCore::KVXCoreMemory(), TK_Visibility(other), KVXModelSceneChangeHandler(other)
{
}

_Y3DVisibility::~_Y3DVisibility() = default;

KVXModelSceneChangeHandler* _Y3DVisibility::copy() const
{
    return copyOf(*this);
}

void _Y3DVisibility::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    serializer.startElement(u"Visibility");
    // Mask and value are written side by side as they are held; nothing here combines them.
    serializer.addAttribute(u"mask", GetMask());
    serializer.addAttribute(u"value", GetValue());
    KVXModelSceneChangeHandler::serializeXML(serializer, flags);
    serializer.endElement();
}

// Camera.

_Y3DCamera::_Y3DCamera(const Y3DCamera& camera, bool smoothTransition)
    : Y3DCamera(camera), _smoothTransition(smoothTransition)
{
}

// Copies the camera itself and the transition flag; the pseudo handler part starts fresh, as its
// own copy constructor defines.
_Y3DCamera::_Y3DCamera(const _Y3DCamera& other)
    : KVXCore::KVXCoreMemory(), Y3DCamera(other), _Y3DXMLPseudoHandler(other),
      _smoothTransition(other._smoothTransition)
{
}

_Y3DCamera::~_Y3DCamera() = default;

KVXModelSceneChangeHandler* _Y3DCamera::copy() const
{
    return copyOf(*this);
}

void _Y3DCamera::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // Slots 0 to 2 hold the position, 3 to 5 the target, 6 to 8 the up vector, 9 and 10 the field
    // size. kNames follows the same order, so a change to one needs the same change in the other
    // and in the loop bound.
    float values[11];
    getPosition(values[0], values[1], values[2]);
    getTarget(values[3], values[4], values[5]);
    getUpVector(values[6], values[7], values[8]);
    getField(values[9], values[10]);
    static const char16_t* const kNames[] = {u"positionX", u"positionY", u"positionZ", u"targetX",
                                             u"targetY",   u"targetZ",   u"upVectorX", u"upVectorY",
                                             u"upVectorZ", u"fieldWidth", u"fieldHeight"};
    serializer.startElement(u"Camera");
    for (int i = 0; i < 11; ++i)
        serializer.addAttribute(kNames[i], values[i]);
    // Projection 0 is written as Orthographic and every other value as Perspective.
    serializer.addAttribute(u"projectionType", KVXString(getProjection() == 0 ? u"Orthographic" : u"Perspective"));
    serializer.addAttribute(u"smoothTransition", KVXString(_smoothTransition ? u"true" : u"false"));
    KVXModelSceneChangeHandler::serializeXML(serializer, flags);
    serializer.endElement();
}

// Attribute locks.

_Y3DAttributeLock::_Y3DAttributeLock() : _locked(false), _attribute(0) {}

_Y3DAttributeLock::_Y3DAttributeLock(bool locked, int32_t attribute) : _locked(locked), _attribute(attribute) {}

_Y3DAttributeLock::_Y3DAttributeLock(const _Y3DAttributeLock& other)
    : KVXCore::KVXCoreMemory(), _Y3DXMLPseudoHandler(other), _locked(other._locked), _attribute(other._attribute)
{
}

_Y3DAttributeLock::~_Y3DAttributeLock() = default;

KVXModelSceneChangeHandler* _Y3DAttributeLock::copy() const
{
    return copyOf(*this);
}

void _Y3DAttributeLock::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // Stays null for an attribute value outside the five known ones. The element is then written
    // without a type, and no error is raised.
    const char16_t* type = nullptr;
    switch (_attribute) {
    case kY3DAttributeColor:
        type = u"Color";
        break;
    case kY3DAttributeCuttingPlane:
        type = u"CuttingPlane";
        break;
    case kY3DAttributeModellingMatrix:
        type = u"ModellingMatrix";
        break;
    case kY3DAttributeTextureMatrix:
        type = u"TextureMatrix";
        break;
    case kY3DAttributeVisibility:
        type = u"Visibility";
        break;
    default:
        break;
    }
    // The lock state selects the element name and is not written as an attribute.
    serializer.startElement(_locked ? u"AttributeLock" : u"AttributeUnlock");
    if (type)
        serializer.addAttribute(u"type", KVXString(type));
    KVXModelSceneChangeHandler::serializeXML(serializer, flags);
    serializer.endElement();
}

// Instances.

_Y3DInstance::_Y3DInstance() = default;

_Y3DInstance::_Y3DInstance(const KVXString& id) : _id(id) {}

_Y3DInstance::_Y3DInstance(const _Y3DInstance& other)
    : KVXCore::KVXCoreMemory(), _Y3DXMLPseudoHandler(other), _id(other._id)
{
}

_Y3DInstance::~_Y3DInstance() = default;

KVXModelSceneChangeHandler* _Y3DInstance::copy() const
{
    return copyOf(*this);
}

// An instance takes two changes. One with an id starts InstanceAttributes and returns with the
// element still open; one with an empty id ends it. The sequence id "7", Visibility, empty id
// therefore gives a Visibility element nested in the element for instance 7. A closing change
// without an opening one before it would end whichever element is open at that point.
void _Y3DInstance::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // The changes recorded until the closing change are written inside.
    if (!_id.isEmpty()) {
        serializer.startElement(u"InstanceAttributes");
        serializer.addAttribute(u"id", _id);
        return;
    }
    // The closing change's user attributes must come before endElement to land inside the instance
    // element.
    KVXModelSceneChangeHandler::serializeXML(serializer, flags);
    serializer.endElement();
}

// Instance options.

_Y3DInstanceOptions::_Y3DInstanceOptions() : _visibility(-1), _transparency(-1), _geometricVariation(-1) {}

// A negative argument leaves that option unset; 0 is a real value and is written.
_Y3DInstanceOptions::_Y3DInstanceOptions(int16_t visibility, int16_t transparency, int32_t geometricVariation)
    : _visibility(visibility), _transparency(transparency), _geometricVariation(geometricVariation)
{
}

_Y3DInstanceOptions::_Y3DInstanceOptions(const _Y3DInstanceOptions& other)
    : KVXCore::KVXCoreMemory(), _Y3DXMLPseudoHandler(other), _visibility(other._visibility),
      _transparency(other._transparency), _geometricVariation(other._geometricVariation)
{
}

_Y3DInstanceOptions::~_Y3DInstanceOptions() = default;

KVXModelSceneChangeHandler* _Y3DInstanceOptions::copy() const
{
    return copyOf(*this);
}

// For visibility 1, transparency -1 and variation 3 this writes InstanceVisibility with state "on"
// and GeometricVariation with index 3, and nothing for transparency.
void _Y3DInstanceOptions::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // No element of its own: each set field is one element at this level.
    if (_visibility >= 0)
        emptyElement(serializer, u"InstanceVisibility", u"state", onOff(_visibility));
    if (_transparency >= 0)
        emptyElement(serializer, u"InstanceTransparency", u"state", onOff(_transparency));
    if (_geometricVariation >= 0) {
        serializer.startElement(u"GeometricVariation");
        serializer.addAttribute(u"index", int(_geometricVariation));
        serializer.endElement();
    }
    // With no enclosing element of this change, the user attributes land directly in the parent
    // element.
    KVXModelSceneChangeHandler::serializeXML(serializer, flags);
}

// Display mode.

_Y3DDisplayMode::_Y3DDisplayMode() : _mode(0) {}

_Y3DDisplayMode::_Y3DDisplayMode(int32_t mode) : _mode(mode) {}

_Y3DDisplayMode::_Y3DDisplayMode(const _Y3DDisplayMode& other)
    : KVXCore::KVXCoreMemory(), _Y3DXMLPseudoHandler(other), _mode(other._mode)
{
}

_Y3DDisplayMode::~_Y3DDisplayMode() = default;

KVXModelSceneChangeHandler* _Y3DDisplayMode::copy() const
{
    return copyOf(*this);
}

void _Y3DDisplayMode::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    serializer.startElement(u"DisplayMode");
    // Only 1 and 2 have names of their own. Every other mode, the default 0 included, is written
    // as ShadedWithEdges.
    serializer.addAttribute(u"mode", KVXString(_mode == 1 ? u"Shaded" : _mode == 2 ? u"Edges" : u"ShadedWithEdges"));
    KVXModelSceneChangeHandler::serializeXML(serializer, flags);
    serializer.endElement();
}

namespace {

// Calls each(kind pointer) with a null pointer of every kind, until one
// answers true.
template <typename Each>
bool forEachKind(Each each)
{
    // The pointers carry only a type and must not be dereferenced. The || chain stops at the first
    // true answer. A new kind belongs in this list; without it ChangeOf still works, through its
    // slower dynamic_cast.
    return each(static_cast<_Y3DColor*>(nullptr)) || each(static_cast<_Y3DVisibility*>(nullptr)) ||
           each(static_cast<_Y3DTransform*>(nullptr)) || each(static_cast<_Y3DCuttingPlanes*>(nullptr)) ||
           each(static_cast<_Y3DInstance*>(nullptr)) || each(static_cast<_Y3DCamera*>(nullptr)) ||
           each(static_cast<_Y3DAttributeLock*>(nullptr)) || each(static_cast<_Y3DInstanceOptions*>(nullptr)) ||
           each(static_cast<_Y3DDisplayMode*>(nullptr));
}

} // namespace

// Finds the change side of an opcode handler, or null when the handler is null or is no change.
// The result points into the same object, so ownership does not move.
KVXModelSceneChangeHandler* ChangeOf(BBaseOpcodeHandler* handler)
{
    if (!handler)
        return nullptr;
    // Taken from the dereferenced pointer, so this is the object's actual class and not
    // BBaseOpcodeHandler.
    const std::type_info& type = typeid(*handler);
    KVXModelSceneChangeHandler* change = nullptr;
    if (forEachKind([&](auto* kind) {
            typedef std::remove_pointer_t<decltype(kind)> Kind;
            // Compares addresses, which is quick but can miss: a class derived from a kind does
            // not match, nor does a type whose type_info exists twice across shared libraries. A
            // miss is harmless because the dynamic_cast below settles it.
            if (&type != &typeid(Kind))
                return false;
            // The exact class is known here, so a static_cast is enough. The assignment then
            // converts from the kind to its change base, which may adjust the address; casting the
            // handler pointer straight across would not be possible statically.
            change = static_cast<Kind*>(handler);
            return true;
        }))
        return change;
    return dynamic_cast<KVXModelSceneChangeHandler*>(handler);
}

// Answers the change as an instance change, or null for null and for other kinds. The exact match
// is tried first, then the known kinds are ruled out.
const _Y3DInstance* InstanceOf(const KVXModelSceneChangeHandler* change)
{
    if (!change)
        return nullptr;
    const std::type_info& type = typeid(*change);
    if (&type == &typeid(_Y3DInstance))
        return static_cast<const _Y3DInstance*>(change);
    // The other kinds derive from no instance change.
    if (forEachKind([&](auto* kind) { return &type == &typeid(std::remove_pointer_t<decltype(kind)>); }))
        return nullptr;
    // Reached only when no address matched, for instance by a class derived from one of the kinds.
    return dynamic_cast<const _Y3DInstance*>(change);
}

} // namespace KVXModelSceneChanges
} // namespace KVXToolkit
