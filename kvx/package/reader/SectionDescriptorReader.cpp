/*
 * Walks the XML of a section descriptor by nesting depth and turns properties and resources into
 * objects for the provide operations. The base class handles the root and leaves _depth alone; the
 * kind reader calls it first, acts on the depth, and raises _depth last, so that its hooks see an
 * element's own depth. The provider mask and the kind's Layout together decide what is built.
 * startDocument() must run before a reader takes another document, because a parse that stopped
 * early leaves its depth and perhaps a resource behind.
 */
#include "kvx/package/reader/SectionDescriptorReader.h"

#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/FontResource.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/resources/Resource.h"

#include <cstring>

namespace KVXToolkit {

KVXSectionDescriptorReader::KVXSectionDescriptorReader(KVXPackageReader* reader, uint8_t rootMask)
    : _rootMask(rootMask), _builder(&_PlainBuilder()), _packageReader(reader), _rootFilter(nullptr)
{
}

KVXPackageElementBuilder& KVXSectionDescriptorReader::_PlainBuilder()
{
    // Constructed on the first call, which C++ makes thread-safe; readers do not own their builder
    // and so do not delete it.
    static KVXPackageElementBuilder builder;
    return builder;
}

KVXSectionDescriptorReader::~KVXSectionDescriptorReader() = default;

void KVXSectionDescriptorReader::onStartElement(const char* name, KVXXMLAttributes attributes)
{
    if (_depth != 0)
        return;
    // A filter that answers false keeps this reader's own provideRootElement() from being called.
    // The answer of the latter is ignored, and the attributes are parsed either way.
    if (_rootMask & kProvideRootElement) {
        if (!_rootFilter || _rootFilter->provideRootElement(name))
            provideRootElement(name);
    }
    if (_rootMask & kParseRootAttributes)
        parseRootAttributes(attributes);
}

void KVXSectionDescriptorReader::onEndElement(const char*) {}

bool KVXSectionDescriptorReader::provideRootElement(const char*)
{
    return true;
}

void KVXSectionDescriptorReader::parseRootAttributes(KVXXMLAttributes) {}

void KVXSectionDescriptorReader::startDocument()
{
    _depth = 0;
}

// At most one prefix is removed: with "kvx:" in the list, "kvx:Property" gives "Property". The
// result points into the given name and lives no longer than it.
const char* KVXSectionDescriptorReader::_StripPrefix(const char* name, const char* const* prefixes)
{
    for (; *prefixes; ++prefixes) {
        size_t length = std::strlen(*prefixes);
        if (std::strncmp(name, *prefixes, length) == 0)
            return name + length;
    }
    return name;
}

KVXSectionDescriptorKindReader::KVXSectionDescriptorKindReader(KVXPackageReader* reader, uint32_t providerMask)
    : KVXSectionDescriptorReader(reader, 255), _providerMask(providerMask), _currentList(0), _currentElement(nullptr)
{
}

KVXSectionDescriptorKindReader::~KVXSectionDescriptorKindReader()
{
    _dropCurrentElement();
}

void KVXSectionDescriptorKindReader::_dropCurrentElement()
{
    delete _currentElement;
    _currentElement = nullptr;
    _currentKind = kBuiltNone;
}

// The provider mask is not restored here: once a foreign root has set it to 0, later documents
// yield no properties or resources either.
void KVXSectionDescriptorKindReader::startDocument()
{
    KVXSectionDescriptorReader::startDocument();
    _currentList = 0;
    _dropCurrentElement();
}

KVXSectionDescriptorKindReader::ResourceKind KVXSectionDescriptorKindReader::_resourceKind(const char* name) const
{
    struct Entry {
        const char* name;
        uint32_t bit;
        ResourceKind kind;
    };
    const Layout& layout = _layout();
    // Two element names share the plain resource bit. A bit of 0 fails the test below whatever the
    // mask, which is how a kind leaves a resource out.
    const Entry entries[] = {
        {"Resource", layout.resource, kBuiltResource},
        {"ContentResource", layout.resource, kBuiltResource},
        {"FontResource", layout.fontResource, kBuiltFont},
        {"GraphicResource", layout.graphicResource, kBuiltGraphic},
        {"ImageResource", layout.imageResource, kBuiltImage},
        {"ContentPresentationResource", layout.contentPresentationResource, kBuiltContentPresentation},
    };
    for (const Entry& e : entries)
        if (std::strcmp(name, e.name) == 0)
            return e.bit && (_providerMask & e.bit) ? e.kind : kBuiltNone;
    return kBuiltNone;
}

KVXResource* KVXSectionDescriptorKindReader::_buildResource(ResourceKind kind, KVXXMLAttributes attributes)
{
    switch (kind) {
    case kBuiltResource:
        return _builder->buildResource(attributes, _packageReader);
    case kBuiltFont:
        return _builder->buildFontResource(attributes, _packageReader);
    case kBuiltGraphic:
        return _builder->buildGraphicResource(attributes, _packageReader);
    case kBuiltImage:
        return _builder->buildImageResource(attributes, _packageReader);
    case kBuiltContentPresentation:
        return _builder->buildContentPresentationResource(attributes, _packageReader);
    case kBuiltNone:
        break;
    }
    return nullptr;
}

void KVXSectionDescriptorKindReader::onStartElement(const char* rawName, KVXXMLAttributes attributes)
{
    KVXSectionDescriptorReader::onStartElement(rawName, attributes);
    const Layout& layout = _layout();
    const char* name = _StripPrefix(rawName, layout.prefixes);
    switch (_depth) {
    case 0:
        // The root's attributes were already parsed above with the mask intact. From here on a
        // mask of 0 makes the tests for lists and resources fail.
        if (std::strcmp(name, layout.root) != 0)
            _providerMask = 0;
        break;
    case 1:
        if (std::strcmp(name, "Properties") == 0 && (_providerMask & layout.properties))
            _currentList = layout.properties;
        else if (std::strcmp(name, "Resources") == 0 && (_providerMask & layout.resources))
            _currentList = layout.resources;
        else
            _currentList = _startTopElement(name, attributes);
        break;
    case 2:
        // A Layout bit may be 0, so the case of no open list must be ruled out before _currentList
        // is compared with those bits.
        if (_currentList == 0)
            break;
        if (_currentList == layout.properties) {
            // A property is complete with its attributes and is provided at its start tag; a
            // resource waits for its end tag, because properties may still be added to it.
            if (std::strcmp(name, "Property") == 0)
                delete _provideBuiltProperty(_builder->buildProperty(attributes));
        } else if (_currentList == layout.resources && !_currentElement) {
            ResourceKind kind = _resourceKind(name);
            if (kind != kBuiltNone) {
                _currentElement = _buildResource(kind, attributes);
                _currentKind = _currentElement ? kind : kBuiltNone;
            }
        }
        break;
    // The resource sits at depth 2, so its properties are at depth 4, inside a container at depth
    // 3 whose name is not checked.
    case 4:
        if (_currentElement && _currentList == layout.resources && std::strcmp(name, "Property") == 0)
            _currentElement->addProperty(_builder->buildProperty(attributes), true);
        break;
    default:
        break;
    }
    if (_depth >= 2)
        _startDeepElement(name, attributes);
    ++_depth;
}

void KVXSectionDescriptorKindReader::onEndElement(const char* name)
{
    KVXSectionDescriptorReader::onEndElement(name);
    // Lowered first, so that _depth is again the depth at which the ending element started: 2 for
    // a resource, 1 for a list.
    --_depth;
    if (_depth == 1)
        _currentList = 0;
    // The fields are cleared before the hand-over, since the provide operation may keep the
    // resource and _dropCurrentElement() must not free it later.
    if (_depth == 2 && _currentElement) {
        KVXResource* resource = _currentElement;
        ResourceKind kind = ResourceKind(_currentKind);
        _currentElement = nullptr;
        _currentKind = kBuiltNone;
        delete _provideBuiltResource(kind, resource);
    }
    if (_depth >= 1)
        _endElementAt(_depth);
}

uint32_t KVXSectionDescriptorKindReader::_startTopElement(const char*, KVXXMLAttributes)
{
    return 0;
}

void KVXSectionDescriptorKindReader::_startDeepElement(const char*, KVXXMLAttributes) {}

void KVXSectionDescriptorKindReader::_endElementAt(int) {}

} // namespace KVXToolkit
