#include "host/viewer/SectionList.h"

#include "host/Values.h"
#include "host/document/QvSection.h"

namespace KVXHost {

HRESULT HostSectionItem::get_Title(BSTR* title)
{
    if (!title)
        return E_POINTER;
    *title = nullptr;
    QvSection* section = _viewer->findSection(_name);
    KVXCore::KVXString text;
    if (!section || FAILED(section->getTitle(&text)))
        return E_FAIL;
    const KVXCore::KVXWChar* units = text;
    return newBstr(std::u16string(units ? units : u"", text.chars()), title);
}

HRESULT HostSectionItem::get_Href(BSTR* href)
{
    return newBstr(_name, href);
}

HRESULT HostSectionItem::get_Order(double* order)
{
    if (!order)
        return E_POINTER;
    *order = 0;
    QvSection* section = _viewer->findSection(_name);
    return section ? section->getPlotOrder(order) : E_FAIL;
}

HRESULT HostSectionItem::get_Descriptor(BSTR* descriptor)
{
    return newBstr(_name, descriptor);
}

HRESULT HostSectionList::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = LONG(_names.size());
    return S_OK;
}

HRESULT HostSectionList::get_Item(LONG index, IDispatch** section)
{
    if (!section)
        return E_POINTER;
    *section = nullptr;
    if (index < 1 || size_t(index) > _names.size())
        return DISP_E_BADINDEX;
    auto* item = Platform::ComObject<HostSectionItem>::Create(nullptr, _viewer.get(), _names[size_t(index - 1)]);
    if (!item)
        return E_OUTOFMEMORY;
    *section = item;
    return S_OK;
}

} // namespace KVXHost
