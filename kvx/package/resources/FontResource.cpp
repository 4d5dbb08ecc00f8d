/*
 * Reads and writes the description of a font resource. Attributes are parsed by the base class
 * first and then matched against the font's own names, with words turned into enum values. Writing
 * reverses this for the descriptor form, and leaves any other form to the base class.
 */
#include "kvx/package/resources/FontResource.h"

#include "kvx/package/writer/XMLSerializer.h"

#include <cstring>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXFontResource::KVXFontResource(KVXPackageReader* reader)
    : KVXResource(reader), _request(0), _privilege(kNoEmbedding), _characterCode(kUnicode)
{
}

KVXFontResource::~KVXFontResource()
{
    // Called here while the font's own fields still exist; they are gone by the time the base
    // destructor runs.
    _notifyDelete();
}

void KVXFontResource::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXResource::parseAttributeList(attributes);
    static const char* const kNames[] = {"canonicalName", "logfontName", "request", "privilege", "characterCode"};
    // The callback receives the position in the name table, so the table's order, its count of 5
    // and the case labels must change together.
    KVXXMLReadAttributes(attributes, kKVXPrefixesAll, kNames, 5, [this](size_t which, const char* value) {
        switch (which) {
        case 0: _canonicalName = value; break;
        case 1: _logfontName = value; break;
        case 2: KVXXMLParseIntegers(value, &_request, 1); break;
        // A word that matches none of the four leaves the present value, which is no embedding on
        // a new object.
        case 3:
            if (std::strcmp(value, "previewPrint") == 0)
                _privilege = kPreviewPrint;
            else if (std::strcmp(value, "editable") == 0)
                _privilege = kEditable;
            else if (std::strcmp(value, "installable") == 0)
                _privilege = kInstallable;
            else if (std::strcmp(value, "noEmbedding") == 0)
                _privilege = kNoEmbedding;
            break;
        default:
            if (std::strcmp(value, "unicode") == 0)
                _characterCode = kUnicode;
            else if (std::strcmp(value, "symbol") == 0)
                _characterCode = kSymbol;
            else if (std::strcmp(value, "glyphIdx") == 0)
                _characterCode = kGlyphIdx;
            break;
        }
    });
}

void KVXFontResource::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!(flags & kKVXXMLDescriptor)) {
        KVXResource::serializeXML(serializer, flags);
        return;
    }
    serializer.startElement(u"FontResource", namespacePrefix(flags));
    // The started flag tells the base to add its attributes to the element opened above instead of
    // opening one.
    KVXResource::serializeXML(serializer, flags | kKVXXMLElementStarted);
    serializer.addAttribute(u"request", int(_request));
    // A value outside the enum falls through to the last word: a privilege of 7 is written as
    // "noEmbedding", and a character code of 7 as "glyphIdx".
    serializer.addAttribute(u"privilege", KVXString(_privilege == kPreviewPrint  ? u"previewPrint"
                                                    : _privilege == kEditable    ? u"editable"
                                                    : _privilege == kInstallable ? u"installable"
                                                                                 : u"noEmbedding"));
    serializer.addAttribute(u"characterCode", KVXString(_characterCode == kUnicode  ? u"unicode"
                                                        : _characterCode == kSymbol ? u"symbol"
                                                                                    : u"glyphIdx"));
    serializer.addAttribute(u"logfontName", _logfontName);
    serializer.addAttribute(u"canonicalName", _canonicalName);
    // Content follows once the attributes are complete, since XML allows attributes in the start
    // tag alone.
    _serialize(serializer, flags);
    serializer.endElement();
}

} // namespace KVXToolkit
