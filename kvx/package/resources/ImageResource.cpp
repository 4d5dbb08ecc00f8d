/*
 * Adds the image-specific values to a graphic resource and carries them through XML. Parsing and
 * attribute writing both run the graphic's version first and then handle the image's own names.
 * The element itself is opened and closed by the inherited descriptor writer, which calls back
 * into the attribute override here.
 */
#include "kvx/package/resources/ImageResource.h"

#include "kvx/package/writer/XMLSerializer.h"

#include <cstring>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXImageResource::KVXImageResource(KVXPackageReader* reader)
    : KVXGraphicResource(reader),
      _scanned(false),
      _invertColors(false),
      _colorDepth(0),
      _scannedResolution(0),
      _originalExtents{0, 0, 0, 0}
{
}

KVXImageResource::KVXImageResource(const KVXString& title, const KVXString& role, const KVXString& mimeType,
                                   const KVXString& author, const KVXString& description,
                                   const KVXString& creationTime, const KVXString& modificationTime)
    : KVXGraphicResource(title, role, mimeType, author, description, creationTime, modificationTime),
      _scanned(false),
      _invertColors(false),
      _colorDepth(0),
      _scannedResolution(0),
      _originalExtents{0, 0, 0, 0}
{
}

KVXImageResource::~KVXImageResource()
{
    // Runs before the graphic's destructor, which makes the same call again once the image part is
    // gone.
    _notifyDelete();
}

void KVXImageResource::setImageAttributes(uint8_t colorDepth, bool invertColors, bool scanned,
                                          int32_t scannedResolution, const double* originalExtents)
{
    _colorDepth = colorDepth;
    _invertColors = invertColors;
    _scanned = scanned;
    _scannedResolution = scannedResolution;
    // Copies 32 bytes with 8-byte doubles, so a non-null pointer must lead to four values.
    if (originalExtents)
        std::memcpy(_originalExtents, originalExtents, sizeof _originalExtents);
}

void KVXImageResource::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXGraphicResource::parseAttributeList(attributes);
    static const char* const kNames[] = {"invertColors", "scanned", "colorDepth", "scannedResolution",
                                         "originalExtents"};
    KVXXMLReadAttributes(attributes, kKVXPrefixesAll, kNames, 5, [this](size_t which, const char* value) {
        // Integers are parsed as 32 bits, and the colour depth is one byte, so it goes through
        // this local. It starts at 0 on each call.
        int32_t number = 0;
        switch (which) {
        case 0: _invertColors = KVXXMLIsTrue(value); break;
        case 1: _scanned = KVXXMLIsTrue(value); break;
        case 2:
            KVXXMLParseIntegers(value, &number, 1);
            // Keeps the low byte: 24 stays 24, 256 becomes 0 and -1 becomes 255. The unsigned cast
            // makes the masking of negative numbers well defined.
            _colorDepth = uint8_t(uint32_t(number) & 0xFF);
            break;
        case 3: KVXXMLParseIntegers(value, &_scannedResolution, 1); break;
        default: KVXXMLParseDoubles(value, _originalExtents, 4); break;
        }
    });
}

void KVXImageResource::_serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags)
{
    // The inherited attributes come first, then those that differ from the image defaults. False
    // flags and zeros are left out, since a new object already has them.
    KVXGraphicResource::_serializeAttributes(serializer, flags);
    if (_scanned)
        serializer.addAttribute(u"scanned", KVXString(u"true"));
    if (_invertColors)
        serializer.addAttribute(u"invertColors", KVXString(u"true"));
    // A negative resolution is dropped like zero, although the setter and the parser both store
    // it.
    if (_scannedResolution > 0)
        serializer.addAttribute(u"scannedResolution", int(_scannedResolution));
    if (_colorDepth != 0)
        serializer.addAttribute(u"colorDepth", int(_colorDepth));
    if (_originalExtents[0] != 0 || _originalExtents[1] != 0 || _originalExtents[2] != 0 || _originalExtents[3] != 0)
        serializer.addAttribute(u"originalExtents", _originalExtents, 4);
}

void KVXImageResource::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // Passing the element name is all that separates this from the graphic's version; the
    // attributes differ through the virtual call.
    _serializeDescriptor(serializer, flags, u"ImageResource");
}

} // namespace KVXToolkit
