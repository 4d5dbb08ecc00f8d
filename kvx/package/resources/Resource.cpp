/*
 * Keeps the attributes of one package entry, finds its bytes and writes its XML element.
 * Seldom-used values live in two nested blocks made on demand: _named holds title and object id,
 * and _rare, reached only through _named, holds internal href, content ids, parent id and attached
 * stream. Setters therefore skip an empty value while the block is absent, and getters answer with
 * shared empty values. Bytes come from an attached stream first, then from the package reader by
 * href.
 */
#include "kvx/package/resources/Resource.h"

#include "kvx/package/reader/PackageReader.h"
#include "kvx/package/utility/BlankSeparated.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/files/MIME.h"

#include <cstdint>

namespace KVXToolkit {

using KVXCore::KVXString;

// The reader is only pointed to and never deleted here, so it must outlive every later request for
// bytes.
KVXResource::KVXResource(KVXPackageReader* reader)
    : KVXPropertyContainer(KVXString()), _size(0), _packageReader(reader)
{
}

KVXResource::KVXResource(const KVXString& title, const KVXString& role, const KVXString& mimeType,
                         const KVXString& href)
    : KVXPropertyContainer(KVXString()),
      _size(0),
      _roleAndMimeType(role, mimeType),
      _href(href),
      _packageReader(nullptr)
{
    // Goes through the setter so that an empty title makes no block.
    setTitle(title);
}

KVXResource::~KVXResource()
{
    // Containers that observe this resource drop it while its texts, on
    // which they key, are still intact.
    _notifyDelete();
}

void KVXResource::parseAttributeList(KVXXMLAttributes attributes)
{
    if (!attributes)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"No attributes provided",
                  "KVXToolkit::KVXResource::parseAttributeList");
    // The position of a name here is the case number in the switch below; 7 and 8, the two content
    // id spellings, both reach the default case. Adding a name means changing the count passed
    // with the table too.
    static const char* const kNames[] = {"role",     "href",           "mime",       "title",    "size",
                                         "objectId", "parentObjectId", "contentIds", "contentId"};
    bool contentTaken = false;
    // Role and MIME type are set together, in one step.
    const char* role = nullptr;
    // Only the pointers are noted during the walk, so the attribute values must stay alive until
    // setUTF8 has read them.
    const char* mimeType = nullptr;
    try {
        KVXXMLReadAttributes(attributes, kKVXPrefixesAll, kNames, 9, [&](size_t which, const char* value) {
            switch (which) {
            case 0: role = value; break;
            case 1:
                _href = value;
                // The kept hash belongs to the former href; leaving it would make a container look
                // in the wrong place.
                _hrefHash = 0;
                break;
            case 2: mimeType = value; break;
            case 3:
                // An empty value makes no block, but where one exists it must still be stored, or
                // an earlier title would survive.
                if (_named || *value)
                    _namedParts().title = value;
                break;
            case 4: KVXXMLParseIntegers(value, &_size, 1); break;
            case 5:
                if (_named || *value)
                    _namedParts().objectId = value;
                break;
            case 6: setParentObjectId(value); break;
            default:
                // Whichever of the two spellings comes first is the one read.
                if (contentTaken)
                    break;
                // With contentIds="a b" followed by contentId="c", the list receives a and b, and
                // c is ignored.
                contentTaken = true;
                KVXForEachBlankSeparated(value, [this](const KVXString& id) { contentIds().append(id); });
                break;
            }
        });
    } catch (...) {
        // What was read before the failure stays read, as with every other attribute.
        _roleAndMimeType.setUTF8(role, mimeType);
        throw;
    }
    _roleAndMimeType.setUTF8(role, mimeType);
}

// Makes the named block first if needed, since the rare block hangs from it. Call it only to
// write; readers use _rare(), which may be null.
KVXResource::_Rare& KVXResource::_rareParts()
{
    _Named& named = _namedParts();
    if (!named.rare)
        named.rare.reset(new _Rare());
    return *named.rare;
}

KVXResource::_Named& KVXResource::_namedParts()
{
    if (!_named)
        _named.reset(new _Named());
    return *_named;
}

void KVXResource::setTitle(const KVXString& title)
{
    if (_named || !title.isEmpty())
        _namedParts().title = title;
}

// This overload creates the list even if the caller merely reads it. The const overload leaves the
// resource unchanged.
KVXCore::KVXOrderedVector<KVXString>& KVXResource::contentIds()
{
    _Rare& rare = _rareParts();
    if (!rare.contentIds)
        rare.contentIds.reset(new KVXCore::KVXOrderedVector<KVXString>());
    return *rare.contentIds;
}

void KVXResource::setInternalHref(const KVXString& href)
{
    if (_rare() || !href.isEmpty())
        _rareParts().internalHref = href;
}

void KVXResource::setParentObjectId(const KVXString& id)
{
    if (_rare() || !id.isEmpty())
        _rareParts().parentObjectId = id;
}

// One static empty list serves every resource without ids, so the reference handed out never
// dangles.
const KVXCore::KVXOrderedVector<KVXString>& KVXResource::_NoContentIds()
{
    static const KVXCore::KVXOrderedVector<KVXString> none;
    return none;
}

void KVXResource::setObjectId(const KVXString& objectId)
{
    if (_named || !objectId.isEmpty())
        _namedParts().objectId = objectId;
}

// With folder "a", entry name "b" and a MIME type whose extension is "png", the internal href
// becomes a\b.png. If the MIME type is empty or has no extension, it is a\b with no trailing dot.
// The original _href is untouched, so reading from the package still works.
void KVXResource::setPublishedName(const KVXString& folder, const KVXString& entryName)
{
    if (objectId().isEmpty())
        setObjectId(entryName);
    KVXString href(folder);
    href.append(u"\\");
    href.append(entryName);
    const KVXCore::KVXWChar* extension = mimeType().isEmpty() ? nullptr : KVXCore::KVXMIME::GetExtension(mimeType());
    if (extension && *extension) {
        href.append(u".");
        href.append(extension);
    }
    setInternalHref(href);
}

KVXCore::KVXInputStream* KVXResource::getInputStream(bool flag)
{
    if (KVXCore::KVXInputStream* stream = _attached()) {
        // Forgotten before it is returned, because the caller now owns the stream; a second call
        // goes on to the reader or gives null.
        _rare()->attached = nullptr;
        return stream;
    }
    if (_packageReader)
        return _packageReader->extract(_href, flag);
    return nullptr;
}

KVXCore::KVXInputStream* KVXResource::getStoredInputStream(const KVXString& password, KVXCore::tZipStoredEntry& stored)
{
    // An attached stream replaces the package's bytes, so the stored form would no longer match
    // what getInputStream gives.
    if (_attached() || !_packageReader)
        return nullptr;
    return _packageReader->extractStored(_href, password, stored);
}

// A null stream detaches the current one and makes no block for it. The size is overwritten in
// either case, so null with size 0 also resets the size.
void KVXResource::attachInputStream(KVXCore::KVXInputStream* stream, int32_t size)
{
    if (_rare() || stream)
        _rareParts().attached = stream;
    if (size == 0 && stream) {
        // A stream too large for the declared size leaves it "not given"
        // rather than writing a wrong number.
        uint64_t available = stream->available();
        // For example, 3,000,000,000 available bytes exceed 2,147,483,647 and give 0, which
        // serializeXML then leaves out.
        size = available <= uint64_t(INT32_MAX) ? int32_t(available) : 0;
    }
    _size = size;
}

// Only the parent's id at this moment is taken, not the pointer; a later change of that id is not
// followed.
void KVXResource::setParentResource(const KVXResource* parent)
{
    setParentObjectId(parent ? parent->objectId() : KVXSparseText::Empty());
}

bool KVXResource::insertContentID(const KVXString& id)
{
    uint32_t index = 0;
    // Looks through the pointers rather than contentIds(), which would create the list just to
    // search it.
    const _Rare* rare = _rare();
    if (rare && rare->contentIds && rare->contentIds->findFirst(id, index))
        return false;
    contentIds().append(id);
    return true;
}

void KVXResource::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    KVXString prefix = flags & kKVXXMLDescriptor ? namespacePrefix(flags) : KVXString(u"kvx:");
    // A published name takes precedence over the href the resource was read or made with.
    const KVXString& href = internalHref().isEmpty() ? _href : internalHref();
    // The manifest form is tested first, so it wins when both flags are set, and it has just three
    // attributes.
    if (flags & kKVXXMLManifest) {
        serializer.startElement(u"Resource", prefix);
        serializer.addAttribute(u"role", role());
        serializer.addAttribute(u"mime", mimeType());
        serializer.addAttribute(u"href", href);
        serializer.endElement();
        return;
    }
    // The descriptor does not list itself among its own resources.
    if (!(flags & kKVXXMLDescriptor) || role() == KVXResourceRole::kDescriptor)
        return;
    // When the caller has already opened the element, only attributes are added here; writing the
    // properties and closing the element remain with the caller.
    const bool started = flags & kKVXXMLElementStarted;
    if (!started)
        serializer.startElement(u"Resource", prefix);
    serializer.addAttribute(u"role", role());
    serializer.addAttribute(u"mime", mimeType());
    serializer.addAttribute(u"href", href);
    serializer.addAttribute(u"title", title());
    if (_size != 0)
        serializer.addAttribute(u"size", int(_size));
    serializer.addAttribute(u"objectId", objectId());
    serializer.addAttribute(u"parentObjectId", parentObjectId());
    // The cast selects the const overload, so writing a resource without ids allocates nothing.
    const KVXCore::KVXOrderedVector<KVXString>& contentIdList = static_cast<const KVXResource*>(this)->contentIds();
    if (!contentIdList.empty()) {
        KVXString ids;
        for (const KVXString& id : contentIdList.elements()) {
            ids.append(id);
            // Each id is followed by a blank, the last included: ids a and b give "a b ".
            ids.append(u" ");
        }
        serializer.addAttribute(u"contentIds", ids);
    }
    if (started)
        return;
    // An object-definition entry carries its properties in its own document.
    if (role() != KVXResourceRole::kObjectDefinition && role() != KVXResourceRole::kMarkupObjectDefinition)
        _serialize(serializer, flags);
    serializer.endElement();
}

} // namespace KVXToolkit
