/*
 * Keeps the user attributes that a scene change may carry and writes them as one UserAttributes
 * element. The handler owns the attribute objects: addUserAttribute allocates them, the destructor
 * deletes them, and getUserAttributes lends out pointers that must not be used after the handler
 * is gone.
 */
#include "kvx/publisher/model/ModelSceneChangeHandler.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

#include <memory>
#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXModelSceneChangeHandler::KVXModelSceneChangeHandler() : KVXXMLSerializable(KVXString()) {}

// The list is deliberately not copied; sharing its raw pointers would make both destructors delete
// the same objects.
KVXModelSceneChangeHandler::KVXModelSceneChangeHandler(const KVXModelSceneChangeHandler& other)
    : KVXCore::KVXCoreMemory(), KVXXMLSerializable(other)
{
}

KVXModelSceneChangeHandler::~KVXModelSceneChangeHandler()
{
    for (UserAttribute* attribute : _userAttributes.elements())
        delete attribute;
}

void KVXModelSceneChangeHandler::serializeXML(KVXXMLSerializer& serializer, uint32_t)
{
    // Without attributes no element is written at all, not even an empty one.
    if (_userAttributes.empty())
        return;
    serializer.startElement(u"UserAttributes");
    for (const UserAttribute* attribute : _userAttributes.elements())
        serializer.addAttribute(attribute->name, attribute->value, attribute->prefix);
    serializer.endElement();
}

void KVXModelSceneChangeHandler::addUserAttribute(const KVXString& name, const KVXString& value,
                                                  const KVXString& prefix)
{
    const char* function = "KVXToolkit::KVXModelSceneChangeHandler::addUserAttribute";
    if (name.isEmpty() || value.isEmpty() || prefix.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException,
                  u"The namespace, attribute and value must all be non null strings", function);
    std::unique_ptr<UserAttribute> attribute(new (std::nothrow) UserAttribute(name, value, prefix));
    if (!attribute)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate user attribute", function);
    // Ownership is released only after the list holds the pointer, so an exception from push_back
    // still frees the attribute.
    _userAttributes.push_back(attribute.get());
    attribute.release();
}

KVXCore::KVXVectorIterator<KVXModelSceneChangeHandler::UserAttribute*>*
KVXModelSceneChangeHandler::getUserAttributes() const
{
    return _userAttributes.iterator();
}

} // namespace KVXToolkit
