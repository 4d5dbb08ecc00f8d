/*
 * Holds the two ends of the metadata link: the holder keeps the factory it is given, and the
 * factory keeps its viewer. Both keep their pointer in a ComPtr, so the object stays referenced
 * until it is replaced or the owner goes.
 */
#ifndef KVXHOST_SERVERS_METADATAFACTORY_H
#define KVXHOST_SERVERS_METADATAFACTORY_H

#include "host/Recording.h"
#include "host/interfaces/ServerInterfaces.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

namespace KVXHost {

class MetaDataFactory : public IQvMetaDataFactory, public Recorder {
public:
    MetaDataFactory() : Recorder("metaDataFactory") {}
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IQvMetaDataFactory>(this, iid); }

    HRESULT putref_Viewer(IDispatch* viewer) override;
    IDispatch* viewer() const { return _viewer.get(); }

private:
    Platform::ComPtr<IDispatch> _viewer;
};

class HostMetaDataHolder : public QvMetaDataHolder, public Recorder {
public:
    HostMetaDataHolder() : Recorder("metaDataHolder") {}
    virtual ~HostMetaDataHolder() = default;

    HRESULT setMetaDataFactory(IQvMetaDataFactory* factory) override;
    // Borrowed: the caller must AddRef to keep it past the next setMetaDataFactory.
    IQvMetaDataFactory* factory() const { return _factory.get(); }

private:
    Platform::ComPtr<IQvMetaDataFactory> _factory;
};

} // namespace KVXHost

#endif
