/*
 * Supplies the data kind of descriptor section: its interface, its descriptor XML and the
 * callbacks that receive values for it. The provide methods store the object id and plot order
 * through setters, and serializeXML later writes both as root attributes. Other XML forms are left
 * to KVXSection.
 */
#include "kvx/package/sections/DataSection.h"

#include "kvx/package/sections/Interface.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/writer/XMLSerializer.h"

namespace KVXToolkit {

using KVXCore::KVXString;

KVXDataSection::KVXDataSection(const KVXString& name, const KVXString& title, KVXPackageReader* reader)
    : KVXDescriptorSection(KVXKindTypeText<kType>(), name, title, reader, 0xFFF)
{
}

KVXDataSection::~KVXDataSection()
{
    _notifyDelete();
}

KVXInterface* KVXDataSection::buildInterface()
{
    return _NewInterface(u"Data", KVXInterface::dataID, "KVXToolkit::KVXDataSection::buildInterface");
}

void KVXDataSection::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!_IsDescriptorForm(flags)) {
        KVXSection::serializeXML(serializer, flags);
        return;
    }
    flags = _KindFlags(flags, kKVXXMLData);
    _startDescriptorRoot(serializer, u"Section", u"Data", flags);
    serializer.addAttribute(u"objectId", objectId());
    // The attribute called name carries the section's title, not its name.
    serializer.addAttribute(u"name", title());
    serializer.addAttribute(u"plotOrder", plotOrder());
    // The base writes its part inside the open root, so the attributes above must come first.
    KVXSection::serializeXML(serializer, flags);
    serializer.endElement();
}

const char* KVXDataSection::provideObjectId(const char* objectId)
{
    setObjectId(KVXString(objectId));
    // Hands back the caller's own pointer, not the stored copy.
    return objectId;
}

double KVXDataSection::providePlotOrder(double plotOrder)
{
    setPlotOrder(plotOrder);
    return plotOrder;
}

KVXContentPresentationResource* KVXDataSection::provideContentPresentationResource(KVXContentPresentationResource* resource)
{
    return _keepDelivered(resource);
}

} // namespace KVXToolkit
