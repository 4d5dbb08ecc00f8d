/*
 * Lets a subclass pick and receive the parts of a sheet descriptor. The mask chooses the parts,
 * and the reader reaches the provide operations through the underscored pass-throughs: from
 * parseRootAttributes for attributes, from _startTopElement for the paper and from
 * _provideBuiltResource for finished resources. The defaults hand their argument straight back, so
 * a subclass overrides only what it wants to see or keep.
 */
#ifndef KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERSHEET_H
#define KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERSHEET_H

#include "kvx/package/reader/SectionDescriptorReader.h"

namespace KVXToolkit {

// Pointers to these types are enough for the declarations here. Code that deletes such an object,
// or converts its pointer to KVXResource, needs the full definition, so the source includes their
// headers.
class KVXContentPresentationResource;
class KVXGraphicResource;
class KVXPaper;

// Reads a sheet descriptor (root "Page").
class KVXEPlotSectionDescriptorReader : public KVXFilteredSectionDescriptorReader<KVXEPlotSectionDescriptorReader> {
public:
    // Each part has a bit of its own, so parts can be joined with |: kColor | kPaper is 0x28. The
    // values differ from the model reader's, where 0x20 means kResources and 0x8 is not used.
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
    virtual const char* provideName(const char* name) { return name; }
    // The text arrives as the pointer the attribute reader gave, not as a copy made here, so an
    // override that needs it later should keep its own.
    virtual const char* provideObjectId(const char* objectId) { return objectId; }
    virtual double provideVersion(double version) { return version; }
    virtual double providePlotOrder(double plotOrder) { return plotOrder; }
    // Red in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
    virtual uint32_t provideColor(uint32_t color) { return color; }
    virtual KVXPaper* providePaper(KVXPaper* paper) { return paper; }
    virtual KVXProperty* provideProperty(KVXProperty* property) { return property; }
    virtual KVXResource* provideResource(KVXResource* resource) { return resource; }
    virtual KVXFontResource* provideFontResource(KVXFontResource* resource) { return resource; }
    virtual KVXGraphicResource* provideGraphicResource(KVXGraphicResource* resource) { return resource; }
    virtual KVXImageResource* provideImageResource(KVXImageResource* resource) { return resource; }
    virtual KVXContentPresentationResource* provideContentPresentationResource(
        KVXContentPresentationResource* resource)
    {
        return resource;
    }

    // Beside the pass-throughs every kind has.
    const char* _provideObjectId(const char* objectId)
    {
        return _passThrough(&KVXEPlotSectionDescriptorReader::provideObjectId, objectId);
    }
    double _providePlotOrder(double plotOrder)
    {
        return _passThrough(&KVXEPlotSectionDescriptorReader::providePlotOrder, plotOrder);
    }
    uint32_t _provideColor(uint32_t color)
    {
        return _passThrough(&KVXEPlotSectionDescriptorReader::provideColor, color);
    }
    KVXPaper* _providePaper(KVXPaper* paper)
    {
        return _passThrough(&KVXEPlotSectionDescriptorReader::providePaper, paper);
    }
    KVXGraphicResource* _provideGraphicResource(KVXGraphicResource* resource)
    {
        return _passThrough(&KVXEPlotSectionDescriptorReader::provideGraphicResource, resource);
    }
    KVXContentPresentationResource* _provideContentPresentationResource(KVXContentPresentationResource* resource)
    {
        return _passThrough(&KVXEPlotSectionDescriptorReader::provideContentPresentationResource, resource);
    }

    // Three blank-separated numbers, each kept to its low 8 bits; a missing
    // one counts as 0.
    static uint32_t ParseColor(const char* text);

protected:
    const Layout& _layout() const override;
    uint32_t _startTopElement(const char* name, KVXXMLAttributes attributes) override;
    // Casts graphic and content presentation resources to their own types and leaves the other
    // kinds to the common handling of the base.
    KVXResource* _provideBuiltResource(ResourceKind kind, KVXResource* resource) override;
};

} // namespace KVXToolkit

#endif
