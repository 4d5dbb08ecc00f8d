#ifndef KVXHOST_VIEWER_SECTIONLIST_H
#define KVXHOST_VIEWER_SECTIONLIST_H

#include "host/DispatchStubs.h"
#include "host/viewer/Viewer.h"
#include "kvxapp/SectionReference.h"

#include <memory>
#include <string>
#include <vector>

namespace KVXHost {

// One section as the viewer's collections hand it out: it keeps reaching
// that section, also after a save renamed it, and never one that has gone.
class HostSectionItem : public IQvSection {
public:
    // The section (or null) and the name it has now.
    HostSectionItem(HostViewer::Object* viewer, KVXApplicationFramework::KVXAppSection* section, std::u16string name)
        : _viewer(viewer), _section(section), _name(std::move(name))
    {
    }
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IQvSection, IDispatch>(this, iid); }

    KVXHOST_DISPATCH_NOT_INVOKED
    // E_FAIL once the section has left the document.
    HRESULT get_Title(BSTR* title) override;
    // The section's name of now; once it has left the document, its last.
    HRESULT get_Href(BSTR* href) override;
    // E_FAIL once the section has left the document.
    HRESULT get_Order(double* order) override;
    HRESULT get_Descriptor(BSTR* descriptor) override;

private:
    // The section while the document shown holds it, else null.
    QvSection* _held();

    Platform::ComPtr<HostViewer::Object> _viewer;
    KVXApplicationFramework::KVXAppSectionReference _section;
    std::u16string _name;
};

// The sections of the document as they stood when the list was asked for.
class HostSectionList : public IQvSections {
public:
    HostSectionList(HostViewer::Object* viewer, const std::vector<KVXApplicationFramework::KVXAppSection*>& sections);
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IQvSections, IDispatch>(this, iid); }

    KVXHOST_DISPATCH_NOT_INVOKED
    HRESULT get_Count(LONG* count) override;
    // DISP_E_BADINDEX outside 1 to Count.
    HRESULT get_Item(LONG index, IDispatch** section) override;

private:
    Platform::ComPtr<HostViewer::Object> _viewer;
    std::vector<std::unique_ptr<KVXApplicationFramework::KVXAppSectionReference>> _sections;
    std::vector<std::u16string> _names;
};

} // namespace KVXHost

#endif
