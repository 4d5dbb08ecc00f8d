/*
 * Walks a manifest as a stream of parse events and tells elements apart by nesting depth: the root
 * at 0, a list at 1, an item at 2, the parts of a section at 3 and 4. A start event builds the
 * object and the matching end event hands it over, so a provide operation sees a section only
 * after its source and resources were added. In between, the reader owns the object through
 * _currentElement. The provider mask selects which parts are read, and each value goes through the
 * filter, if one is set, before the reader's own provide operation.
 */
#include "kvx/package/reader/ManifestReader.h"

#include "kvx/package/content/Content.h"
#include "kvx/package/sections/Interface.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/sections/SectionBuilder.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/reader/PackageReader.h"

#include "kvxcore/base/Exception.h"

#include <cstring>
#include <new>

namespace KVXToolkit {

namespace {

// Only "kvx:" is stripped from manifest names, compared as one unit.
const char* stripKVX(const char* name)
{
    return std::strncmp(name, "kvx:", 4) == 0 ? name + 4 : name;
}

// Both "kvx:Section" and "Section" match "Section"; a name with another prefix keeps it and does
// not match. Case counts.
bool is(const char* name, const char* expected)
{
    return std::strcmp(stripKVX(name), expected) == 0;
}

// Raises the depth when the start handler ends, whatever happened.
struct DepthRaise {
    // A reference to the reader's own counter, so that the destructor raises it even when the
    // handler leaves by an exception.
    int& depth;
    ~DepthRaise() { ++depth; }
};

} // namespace

KVXManifestReader::KVXManifestReader(KVXPackageReader* reader, uint8_t providerMask)
    : _packageReader(reader), _builder(&_embeddedBuilder), _providerMask(providerMask), _currentList(0),
      _currentElement(nullptr), _currentSection(nullptr), _filter(nullptr)
{
}

KVXManifestReader::~KVXManifestReader()
{
    // _currentSection needs no delete of its own: when set, it points to this same object.
    delete _currentElement;
}

// The package reader's builder stays its property. Without a package reader, one is made at the
// first section and kept for the later ones, so a manifest without sections never pays for it.
KVXSectionBuilder* KVXManifestReader::_sectionBuilder()
{
    if (_packageReader)
        return _packageReader->sectionBuilder();
    if (!_ownSectionBuilder)
        _ownSectionBuilder.reset(KVXMakeSectionBuilder());
    return _ownSectionBuilder.get();
}

void KVXManifestReader::onStartElement(const char* name, KVXXMLAttributes attributes)
{
    // An element without a name is skipped but still counted, because its end event lowers the
    // depth again.
    DepthRaise raise{_depth};
    if (name)
        _start(name, attributes);
}

void KVXManifestReader::_start(const char* name, KVXXMLAttributes attributes)
{
    // The depth is raised only when onStartElement returns, so this is the number of elements
    // already open around the new one.
    switch (_depth) {
    case 0:
        if (!is(name, "Manifest")) {
            // With an empty mask no list is selected at depth 1, so nothing below a foreign root
            // is built.
            _providerMask = 0;
            return;
        }
        // Names and values alternate in the array and a null name ends it. The two flags make the
        // first match count: with kvx:version="1" followed by version="2", both names match after
        // stripping and only 1 is provided.
        if ((_providerMask & (kProvideVersion | kProvideObjectId)) && attributes) {
            bool version = false, objectId = false;
            for (size_t i = 0; attributes[i]; i += 2) {
                // A missing value is read as an empty string, so neither the number parsing nor
                // the provide operation receives null.
                const char* value = attributes[i + 1] ? attributes[i + 1] : "";
                if (!version && is(attributes[i], "version")) {
                    version = true;
                    if (_providerMask & kProvideVersion)
                        _provideVersion(KVXCore::KVXString::ParseDouble(value));
                } else if (!objectId && is(attributes[i], "objectId")) {
                    objectId = true;
                    if (_providerMask & kProvideObjectId)
                        _provideObjectId(value);
                }
            }
        }
        return;
    case 1:
        // Stays 0 for an unknown list and for one the mask leaves out; _startItem then builds
        // nothing for its items.
        _currentList = 0;
        if (is(name, "Properties") && (_providerMask & kProvideProperties))
            _currentList = kProvideProperties;
        else if (is(name, "Interfaces") && (_providerMask & kProvideInterfaces))
            _currentList = kProvideInterfaces;
        else if (is(name, "Sections") && (_providerMask & kProvideSections))
            _currentList = kProvideSections;
        else if (is(name, "Dependencies") && (_providerMask & kProvideDependencies))
            _currentList = kProvideDependencies;
        else if (is(name, "Contents") && (_providerMask & kProvideContents))
            _currentList = kProvideContents;
        return;
    case 2:
        _startItem(name, attributes);
        return;
    case 3:
    case 4: {
        // Null also when the section builder returned nothing, in which case the children of that
        // section are passed over.
        KVXSection* section = _currentList == kProvideSections ? _currentSection : nullptr;
        if (!section)
            return;
        // A source is a direct child of the section, while a resource sits one level deeper. The
        // name of the element between them is not checked.
        if (_depth == 3 && is(name, "Source")) {
            // The built source is only needed for the call and is destroyed at the end of this
            // block.
            std::unique_ptr<KVXSource> source(_builder->buildSource(attributes));
            if (source)
                section->setSource(*source);
        } else if (_depth == 4 && is(name, "Resource")) {
            KVXResource* resource = _builder->buildResource(attributes, _packageReader);
            if (resource)
                section->addResource(resource, true, true, true, nullptr);
        }
        return;
    }
    default:
        return;
    }
}

void KVXManifestReader::_startItem(const char* name, KVXXMLAttributes attributes)
{
    // A well-formed document ends every item before the next one starts.
    delete _currentElement;
    // Cleared before anything is built: if a builder throws, the destructor would otherwise delete
    // the previous item a second time.
    _currentElement = nullptr;
    _currentSection = nullptr;
    switch (_currentList) {
    case kProvideProperties:
        if (is(name, "Property"))
            _currentElement = _builder->buildProperty(attributes);
        break;
    case kProvideInterfaces:
        if (is(name, "Interface"))
            _currentElement = _builder->buildManifestInterface(attributes);
        break;
    case kProvideSections:
        // Both pointers are set to one object; the typed one lets the deeper elements reach the
        // section without a cast.
        if (is(name, "Section"))
            _currentElement = _currentSection = _sectionBuilder()->build(attributes, _packageReader);
        break;
    case kProvideDependencies:
        if (is(name, "Dependency"))
            _currentElement = _builder->buildDependency(attributes);
        break;
    case kProvideContents:
        if (is(name, "Content"))
            _currentElement = _buildContent(attributes);
        break;
    default:
        break;
    }
}

void KVXManifestReader::onEndElement(const char*)
{
    // The depth now equals the one the element had at its start: 1 means a list has closed, 2 an
    // item. For a section the depth goes from 2 to 3 at its start and back to 2 here.
    if (_depth > 0)
        --_depth;
    if (_depth == 1)
        _currentList = 0;
    else if (_depth == 2)
        _endItem();
}

void KVXManifestReader::_endItem()
{
    // Ownership moves to locals before any provide operation runs. If one throws, the destructor
    // no longer finds the object and cannot delete what may already belong to someone else.
    KVXXMLBuildable* element = _currentElement;
    KVXSection* section = _currentSection;
    _currentElement = nullptr;
    _currentSection = nullptr;
    if (!element)
        return;
    // From here the provide operations decide what becomes of the object.
    switch (_currentList) {
    case kProvideProperties:
        if (KVXProperty* p = dynamic_cast<KVXProperty*>(element))
            return (void)_provideProperty(p);
        break;
    case kProvideInterfaces:
        if (KVXInterface* i = dynamic_cast<KVXInterface*>(element))
            return (void)_provideInterface(i);
        break;
    case kProvideSections:
        // Built as a section at its start: that needs no cast.
        if (section && static_cast<KVXXMLBuildable*>(section) == element)
            return (void)_provideSection(section);
        if (KVXSection* s = dynamic_cast<KVXSection*>(element))
            return (void)_provideSection(s);
        break;
    case kProvideDependencies:
        if (KVXDependency* d = dynamic_cast<KVXDependency*>(element))
            return (void)_provideDependency(d);
        break;
    case kProvideContents:
        if (KVXContent* c = dynamic_cast<KVXContent*>(element))
            return (void)_provideContent(c);
        break;
    default:
        break;
    }
    // Reached when the object is not of the type its list calls for; no provide operation took it,
    // so it is freed here.
    delete element;
}

// Virtual, so a subclass can put its own content object in place; what it returns is owned by the
// reader until the item ends.
KVXContent* KVXManifestReader::_buildContent(KVXXMLAttributes attributes)
{
    return _builder->buildContent(attributes, _packageReader);
}

double KVXManifestReader::provideVersion(double version)
{
    return version;
}

// The pointer comes straight from the attribute array or from the filter; no copy is made on the
// way.
const char* KVXManifestReader::provideObjectId(const char* objectId)
{
    return objectId;
}

KVXDependency* KVXManifestReader::provideDependency(KVXDependency* dependency)
{
    return dependency;
}

KVXInterface* KVXManifestReader::provideInterface(KVXInterface* interface)
{
    return interface;
}

KVXProperty* KVXManifestReader::provideProperty(KVXProperty* property)
{
    return property;
}

KVXSection* KVXManifestReader::provideSection(KVXSection* section)
{
    return section;
}

KVXContent* KVXManifestReader::provideContent(KVXContent* content)
{
    return content;
}

// This and the operations below run in a fixed order: the filter first, then this reader with
// whatever the filter returned. A filter that returns another object, or null, therefore decides
// what this reader receives.
double KVXManifestReader::_provideVersion(double version)
{
    return provideVersion(_filter ? _filter->provideVersion(version) : version);
}

const char* KVXManifestReader::_provideObjectId(const char* objectId)
{
    return provideObjectId(_filter ? _filter->provideObjectId(objectId) : objectId);
}

KVXDependency* KVXManifestReader::_provideDependency(KVXDependency* dependency)
{
    return provideDependency(_filter ? _filter->provideDependency(dependency) : dependency);
}

KVXInterface* KVXManifestReader::_provideInterface(KVXInterface* interface)
{
    return provideInterface(_filter ? _filter->provideInterface(interface) : interface);
}

KVXProperty* KVXManifestReader::_provideProperty(KVXProperty* property)
{
    return provideProperty(_filter ? _filter->provideProperty(property) : property);
}

KVXSection* KVXManifestReader::_provideSection(KVXSection* section)
{
    return provideSection(_filter ? _filter->provideSection(section) : section);
}

KVXContent* KVXManifestReader::_provideContent(KVXContent* content)
{
    return provideContent(_filter ? _filter->provideContent(content) : content);
}

} // namespace KVXToolkit
