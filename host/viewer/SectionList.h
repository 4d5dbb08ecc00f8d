#ifndef KVXHOST_VIEWER_SECTIONLIST_H
#define KVXHOST_VIEWER_SECTIONLIST_H

#include "host/DispatchStubs.h"
#include "host/viewer/Viewer.h"

#include <string>
#include <vector>

namespace KVXHost {

// One section as the viewer's collections hand it out: found again by
// name on every call, so it never points at a section that has gone.
class HostSectionItem : public IQvSection {
public:
    HostSectionItem(HostViewer::Object* viewer, std::u16string name) : _viewer(viewer), _name(std::move(name)) {}
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IQvSection, IDispatch>(this, iid); }

    KVXHOST_DISPATCH_NOT_INVOKED
    // E_FAIL once the section has left the document.
    HRESULT get_Title(BSTR* title) override;
    HRESULT get_Href(BSTR* href) override;
    // E_FAIL once the section has left the document.
    HRESULT get_Order(double* order) override;
    HRESULT get_Descriptor(BSTR* descriptor) override;

private:
    Platform::ComPtr<HostViewer::Object> _viewer;
    std::u16string _name;
};

// The sections of the document as they stood when the list was asked for.
class HostSectionList : public IQvSections {
public:
    HostSectionList(HostViewer::Object* viewer, std::vector<std::u16string> names)
        : _viewer(viewer), _names(std::move(names))
    {
    }
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IQvSections, IDispatch>(this, iid); }

    KVXHOST_DISPATCH_NOT_INVOKED
    HRESULT get_Count(LONG* count) override;
    // DISP_E_BADINDEX outside 1 to Count.
    HRESULT get_Item(LONG index, IDispatch** section) override;

private:
    Platform::ComPtr<HostViewer::Object> _viewer;
    std::vector<std::u16string> _names;
};

} // namespace KVXHost

#endif
