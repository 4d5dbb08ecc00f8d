/*
 * Reads and writes the Paper element of a sheet section: its size, units, colour and four clip
 * values. Parsing fills fields from the attributes that are present and leaves the others as they
 * were, so defaults come from the constructor. Writing turns the packed colour back into three
 * decimal numbers and leaves out a clip of zeros.
 */
#include "kvx/package/sections/Paper.h"

#include "kvx/package/writer/XMLSerializer.h"

#include <cstdio>

namespace KVXToolkit {

using KVXCore::KVXString;

// White, with no size and no clip, until attributes or setters say otherwise.
KVXPaper::KVXPaper() : _show(0), _width(0), _height(0), _color(0xFFFFFFu), _clip{0, 0, 0, 0}, _units(kUnspecified) {}

KVXPaper::KVXPaper(double width, double height, int32_t units, uint32_t color, const double* clip, int32_t show)
    : _show(show), _width(width), _height(height), _color(color & 0xFFFFFFu), _clip{0, 0, 0, 0}, _units(units)
{
    setClip(clip);
}

void KVXPaper::setClip(const double* clip)
{
    for (int i = 0; i < 4; ++i)
        _clip[i] = clip ? clip[i] : 0.0;
}

void KVXPaper::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXPaper::parseAttributeList");
    static const char* const kNames[] = {"show", "units", "width", "height", "color", "clip"};
    KVXXMLReadAttributes(attributes, kKVXPrefixKVX | kKVXPrefixDEvaziz | kKVXPrefixRIrez, kNames, 6,
                         [this](size_t which, const char* value) {
                             switch (which) {
                             case 0: _show = KVXXMLIsTrue(value) ? 1 : 0; break;
                             case 1:
                                 // The first letter alone decides, in either case: "in" and
                                 // "Inches" both give kInches. Any other text leaves the units
                                 // unchanged.
                                 if (*value == 'I' || *value == 'i')
                                     _units = kInches;
                                 else if (*value == 'M' || *value == 'm')
                                     _units = kMillimetres;
                                 break;
                             case 2: _width = KVXString::ParseDouble(value); break;
                             case 3: _height = KVXString::ParseDouble(value); break;
                             case 4: {
                                 int32_t rgb[3];
                                 KVXXMLParseIntegers(value, rgb, 3);
                                 // Each part is cut to 8 bits and packed, so "255 128 0" becomes
                                 // 0xFF8000.
                                 _color = (uint32_t(rgb[0]) & 0xFF) << 16 | (uint32_t(rgb[1]) & 0xFF) << 8 |
                                          (uint32_t(rgb[2]) & 0xFF);
                                 break;
                             }
                             case 5: KVXXMLParseDoubles(value, _clip, 4); break;
                             }
                         });
}

void KVXPaper::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // The namespace prefix is used in the descriptor form only; other forms get an empty one.
    KVXString prefix = flags & kKVXXMLDescriptor ? namespacePrefix(flags) : KVXString();
    serializer.startElement(u"Paper", prefix);
    serializer.addAttribute(u"units", KVXString(_units == kMillimetres ? u"mm" : u"in"));
    serializer.addAttribute(u"width", _width);
    serializer.addAttribute(u"height", _height);
    // Each part is at most 255, so the longest text, "255 255 255", takes 12 bytes with its
    // terminator.
    char color[40];
    std::snprintf(color, sizeof color, "%d %d %d", int((_color >> 16) & 0xFF), int((_color >> 8) & 0xFF),
                  int(_color & 0xFF));
    serializer.addAttribute(u"color", KVXString(color));
    // One non-zero value is enough for all four to be written.
    if (_clip[0] != 0 || _clip[1] != 0 || _clip[2] != 0 || _clip[3] != 0)
        serializer.addAttribute(u"clip", _clip, 4);
    serializer.endElement();
}

} // namespace KVXToolkit
