/*
 * Hands out the viewer's sections as COM objects that stay usable while the document changes. The
 * list stores a reference and a name for each section when it is built, and get_Item makes an item
 * from such a pair. An item finds its section again through _held(), so title and order fail once
 * it has left, while href and descriptor answer with the last name known.
 */
#include "host/viewer/SectionList.h"

#include "host/Values.h"
#include "host/document/QvSection.h"
#include "kvx/package/sections/Section.h"

namespace KVXHost {

namespace {

std::u16string nameOf(const KVXApplicationFramework::KVXAppSection* section)
{
    const KVXToolkit::KVXSection* toolkit = section ? section->toolkitSection() : nullptr;
    const KVXCore::KVXWChar* units = toolkit ? static_cast<const KVXCore::KVXWChar*>(toolkit->name()) : nullptr;
    return units ? std::u16string(units) : std::u16string();
}

} // namespace

// Asks the viewer for its document on each call, so an item also loses its section when the viewer
// shows another document. The name is refreshed only on success, which keeps the last one for
// later.
QvSection* HostSectionItem::_held()
{
    KVXApplicationFramework::KVXAppSection* section = _section.get();
    KVXApplicationFramework::KVXAppDocument* document = _viewer->document();
    if (!section || !document || !document->holdsSection(section))
        return nullptr;
    _name = nameOf(section);
    return dynamic_cast<QvSection*>(section);
}

HRESULT HostSectionItem::get_Title(BSTR* title)
{
    if (!title)
        return E_POINTER;
    *title = nullptr;
    QvSection* section = _held();
    KVXCore::KVXString text;
    if (!section || FAILED(section->getTitle(&text)))
        return E_FAIL;
    const KVXCore::KVXWChar* units = text;
    return newBstr(std::u16string(units ? units : u"", text.chars()), title);
}

HRESULT HostSectionItem::get_Href(BSTR* href)
{
    // Called only to refresh _name; a null result is fine here.
    _held();
    return newBstr(_name, href);
}

HRESULT HostSectionItem::get_Order(double* order)
{
    if (!order)
        return E_POINTER;
    *order = 0;
    QvSection* section = _held();
    return section ? section->getPlotOrder(order) : E_FAIL;
}

HRESULT HostSectionItem::get_Descriptor(BSTR* descriptor)
{
    _held();
    return newBstr(_name, descriptor);
}

HostSectionList::HostSectionList(HostViewer::Object* viewer,
                                 const std::vector<KVXApplicationFramework::KVXAppSection*>& sections)
    : _viewer(viewer)
{
    for (KVXApplicationFramework::KVXAppSection* section : sections) {
        _sections.emplace_back(new KVXApplicationFramework::KVXAppSectionReference(section));
        _names.push_back(nameOf(section));
    }
}

HRESULT HostSectionList::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = LONG(_sections.size());
    return S_OK;
}

HRESULT HostSectionList::get_Item(LONG index, IDispatch** section)
{
    if (!section)
        return E_POINTER;
    *section = nullptr;
    // Indexes start at 1: with three sections, index 3 reads slot 2, while 0 and 4 give
    // DISP_E_BADINDEX.
    if (index < 1 || size_t(index) > _sections.size())
        return DISP_E_BADINDEX;
    const size_t at = size_t(index - 1);
    auto* item = Platform::ComObject<HostSectionItem>::Create(nullptr, _viewer.get(), _sections[at]->get(), _names[at]);
    if (!item)
        return E_OUTOFMEMORY;
    *section = item;
    return S_OK;
}

} // namespace KVXHost
