/*
 * Gives the sheet kind of section its colour and paper, its descriptor root and its handling of
 * what a descriptor reader delivers. The constructors and provide methods fill the state that
 * serializeXML later writes out. The colour sits in the base's _kindWord and the paper with the
 * base's rare parts.
 */
#include "kvx/package/sections/SheetSection.h"

#include "kvx/package/sections/Interface.h"
#include "kvx/presentation/ContentPresentationResource.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Pointer.h"

#include <cstdio>

namespace KVXToolkit {

using KVXCore::KVXString;

// The version double(1.2f) is about 1.20000005, not equal to the double 1.2; two significant
// digits still print it as "1.2".
KVXEPlotSection::KVXEPlotSection(const KVXString& title, const KVXString& objectId, double plotOrder,
                                 const KVXSource& source, uint32_t color, const KVXPaper* paper)
    : KVXDescriptorSection(KVXKindTypeText<kType>(), title, objectId, double(1.2f), plotOrder, source, 0xFFFF)
{
    _kindWord = color;
    setPaper(paper);
}

KVXEPlotSection::KVXEPlotSection(const KVXString& name, const KVXString& title, KVXPackageReader* reader)
    : KVXDescriptorSection(KVXKindTypeText<kType>(), name, title, reader, 0xFFFF)
{
    // Stays white when no colour is delivered, which matches serializeXML leaving white out.
    _kindWord = kWhite;
}

KVXEPlotSection::~KVXEPlotSection()
{
    // Observers are told while the object is still a whole sheet.
    _notifyDelete();
}

void KVXEPlotSection::setPaper(const KVXPaper* paper)
{
    // The copy is made before _keepPaper runs, so the kept paper itself may be passed in.
    _keepPaper(paper ? new KVXPaper(*paper) : nullptr);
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
    const uint32_t color = _kindWord;
    if (color != kWhite) {
        char text[48];
        // Red, green and blue from the high byte down: 0xFF8000 gives "255 128 0". The top eight
        // bits are not written.
        std::snprintf(text, sizeof text, "%d %d %d", int((color >> 16) & 0xFF), int((color >> 8) & 0xFF),
                      int(color & 0xFF));
        serializer.addAttribute(u"color", KVXString(text));
    }
    if (KVXPaper* paper = _keptPaper())
        paper->serializeXML(serializer, flags);
    // Must stay between the root's start and endElement, so that the base's descriptor content
    // lands inside the root.
    KVXSection::serializeXML(serializer, flags);
    serializer.endElement();
}

const char* KVXEPlotSection::provideObjectId(const char* objectId)
{
    setObjectId(KVXString(objectId));
    return objectId;
}

double KVXEPlotSection::providePlotOrder(double plotOrder)
{
    setPlotOrder(plotOrder);
    return plotOrder;
}

uint32_t KVXEPlotSection::provideColor(uint32_t color)
{
    _kindWord = color;
    return color;
}

KVXPaper* KVXEPlotSection::providePaper(KVXPaper* paper)
{
    // Deletes the delivered paper on every way out, as setPaper keeps a copy. A null delivery
    // leaves the kept paper in place.
    KVXCore::KVXPointer<KVXPaper> delivered(paper);
    if (paper)
        setPaper(paper);
    return nullptr;
}

KVXGraphicResource* KVXEPlotSection::provideGraphicResource(KVXGraphicResource* resource)
{
    return _keepDelivered(resource);
}

KVXContentPresentationResource* KVXEPlotSection::provideContentPresentationResource(KVXContentPresentationResource* resource)
{
    return _keepDelivered(resource);
}

} // namespace KVXToolkit
