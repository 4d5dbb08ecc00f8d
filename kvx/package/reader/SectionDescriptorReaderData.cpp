/*
 * Supplies what is particular to data sections: the "Section" root, the accepted prefixes, the
 * mask bits, the root attributes and the hand-over of content presentation resources. The common
 * walk in the base class calls in here for these.
 */
#include "kvx/package/reader/SectionDescriptorReaderData.h"

#include "kvx/presentation/ContentPresentationResource.h"

namespace KVXToolkit {

namespace {

const char* const kPrefixes[] = {"kvx:", "dEvaziz:", "Data:", nullptr};

// Filled by position, so the order must follow the Layout members; the 0 falls in the
// graphicResource slot.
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
    : KVXFilteredSectionDescriptorReader(reader, providerMask)
{
}

KVXDataSectionDescriptorReader::~KVXDataSectionDescriptorReader() = default;

const KVXSectionDescriptorKindReader::Layout& KVXDataSectionDescriptorReader::_layout() const
{
    return kLayout;
}

void KVXDataSectionDescriptorReader::parseRootAttributes(KVXXMLAttributes attributes)
{
    // The index passed on is the position in kNames, so both arrays and the branches must stay in
    // step. With a mask of 0x5, name (0x1) and plotOrder (0x4) are provided, while version and
    // objectId are skipped.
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

KVXResource* KVXDataSectionDescriptorReader::_provideBuiltResource(ResourceKind kind, KVXResource* resource)
{
    // The kind was recorded when the resource was built, so it tells which cast is right.
    if (kind == kBuiltContentPresentation)
        return _provideContentPresentationResource(static_cast<KVXContentPresentationResource*>(resource));
    return _provideCommonResource(kind, resource);
}

} // namespace KVXToolkit
