/*
 * Holds the placement and authorship data of a graphic and converts it to and from XML attributes.
 * Both constructors set the same defaults, and parsing overwrites just the attributes present.
 * Writing leaves out most values that equal their default, so a fresh object that reads the result
 * ends up with those defaults again. The descriptor writer is shared with derived kinds, which
 * pass their own element name and extend the attributes through a virtual method.
 */
#include "kvx/package/resources/GraphicResource.h"

#include "kvx/package/writer/XMLSerializer.h"

#include <cstring>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

// Compares exactly, without a tolerance: 0, 0, 0, 1e-9 counts as set, while negative zero counts
// as zero.
bool anyNonZero(const double* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (values[i] != 0)
            return true;
    return false;
}

} // namespace

KVXGraphicResource::KVXGraphicResource(KVXPackageReader* reader) : KVXResource(reader)
{
    _setDefaults();
}

KVXGraphicResource::KVXGraphicResource(const KVXString& title, const KVXString& role, const KVXString& mimeType,
                                       const KVXString& author, const KVXString& description,
                                       const KVXString& creationTime, const KVXString& modificationTime)
    : KVXResource(title, role, mimeType, KVXString())
{
    // Comes before the text fields are stored; the numeric members have no value until this call.
    _setDefaults();
    _author = author;
    _description = description;
    _creationTime = creationTime;
    _modificationTime = modificationTime;
}

KVXGraphicResource::~KVXGraphicResource()
{
    // For a derived image this is a further call, made after the image's own destructor has made
    // one and its fields are gone.
    _notifyDelete();
}

void KVXGraphicResource::_setDefaults()
{
    _show = true;
    _zOrder = 0;
    std::memset(_clip, 0, sizeof _clip);
    std::memset(_extents, 0, sizeof _extents);
    // Multiples of 5 below 16 are 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix, so the default
    // is the identity.
    for (int i = 0; i < 16; ++i)
        _transform[i] = i % 5 == 0 ? 1.0 : 0.0;
    _effectiveResolution = 0;
    _orientation = kNone;
}

void KVXGraphicResource::setGraphicAttributes(const double* transform, const double* extents, const double* clip,
                                              bool show, int32_t zOrder, int32_t effectiveResolution,
                                              int32_t orientation)
{
    // Each array given must hold at least as many doubles as the member, 16 here and 4 for the
    // others, because the full member size is copied.
    if (transform)
        std::memcpy(_transform, transform, sizeof _transform);
    if (extents)
        std::memcpy(_extents, extents, sizeof _extents);
    if (clip)
        std::memcpy(_clip, clip, sizeof _clip);
    _show = show;
    _zOrder = zOrder;
    _effectiveResolution = effectiveResolution;
    _orientation = orientation;
}

void KVXGraphicResource::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXResource::parseAttributeList(attributes);
    static const char* const kNames[] = {"show",   "zOrder",      "extents",     "transform",    "clip",
                                         "effectiveResolution", "orientation", "author", "description",
                                         "creationTime", "modificationTime"};
    // The position in the name table selects the case, so names, count and case labels have to
    // stay in step. An attribute that is absent leaves its member as it was.
    KVXXMLReadAttributes(attributes, kKVXPrefixesAll, kNames, 11, [this](size_t which, const char* value) {
        switch (which) {
        case 0: _show = KVXXMLIsTrue(value); break;
        case 1: KVXXMLParseIntegers(value, &_zOrder, 1); break;
        case 2: KVXXMLParseDoubles(value, _extents, 4); break;
        case 3: KVXXMLParseDoubles(value, _transform, 16); break;
        case 4: KVXXMLParseDoubles(value, _clip, 4); break;
        case 5: KVXXMLParseIntegers(value, &_effectiveResolution, 1); break;
        case 6:
            // An unknown word keeps the present orientation. There is no word for "none", which is
            // expressed by leaving the attribute out.
            if (std::strcmp(value, "alwaysInSync") == 0)
                _orientation = kAlwaysInSync;
            else if (std::strcmp(value, "alwaysDifferent") == 0)
                _orientation = kAlwaysDifferent;
            else if (std::strcmp(value, "decoupled") == 0)
                _orientation = kDecoupled;
            break;
        case 7: _author = value; break;
        case 8: _description = value; break;
        case 9: _creationTime = value; break;
        default: _modificationTime = value; break;
        }
    });
}

void KVXGraphicResource::_serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags)
{
    // The element is already open at this point, so the flag is set for the base even when the
    // caller's flags lack it.
    KVXResource::serializeXML(serializer, flags | kKVXXMLElementStarted);
    serializer.addAttribute(u"author", _author);
    serializer.addAttribute(u"description", _description);
    serializer.addAttribute(u"creationTime", _creationTime);
    serializer.addAttribute(u"modificationTime", _modificationTime);
    // Any stored value other than the first three enum values, such as 7, is written as
    // "decoupled".
    if (_orientation != kNone)
        serializer.addAttribute(u"orientation", KVXString(_orientation == kAlwaysInSync     ? u"alwaysInSync"
                                                          : _orientation == kAlwaysDifferent ? u"alwaysDifferent"
                                                                                             : u"decoupled"));
    if (!_show)
        serializer.addAttribute(u"show", KVXString(u"false"));
    if (_zOrder != 0)
        serializer.addAttribute(u"zOrder", int(_zOrder));
    // Four zeros are the default and stand for no clip, so they are not written; the extents
    // follow the same rule.
    if (anyNonZero(_clip, 4))
        serializer.addAttribute(u"clip", _clip, 4);
    if (anyNonZero(_extents, 4))
        serializer.addAttribute(u"extents", _extents, 4);
    // Written even when it is the identity, unlike the values around it.
    serializer.addAttribute(u"transform", _transform, 16);
    if (_effectiveResolution != 0)
        serializer.addAttribute(u"effectiveResolution", int(_effectiveResolution));
}

void KVXGraphicResource::_serializeDescriptor(KVXXMLSerializer& serializer, uint32_t flags,
                                              const KVXCore::KVXWChar* element)
{
    if (!(flags & kKVXXMLDescriptor)) {
        KVXResource::serializeXML(serializer, flags);
        return;
    }
    // Whoever opened the element also closes it. With the flag set, this method adds attributes
    // and returns, leaving content and end tag to the caller; without it, the method does all of
    // that itself.
    const bool started = flags & kKVXXMLElementStarted;
    if (!started)
        serializer.startElement(element, namespacePrefix(flags));
    // Virtual call: for an image it reaches the override, which adds the image attributes to the
    // same element.
    _serializeAttributes(serializer, flags);
    if (started)
        return;
    _serialize(serializer, flags);
    serializer.endElement();
}

void KVXGraphicResource::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    _serializeDescriptor(serializer, flags, u"GraphicResource");
}

} // namespace KVXToolkit
