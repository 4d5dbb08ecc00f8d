/*
 * Stores the viewer and the metadata factory handed in, noting each call; a null is accepted and
 * replaces the earlier pointer.
 */
#include "host/servers/MetaDataFactory.h"

namespace KVXHost {

HRESULT MetaDataFactory::putref_Viewer(IDispatch* viewer)
{
    note(viewer ? "putref_Viewer" : "putref_Viewer(null)");
    _viewer = viewer;
    return S_OK;
}

HRESULT HostMetaDataHolder::setMetaDataFactory(IQvMetaDataFactory* factory)
{
    note(factory ? "setMetaDataFactory" : "setMetaDataFactory(null)");
    _factory = factory;
    return S_OK;
}

} // namespace KVXHost
