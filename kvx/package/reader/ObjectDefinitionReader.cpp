/*
 * Reads an object-definition document by nesting depth: depth 1 chooses the kind of list and
 * records it in _state, depth 2 builds a property, object or instance, and depths 3 and 4 add
 * property references and properties to the current object. Objects and instances are handed over
 * one by one as they end, a property set as a whole when its "Properties" element ends. Until then
 * the reader owns the pieces, and it drops its pointers before its own provide operation takes
 * them.
 */
#include "kvx/package/reader/ObjectDefinitionReader.h"

#include "kvx/package/utility/BlankSeparated.h"

#include "kvxcore/base/Pointer.h"

#include <climits>
#include <cstring>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

bool isNamed(const char* name, const char* expected)
{
    return std::strcmp(KVXXMLStripPrefix(name), expected) == 0;
}

// The first occurrence of one attribute, or null.
const char* firstAttribute(KVXXMLAttributes attributes, const char* wanted)
{
    // Stays null without an attribute array or when the name is absent, which lets the caller tell
    // a missing attribute from an empty one.
    const char* found = nullptr;
    if (attributes) {
        const char* const names[] = {wanted};
        KVXXMLReadAttributes(attributes, kKVXPrefixesAll, names, 1, [&found](size_t, const char* value) {
            found = value;
        });
    }
    return found;
}

} // namespace

KVXObjectDefinitionReader::KVXObjectDefinitionReader(KVXPackageReader* reader, uint8_t providerFlags)
    : _packageReader(reader),
      _builder(&_defaultBuilder),
      _providerFlags(providerFlags),
      _documentFlags(providerFlags),
      _state(kNone),
      _instanceCount(0),
      _currentObject(nullptr),
      _currentReferences(nullptr),
      _currentProperties(nullptr),
      _filter(nullptr)
{
}

KVXObjectDefinitionReader::~KVXObjectDefinitionReader()
{
    delete _currentObject;
    _FreeLists(_currentReferences, _currentProperties);
}

// Either list may be null. The properties are held as plain pointers and must be deleted one by
// one before their list; the references are strings and go with theirs.
void KVXObjectDefinitionReader::_FreeLists(References* references, Properties* properties)
{
    delete references;
    if (properties) {
        for (KVXProperty* property : *properties)
            delete property;
        delete properties;
    }
}

double KVXObjectDefinitionReader::provideVersion(double version)
{
    return version;
}

// An override that does not call this one has to free or keep both lists itself.
void KVXObjectDefinitionReader::provideProperties(const KVXString&, References* references, Properties* properties)
{
    _FreeLists(references, properties);
}

KVXDefinedObject* KVXObjectDefinitionReader::provideObject(KVXDefinedObject* object)
{
    return object;
}

KVXDefinedObjectInstance* KVXObjectDefinitionReader::provideInstance(KVXDefinedObjectInstance* instance)
{
    return instance;
}

// The filter's result is what this reader's own operation receives; the same holds for objects and
// instances below.
double KVXObjectDefinitionReader::_provideVersion(double version)
{
    return provideVersion(_filter ? _filter->provideVersion(version) : version);
}

KVXDefinedObject* KVXObjectDefinitionReader::_provideObject(KVXDefinedObject* object)
{
    return provideObject(_filter ? _filter->provideObject(object) : object);
}

KVXDefinedObjectInstance* KVXObjectDefinitionReader::_provideInstance(KVXDefinedObjectInstance* instance)
{
    return provideInstance(_filter ? _filter->provideInstance(instance) : instance);
}

// The argument must not be the object already held, since that one is deleted first. Null is
// accepted and leaves no current object, so child elements are ignored.
void KVXObjectDefinitionReader::_setCurrentObject(KVXDefinedObject* object)
{
    delete _currentObject;
    _currentObject = object;
}

void KVXObjectDefinitionReader::onStartElement(const char* name, KVXXMLAttributes attributes)
{
    // The depth counts every start, also one whose reading fails.
    struct Deeper {
        int& depth;
        ~Deeper() { ++depth; }
    } deeper{_depth};
    _start(name, attributes);
}

void KVXObjectDefinitionReader::_start(const char* name, KVXXMLAttributes attributes)
{
    switch (_depth) {
    case 0:
        _state = kNone;
        // Taken afresh at each root, so flags changed in the middle of a document have no effect
        // until the next one.
        _documentFlags = _providerFlags;
        if (!isNamed(name, "PageObjectDefinition") && !isNamed(name, "SpaceObjectDefinition") &&
            !isNamed(name, "ObjectDefinition") && !isNamed(name, "GlobalObjectDefinition")) {
            _documentFlags = 0;
            return;
        }
        if (_documentFlags & kProvideVersion) {
            const char* version = firstAttribute(attributes, "version");
            // A document without a version attribute causes no provide call, rather than one with
            // a made-up number.
            if (version)
                _provideVersion(KVXString::ParseDouble(version));
        }
        return;
    case 1:
        if ((_documentFlags & kProvidePropertySets) && isNamed(name, "Properties")) {
            static const char* const kNames[] = {"id", "refs"};
            // The index passed to the callback follows kNames: 0 is the id, anything else the
            // references.
            if (attributes)
                KVXXMLReadAttributes(attributes, kKVXPrefixesAll, kNames, 2, [this](size_t which, const char* value) {
                    if (which == 0) {
                        _currentSetId = value;
                        return;
                    }
                    KVXForEachBlankSeparated(value, [this](const KVXString& piece) {
                        // The list is made with the first piece, so a set without references hands
                        // on a null list, not an empty one. With refs="a b" the list holds "a" and
                        // "b".
                        if (!_currentReferences)
                            _currentReferences = new References;
                        _currentReferences->push_back(piece);
                    });
                });
            // Set even when there were no attributes: an empty "Properties" element is still
            // provided at its end, with an empty id and two null lists.
            _state = kInPropertySet;
        } else if ((_documentFlags & kProvideObjects) && isNamed(name, "Objects")) {
            _state = kInObjects;
        } else {
            _state = (_documentFlags & kProvideInstances) && isNamed(name, "Instances") ? kInInstances : kNone;
        }
        return;
    case 2:
        if (_state == kInPropertySet && isNamed(name, "Property")) {
            KVXCore::KVXPointer<KVXProperty> property(_builder->buildProperty(attributes));
            // A property that could not be built is left out; the rest of the set is still read.
            if (!property)
                return;
            if (!_currentProperties)
                _currentProperties = new Properties;
            // Released only after the vector has stored it. If the vector fails to grow, the smart
            // pointer still frees the property.
            _currentProperties->push_back(property.get());
            property.release();
        } else if (_state == kInObjects && isNamed(name, "Object")) {
            _setCurrentObject(_builder->buildDefinedObject(attributes));
        } else if (_state == kInInstances && isNamed(name, "Instance")) {
            // Counted before building, so the first instance gets number 1, and one that fails to
            // build still uses up its number. The count stops at INT_MAX instead of overflowing.
            if (_instanceCount < INT_MAX)
                ++_instanceCount;
            _setCurrentObject(_builder->buildDefinedObjectInstance(attributes, _instanceCount));
        }
        return;
    case 3:
        // Serves objects and instances alike, since both are held in _currentObject. The flag for
        // property sets governs these references, but not the properties written inside the object
        // at depth 4.
        if (_currentObject && (_documentFlags & kProvidePropertySets) && isNamed(name, "Properties"))
            KVXForEachBlankSeparated(firstAttribute(attributes, "refs"),
                                     [this](const KVXString& piece) { _currentObject->addPropertyRef(piece); });
        return;
    case 4:
        if (_currentObject && isNamed(name, "Property")) {
            KVXCore::KVXPointer<KVXProperty> property(_builder->buildProperty(attributes));
            if (property) {
                // Ownership is given up only once the call has returned; if it throws, the smart
                // pointer deletes the property.
                _currentObject->addProperty(property.get(), true);
                property.release();
            }
        }
        return;
    default:
        return;
    }
}

void KVXObjectDefinitionReader::_providePropertySet()
{
    if (_filter) {
        // The filter gets copies of its own, so every list has one owner.
        KVXCore::KVXPointer<References> references(_currentReferences ? new References(*_currentReferences)
                                                                       : nullptr);
        KVXCore::KVXPointer<Properties> properties(_currentProperties ? new Properties : nullptr);
        // The smart pointer would delete the vector but not the properties it points to, so a
        // failed copy has to free those already stored through _FreeLists.
        try {
            if (_currentProperties)
                for (KVXProperty* property : *_currentProperties)
                    properties->push_back(new KVXProperty(*property));
        } catch (...) {
            _FreeLists(references.release(), properties.release());
            throw;
        }
        // The originals still belong to the members here, so if the filter throws, the destructor
        // frees them.
        _filter->provideProperties(_currentSetId, references.release(), properties.release());
    }
    // The members are emptied before the virtual call. The next set then starts clean, and a call
    // that throws cannot lead to a second delete in the destructor.
    KVXString id = _currentSetId;
    References* references = _currentReferences;
    Properties* properties = _currentProperties;
    _currentSetId.clear();
    _currentReferences = nullptr;
    _currentProperties = nullptr;
    provideProperties(id, references, properties);
}

void KVXObjectDefinitionReader::onEndElement(const char*)
{
    --_depth;
    if (_depth == 1) {
        // The state is reset before the set is provided, so it is cleared even if that throws.
        // Objects and instances need nothing here: they were handed over at depth 2.
        uint8_t state = _state;
        _state = kNone;
        if (state == kInPropertySet)
            _providePropertySet();
    } else if (_depth == 2 && _currentObject) {
        KVXDefinedObject* object = _currentObject;
        if (_state == kInObjects) {
            // Let go before the call, because from then on the provide operation decides what
            // becomes of the object.
            _currentObject = nullptr;
            _provideObject(object);
        } else if (_state == kInInstances) {
            _currentObject = nullptr;
            // Instances are kept through the base type and must be cast back. An object that is no
            // instance reaches no provide operation, so it is deleted here.
            KVXDefinedObjectInstance* instance = dynamic_cast<KVXDefinedObjectInstance*>(object);
            if (instance)
                _provideInstance(instance);
            else
                delete object;
        }
    }
}

} // namespace KVXToolkit
