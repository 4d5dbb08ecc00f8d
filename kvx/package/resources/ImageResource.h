/*
 * Declares a graphic resource extended with scan, colour and original-size values. Callers set
 * them together or let attribute parsing fill them in, and the inherited writer fetches them
 * through the protected override.
 */
#ifndef KVX_PACKAGE_IMAGERESOURCE_H
#define KVX_PACKAGE_IMAGERESOURCE_H

#include "kvx/package/resources/GraphicResource.h"

namespace KVXToolkit {

// A raster image of a section: a graphic resource with what an image needs.
class KVXImageResource : public KVXGraphicResource {
public:
    explicit KVXImageResource(KVXPackageReader* reader);
    KVXImageResource(const KVXCore::KVXString& title, const KVXCore::KVXString& role,
                     const KVXCore::KVXString& mimeType, const KVXCore::KVXString& author,
                     const KVXCore::KVXString& description, const KVXCore::KVXString& creationTime,
                     const KVXCore::KVXString& modificationTime);
    ~KVXImageResource() override;

    using KVXGraphicResource::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    // The four extents are copied when given and kept when null.
    void setImageAttributes(uint8_t colorDepth, bool invertColors, bool scanned, int32_t scannedResolution,
                            const double* originalExtents);

    bool scanned() const { return _scanned; }
    bool invertColors() const { return _invertColors; }
    uint8_t colorDepth() const { return _colorDepth; }
    int32_t scannedResolution() const { return _scannedResolution; }
    // Points into the object itself: four values, valid while the resource lives and changing with
    // later parsing or setting.
    const double* originalExtents() const { return _originalExtents; }

protected:
    // Called by the inherited descriptor writer with the element open, so an override must neither
    // start nor end that element.
    void _serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags) override;

private:
    bool _scanned;
    bool _invertColors;
    // One byte wide, so larger parsed numbers are cut to 0 to 255. Zero means not set and is not
    // written.
    uint8_t _colorDepth;
    int32_t _scannedResolution;
    double _originalExtents[4];
};

} // namespace KVXToolkit

#endif
