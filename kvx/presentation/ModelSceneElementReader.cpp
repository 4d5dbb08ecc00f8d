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
        if (!attribute(attributes, "positionX"))
            return;
        static const char* const kValues[] = {"positionX", "positionY", "positionZ", "targetX",   "targetY",
                                              "targetZ",   "upVectorX", "upVectorY", "upVectorZ", "fieldWidth",
                                              "fieldHeight"};
        float v[11];
        for (size_t i = 0; i < 11; ++i)
            v[i] = fraction(attribute(attributes, kValues[i]));
        const Y3DCamera camera(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                               is(attribute(attributes, "projectionType"), "Perspective") ? 1 : 0);
        scene->setCamera(camera, is(attribute(attributes, "smoothTransition"), "true"));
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
