#include "kvx/package/XMLElementBuilder.h"

#include "kvx/package/Bookmark.h"
#include "kvx/package/Interface.h"
#include "kvx/package/Paper.h"
#include "kvx/package/Property.h"
#include "kvx/package/Source.h"
#include "kvx/package/Units.h"

#include "kvxcore/Exception.h"
#include "kvxcore/Pointer.h"

#include <new>

namespace KVXToolkit {

namespace {

template <typename T>
T* build(KVXXMLAttributes attributes)
{
    KVXCore::KVXPointer<T> object(new (std::nothrow) T());
    if (!object)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate KVXXMLBuildable object",
                  "KVXToolkit::KVXXMLElementBuilder::_build");
    // Held by the guard until it is filled, so a refused list leaks nothing.
    object->parseAttributeList(attributes);
    return object.release();
}

} // namespace

KVXBookmark* KVXXMLElementBuilder::buildBookmark(KVXXMLAttributes attributes)
{
    return build<KVXBookmark>(attributes);
}

KVXDependency* KVXXMLElementBuilder::buildDependency(KVXXMLAttributes attributes)
{
    return build<KVXDependency>(attributes);
}

KVXInterface* KVXXMLElementBuilder::buildManifestInterface(KVXXMLAttributes attributes)
{
    return build<KVXInterface>(attributes);
}

KVXPaper* KVXXMLElementBuilder::buildPaper(KVXXMLAttributes attributes)
{
    return build<KVXPaper>(attributes);
}

KVXProperty* KVXXMLElementBuilder::buildProperty(KVXXMLAttributes attributes)
{
    return build<KVXProperty>(attributes);
}

KVXSource* KVXXMLElementBuilder::buildSource(KVXXMLAttributes attributes)
{
    return build<KVXSource>(attributes);
}

KVXUnits* KVXXMLElementBuilder::buildUnits(KVXXMLAttributes attributes)
{
    return build<KVXUnits>(attributes);
}

} // namespace KVXToolkit
