/*
 * Declares the reader for data-section descriptors, whose provide operations are the points where
 * a derived class receives values. A value passes through the value filter's operation, if a
 * filter is set, and then through this reader's own. An object that comes back from the second one
 * is deleted.
 */
#ifndef KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERDATA_H
#define KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERDATA_H

#include "kvx/package/reader/SectionDescriptorReader.h"

namespace KVXToolkit {

class KVXContentPresentationResource;

// Reads a data-section descriptor (root "Section"). It has no graphic
// resources: a "GraphicResource" element is not read.
class KVXDataSectionDescriptorReader : public KVXFilteredSectionDescriptorReader<KVXDataSectionDescriptorReader> {
public:
    // The values differ between kinds: 0x40 is kResource here but kBookmark in the global reader,
    // so a mask must not be carried over.
    enum ProviderMask : uint32_t {
        kName = 0x1,
        kVersion = 0x2,
        kPlotOrder = 0x4,
        kObjectId = 0x8,
        kProperties = 0x10,
        // Opens the list; the items in it need their own bit as well. A mask of 0x120 reads image
        // resources, 0x100 alone reads none.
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
    virtual const char* provideName(const char* name) { return name; }
    // The text is not copied on its way here, so an override that needs it after the call should
    // copy it.
    virtual const char* provideObjectId(const char* objectId) { return objectId; }
    virtual double provideVersion(double version) { return version; }
    virtual double providePlotOrder(double plotOrder) { return plotOrder; }
    // Can be given null, for instance when the value filter has kept the property, so an override
    // must allow for that.
    virtual KVXProperty* provideProperty(KVXProperty* property) { return property; }
    virtual KVXResource* provideResource(KVXResource* resource) { return resource; }
    virtual KVXFontResource* provideFontResource(KVXFontResource* resource) { return resource; }
    virtual KVXImageResource* provideImageResource(KVXImageResource* resource) { return resource; }
    virtual KVXContentPresentationResource* provideContentPresentationResource(
        KVXContentPresentationResource* resource)
    {
        return resource;
    }

    // Beside the pass-throughs every kind has.
    const char* _provideObjectId(const char* objectId)
    {
        return _passThrough(&KVXDataSectionDescriptorReader::provideObjectId, objectId);
    }
    double _providePlotOrder(double plotOrder)
    {
        return _passThrough(&KVXDataSectionDescriptorReader::providePlotOrder, plotOrder);
    }
    KVXContentPresentationResource* _provideContentPresentationResource(KVXContentPresentationResource* resource)
    {
        return _passThrough(&KVXDataSectionDescriptorReader::provideContentPresentationResource, resource);
    }

protected:
    const Layout& _layout() const override;
    KVXResource* _provideBuiltResource(ResourceKind kind, KVXResource* resource) override;
};

} // namespace KVXToolkit

#endif
