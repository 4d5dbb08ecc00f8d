#include "kvx/package/sections/DataSection.h"

#include "kvx/package/sections/Interface.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/FontResource.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/writer/XMLSerializer.h"

namespace KVXToolkit {

using KVXCore::KVXString;

KVXDataSection::Factory::Factory() : KVXSection::Factory(KVXString(kType)) {}

KVXSection* KVXDataSection::Factory::build(const KVXString& name, const KVXString& title, KVXPackageReader* reader)
{
    return _Make<KVXDataSection>(name, title, reader, "KVXToolkit::KVXDataSection::Factory::build");
}

KVXDataSection::KVXDataSection(const KVXString& name, const KVXString& title, KVXPackageReader* reader)
    : KVXSection(KVXString(kType), name, title, reader), KVXDataSectionDescriptorReader(reader, 0xFFF)
{
    setElementBuilder(static_cast<KVXSection*>(this));
}

KVXDataSection::~KVXDataSection()
{
    _notifyDelete();
}

KVXResource* KVXDataSection::readDescriptor(KVXSectionDescriptorReader* reader)
{
    return KVXSection::readDescriptor(reader ? reader : static_cast<KVXSectionDescriptorReader*>(this));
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
    serializer.addAttribute(u"name", title());
    serializer.addAttribute(u"plotOrder", plotOrder());
    KVXSection::serializeXML(serializer, flags);
    serializer.endElement();
}

const char* KVXDataSection::provideName(const char* name)
{
    setTitle(KVXString(name));
    return name;
}

const char* KVXDataSection::provideObjectId(const char* objectId)
{
    setObjectId(KVXString(objectId));
    return objectId;
}

double KVXDataSection::provideVersion(double version)
{
    setVersion(version);
    return version;
}

double KVXDataSection::providePlotOrder(double plotOrder)
{
    setPlotOrder(plotOrder);
    return plotOrder;
}

KVXProperty* KVXDataSection::provideProperty(KVXProperty* property)
{
    return _keepProperty(property, true);
}

KVXResource* KVXDataSection::provideResource(KVXResource* resource)
{
    return _keepResource(resource);
}

KVXFontResource* KVXDataSection::provideFontResource(KVXFontResource* resource)
{
    _keepResource(resource);
    return nullptr;
}

KVXImageResource* KVXDataSection::provideImageResource(KVXImageResource* resource)
{
    _keepResource(resource);
    return nullptr;
}

KVXContentPresentationResource* KVXDataSection::provideContentPresentationResource(KVXContentPresentationResource* resource)
{
    _keepResource(resource);
    return nullptr;
}

} // namespace KVXToolkit
