#ifndef KVX_PACKAGE_SHEETSECTION_H
#define KVX_PACKAGE_SHEETSECTION_H

#include "kvx/package/sections/DescriptorSection.h"
#include "kvx/package/reader/SectionDescriptorReaderSheet.h"

namespace KVXToolkit {

class KVXPaper;

// A sheet: a section with a paper and a colour, read from and written as a
// "Page" descriptor.
class KVXEPlotSection : public KVXDescriptorSection<KVXEPlotSectionDescriptorReader> {
public:
    static constexpr KVXCore::KVXWChar kType[] = u"com.quorvex.kvx.rIrez";
    // White, which the "Page" element leaves unwritten.
    static constexpr uint32_t kWhite = 0xFFFFFF;

    class Factory : public KVXSectionKindFactory<KVXEPlotSection> {
    public:
        Factory() : KVXSectionKindFactory("KVXToolkit::KVXEPlotSection::Factory::build") {}
    };

    // A sheet being made: version 1.2 (as single precision), the paper copied
    // when given.
    KVXEPlotSection(const KVXCore::KVXString& title, const KVXCore::KVXString& objectId, double plotOrder,
                    const KVXSource& source, uint32_t color, const KVXPaper* paper);
    // A sheet being read: no paper, white.
    KVXEPlotSection(const KVXCore::KVXString& name, const KVXCore::KVXString& title, KVXPackageReader* reader);
    ~KVXEPlotSection() override;

    KVXInterface* buildInterface() override;
    // The "Page" descriptor in the descriptor form; the plain section's
    // output in every other.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    const char* provideObjectId(const char* objectId) override;
    double providePlotOrder(double plotOrder) override;
    uint32_t provideColor(uint32_t color) override;
    KVXPaper* providePaper(KVXPaper* paper) override;
    KVXGraphicResource* provideGraphicResource(KVXGraphicResource* resource) override;
    KVXContentPresentationResource* provideContentPresentationResource(
        KVXContentPresentationResource* resource) override;

    // Owned; null for none.
    const KVXPaper* paper() const { return _keptPaper(); }
    // Keeps a copy; null removes the paper.
    void setPaper(const KVXPaper* paper);
    // Red in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
    uint32_t color() const { return _kindWord; }
    void setColor(uint32_t color) { _kindWord = color; }
};

} // namespace KVXToolkit

#endif
