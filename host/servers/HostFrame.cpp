/*
 * Plays the host's frame: it owns a command target and a metadata holder and hands them out as
 * borrowed pointers, noting each request. Clearing a part's flag makes its getter answer null
 * while the object itself lives on, so target() and holder() still reach it.
 */
#include "host/servers/HostFrame.h"

namespace KVXHost {

HRESULT QvCommandTarget::putref_Transmitter(IDataChangeCommandTransmitter* transmitter)
{
    note(transmitter ? "putref_Transmitter" : "putref_Transmitter(null)");
    _transmitter = transmitter;
    return S_OK;
}

HRESULT QvCommandTarget::putref_Viewer(IDispatch* viewer)
{
    note(viewer ? "putref_Viewer" : "putref_Viewer(null)");
    _viewer = viewer;
    return S_OK;
}

HostFrame::HostFrame() : Recorder("frame"), _hasCommandTarget(true), _hasMetaDataHolder(true)
{
    _target.attach(Platform::ComObject<QvCommandTarget>::Create(nullptr));
}

IQvCommandTarget* HostFrame::commandTarget()
{
    note("commandTarget");
    return _hasCommandTarget ? _target.get() : nullptr;
}

QvMetaDataHolder* HostFrame::metaDataHolder()
{
    note("metaDataHolder");
    return _hasMetaDataHolder ? &_holder : nullptr;
}

} // namespace KVXHost
