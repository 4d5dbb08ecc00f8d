#include "kvx/package/sections/ModelSection.h"

#include "kvx/package/sections/Interface.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/FontResource.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/sections/Units.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Pointer.h"

namespace KVXToolkit {

using KVXCore::KVXString;

KVXZAreziSection::Factory::Factory() : KVXSection::Factory(KVXString(kType)) {}

KVXSection* KVXZAreziSection::Factory::build(const KVXString& name, const KVXString& title, KVXPackageReader* reader)
{
    return _Make<KVXZAreziSection>(name, title, reader, "KVXToolkit::KVXZAreziSection::Factory::build");
}

KVXZAreziSection::KVXZAreziSection(const KVXString& name, const KVXString& title, KVXPackageReader* reader)
    : KVXSection(KVXString(kType), name, title, reader),
      KVXZAreziSectionDescriptorReader(reader, 0xFFFF),
      _units(nullptr)
{
    setElementBuilder(static_cast<KVXSection*>(this));
}

KVXZAreziSection::~KVXZAreziSection()
{
    _notifyDelete();
    delete _units;
}

void KVXZAreziSection::setUnits(const KVXUnits* units)
{
    KVXUnits* copy = units ? new KVXUnits(*units) : nullptr;
    delete _units;
    _units = copy;
}

KVXResource* KVXZAreziSection::readDescriptor(KVXSectionDescriptorReader* reader)
{
    return KVXSection::readDescriptor(reader ? reader : static_cast<KVXSectionDescriptorReader*>(this));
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
    flags = _KindFlags(flags, kKVXXMLModel);
    _startDescriptorRoot(serializer, u"Space", u"zArezi", flags);
    serializer.addAttribute(u"name", title());
    serializer.addAttribute(u"plotOrder", plotOrder());
    if (_units)
        _units->serializeXML(serializer, flags);
    KVXSection::serializeXML(serializer, flags);
    serializer.endElement();
}

const char* KVXZAreziSection::provideName(const char* name)
{
    setTitle(KVXString(name));
    return name;
}

double KVXZAreziSection::provideVersion(double version)
{
    setVersion(version);
    return version;
}

double KVXZAreziSection::providePlotOrder(double plotOrder)
{
    setPlotOrder(plotOrder);
    return plotOrder;
}

KVXUnits* KVXZAreziSection::provideUnits(KVXUnits* units)
{
    KVXCore::KVXPointer<KVXUnits> delivered(units);
    if (units)
        setUnits(units);
    return nullptr;
}

KVXProperty* KVXZAreziSection::provideProperty(KVXProperty* property)
{
    return _keepProperty(property, true);
}

KVXResource* KVXZAreziSection::provideResource(KVXResource* resource)
{
    return _keepResource(resource);
}

KVXFontResource* KVXZAreziSection::provideFontResource(KVXFontResource* resource)
{
    _keepResource(resource);
    return nullptr;
}

KVXGraphicResource* KVXZAreziSection::provideGraphicResource(KVXGraphicResource* resource)
{
    _keepResource(resource);
    return nullptr;
}

KVXImageResource* KVXZAreziSection::provideImageResource(KVXImageResource* resource)
{
    _keepResource(resource);
    return nullptr;
}

KVXContentPresentationResource* KVXZAreziSection::provideContentPresentationResource(KVXContentPresentationResource* resource)
{
    _keepResource(resource);
    return nullptr;
}

} // namespace KVXToolkit
