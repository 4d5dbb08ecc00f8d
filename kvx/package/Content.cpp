#include "kvx/package/Content.h"

#include "kvx/package/reader/PackageReader.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/Exception.h"

namespace KVXToolkit {

KVXContent::KVXContent(KVXPackageReader* reader, const KVXCore::KVXString& contentId)
    : _packageReader(reader), _contentId(contentId), _contentManager(nullptr), _loaded(reader == nullptr)
{
}

KVXContent::~KVXContent()
{
    _notifyDelete();
}

void KVXContent::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXContent::parseAttributeList");
    static const char* const names[] = {"contentId"};
    KVXXMLReadAttributes(attributes, kKVXPrefixKVX, names, 1, [&](size_t, const char* value) { _contentId = value; });
}

void KVXContent::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (flags & (kKVXXMLContent | kKVXXMLSectionContent))
        KVX_THROW(KVXCore::KVXNotImplementedException, u"Not supported", "KVXToolkit::KVXContent::serializeXML");
    if (!(flags & kKVXXMLManifest))
        return;
    serializer.startElement(u"Content", u"kvx:");
    serializer.addAttribute(u"href", href());
    serializer.addAttribute(u"contentId", _contentId);
    serializer.addAttribute(u"mime", u"text/xml");
    serializer.endElement();
}

KVXCore::KVXString KVXContent::href() const
{
    KVXCore::KVXString name(_contentId);
    name.append(u".content.xml");
    return name;
}

KVXCore::KVXInputStream* KVXContent::getInputStream()
{
    return _packageReader ? _packageReader->extract(href(), false) : nullptr;
}

bool KVXContent::isResourceLoaded(const KVXCore::KVXString&) const
{
    return false;
}

void KVXContent::mergeContent(KVXContent*, bool)
{
    KVX_THROW(KVXCore::KVXNotImplementedException, u"Not supported", "KVXToolkit::KVXContent::mergeContent");
}

} // namespace KVXToolkit
