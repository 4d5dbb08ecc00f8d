#include "kvx/package/reader/SectionDescriptorReaderSheet.h"

#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/FontResource.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/resources/Resource.h"

#include <cstring>

namespace KVXToolkit {

namespace {

const char* const kPrefixes[] = {"kvx:", "dEvaziz:", "rIrez:", nullptr};

const KVXSectionDescriptorKindReader::Layout kLayout = {
    "Page",
    kPrefixes,
    KVXEPlotSectionDescriptorReader::kProperties,
    KVXEPlotSectionDescriptorReader::kResources,
    KVXEPlotSectionDescriptorReader::kResource,
    KVXEPlotSectionDescriptorReader::kFontResource,
    KVXEPlotSectionDescriptorReader::kGraphicResource,
    KVXEPlotSectionDescriptorReader::kImageResource,
    KVXEPlotSectionDescriptorReader::kContentPresentationResource,
};

} // namespace

KVXEPlotSectionDescriptorReader::KVXEPlotSectionDescriptorReader(KVXPackageReader* reader, uint32_t providerMask)
    : KVXSectionDescriptorKindReader(reader, providerMask, kLayout), _valueFilter(nullptr)
{
}

KVXEPlotSectionDescriptorReader::~KVXEPlotSectionDescriptorReader() = default;

uint32_t KVXEPlotSectionDescriptorReader::ParseColor(const char* text)
{
    int32_t rgb[3];
    KVXXMLParseIntegers(text, rgb, 3);
    return (uint32_t(rgb[0] & 0xFF) << 16) | (uint32_t(rgb[1] & 0xFF) << 8) | uint32_t(rgb[2] & 0xFF);
}

void KVXEPlotSectionDescriptorReader::parseRootAttributes(KVXXMLAttributes attributes)
{
    static const char* const kNames[] = {"name", "version", "plotOrder", "color", "objectId", nullptr};
    static const uint32_t kBits[] = {kName, kVersion, kPlotOrder, kColor, kObjectId};
    _readRootAttributes(attributes, kPrefixes, kNames, kBits, [this](size_t which, const char* value) {
        switch (which) {
        case 0:
            _provideName(value);
            break;
        case 1:
            _provideVersion(KVXCore::KVXString::ParseDouble(value));
            break;
        case 2:
            _providePlotOrder(KVXCore::KVXString::ParseDouble(value));
            break;
        case 3:
            _provideColor(ParseColor(value));
            break;
        default:
            _provideObjectId(value);
            break;
        }
    });
}

uint32_t KVXEPlotSectionDescriptorReader::_startTopElement(const char* name, KVXXMLAttributes attributes)
{
    if (std::strcmp(name, "Paper") == 0 && (_providerMask & kPaper))
        delete _providePaper(_builder->buildPaper(attributes));
    return 0;
}

KVXProperty* KVXEPlotSectionDescriptorReader::_provideBuiltProperty(KVXProperty* property)
{
    return _provideProperty(property);
}

KVXResource* KVXEPlotSectionDescriptorReader::_provideBuiltResource(ResourceKind kind, KVXResource* resource)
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

const char* KVXEPlotSectionDescriptorReader::provideName(const char* name)
{
    return name;
}

const char* KVXEPlotSectionDescriptorReader::provideObjectId(const char* objectId)
{
    return objectId;
}

double KVXEPlotSectionDescriptorReader::provideVersion(double version)
{
    return version;
}

double KVXEPlotSectionDescriptorReader::providePlotOrder(double plotOrder)
{
    return plotOrder;
}

uint32_t KVXEPlotSectionDescriptorReader::provideColor(uint32_t color)
{
    return color;
}

KVXPaper* KVXEPlotSectionDescriptorReader::providePaper(KVXPaper* paper)
{
    return paper;
}

KVXProperty* KVXEPlotSectionDescriptorReader::provideProperty(KVXProperty* property)
{
    return property;
}

KVXResource* KVXEPlotSectionDescriptorReader::provideResource(KVXResource* resource)
{
    return resource;
}

KVXFontResource* KVXEPlotSectionDescriptorReader::provideFontResource(KVXFontResource* resource)
{
    return resource;
}

KVXGraphicResource* KVXEPlotSectionDescriptorReader::provideGraphicResource(KVXGraphicResource* resource)
{
    return resource;
}

KVXImageResource* KVXEPlotSectionDescriptorReader::provideImageResource(KVXImageResource* resource)
{
    return resource;
}

KVXContentPresentationResource* KVXEPlotSectionDescriptorReader::provideContentPresentationResource(
    KVXContentPresentationResource* resource)
{
    return resource;
}

const char* KVXEPlotSectionDescriptorReader::_provideName(const char* name)
{
    return provideName(_valueFilter ? _valueFilter->provideName(name) : name);
}

const char* KVXEPlotSectionDescriptorReader::_provideObjectId(const char* objectId)
{
    return provideObjectId(_valueFilter ? _valueFilter->provideObjectId(objectId) : objectId);
}

double KVXEPlotSectionDescriptorReader::_provideVersion(double version)
{
    return provideVersion(_valueFilter ? _valueFilter->provideVersion(version) : version);
}

double KVXEPlotSectionDescriptorReader::_providePlotOrder(double plotOrder)
{
    return providePlotOrder(_valueFilter ? _valueFilter->providePlotOrder(plotOrder) : plotOrder);
}

uint32_t KVXEPlotSectionDescriptorReader::_provideColor(uint32_t color)
{
    return provideColor(_valueFilter ? _valueFilter->provideColor(color) : color);
}

KVXPaper* KVXEPlotSectionDescriptorReader::_providePaper(KVXPaper* paper)
{
    return providePaper(_valueFilter ? _valueFilter->providePaper(paper) : paper);
}

KVXProperty* KVXEPlotSectionDescriptorReader::_provideProperty(KVXProperty* property)
{
    return provideProperty(_valueFilter ? _valueFilter->provideProperty(property) : property);
}

KVXResource* KVXEPlotSectionDescriptorReader::_provideResource(KVXResource* resource)
{
    return provideResource(_valueFilter ? _valueFilter->provideResource(resource) : resource);
}

KVXFontResource* KVXEPlotSectionDescriptorReader::_provideFontResource(KVXFontResource* resource)
{
    return provideFontResource(_valueFilter ? _valueFilter->provideFontResource(resource) : resource);
}

KVXGraphicResource* KVXEPlotSectionDescriptorReader::_provideGraphicResource(KVXGraphicResource* resource)
{
    return provideGraphicResource(_valueFilter ? _valueFilter->provideGraphicResource(resource) : resource);
}

KVXImageResource* KVXEPlotSectionDescriptorReader::_provideImageResource(KVXImageResource* resource)
{
    return provideImageResource(_valueFilter ? _valueFilter->provideImageResource(resource) : resource);
}

KVXContentPresentationResource* KVXEPlotSectionDescriptorReader::_provideContentPresentationResource(
    KVXContentPresentationResource* resource)
{
    return provideContentPresentationResource(
        _valueFilter ? _valueFilter->provideContentPresentationResource(resource) : resource);
}

} // namespace KVXToolkit
