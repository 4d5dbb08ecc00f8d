#include "kvx/presentation/ModelSceneElementReader.h"

#include "kvx/presentation/ModelScene.h"
#include "kvx/presentation/utility/AttributeLookup.h"

#include "kvxcore/strings/String.h"

#include <cfloat>
#include <cstring>
#include <string>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

const auto attribute = KVXPresentationAttribute;
const auto is = KVXPresentationTextIs;

// A fraction as a float; magnitudes beyond the float range become its largest
// value, which is written and read back as itself.
float fraction(const char* text)
{
    const double value = KVXString::ParseDouble(text ? text : "");
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return float(value);
}

int32_t integer(const char* text)
{
    int32_t value = 0;
    KVXXMLParseIntegers(text, &value, 1);
    return value;
}

// Up to count numbers from the text, split at runs of blanks; how many it held.
size_t fractions(const char* text, float* values, size_t count)
{
    size_t n = 0;
    // A matrix is sixteen short numbers: each is ended on the stack, and
    // only a longer one takes a string.
    char room[64];
    std::string token;
    for (const char* p = text; *p && n < count;) {
        while (*p == ' ')
            ++p;
        const char* start = p;
        while (*p && *p != ' ')
            ++p;
        const size_t length = size_t(p - start);
        if (length == 0)
            continue;
        const char* number = room;
        if (length < sizeof room) {
            std::memcpy(room, start, length);
            room[length] = 0;
        } else {
            token.assign(start, length);
            number = token.c_str();
        }
        values[n++] = fraction(number);
    }
    return n;
}

// A camera's attributes: the eleven values in the order of its
// constructor, then the projection type and the smooth transition.
const size_t kCameraValues = 11;
const int kProjectionSlot = 11;
const int kSmoothSlot = 12;
const size_t kCameraSlots = 13;

// The slot of "<stem>X", "<stem>Y" or "<stem>Z" from the slot of its X;
// -1 for any other ending.
int axisSlot(const char* ending, int xSlot)
{
    return ending[0] >= 'X' && ending[0] <= 'Z' && ending[1] == 0 ? xSlot + (ending[0] - 'X') : -1;
}

// The slot of a camera attribute's name; -1 for a name the camera does not take.
int cameraSlot(const char* name)
{
    switch (name[0]) {
    case 'p':
        if (std::strncmp(name, "position", 8) == 0)
            return axisSlot(name + 8, 0);
        return std::strcmp(name, "projectionType") == 0 ? kProjectionSlot : -1;
    case 't':
        return std::strncmp(name, "target", 6) == 0 ? axisSlot(name + 6, 3) : -1;
    case 'u':
        return std::strncmp(name, "upVector", 8) == 0 ? axisSlot(name + 8, 6) : -1;
    case 'f':
        if (std::strcmp(name, "fieldWidth") == 0)
            return 9;
        return std::strcmp(name, "fieldHeight") == 0 ? 10 : -1;
    case 's':
        return std::strcmp(name, "smoothTransition") == 0 ? kSmoothSlot : -1;
    default:
        return -1;
    }
}

// The code of an attribute-lock type; 0 for a type without one.
int32_t lockCode(const char* type)
{
    static const struct {
        const char* name;
        int32_t code;
    } kCodes[] = {
        {"Color", KVXModelSceneChanges::kY3DAttributeColor},
        {"CuttingPlane", KVXModelSceneChanges::kY3DAttributeCuttingPlane},
        {"ModellingMatrix", KVXModelSceneChanges::kY3DAttributeModellingMatrix},
        {"TextureMatrix", KVXModelSceneChanges::kY3DAttributeTextureMatrix},
        {"Visibility", KVXModelSceneChanges::kY3DAttributeVisibility},
    };
    for (const auto& entry : kCodes)
        if (is(type, entry.name))
            return entry.code;
    return 0;
}

int32_t displayMode(const char* mode)
{
    if (is(mode, "Shaded"))
        return 1;
    if (is(mode, "Edges"))
        return 2;
    if (is(mode, "ShadedWithEdges"))
        return 3;
    return 0;
}

} // namespace

KVXModelSceneElementReader::KVXModelSceneElementReader() : _pendingDepth(-1), _planeCount(0), _planesOpen(false) {}

KVXModelSceneElementReader::~KVXModelSceneElementReader() = default;

void KVXModelSceneElementReader::reset()
{
    _pending.reset();
    _pendingDepth = -1;
    _planes.clear();
    _planes.shrink_to_fit();
    _planeCount = 0;
    _planesOpen = false;
}

void KVXModelSceneElementReader::_hold(BBaseOpcodeHandler& handler, int depth)
{
    // Held before anything else can fail; one held before is dropped.
    _pending.reset(&handler);
    _pendingDepth = depth;
}

void KVXModelSceneElementReader::start(const char* name, KVXXMLAttributes attributes, KVXModelScene* scene, int depth)
{
    if (is(name, "UserAttributes")) {
        _userAttributes(attributes);
        return;
    }
    if (!scene)
        return;
    if (is(name, "Camera")) {
        // Each name's first value, all in one pass over the attributes.
        const char* found[kCameraSlots] = {};
        for (size_t i = 0; attributes && attributes[i]; i += 2) {
            const int slot = cameraSlot(attributes[i]);
            if (slot >= 0 && !found[slot])
                found[slot] = attributes[i + 1] ? attributes[i + 1] : "";
        }
        if (!found[0])
            return;
        float v[kCameraValues];
        for (size_t i = 0; i < kCameraValues; ++i)
            v[i] = fraction(found[i]);
        const Y3DCamera camera(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                               is(found[kProjectionSlot], "Perspective") ? 1 : 0);
        scene->setCamera(camera, is(found[kSmoothSlot], "true"));
    } else if (is(name, "InstanceAttributes")) {
        // Without an id there is no instance to open: an empty id is the closing marker.
        const char* id = attribute(attributes, "id");
        if (id && *id)
            scene->setCurrentInstanceID(KVXString(id));
    } else if (is(name, "ModellingMatrix") || is(name, "TextureMatrix")) {
        const char* elements = attribute(attributes, "elements");
        float matrix[16];
        if (!elements || fractions(elements, matrix, 16) < 16)
            return;
        BBaseOpcodeHandler& handler =
            name[0] == 'M' ? scene->getModellingMatrixHandler() : scene->getTextureMatrixHandler();
        _hold(handler, depth);
        if (TK_Matrix* transform = KVXModelSceneChanges::As<TK_Matrix, KVXModelScene::_Y3DTransform>(&handler))
            transform->SetMatrix(matrix);
    } else if (is(name, "Visibility")) {
        const char* mask = attribute(attributes, "mask");
        const char* value = attribute(attributes, "value");
        if (!mask || !value)
            return;
        BBaseOpcodeHandler& handler = scene->getVisibilityHandler();
        _hold(handler, depth);
        if (TK_Visibility* visibility =
                KVXModelSceneChanges::As<TK_Visibility, KVXModelScene::_Y3DVisibility>(&handler)) {
            visibility->SetMask(integer(mask));
            visibility->SetValue(integer(value));
        }
    } else if (is(name, "InstanceVisibility")) {
        scene->setVisibility(is(attribute(attributes, "state"), "on"));
    } else if (is(name, "InstanceTransparency")) {
        scene->setTransparency(is(attribute(attributes, "state"), "on"));
    } else if (is(name, "GeometricVariation")) {
        if (const char* index = attribute(attributes, "index"))
            scene->setGeometricVariationIndex(integer(index));
    } else if (is(name, "Color")) {
        BBaseOpcodeHandler& handler = scene->getColorHandler();
        _hold(handler, depth);
        if (TK_Color* colour = KVXModelSceneChanges::As<TK_Color, KVXModelScene::_Y3DColor>(&handler)) {
            if (const char* mask = attribute(attributes, "mask"))
                colour->SetMask(integer(mask));
            if (const char* gloss = attribute(attributes, "gloss"))
                colour->SetGloss(fraction(gloss));
            if (const char* index = attribute(attributes, "index"))
                colour->SetIndex(fraction(index));
        }
    } else if (is(name, "Channel")) {
        _channel(attributes);
    } else if (is(name, "CuttingPlane")) {
        _planes.clear();
        _planesOpen = false;
        // No count is no plane: a change that clears the cutting planes.
        const int32_t count = integer(attribute(attributes, "count"));
        if (count < 0 || count > kMaximumPlanes)
            return;
        _hold(scene->getCuttingPlaneHandler(), depth);
        _planeCount = count;
        _planesOpen = true;
    } else if (is(name, "Plane")) {
        _plane(attributes);
    } else if (is(name, "AttributeLock") || is(name, "AttributeUnlock")) {
        const int32_t code = lockCode(attribute(attributes, "type"));
        if (code == 0)
            return;
        if (name[9] == 'L')
            scene->lockAttribute(code);
        else
            scene->unlockAttribute(code);
    } else if (is(name, "DisplayMode")) {
        if (const int32_t mode = displayMode(attribute(attributes, "mode")))
            scene->setDisplayMode(mode);
    }
}

void KVXModelSceneElementReader::_channel(KVXXMLAttributes attributes)
{
    // Only inside a colour: any other handler has no channels.
    TK_Color* colour = KVXModelSceneChanges::As<TK_Color, KVXModelScene::_Y3DColor>(_pending.get());
    const char* type = attribute(attributes, "type");
    if (!colour || !type)
        return;
    const char* name = attribute(attributes, "name");
    if (std::strcmp(type, "environment") == 0 || std::strcmp(type, "bump") == 0) {
        if (!name)
            return;
        if (type[0] == 'e')
            colour->SetEnvironmentName(name);
        else
            colour->SetBumpName(name);
        return;
    }
    static const char* const kColourChannels[] = {"diffuse", "specular", "mirror", "transmission", "emission"};
    for (int index = 0; index < 5; ++index) {
        if (std::strcmp(type, kColourChannels[index]) != 0)
            continue;
        TK_Color::channel& channel = *colour->GetChannel(index);
        const char* red = attribute(attributes, "red");
        const char* green = attribute(attributes, "green");
        const char* blue = attribute(attributes, "blue");
        if (red && green && blue)
            colour->SetChannelRGB(channel, fraction(red), fraction(green), fraction(blue), index);
        if (name)
            colour->SetChannelName(channel, name, index);
        return;
    }
}

void KVXModelSceneElementReader::_plane(KVXXMLAttributes attributes)
{
    const char* a = attribute(attributes, "a");
    // The count of the cutting plane bounds the planes it takes.
    if (!_planesOpen || !a || _planes.size() >= size_t(_planeCount) * 4)
        return;
    _planes.push_back(fraction(a));
    _planes.push_back(fraction(attribute(attributes, "b")));
    _planes.push_back(fraction(attribute(attributes, "c")));
    _planes.push_back(fraction(attribute(attributes, "d")));
}

void KVXModelSceneElementReader::_userAttributes(KVXXMLAttributes attributes)
{
    KVXModelSceneChangeHandler* change = KVXModelSceneChanges::ChangeOf(_pending.get());
    if (!change)
        return;
    for (size_t i = 0; attributes && attributes[i]; i += 2) {
        const char* colon = std::strchr(attributes[i], ':');
        // A name without a prefix has no namespace to go with.
        if (!colon)
            continue;
        KVXString prefix;
        prefix.assign(attributes[i], size_t(colon - attributes[i]) + 1);
        change->addUserAttribute(KVXString(colon + 1), KVXString(attributes[i + 1] ? attributes[i + 1] : ""),
                                 prefix);
    }
}

void KVXModelSceneElementReader::end(const char* name, int depth)
{
    if (!_pending || depth != _pendingDepth)
        return;
    // The element that took the handler ends: it goes to the scene, which
    // owns it from then on; refused, it is deleted here.
    std::unique_ptr<BBaseOpcodeHandler> change(std::move(_pending));
    _pendingDepth = -1;
    bool kind = false;
    if (is(name, "ModellingMatrix") || is(name, "TextureMatrix")) {
        kind = KVXModelSceneChanges::As<TK_Matrix, KVXModelScene::_Y3DTransform>(change.get()) != nullptr;
    } else if (is(name, "Visibility")) {
        kind = KVXModelSceneChanges::As<TK_Visibility, KVXModelScene::_Y3DVisibility>(change.get()) != nullptr;
    } else if (is(name, "Color")) {
        kind = KVXModelSceneChanges::As<TK_Color, KVXModelScene::_Y3DColor>(change.get()) != nullptr;
    } else if (is(name, "CuttingPlane")) {
        if (TK_Cutting_Plane* cut =
                KVXModelSceneChanges::As<TK_Cutting_Plane, KVXModelScene::_Y3DCuttingPlanes>(change.get())) {
            cut->SetPlanes(int(_planes.size() / 4), _planes.empty() ? nullptr : _planes.data());
            kind = true;
        }
        _planes.clear();
        _planesOpen = false;
    }
    if (!kind)
        return;
    change->NotifyObserver(0);
    change.release();
}

} // namespace KVXToolkit
