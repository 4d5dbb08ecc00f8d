#ifndef KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERMODEL_H
#define KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERMODEL_H

#include "kvx/package/reader/SectionDescriptorReader.h"

namespace KVXToolkit {

class KVXContentPresentationResource;
class KVXFontResource;
class KVXGraphicResource;
class KVXImageResource;
class KVXUnits;

// Reads a model descriptor (root "Space").
class KVXZAreziSectionDescriptorReader : public KVXSectionDescriptorKindReader {
public:
    enum ProviderMask : uint32_t {
        kName = 0x1,
        kVersion = 0x2,
        kPlotOrder = 0x4,
        kProperties = 0x10,
        kResources = 0x20,
        kUnits = 0x40,
        kResource = 0x80,
        kFontResource = 0x100,
        kGraphicResource = 0x200,
        kImageResource = 0x400,
        kContentPresentationResource = 0x1000,
    };

    KVXZAreziSectionDescriptorReader(KVXPackageReader* reader, uint32_t providerMask);
    ~KVXZAreziSectionDescriptorReader() override;

    void parseRootAttributes(KVXXMLAttributes attributes) override;

    // Each returns its argument here. Objects are the provide operation's to
    // keep; what it hands back is deleted by the reader.
    virtual const char* provideName(const char* name);
    virtual double provideVersion(double version);
    virtual double providePlotOrder(double plotOrder);
    virtual KVXUnits* provideUnits(KVXUnits* units);
    virtual KVXProperty* provideProperty(KVXProperty* property);
    virtual KVXResource* provideResource(KVXResource* resource);
    virtual KVXFontResource* provideFontResource(KVXFontResource* resource);
    virtual KVXGraphicResource* provideGraphicResource(KVXGraphicResource* resource);
    virtual KVXImageResource* provideImageResource(KVXImageResource* resource);
    virtual KVXContentPresentationResource* provideContentPresentationResource(
        KVXContentPresentationResource* resource);

    // Sees every value before this reader; not owned, null for none.
    void setValueFilter(KVXZAreziSectionDescriptorReader* filter) { _valueFilter = filter; }
    KVXZAreziSectionDescriptorReader* valueFilter() const { return _valueFilter; }

    // The value filter's provide operation first, then this reader's.
    const char* _provideName(const char* name);
    double _provideVersion(double version);
    double _providePlotOrder(double plotOrder);
    KVXUnits* _provideUnits(KVXUnits* units);
    KVXProperty* _provideProperty(KVXProperty* property);
    KVXResource* _provideResource(KVXResource* resource);
    KVXFontResource* _provideFontResource(KVXFontResource* resource);
    KVXGraphicResource* _provideGraphicResource(KVXGraphicResource* resource);
    KVXImageResource* _provideImageResource(KVXImageResource* resource);
    KVXContentPresentationResource* _provideContentPresentationResource(KVXContentPresentationResource* resource);

protected:
    uint32_t _startTopElement(const char* name, KVXXMLAttributes attributes) override;
    KVXProperty* _provideBuiltProperty(KVXProperty* property) override;
    KVXResource* _provideBuiltResource(ResourceKind kind, KVXResource* resource) override;

private:
    KVXZAreziSectionDescriptorReader* _valueFilter;
};

} // namespace KVXToolkit

#endif
