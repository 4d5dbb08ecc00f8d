/*
 * Global sections write what a plain section writes and, in the descriptor form, a bookmark tree
 * they own. Each of the two kinds hands its own flag and kind name to _serializeGlobal, which
 * opens the "Global" element, adds its attributes and calls KVXGlobalSection::serializeXML for the
 * contents. When a descriptor is read, the provide methods take its properties, graphic resources
 * and root bookmark into the section.
 */
#include "kvx/package/sections/GlobalSection.h"

#include "kvx/package/sections/Bookmark.h"
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/writer/XMLSerializer.h"

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

// Selects no prefix of its own; marks what a global section writes.
const uint32_t kGlobalFlag = 0x4;

} // namespace

KVXGlobalSection::KVXGlobalSection(const KVXString& type, const KVXString& name, const KVXString& title,
                                   KVXPackageReader* reader)
    : KVXDescriptorSection(type, name, title, reader, 0xFFF), _rootBookmark(nullptr)
{
}

KVXGlobalSection::~KVXGlobalSection()
{
    // Comes before the delete, so whoever is told of the section's end still finds its fields and
    // bookmark tree in place.
    _notifyDelete();
    delete _rootBookmark;
}

void KVXGlobalSection::setRootBookmark(KVXBookmark* bookmark)
{
    // Passing the current root again must stop here, as the delete below would free the very
    // bookmark about to be stored. Null removes the root.
    if (bookmark == _rootBookmark)
        return;
    delete _rootBookmark;
    _rootBookmark = bookmark;
}

void KVXGlobalSection::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    flags |= kGlobalFlag;
    KVXSection::serializeXML(serializer, flags);
    if (_IsDescriptorForm(flags) && _rootBookmark)
        _rootBookmark->serializeXML(serializer, flags);
}

void KVXGlobalSection::_serializeGlobal(KVXXMLSerializer& serializer, uint32_t flags, uint32_t kindFlag,
                                        const KVXCore::KVXWChar* kind)
{
    if (!_IsDescriptorForm(flags)) {
        // The class name in front turns off virtual dispatch; a virtual call would reach the
        // kind's own serializeXML, which leads straight back here without end.
        KVXGlobalSection::serializeXML(serializer, flags);
        return;
    }
    flags = _KindFlags(flags, kindFlag) | kGlobalFlag;
    _startDescriptorRoot(serializer, u"Global", kind, flags);
    serializer.addAttribute(u"objectId", objectId());
    serializer.addAttribute(u"name", name());
    KVXGlobalSection::serializeXML(serializer, flags);
    serializer.endElement();
}

KVXProperty* KVXGlobalSection::provideProperty(KVXProperty* property)
{
    return _keepProperty(property, false);
}

KVXGraphicResource* KVXGlobalSection::provideGraphicResource(KVXGraphicResource* resource)
{
    return _keepDelivered(resource);
}

KVXBookmark* KVXGlobalSection::provideBookmark(KVXBookmark* bookmark)
{
    // Null leaves the present root in place.
    if (bookmark)
        setRootBookmark(bookmark);
    return nullptr;
}

KVXEPlotGlobalSection::KVXEPlotGlobalSection(const KVXString& name, const KVXString& title, KVXPackageReader* reader)
    : KVXGlobalSection(KVXKindTypeText<kType>(), name, title, reader)
{
}

KVXEPlotGlobalSection::~KVXEPlotGlobalSection()
{
    _notifyDelete();
}

void KVXEPlotGlobalSection::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    _serializeGlobal(serializer, flags, kKVXXMLSheet, u"rIrez");
}

KVXZAreziGlobalSection::KVXZAreziGlobalSection(const KVXString& name, const KVXString& title,
                                               KVXPackageReader* reader)
    : KVXGlobalSection(KVXKindTypeText<kType>(), name, title, reader)
{
}

KVXZAreziGlobalSection::~KVXZAreziGlobalSection()
{
    _notifyDelete();
}

void KVXZAreziGlobalSection::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    _serializeGlobal(serializer, flags, kKVXXMLModel, u"zArezi");
}

} // namespace KVXToolkit
