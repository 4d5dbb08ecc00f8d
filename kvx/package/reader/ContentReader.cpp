/*
 * Builds content elements from XML start and end events and hands each one over when its end
 * comes. Depth steers both handlers: 0 is the root, 1 picks a section that the provider mask
 * allows, 2 is an element of that section, and below it come nested objects, property sets and
 * properties. A start pushes the built container and its unresolved list onto two stacks that move
 * together; the matching end takes both off and runs the filter's hook, then this reader's own.
 * The root's end resets mask and filter, so both must be set again before the next document.
 */
#include "kvx/package/reader/ContentReader.h"

#include "kvx/package/content/Class.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Feature.h"
#include "kvx/package/content/Group.h"
#include "kvx/package/content/Object.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/content/PropertySet.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace KVXToolkit {

namespace {

const char16_t* const kStacksEmpty = u"The PropertyContainer stack and UnresolvedList stack should not be empty.";
const char16_t* const kNestedStacksEmpty =
    u"The stacks of propertycontainers and unresolved references should not be empty.";
const char16_t* const kWrongType = u"Incorrect element type on property container stack.";

// Only "kvx:" is stripped; compared in place, as it runs for every element.
const char* local(const char* name)
{
    // The tests stop at the first mismatch, so a short name is not read past its end: "kvx" fails
    // at name[3]. "kvx:Class" gives "Class", a pointer into the caller's own text.
    return name[0] == 'k' && name[1] == 'v' && name[2] == 'x' && name[3] == ':' ? name + 4 : name;
}

bool is(const char* name, const char* expected)
{
    return std::strcmp(name, expected) == 0;
}

// The element kinds the reader checks on its stack, a bit each.
template <typename T>
constexpr uint32_t kindsOf()
{
    // is_base_of also holds for a class and itself, so a listed type has at least its own bit,
    // plus those of any listed bases. A type unrelated to all six gives 0.
    return (std::is_base_of<KVXClass, T>::value ? 1u : 0u) | (std::is_base_of<KVXFeature, T>::value ? 2u : 0u) |
           (std::is_base_of<KVXEntity, T>::value ? 4u : 0u) | (std::is_base_of<KVXObject, T>::value ? 8u : 0u) |
           (std::is_base_of<KVXGroup, T>::value ? 16u : 0u) | (std::is_base_of<KVXPropertySet, T>::value ? 32u : 0u);
}

// The sections in the order they are tested, with the element each holds.
struct Section {
    uint32_t bit;
    const char* section;
    const char* element;
};
// A new row also needs its case in _start, where the default builds a property set, and in both
// section switches of _end.
const Section kSections[] = {
    {KVXContentReader::kProvideClasses, "Classes", "Class"},
    {KVXContentReader::kProvideFeatures, "Features", "Feature"},
    {KVXContentReader::kProvideEntities, "Entities", "Entity"},
    {KVXContentReader::kProvideObjects, "Objects", "Object"},
    {KVXContentReader::kProvideGroups, "Groups", "Group"},
    {KVXContentReader::kProvideSharedProperties, "SharedProperties", "Properties"},
};

const Section* sectionOf(uint32_t kind)
{
    for (const Section& s : kSections)
        if (s.bit == kind)
            return &s;
    return nullptr;
}

// Raises the depth when the start handler ends, whatever happened.
struct DepthRaise {
    int& depth;
    ~DepthRaise() { ++depth; }
};

} // namespace

KVXContentReader::KVXContentReader(KVXPackageReader* reader, uint32_t providerMask)
    : _providerMask(providerMask), _filter(nullptr), _packageReader(reader), _builder(&_embeddedBuilder),
      _sectionKind(0)
{
}

KVXContentReader::~KVXContentReader()
{
    _clearState();
}

void KVXContentReader::_clearState()
{
    // An open set or child object has not reached its owner yet, so each
    // container left open is deleted once, here.
    std::deque<_Open> left;
    // The member is emptied before anything is deleted, so it holds no pointer to a deleted
    // container. Deletion then runs from the innermost container outwards.
    left.swap(_containers);
    _openLists = 0;
    for (auto it = left.rbegin(); it != left.rend(); ++it)
        delete it->container;
    _sectionKind = 0;
    _providerMask = kProvideAll;
    _filter = nullptr;
}

void KVXContentReader::_resetParse()
{
    _clearState();
    // The root's end reaches _clearState with the depth already at 0, but a parse cut short stops
    // deeper. Without this line the next root would be taken for a nested element.
    _depth = 0;
}

void KVXContentReader::_beginParse(uint32_t providerMask, KVXContentReader* filter)
{
    // The reset must come first, because it sets the mask to kProvideAll and the filter to null.
    _resetParse();
    _providerMask = providerMask;
    _filter = filter;
}

void KVXContentReader::onStartElement(const char* name, KVXXMLAttributes attributes)
{
    // Tested before the guard below, so a refused element does not raise the depth. The root is
    // met at 0 and the 256th level at 255; one more finds 256 and throws.
    if (_depth >= kMaximumDepth)
        KVX_THROW(KVXCore::KVXUnexpectedException, u"The document nests its elements more than 256 levels deep.",
                  "KVXToolkit::KVXContentReader::onStartElement");
    DepthRaise raise{_depth};
    if (name)
        _start(local(name), attributes);
}

void KVXContentReader::_start(const char* name, KVXXMLAttributes attributes)
{
    if (_depth == 0)
        return _startRoot(name, attributes);
    if (_depth == 1) {
        // Cleared first, so an unknown or masked section leaves 0: with a mask of 0x001,
        // "Features" matches no row.
        _sectionKind = 0;
        for (const Section& s : kSections) {
            if ((_providerMask & s.bit) && is(name, s.section)) {
                _sectionKind = s.bit;
                break;
            }
        }
        return;
    }
    if (_depth == 2) {
        const Section* section = sectionOf(_sectionKind);
        if (!section || !is(name, section->element))
            return;
        switch (_sectionKind) {
        case kProvideClasses:
            // The lambda lets _push supply the list and read the static return type, which decides
            // the kinds recorded. It may capture by reference because _push runs it at once and
            // does not keep it.
            return _push([&](KVXXMLBuildable::tUnresolvedList& u) { return _builder->buildClass(attributes, u); });
        case kProvideFeatures:
            return _push([&](KVXXMLBuildable::tUnresolvedList& u) { return _builder->buildFeature(attributes, u); });
        case kProvideEntities:
            return _push([&](KVXXMLBuildable::tUnresolvedList& u) { return _builder->buildEntity(attributes, u); });
        case kProvideObjects:
            return _push([&](KVXXMLBuildable::tUnresolvedList& u) { return _builder->buildObject(attributes, u); });
        case kProvideGroups:
            return _push([&](KVXXMLBuildable::tUnresolvedList& u) { return _builder->buildGroup(attributes, u); });
        default:
            return _push(
                [&](KVXXMLBuildable::tUnresolvedList& u) { return _builder->buildPropertySet(attributes, u); });
        }
    }
    // _end tests the same section and names for the nested levels, so that what is pushed here is
    // popped there. Change the two together.
    if (_sectionKind == kProvideObjects && is(name, "Object"))
        return _push([&](KVXXMLBuildable::tUnresolvedList& u) { return _builder->buildObject(attributes, u); });
    if (is(name, "Properties"))
        return _push([&](KVXXMLBuildable::tUnresolvedList& u) { return _builder->buildPropertySet(attributes, u); });
    // A property outside every open element has nowhere to go.
    if (is(name, "Property") && !_containers.empty())
        _containers.back().container->addProperty(_builder->buildProperty(attributes), true);
}

void KVXContentReader::_startRoot(const char* name, KVXXMLAttributes attributes)
{
    if (!is(name, "Content")) {
        _providerMask = 0;
        return;
    }
    // Any bit of 0xF00 passes here, and the version bit is tested again below: a mask of 0x200
    // gets past this line but reports no version.
    if (!(_providerMask & kProvideRootAttributes) || !attributes)
        return;
    for (size_t i = 0; attributes[i]; i += 2)
        if ((_providerMask & kProvideVersion) && is(local(attributes[i]), "version"))
            _provideVersion(attributes[i + 1] ? attributes[i + 1] : "");
}

template <typename Build>
void KVXContentReader::_push(Build build)
{
    // The lists stay in place as the stack shrinks, so an element reuses
    // the room of one that was read before it.
    if (_openLists == _unresolved.size())
        _unresolved.emplace_back();
    // With 2 lists in use out of 3, this is slot 2 again. The reference must be taken after
    // emplace_back, which may move the lists and leave an earlier reference dangling.
    KVXXMLBuildable::tUnresolvedList& unresolved = _unresolved[_openLists];
    unresolved.clear();
    typedef typename std::remove_pointer<decltype(build(unresolved))>::type Built;
    // This pointer owns the container until the stack has it, so a push_back that throws leaks
    // nothing. A null build leaves both stacks as they were.
    KVXCore::KVXPointer<KVXPropertyContainer> container(build(unresolved));
    if (!container)
        return;
    _containers.push_back({container.get(), kindsOf<Built>()});
    ++_openLists;
    container.release();
}

// Runs after the hooks, with the count already lowered, so _openLists is the index of the slot
// that _pop emptied. A hook may have taken the list's storage, hence the comparison of capacities
// before the swap.
void KVXContentReader::_recycle(KVXXMLBuildable::tUnresolvedList& unresolved)
{
    // The slot the list was taken from takes its room back.
    if (_openLists < _unresolved.size() && _unresolved[_openLists].capacity() < unresolved.capacity()) {
        unresolved.clear();
        _unresolved[_openLists].swap(unresolved);
    }
}

void KVXContentReader::onEndElement(const char* name)
{
    // An end without its start (events fed by hand) is not a document's.
    if (_depth <= 0)
        return;
    // Lowered before _end runs, so an end sees the same depth as its start did, and the level
    // stays counted off even if a hook throws.
    --_depth;
    _end(name ? local(name) : "");
}

void KVXContentReader::_end(const char* name)
{
    switch (_depth) {
    case 0:
        // Must run before _clearState, which resets the mask and filter that an override can still
        // read here.
        resolvePropertySets();
        return _clearState();
    case 1:
        // These hooks run on this reader alone, not on the filter, and also for a wanted section
        // that held no elements.
        switch (_sectionKind) {
        case kProvideClasses:
            resolveClasses();
            break;
        case kProvideFeatures:
            resolveFeatures();
            break;
        case kProvideEntities:
            resolveEntities();
            break;
        case kProvideObjects:
            resolveObjects();
            break;
        case kProvideGroups:
            resolveGroups();
            break;
        default:
            break;
        }
        _sectionKind = 0;
        return;
    case 2:
        switch (_sectionKind) {
        case kProvideClasses:
            return _provideClass();
        case kProvideFeatures:
            return _provideFeature();
        case kProvideEntities:
            return _provideEntity();
        case kProvideObjects:
            return _provideObject();
        case kProvideGroups:
            return _provideGroup();
        case kProvideSharedProperties:
            return _provideSharedProperty();
        default:
            return;
        }
    default:
        if (_sectionKind == kProvideObjects && is(name, "Object"))
            return _provideChildObject();
        if (is(name, "Properties"))
            return _providePropertySet();
        return;
    }
}

template <typename T>
T* KVXContentReader::_as(const _Open& open)
{
    static_assert(kindsOf<T>() != 0, "a kind the reader records");
    // Having all of T's bits, its own among them, proves that the builder's return type is T or
    // derives from it, so the static cast holds. If they are missing, the object may still be a T
    // at run time, and dynamic_cast decides.
    if ((open.kinds & kindsOf<T>()) == kindsOf<T>())
        return static_cast<T*>(open.container);
    return dynamic_cast<T*>(open.container);
}

// Both stacks must be non-empty, which each caller checks first. The swap leaves the caller's
// fresh list in the slot, and the caller takes over the container.
KVXPropertyContainer* KVXContentReader::_pop(KVXXMLBuildable::tUnresolvedList& unresolved)
{
    KVXPropertyContainer* top = _containers.back().container;
    --_openLists;
    unresolved.swap(_unresolved[_openLists]);
    _containers.pop_back();
    return top;
}

template <typename Element>
void KVXContentReader::_provideElement(Element* (KVXContentReader::*hook)(Element*,
                                                                          KVXXMLBuildable::tUnresolvedList&),
                                       const char* function)
{
    // Both checks come before the pop: after a throw the container is still on the stack, where
    // _clearState will delete it.
    if (_containers.empty() || _openLists == 0)
        KVX_THROW(KVXCore::KVXUnexpectedException, kStacksEmpty, function);
    if (!_as<Element>(_containers.back()))
        KVX_THROW(KVXCore::KVXUnexpectedException, kWrongType, function);
    // Off the stacks before the hooks run: from here the element is theirs.
    KVXXMLBuildable::tUnresolvedList unresolved;
    Element* element = static_cast<Element*>(_pop(unresolved));
    // The call is virtual, so an override in the filter is reached, but the filter's own filter is
    // not consulted. Its result, even null, is what this reader's hook receives.
    if (_filter)
        element = (_filter->*hook)(element, unresolved);
    (this->*hook)(element, unresolved);
    _recycle(unresolved);
}

void KVXContentReader::_provideClass()
{
    _provideElement(&KVXContentReader::provideClass, "KVXToolkit::KVXContentReader::_provideClass");
}

void KVXContentReader::_provideFeature()
{
    _provideElement(&KVXContentReader::provideFeature, "KVXToolkit::KVXContentReader::_provideFeature");
}

void KVXContentReader::_provideEntity()
{
    _provideElement(&KVXContentReader::provideEntity, "KVXToolkit::KVXContentReader::_provideEntity");
}

void KVXContentReader::_provideObject()
{
    _provideElement(&KVXContentReader::provideObject, "KVXToolkit::KVXContentReader::_provideObject");
}

void KVXContentReader::_provideGroup()
{
    _provideElement(&KVXContentReader::provideGroup, "KVXToolkit::KVXContentReader::_provideGroup");
}

void KVXContentReader::_provideSharedProperty()
{
    _provideElement(&KVXContentReader::provideSharedProperty,
                    "KVXToolkit::KVXContentReader::_provideSharedProperty");
}

void KVXContentReader::_provideChildObject()
{
    const char* function = "KVXToolkit::KVXContentReader::_provideChildObject";
    if (_containers.empty() || _openLists == 0)
        KVX_THROW(KVXCore::KVXUnexpectedException, kNestedStacksEmpty, function);
    if (!_as<KVXObject>(_containers.back()))
        KVX_THROW(KVXCore::KVXUnexpectedException, kWrongType, function);
    // The parent is checked while the child is still on the stack, so a
    // refused child is deleted with everything else left open.
    KVXObject* parent = nullptr;
    // With two containers open, the child is at index 1 and its parent at index 0. With one open,
    // the hooks get a null parent.
    if (_containers.size() > 1) {
        parent = _as<KVXObject>(_containers[_containers.size() - 2]);
        if (!parent)
            KVX_THROW(KVXCore::KVXUnexpectedException, u"The container at the top of the stack should be a KVXObject.",
                      function);
    }
    KVXXMLBuildable::tUnresolvedList unresolved;
    KVXObject* child = static_cast<KVXObject*>(_pop(unresolved));
    if (_filter)
        child = _filter->provideChildObject(child, parent, unresolved);
    provideChildObject(child, parent, unresolved);
    _recycle(unresolved);
}

void KVXContentReader::_providePropertySet()
{
    const char* function = "KVXToolkit::KVXContentReader::_providePropertySet";
    if (_containers.empty() || _openLists == 0)
        KVX_THROW(KVXCore::KVXUnexpectedException, kNestedStacksEmpty, function);
    if (!_as<KVXPropertySet>(_containers.back()))
        KVX_THROW(KVXCore::KVXUnexpectedException, kWrongType, function);
    if (_containers.size() < 2)
        KVX_THROW(KVXCore::KVXUnexpectedException,
                  u"The property container stack should have owner container for the current property set.",
                  function);
    KVXXMLBuildable::tUnresolvedList unresolved;
    KVXPropertySet* set = static_cast<KVXPropertySet*>(_pop(unresolved));
    // Read after the pop, so back() is now the container around the set. It stays open and on the
    // stack.
    KVXPropertyContainer* owner = _containers.back().container;
    if (_filter)
        set = _filter->providePropertySet(set, owner, unresolved);
    providePropertySet(set, owner, unresolved);
    _recycle(unresolved);
}

const char* KVXContentReader::_provideVersion(const char* version)
{
    // _startRoot ignores the result, so a subclass that wants the version has to take it in its
    // provideVersion override.
    return provideVersion(_filter ? _filter->provideVersion(version) : version);
}

const char* KVXContentReader::provideVersion(const char* version)
{
    return version;
}

// An override used as a filter must not return an element it has deleted, because the returned
// pointer goes straight to the next hook. The same holds for the hooks below.
KVXClass* KVXContentReader::provideClass(KVXClass* element, KVXXMLBuildable::tUnresolvedList&)
{
    return element;
}

KVXFeature* KVXContentReader::provideFeature(KVXFeature* element, KVXXMLBuildable::tUnresolvedList&)
{
    return element;
}

KVXEntity* KVXContentReader::provideEntity(KVXEntity* element, KVXXMLBuildable::tUnresolvedList&)
{
    return element;
}

KVXObject* KVXContentReader::provideObject(KVXObject* element, KVXXMLBuildable::tUnresolvedList&)
{
    return element;
}

KVXGroup* KVXContentReader::provideGroup(KVXGroup* element, KVXXMLBuildable::tUnresolvedList&)
{
    return element;
}

KVXPropertySet* KVXContentReader::provideSharedProperty(KVXPropertySet* set, KVXXMLBuildable::tUnresolvedList&)
{
    return set;
}

KVXObject* KVXContentReader::provideChildObject(KVXObject* child, KVXObject*, KVXXMLBuildable::tUnresolvedList&)
{
    return child;
}

KVXPropertySet* KVXContentReader::providePropertySet(KVXPropertySet* set, KVXPropertyContainer*,
                                                     KVXXMLBuildable::tUnresolvedList&)
{
    return set;
}

} // namespace KVXToolkit
