#ifndef KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERDATA_H
#define KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERDATA_H

#include "kvx/package/reader/SectionDescriptorReader.h"

namespace KVXToolkit {

class KVXContentPresentationResource;
class KVXFontResource;
class KVXImageResource;

// Reads a data-section descriptor (root "Section"). It has no graphic
// resources: a "GraphicResource" element is not read.
class KVXDataSectionDescriptorReader : public KVXSectionDescriptorKindReader {
public:
    enum ProviderMask : uint32_t {
        kName = 0x1,
        kVersion = 0x2,
        kPlotOrder = 0x4,
        kObjectId = 0x8,
        kProperties = 0x10,
        kResources = 0x20,
        kResource = 0x40,
        kFontResource = 0x80,
        kImageResource = 0x100,
        kContentPresentationResource = 0x200,
    };

    KVXDataSectionDescriptorReader(KVXPackageReader* reader, uint32_t providerMask);
    ~KVXDataSectionDescriptorReader() override;

    void parseRootAttributes(KVXXMLAttributes attributes) override;

    // Each returns its argument here. Objects are the provide operation's to
    // keep; what it hands back is deleted by the reader.
    virtual const char* provideName(const char* name);
    virtual const char* provideObjectId(const char* objectId);
    virtual double provideVersion(double version);
    virtual double providePlotOrder(double plotOrder);
    virtual KVXProperty* provideProperty(KVXProperty* property);
    virtual KVXResource* provideResource(KVXResource* resource);
    virtual KVXFontResource* provideFontResource(KVXFontResource* resource);
    virtual KVXImageResource* provideImageResource(KVXImageResource* resource);
    virtual KVXContentPresentationResource* provideContentPresentationResource(
        KVXContentPresentationResource* resource);

    // Sees every value before this reader; not owned, null for none.
    void setValueFilter(KVXDataSectionDescriptorReader* filter) { _valueFilter = filter; }
    KVXDataSectionDescriptorReader* valueFilter() const { return _valueFilter; }

    // The value filter's provide operation first, then this reader's.
    const char* _provideName(const char* name);
    const char* _provideObjectId(const char* objectId);
    double _provideVersion(double version);
    double _providePlotOrder(double plotOrder);
    KVXProperty* _provideProperty(KVXProperty* property);
    KVXResource* _provideResource(KVXResource* resource);
    KVXFontResource* _provideFontResource(KVXFontResource* resource);
    KVXImageResource* _provideImageResource(KVXImageResource* resource);
    KVXContentPresentationResource* _provideContentPresentationResource(KVXContentPresentationResource* resource);

protected:
    KVXProperty* _provideBuiltProperty(KVXProperty* property) override;
    KVXResource* _provideBuiltResource(ResourceKind kind, KVXResource* resource) override;

private:
    KVXDataSectionDescriptorReader* _valueFilter;
};

} // namespace KVXToolkit

#endif
