#include "kvx/package/reader/SectionDescriptorReaderModel.h"

#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/FontResource.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Units.h"

#include <cstring>

namespace KVXToolkit {

namespace {

const char* const kPrefixes[] = {"kvx:", "dEvaziz:", "zArezi:", nullptr};

const KVXSectionDescriptorKindReader::Layout kLayout = {
    "Space",
    kPrefixes,
    KVXZAreziSectionDescriptorReader::kProperties,
    KVXZAreziSectionDescriptorReader::kResources,
    KVXZAreziSectionDescriptorReader::kResource,
    KVXZAreziSectionDescriptorReader::kFontResource,
    KVXZAreziSectionDescriptorReader::kGraphicResource,
    KVXZAreziSectionDescriptorReader::kImageResource,
    KVXZAreziSectionDescriptorReader::kContentPresentationResource,
};

} // namespace

KVXZAreziSectionDescriptorReader::KVXZAreziSectionDescriptorReader(KVXPackageReader* reader, uint32_t providerMask)
    : KVXSectionDescriptorKindReader(reader, providerMask, kLayout), _valueFilter(nullptr)
{
}

KVXZAreziSectionDescriptorReader::~KVXZAreziSectionDescriptorReader() = default;

void KVXZAreziSectionDescriptorReader::parseRootAttributes(KVXXMLAttributes attributes)
{
    static const char* const kNames[] = {"name", "version", "plotOrder", nullptr};
    static const uint32_t kBits[] = {kName, kVersion, kPlotOrder};
    _readRootAttributes(attributes, kPrefixes, kNames, kBits, [this](size_t which, const char* value) {
        if (which == 0)
            _provideName(value);
        else if (which == 1)
            _provideVersion(KVXCore::KVXString::ParseDouble(value));
        else
            _providePlotOrder(KVXCore::KVXString::ParseDouble(value));
    });
}

uint32_t KVXZAreziSectionDescriptorReader::_startTopElement(const char* name, KVXXMLAttributes attributes)
{
    if (std::strcmp(name, "Units") == 0 && (_providerMask & kUnits))
        delete _provideUnits(_builder->buildUnits(attributes));
    return 0;
}

KVXProperty* KVXZAreziSectionDescriptorReader::_provideBuiltProperty(KVXProperty* property)
{
    return _provideProperty(property);
}

KVXResource* KVXZAreziSectionDescriptorReader::_provideBuiltResource(ResourceKind kind, KVXResource* resource)
{
    switch (kind) {
    case kBuiltFont:
        return _provideFontResource(static_cast<KVXFontResource*>(resource));
    case kBuiltGraphic:
        return _provideGraphicResource(static_cast<KVXGraphicResource*>(resource));
    case kBuiltImage:
        return _provideImageResource(static_cast<KVXImageResource*>(resource));
    case kBuiltContentPresentation:
        return _provideContentPresentationResource(static_cast<KVXContentPresentationResource*>(resource));
    default:
        return _provideResource(resource);
    }
}

const char* KVXZAreziSectionDescriptorReader::provideName(const char* name)
{
    return name;
}

double KVXZAreziSectionDescriptorReader::provideVersion(double version)
{
    return version;
}

double KVXZAreziSectionDescriptorReader::providePlotOrder(double plotOrder)
{
    return plotOrder;
}

KVXUnits* KVXZAreziSectionDescriptorReader::provideUnits(KVXUnits* units)
{
    return units;
}

KVXProperty* KVXZAreziSectionDescriptorReader::provideProperty(KVXProperty* property)
{
    return property;
}

KVXResource* KVXZAreziSectionDescriptorReader::provideResource(KVXResource* resource)
{
    return resource;
}

KVXFontResource* KVXZAreziSectionDescriptorReader::provideFontResource(KVXFontResource* resource)
{
    return resource;
}

KVXGraphicResource* KVXZAreziSectionDescriptorReader::provideGraphicResource(KVXGraphicResource* resource)
{
    return resource;
}

KVXImageResource* KVXZAreziSectionDescriptorReader::provideImageResource(KVXImageResource* resource)
{
    return resource;
}

KVXContentPresentationResource* KVXZAreziSectionDescriptorReader::provideContentPresentationResource(
    KVXContentPresentationResource* resource)
{
    return resource;
}

const char* KVXZAreziSectionDescriptorReader::_provideName(const char* name)
{
    return provideName(_valueFilter ? _valueFilter->provideName(name) : name);
}

double KVXZAreziSectionDescriptorReader::_provideVersion(double version)
{
    return provideVersion(_valueFilter ? _valueFilter->provideVersion(version) : version);
}

double KVXZAreziSectionDescriptorReader::_providePlotOrder(double plotOrder)
{
    return providePlotOrder(_valueFilter ? _valueFilter->providePlotOrder(plotOrder) : plotOrder);
}

KVXUnits* KVXZAreziSectionDescriptorReader::_provideUnits(KVXUnits* units)
{
    return provideUnits(_valueFilter ? _valueFilter->provideUnits(units) : units);
}

KVXProperty* KVXZAreziSectionDescriptorReader::_provideProperty(KVXProperty* property)
{
    return provideProperty(_valueFilter ? _valueFilter->provideProperty(property) : property);
}

KVXResource* KVXZAreziSectionDescriptorReader::_provideResource(KVXResource* resource)
{
    return provideResource(_valueFilter ? _valueFilter->provideResource(resource) : resource);
}

KVXFontResource* KVXZAreziSectionDescriptorReader::_provideFontResource(KVXFontResource* resource)
{
    return provideFontResource(_valueFilter ? _valueFilter->provideFontResource(resource) : resource);
}

KVXGraphicResource* KVXZAreziSectionDescriptorReader::_provideGraphicResource(KVXGraphicResource* resource)
{
    return provideGraphicResource(_valueFilter ? _valueFilter->provideGraphicResource(resource) : resource);
}

KVXImageResource* KVXZAreziSectionDescriptorReader::_provideImageResource(KVXImageResource* resource)
{
    return provideImageResource(_valueFilter ? _valueFilter->provideImageResource(resource) : resource);
}

KVXContentPresentationResource* KVXZAreziSectionDescriptorReader::_provideContentPresentationResource(
    KVXContentPresentationResource* resource)
{
    return provideContentPresentationResource(
        _valueFilter ? _valueFilter->provideContentPresentationResource(resource) : resource);
}

} // namespace KVXToolkit
