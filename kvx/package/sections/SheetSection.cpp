#include "kvx/package/sections/SheetSection.h"

#include "kvx/package/sections/Interface.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/FontResource.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Pointer.h"

#include <cstdio>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXEPlotSection::Factory::Factory() : KVXSection::Factory(KVXString(kType)) {}

KVXSection* KVXEPlotSection::Factory::build(const KVXString& name, const KVXString& title, KVXPackageReader* reader)
{
    return _Make<KVXEPlotSection>(name, title, reader, "KVXToolkit::KVXEPlotSection::Factory::build");
}

KVXEPlotSection::KVXEPlotSection(const KVXString& title, const KVXString& objectId, double plotOrder,
                                 const KVXSource& source, uint32_t color, const KVXPaper* paper)
    : KVXSection(KVXString(kType), title, objectId, double(1.2f), plotOrder, source),
      KVXEPlotSectionDescriptorReader(nullptr, 0xFFFF),
      _paper(paper ? new KVXPaper(*paper) : nullptr),
      _color(color)
{
    setElementBuilder(static_cast<KVXSection*>(this));
}

KVXEPlotSection::KVXEPlotSection(const KVXString& name, const KVXString& title, KVXPackageReader* reader)
    : KVXSection(KVXString(kType), name, title, reader),
      KVXEPlotSectionDescriptorReader(reader, 0xFFFF),
      _paper(nullptr),
      _color(kWhite)
{
    setElementBuilder(static_cast<KVXSection*>(this));
}

KVXEPlotSection::~KVXEPlotSection()
{
    // Observers are told while the object is still a whole sheet.
    _notifyDelete();
    delete _paper;
}

void KVXEPlotSection::setPaper(const KVXPaper* paper)
{
    KVXPaper* copy = paper ? new KVXPaper(*paper) : nullptr;
    delete _paper;
    _paper = copy;
}

KVXResource* KVXEPlotSection::readDescriptor(KVXSectionDescriptorReader* reader)
{
    return KVXSection::readDescriptor(reader ? reader : static_cast<KVXSectionDescriptorReader*>(this));
}

KVXInterface* KVXEPlotSection::buildInterface()
{
    return _NewInterface(u"rIrez", KVXInterface::rIrezID, "KVXToolkit::KVXEPlotSection::buildInterface");
}

void KVXEPlotSection::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!_IsDescriptorForm(flags)) {
        KVXSection::serializeXML(serializer, flags);
        return;
    }
    flags = _KindFlags(flags, kKVXXMLSheet);
    _startDescriptorRoot(serializer, u"Page", u"rIrez", flags);
    serializer.addAttribute(u"objectId", objectId());
    serializer.addAttribute(u"name", title());
    serializer.addAttribute(u"plotOrder", plotOrder());
    if (_color != kWhite) {
        char text[48];
        std::snprintf(text, sizeof text, "%d %d %d", int((_color >> 16) & 0xFF), int((_color >> 8) & 0xFF),
                      int(_color & 0xFF));
        serializer.addAttribute(u"color", KVXString(text));
    }
    if (_paper)
        _paper->serializeXML(serializer, flags);
    KVXSection::serializeXML(serializer, flags);
    serializer.endElement();
}

const char* KVXEPlotSection::provideName(const char* name)
{
    setTitle(KVXString(name));
    return name;
}

const char* KVXEPlotSection::provideObjectId(const char* objectId)
{
    setObjectId(KVXString(objectId));
    return objectId;
}

double KVXEPlotSection::provideVersion(double version)
{
    setVersion(version);
    return version;
}

double KVXEPlotSection::providePlotOrder(double plotOrder)
{
    setPlotOrder(plotOrder);
    return plotOrder;
}

uint32_t KVXEPlotSection::provideColor(uint32_t color)
{
    _color = color;
    return color;
}

KVXPaper* KVXEPlotSection::providePaper(KVXPaper* paper)
{
    KVXCore::KVXPointer<KVXPaper> delivered(paper);
    if (paper)
        setPaper(paper);
    return nullptr;
}

KVXProperty* KVXEPlotSection::provideProperty(KVXProperty* property)
{
    return _keepProperty(property, true);
}

KVXResource* KVXEPlotSection::provideResource(KVXResource* resource)
{
    return _keepResource(resource);
}

KVXFontResource* KVXEPlotSection::provideFontResource(KVXFontResource* resource)
{
    _keepResource(resource);
    return nullptr;
}

KVXGraphicResource* KVXEPlotSection::provideGraphicResource(KVXGraphicResource* resource)
{
    _keepResource(resource);
    return nullptr;
}

KVXImageResource* KVXEPlotSection::provideImageResource(KVXImageResource* resource)
{
    _keepResource(resource);
    return nullptr;
}

KVXContentPresentationResource* KVXEPlotSection::provideContentPresentationResource(KVXContentPresentationResource* resource)
{
    _keepResource(resource);
    return nullptr;
}

} // namespace KVXToolkit
