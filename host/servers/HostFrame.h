#ifndef KVXHOST_SERVERS_HOSTFRAME_H
#define KVXHOST_SERVERS_HOSTFRAME_H

#include "host/Recording.h"
#include "host/interfaces/ServerInterfaces.h"
#include "host/servers/MetaDataFactory.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

namespace KVXHost {

// Where the frame's format controls send their commands.
class QvCommandTarget : public IQvCommandTarget, public Recorder {
public:
    QvCommandTarget() : Recorder("commandTarget") {}
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IQvCommandTarget>(this, iid); }

    HRESULT putref_Transmitter(IDataChangeCommandTransmitter* transmitter) override;
    HRESULT putref_Viewer(IDispatch* viewer) override;

    IDataChangeCommandTransmitter* transmitter() const { return _transmitter.get(); }
    IDispatch* viewer() const { return _viewer.get(); }

private:
    Platform::ComPtr<IDataChangeCommandTransmitter> _transmitter;
    Platform::ComPtr<IDispatch> _viewer;
};

// The host's frame, its user-interface object. Either part can be taken
// away, as a frame without format controls or metadata would have it.
class HostFrame : public QvUIObject, public Recorder {
public:
    HostFrame();
    virtual ~HostFrame() = default;
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;

    IQvCommandTarget* commandTarget() override;
    QvMetaDataHolder* metaDataHolder() override;

    void setHasCommandTarget(bool has) { _hasCommandTarget = has; }
    void setHasMetaDataHolder(bool has) { _hasMetaDataHolder = has; }
    QvCommandTarget& target() { return *_target; }
    HostMetaDataHolder& holder() { return _holder; }

private:
    Platform::ComPtr<Platform::ComObject<QvCommandTarget>> _target;
    HostMetaDataHolder _holder;
    bool _hasCommandTarget;
    bool _hasMetaDataHolder;
};

} // namespace KVXHost

#endif
