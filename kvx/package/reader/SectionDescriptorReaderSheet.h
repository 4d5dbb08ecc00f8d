#ifndef KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERSHEET_H
#define KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERSHEET_H

#include "kvx/package/reader/SectionDescriptorReader.h"

namespace KVXToolkit {

class KVXContentPresentationResource;
class KVXFontResource;
class KVXGraphicResource;
class KVXImageResource;
class KVXPaper;

// Reads a sheet descriptor (root "Page").
class KVXEPlotSectionDescriptorReader : public KVXSectionDescriptorKindReader {
public:
    enum ProviderMask : uint32_t {
        kName = 0x1,
        kVersion = 0x2,
        kPlotOrder = 0x4,
        kColor = 0x8,
        kObjectId = 0x10,
        kPaper = 0x20,
        kProperties = 0x40,
        kResources = 0x80,
        kResource = 0x100,
        kFontResource = 0x200,
        kGraphicResource = 0x400,
        kImageResource = 0x800,
        kContentPresentationResource = 0x1000,
    };

    KVXEPlotSectionDescriptorReader(KVXPackageReader* reader, uint32_t providerMask);
    ~KVXEPlotSectionDescriptorReader() override;

    void parseRootAttributes(KVXXMLAttributes attributes) override;

    // Each returns its argument here. Objects are the provide operation's to
    // keep; what it hands back is deleted by the reader.
    virtual const char* provideName(const char* name);
    virtual const char* provideObjectId(const char* objectId);
    virtual double provideVersion(double version);
    virtual double providePlotOrder(double plotOrder);
    // Red in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
    virtual uint32_t provideColor(uint32_t color);
    virtual KVXPaper* providePaper(KVXPaper* paper);
    virtual KVXProperty* provideProperty(KVXProperty* property);
    virtual KVXResource* provideResource(KVXResource* resource);
    virtual KVXFontResource* provideFontResource(KVXFontResource* resource);
    virtual KVXGraphicResource* provideGraphicResource(KVXGraphicResource* resource);
    virtual KVXImageResource* provideImageResource(KVXImageResource* resource);
    virtual KVXContentPresentationResource* provideContentPresentationResource(
        KVXContentPresentationResource* resource);

    // Sees every value before this reader; not owned, null for none.
    void setValueFilter(KVXEPlotSectionDescriptorReader* filter) { _valueFilter = filter; }
    KVXEPlotSectionDescriptorReader* valueFilter() const { return _valueFilter; }

    // The value filter's provide operation first, then this reader's.
    const char* _provideName(const char* name);
    const char* _provideObjectId(const char* objectId);
    double _provideVersion(double version);
    double _providePlotOrder(double plotOrder);
    uint32_t _provideColor(uint32_t color);
    KVXPaper* _providePaper(KVXPaper* paper);
    KVXProperty* _provideProperty(KVXProperty* property);
    KVXResource* _provideResource(KVXResource* resource);
    KVXFontResource* _provideFontResource(KVXFontResource* resource);
    KVXGraphicResource* _provideGraphicResource(KVXGraphicResource* resource);
    KVXImageResource* _provideImageResource(KVXImageResource* resource);
    KVXContentPresentationResource* _provideContentPresentationResource(KVXContentPresentationResource* resource);

    // Three blank-separated numbers, each kept to its low 8 bits; a missing
    // one counts as 0.
    static uint32_t ParseColor(const char* text);

protected:
    uint32_t _startTopElement(const char* name, KVXXMLAttributes attributes) override;
    KVXProperty* _provideBuiltProperty(KVXProperty* property) override;
    KVXResource* _provideBuiltResource(ResourceKind kind, KVXResource* resource) override;

private:
    KVXEPlotSectionDescriptorReader* _valueFilter;
};

} // namespace KVXToolkit

#endif
