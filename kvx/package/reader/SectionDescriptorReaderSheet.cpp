/*
 * Turns the root attributes of a sheet descriptor into numbers, a packed colour or plain text,
 * builds a Paper object from its element, and casts built resources to their own type before
 * passing them on. The layout table gives the shared reader the names and mask bits for the rest.
 */
#include "kvx/package/reader/SectionDescriptorReaderSheet.h"

#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/sections/Paper.h"

#include <cstring>

namespace KVXToolkit {

namespace {

const char* const kPrefixes[] = {"kvx:", "dEvaziz:", "rIrez:", nullptr};

// Filled by position, and the mask fields are plain numbers, so two swapped lines would still
// compile. kPaper has no place here because _startTopElement tests it itself.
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
    : KVXFilteredSectionDescriptorReader(reader, providerMask)
{
}

KVXEPlotSectionDescriptorReader::~KVXEPlotSectionDescriptorReader() = default;

const KVXSectionDescriptorKindReader::Layout& KVXEPlotSectionDescriptorReader::_layout() const
{
    return kLayout;
}

uint32_t KVXEPlotSectionDescriptorReader::ParseColor(const char* text)
{
    int32_t rgb[3];
    KVXXMLParseIntegers(text, rgb, 3);
    // "255 128 0" gives 0xFF8000. Masking before the shift keeps an outsize number inside its own
    // channel: 300 becomes 44, and -1 becomes 255.
    return (uint32_t(rgb[0] & 0xFF) << 16) | (uint32_t(rgb[1] & 0xFF) << 8) | uint32_t(rgb[2] & 0xFF);
}

void KVXEPlotSectionDescriptorReader::parseRootAttributes(KVXXMLAttributes attributes)
{
    static const char* const kNames[] = {"name", "version", "plotOrder", "color", "objectId", nullptr};
    // Runs parallel to kNames, and the position is also the case number below: plotOrder is entry
    // 2 in both and case 2. A name added without a case of its own would land in the default
    // branch as an object id.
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
    // Without the bit no paper is built at all. What comes back is deleted at once, and deleting
    // null does nothing, so an override keeps the paper by returning null.
    if (std::strcmp(name, "Paper") == 0 && (_providerMask & kPaper))
        delete _providePaper(_builder->buildPaper(attributes));
    return 0;
}

KVXResource* KVXEPlotSectionDescriptorReader::_provideBuiltResource(ResourceKind kind, KVXResource* resource)
{
    if (kind == kBuiltGraphic)
        return _provideGraphicResource(static_cast<KVXGraphicResource*>(resource));
    if (kind == kBuiltContentPresentation)
        return _provideContentPresentationResource(static_cast<KVXContentPresentationResource*>(resource));
    return _provideCommonResource(kind, resource);
}

} // namespace KVXToolkit
