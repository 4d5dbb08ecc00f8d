#ifndef KVX_PACKAGE_DATASECTION_H
#define KVX_PACKAGE_DATASECTION_H

#include "kvx/package/sections/DescriptorSection.h"
#include "kvx/package/reader/SectionDescriptorReaderData.h"

namespace KVXToolkit {

// A data section, read from and written as a "Section" descriptor.
class KVXDataSection : public KVXDescriptorSection<KVXDataSectionDescriptorReader> {
public:
    static constexpr KVXCore::KVXWChar kType[] = u"com.quorvex.kvx.Data";

    class Factory : public KVXSectionKindFactory<KVXDataSection> {
    public:
        Factory() : KVXSectionKindFactory("KVXToolkit::KVXDataSection::Factory::build") {}
    };

    KVXDataSection(const KVXCore::KVXString& name, const KVXCore::KVXString& title, KVXPackageReader* reader);
    ~KVXDataSection() override;

    KVXInterface* buildInterface() override;
    // The "Section" descriptor in the descriptor form; the plain section's
    // output in every other.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    const char* provideObjectId(const char* objectId) override;
    double providePlotOrder(double plotOrder) override;
    KVXContentPresentationResource* provideContentPresentationResource(
        KVXContentPresentationResource* resource) override;
};

} // namespace KVXToolkit

#endif
