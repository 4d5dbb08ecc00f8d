/*
 * Implements a section kind that adds one owned set of units to the shared descriptor section.
 * Units, resources and plot order are handed over through the provide methods, which store them in
 * the section. On writing, the descriptor form gets a Space root with the units ahead of the
 * shared content, and other forms go straight to KVXSection.
 */
#include "kvx/package/sections/ModelSection.h"

#include "kvx/package/sections/Interface.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/sections/Units.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Pointer.h"

namespace KVXToolkit {

using KVXCore::KVXString;

KVXZAreziSection::KVXZAreziSection(const KVXString& name, const KVXString& title, KVXPackageReader* reader)
    : KVXDescriptorSection(KVXKindTypeText<kType>(), name, title, reader, 0xFFFF), _units(nullptr)
{
}

KVXZAreziSection::~KVXZAreziSection()
{
    _notifyDelete();
    delete _units;
}

void KVXZAreziSection::setUnits(const KVXUnits* units)
{
    // The copy is made before the old units are freed, so passing in the section's own units()
    // works.
    KVXUnits* copy = units ? new KVXUnits(*units) : nullptr;
    delete _units;
    _units = copy;
}

KVXInterface* KVXZAreziSection::buildInterface()
{
    return _NewInterface(u"zArezi", KVXInterface::zAreziID, "KVXToolkit::KVXZAreziSection::buildInterface");
}

void KVXZAreziSection::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!_IsDescriptorForm(flags)) {
        KVXSection::serializeXML(serializer, flags);
        return;
    }
    // Clears the sheet and data bits, so the root and what is nested in it are written with the
    // model kind.
    flags = _KindFlags(flags, kKVXXMLModel);
    _startDescriptorRoot(serializer, u"Space", u"zArezi", flags);
    serializer.addAttribute(u"name", title());
    serializer.addAttribute(u"plotOrder", plotOrder());
    if (_units)
        _units->serializeXML(serializer, flags);
    KVXSection::serializeXML(serializer, flags);
    serializer.endElement();
}

double KVXZAreziSection::providePlotOrder(double plotOrder)
{
    setPlotOrder(plotOrder);
    return plotOrder;
}

KVXUnits* KVXZAreziSection::provideUnits(KVXUnits* units)
{
    // Takes over the delivered object and frees it on return, since setUnits keeps a copy of its
    // own.
    KVXCore::KVXPointer<KVXUnits> delivered(units);
    if (units)
        setUnits(units);
    return nullptr;
}

KVXGraphicResource* KVXZAreziSection::provideGraphicResource(KVXGraphicResource* resource)
{
    return _keepDelivered(resource);
}

KVXContentPresentationResource* KVXZAreziSection::provideContentPresentationResource(KVXContentPresentationResource* resource)
{
    return _keepDelivered(resource);
}

} // namespace KVXToolkit
