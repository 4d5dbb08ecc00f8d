/*
 * Keeps objects and their instances with ids, property references and children, and reads and
 * writes them as XML. Children are listed by id in one attribute, not nested as elements, so
 * writing an object first sees to it that its children have ids. An instance adds the object it
 * refers to, held as an id or as a pointer whose id is taken at writing time.
 */
#include "kvx/package/resources/DefinedObject.h"

#include "kvx/package/utility/BlankSeparated.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/UUID.h"

#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXDefinedObject::KVXDefinedObject(const KVXString& id) : KVXPropertyContainer(KVXString()), _id(id) {}

KVXDefinedObject::~KVXDefinedObject() = default;

void KVXDefinedObject::parseAttributeList(KVXXMLAttributes attributes)
{
    if (!attributes)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"No attributes provided",
                  "KVXToolkit::KVXDefinedObject::parseAttributeList");
    static const char* const kNames[] = {"id"};
    KVXXMLReadAttributes(attributes, kKVXPrefixesAll, kNames, 1, [this](size_t, const char* value) { _id = value; });
}

void KVXDefinedObject::addPropertyRef(const char* ref)
{
    if (ref)
        _propertyRefs.push_back(KVXString(ref));
}

KVXCore::KVXStringVectorIterator<>* KVXDefinedObject::getPropertyRefs()
{
    // Null when memory runs out. The iterator is built on this object's own list, and the caller
    // has to delete it.
    return new (std::nothrow) KVXCore::KVXStringVectorIterator<>(&_propertyRefs);
}

void KVXDefinedObject::addChildObject(KVXDefinedObject* child, unsigned orderKey)
{
    if (child)
        _children.emplace(orderKey, child);
}

void KVXDefinedObject::_serializeChildren(KVXXMLSerializer& serializer)
{
    KVXString list;
    for (ChildObjects::value_type& entry : _children) {
        KVXDefinedObject* child = entry.second;
        // The new id is stored in the child, so the list and the child's own element agree when
        // the child is written afterwards. Ids 4 and 7 give "4 7 ", with a trailing blank.
        if (child->id().isEmpty())
            child->setId(serializer.newObjectId(true));
        list.append(child->id());
        list.append(u" ");
    }
    serializer.addAttribute(u"children", list);
}

void KVXDefinedObject::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    KVXString prefix = flags & kKVXXMLDescriptor ? namespacePrefix(flags) : KVXString();
    serializer.startElement(u"Object", prefix);
    serializer.addAttribute(u"id", _id);
    _serializeChildren(serializer);
    _serialize(serializer, flags);
    serializer.endElement();
}

KVXDefinedObjectInstance::KVXDefinedObjectInstance(int sequenceNumber)
    : KVXDefinedObject(KVXString()), _sequenceNumber(sequenceNumber), _object(nullptr)
{
}

KVXDefinedObjectInstance::~KVXDefinedObjectInstance() = default;

void KVXDefinedObjectInstance::parseAttributeList(KVXXMLAttributes attributes)
{
    // Has to come first: it throws on a null list before the second pass over the attributes, and
    // it reads the id tested below.
    KVXDefinedObject::parseAttributeList(attributes);
    static const char* const kNames[] = {"object", "nodes", "children"};
    KVXXMLReadAttributes(attributes, kKVXPrefixesAll, kNames, 3, [this](size_t which, const char* value) {
        switch (which) {
        case 0: _objectId = value; break;
        case 1: _nodes = value; break;
        default:
            // Only the ids are kept: "4 7" adds two entries to _childIds, while serializeXML lists
            // the objects given to addChildObject.
            KVXForEachBlankSeparated(value, [this](const KVXString& piece) { _childIds.push_back(piece); });
            break;
        }
    });
    if (id().isEmpty()) {
        // One generator per thread: identifiers are not shared across threads.
        static thread_local KVXCore::KVXUUID ids;
        setId(ids.next(true));
    }
}

void KVXDefinedObjectInstance::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    KVXString prefix = flags & kKVXXMLDescriptor ? namespacePrefix(flags) : KVXString();
    serializer.startElement(u"Instance", prefix);
    if (id().isEmpty())
        setId(serializer.newObjectId(true));
    serializer.addAttribute(u"id", id());
    // An id already present wins over the pointer. Once copied it stays, so a later change of the
    // object's id is not followed; an empty one is looked up again at the next write.
    if (_objectId.isEmpty() && _object)
        _objectId = _object->id();
    serializer.addAttribute(u"object", _objectId);
    serializer.addAttribute(u"nodes", _nodes);
    _serializeChildren(serializer);
    _serialize(serializer, flags);
    serializer.endElement();
}

} // namespace KVXToolkit
