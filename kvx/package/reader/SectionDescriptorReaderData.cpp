#include "kvx/package/reader/SectionDescriptorReaderData.h"

#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/FontResource.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/resources/Resource.h"

namespace KVXToolkit {

namespace {

const char* const kPrefixes[] = {"kvx:", "dEvaziz:", "Data:", nullptr};

const KVXSectionDescriptorKindReader::Layout kLayout = {
    "Section",
    kPrefixes,
    KVXDataSectionDescriptorReader::kProperties,
    KVXDataSectionDescriptorReader::kResources,
    KVXDataSectionDescriptorReader::kResource,
    KVXDataSectionDescriptorReader::kFontResource,
    0,
    KVXDataSectionDescriptorReader::kImageResource,
    KVXDataSectionDescriptorReader::kContentPresentationResource,
};

} // namespace

KVXDataSectionDescriptorReader::KVXDataSectionDescriptorReader(KVXPackageReader* reader, uint32_t providerMask)
    : KVXSectionDescriptorKindReader(reader, providerMask, kLayout), _valueFilter(nullptr)
{
}

KVXDataSectionDescriptorReader::~KVXDataSectionDescriptorReader() = default;

void KVXDataSectionDescriptorReader::parseRootAttributes(KVXXMLAttributes attributes)
{
    static const char* const kNames[] = {"name", "version", "plotOrder", "objectId", nullptr};
    static const uint32_t kBits[] = {kName, kVersion, kPlotOrder, kObjectId};
    _readRootAttributes(attributes, kPrefixes, kNames, kBits, [this](size_t which, const char* value) {
        if (which == 0)
            _provideName(value);
        else if (which == 1)
            _provideVersion(KVXCore::KVXString::ParseDouble(value));
        else if (which == 2)
            _providePlotOrder(KVXCore::KVXString::ParseDouble(value));
        else
            _provideObjectId(value);
    });
}

KVXProperty* KVXDataSectionDescriptorReader::_provideBuiltProperty(KVXProperty* property)
{
    return _provideProperty(property);
}

KVXResource* KVXDataSectionDescriptorReader::_provideBuiltResource(ResourceKind kind, KVXResource* resource)
{
    switch (kind) {
    case kBuiltFont:
        return _provideFontResource(static_cast<KVXFontResource*>(resource));
    case kBuiltImage:
        return _provideImageResource(static_cast<KVXImageResource*>(resource));
    case kBuiltContentPresentation:
        return _provideContentPresentationResource(static_cast<KVXContentPresentationResource*>(resource));
    default:
        return _provideResource(resource);
    }
}

const char* KVXDataSectionDescriptorReader::provideName(const char* name)
{
    return name;
}

const char* KVXDataSectionDescriptorReader::provideObjectId(const char* objectId)
{
    return objectId;
}

double KVXDataSectionDescriptorReader::provideVersion(double version)
{
    return version;
}

double KVXDataSectionDescriptorReader::providePlotOrder(double plotOrder)
{
    return plotOrder;
}

KVXProperty* KVXDataSectionDescriptorReader::provideProperty(KVXProperty* property)
{
    return property;
}

KVXResource* KVXDataSectionDescriptorReader::provideResource(KVXResource* resource)
{
    return resource;
}

KVXFontResource* KVXDataSectionDescriptorReader::provideFontResource(KVXFontResource* resource)
{
    return resource;
}

KVXImageResource* KVXDataSectionDescriptorReader::provideImageResource(KVXImageResource* resource)
{
    return resource;
}

KVXContentPresentationResource* KVXDataSectionDescriptorReader::provideContentPresentationResource(
    KVXContentPresentationResource* resource)
{
    return resource;
}

const char* KVXDataSectionDescriptorReader::_provideName(const char* name)
{
    return provideName(_valueFilter ? _valueFilter->provideName(name) : name);
}

const char* KVXDataSectionDescriptorReader::_provideObjectId(const char* objectId)
{
    return provideObjectId(_valueFilter ? _valueFilter->provideObjectId(objectId) : objectId);
}

double KVXDataSectionDescriptorReader::_provideVersion(double version)
{
    return provideVersion(_valueFilter ? _valueFilter->provideVersion(version) : version);
}

double KVXDataSectionDescriptorReader::_providePlotOrder(double plotOrder)
{
    return providePlotOrder(_valueFilter ? _valueFilter->providePlotOrder(plotOrder) : plotOrder);
}

KVXProperty* KVXDataSectionDescriptorReader::_provideProperty(KVXProperty* property)
{
    return provideProperty(_valueFilter ? _valueFilter->provideProperty(property) : property);
}

KVXResource* KVXDataSectionDescriptorReader::_provideResource(KVXResource* resource)
{
    return provideResource(_valueFilter ? _valueFilter->provideResource(resource) : resource);
}

KVXFontResource* KVXDataSectionDescriptorReader::_provideFontResource(KVXFontResource* resource)
{
    return provideFontResource(_valueFilter ? _valueFilter->provideFontResource(resource) : resource);
}

KVXImageResource* KVXDataSectionDescriptorReader::_provideImageResource(KVXImageResource* resource)
{
    return provideImageResource(_valueFilter ? _valueFilter->provideImageResource(resource) : resource);
}

KVXContentPresentationResource* KVXDataSectionDescriptorReader::_provideContentPresentationResource(
    KVXContentPresentationResource* resource)
{
    return provideContentPresentationResource(
        _valueFilter ? _valueFilter->provideContentPresentationResource(resource) : resource);
}

} // namespace KVXToolkit
