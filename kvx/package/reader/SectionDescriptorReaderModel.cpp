/*
 * Fits the common walk to descriptors whose root is "Space". It adds the root attributes, the
 * units, and the graphic and content presentation resources to what the kinds share. Resources are
 * handed on at their end tag, units already at their start tag.
 */
#include "kvx/package/reader/SectionDescriptorReaderModel.h"

#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/GraphicResource.h"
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
    : KVXFilteredSectionDescriptorReader(reader, providerMask)
{
}

KVXZAreziSectionDescriptorReader::~KVXZAreziSectionDescriptorReader() = default;

const KVXSectionDescriptorKindReader::Layout& KVXZAreziSectionDescriptorReader::_layout() const
{
    return kLayout;
}

void KVXZAreziSectionDescriptorReader::parseRootAttributes(KVXXMLAttributes attributes)
{
    static const char* const kNames[] = {"name", "version", "plotOrder", nullptr};
    // Parallel to kNames, and the branches below follow the same order. A plotOrder of "2.5" has
    // index 2 and reaches _providePlotOrder() as a number if kPlotOrder is in the mask; a second
    // attribute of that name is passed over.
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
    // Units are built from the attributes alone; what the provide operation hands back was not
    // kept and is deleted at once.
    if (std::strcmp(name, "Units") == 0 && (_providerMask & kUnits))
        delete _provideUnits(_builder->buildUnits(attributes));
    // No list is opened, so the common steps at depth 2 ignore whatever is nested in the element.
    return 0;
}

KVXResource* KVXZAreziSectionDescriptorReader::_provideBuiltResource(ResourceKind kind, KVXResource* resource)
{
    // Both kinds must be picked out before the common helper, which treats whatever is neither
    // font nor image as a plain resource.
    if (kind == kBuiltGraphic)
        return _provideGraphicResource(static_cast<KVXGraphicResource*>(resource));
    if (kind == kBuiltContentPresentation)
        return _provideContentPresentationResource(static_cast<KVXContentPresentationResource*>(resource));
    return _provideCommonResource(kind, resource);
}

} // namespace KVXToolkit
