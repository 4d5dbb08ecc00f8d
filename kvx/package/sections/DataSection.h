#ifndef KVX_PACKAGE_DATASECTION_H
#define KVX_PACKAGE_DATASECTION_H

#include "kvx/package/sections/Section.h"
#include "kvx/package/reader/SectionDescriptorReaderData.h"

namespace KVXToolkit {

// A data section, read from and written as a "Section" descriptor.
class KVXDataSection : public KVXSection, public KVXDataSectionDescriptorReader {
public:
    static constexpr KVXCore::KVXWChar kType[] = u"com.quorvex.kvx.Data";

    class Factory : public KVXSection::Factory {
    public:
        Factory();
        using KVXSection::Factory::build;
        KVXSection* build(const KVXCore::KVXString& name, const KVXCore::KVXString& title,
                          KVXPackageReader* reader) override;
    };

    KVXDataSection(const KVXCore::KVXString& name, const KVXCore::KVXString& title, KVXPackageReader* reader);
    ~KVXDataSection() override;

    using KVXSection::readDescriptor;
    // Reads with the section itself when no reader is given.
    KVXResource* readDescriptor(KVXSectionDescriptorReader* reader) override;
    KVXInterface* buildInterface() override;
    // The "Section" descriptor in the descriptor form; the plain section's
    // output in every other.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    const char* provideName(const char* name) override;
    const char* provideObjectId(const char* objectId) override;
    double provideVersion(double version) override;
    double providePlotOrder(double plotOrder) override;
    KVXProperty* provideProperty(KVXProperty* property) override;
    KVXResource* provideResource(KVXResource* resource) override;
    KVXFontResource* provideFontResource(KVXFontResource* resource) override;
    KVXImageResource* provideImageResource(KVXImageResource* resource) override;
    KVXContentPresentationResource* provideContentPresentationResource(
        KVXContentPresentationResource* resource) override;
};

} // namespace KVXToolkit

#endif
