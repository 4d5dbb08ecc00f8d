/*
 * Hands the parts of a model descriptor to provide operations that a subclass overrides. The mask
 * given to the constructor names the parts wanted, and the protected overrides plug this kind's
 * layout, its own top elements and its own resource types into the shared reader. A value goes
 * from an underscored pass-through to the virtual operation of the same name, and an object that
 * comes back is the reader's to delete.
 */
#ifndef KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERMODEL_H
#define KVX_PACKAGE_READER_SECTIONDESCRIPTORREADERMODEL_H

#include "kvx/package/reader/SectionDescriptorReader.h"

namespace KVXToolkit {

class KVXContentPresentationResource;
class KVXGraphicResource;
class KVXUnits;

// Reads a model descriptor (root "Space").
class KVXZAreziSectionDescriptorReader
    : public KVXFilteredSectionDescriptorReader<KVXZAreziSectionDescriptorReader> {
public:
    // Bits are joined with | and belong to this kind only: kName | kUnits is 0x41, which the sheet
    // reader would take as its kName and kProperties. Build a mask from the enum of the class it
    // goes to.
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
    virtual const char* provideName(const char* name) { return name; }
    virtual double provideVersion(double version) { return version; }
    virtual double providePlotOrder(double plotOrder) { return plotOrder; }
    // An override that keeps the units returns null, so that nothing is left for the reader to
    // delete.
    virtual KVXUnits* provideUnits(KVXUnits* units) { return units; }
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
    double _providePlotOrder(double plotOrder)
    {
        return _passThrough(&KVXZAreziSectionDescriptorReader::providePlotOrder, plotOrder);
    }
    KVXUnits* _provideUnits(KVXUnits* units)
    {
        // A call through a pointer to a virtual member still reaches the override of a derived
        // class, so naming this class does not pin the call to the default.
        return _passThrough(&KVXZAreziSectionDescriptorReader::provideUnits, units);
    }
    KVXGraphicResource* _provideGraphicResource(KVXGraphicResource* resource)
    {
        return _passThrough(&KVXZAreziSectionDescriptorReader::provideGraphicResource, resource);
    }
    KVXContentPresentationResource* _provideContentPresentationResource(KVXContentPresentationResource* resource)
    {
        return _passThrough(&KVXZAreziSectionDescriptorReader::provideContentPresentationResource, resource);
    }

protected:
    const Layout& _layout() const override;
    uint32_t _startTopElement(const char* name, KVXXMLAttributes attributes) override;
    KVXResource* _provideBuiltResource(ResourceKind kind, KVXResource* resource) override;
};

} // namespace KVXToolkit

#endif
