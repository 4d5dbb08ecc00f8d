#ifndef KVX_PACKAGE_MODELSECTION_H
#define KVX_PACKAGE_MODELSECTION_H

#include "kvx/package/sections/DescriptorSection.h"
#include "kvx/package/reader/SectionDescriptorReaderModel.h"

namespace KVXToolkit {

class KVXUnits;

// A 3D model: a section with units, read from and written as a "Space"
// descriptor.
class KVXZAreziSection : public KVXDescriptorSection<KVXZAreziSectionDescriptorReader> {
public:
    static constexpr KVXCore::KVXWChar kType[] = u"com.quorvex.kvx.zArezi";

    class Factory : public KVXSectionKindFactory<KVXZAreziSection> {
    public:
        Factory() : KVXSectionKindFactory("KVXToolkit::KVXZAreziSection::Factory::build") {}
    };

    KVXZAreziSection(const KVXCore::KVXString& name, const KVXCore::KVXString& title, KVXPackageReader* reader);
    ~KVXZAreziSection() override;

    KVXInterface* buildInterface() override;
    // The "Space" descriptor (it carries no object id) in the descriptor
    // form; the plain section's output in every other.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    double providePlotOrder(double plotOrder) override;
    KVXUnits* provideUnits(KVXUnits* units) override;
    KVXGraphicResource* provideGraphicResource(KVXGraphicResource* resource) override;
    KVXContentPresentationResource* provideContentPresentationResource(
        KVXContentPresentationResource* resource) override;

    // Owned; null for none.
    const KVXUnits* units() const { return _units; }
    // Keeps a copy; null removes the units.
    void setUnits(const KVXUnits* units);

private:
    KVXUnits* _units;
};

} // namespace KVXToolkit

#endif
