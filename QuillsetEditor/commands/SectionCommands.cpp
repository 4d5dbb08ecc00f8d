#include "QuillsetEditor/commands/SectionCommands.h"

#include "host/document/QvSection.h"
#include "kvxapp/Document.h"
#include "platform/win/Locale.h"

using Platform::ComBSTR;
using Platform::ComPtr;

namespace {

// The text of a parameter stored as VT_BSTR.
bool readText(IDataChangeCommand* command, ULONG number, ComBSTR& text)
{
    VARIANT value;
    VariantInit(&value);
    bool read = SUCCEEDED(command->get_Param(number, &value)) && value.vt == VT_BSTR;
    if (read)
        text = ComBSTR::Attach(value.bstrVal);
    else
        VariantClear(&value);
    return read;
}

bool readNumber(IDataChangeCommand* command, ULONG number, double& result)
{
    VARIANT value;
    VariantInit(&value);
    bool read = SUCCEEDED(command->get_Param(number, &value)) && value.vt == VT_R8;
    if (read)
        result = value.dblVal;
    VariantClear(&value);
    return read;
}

// Parameter 1 as the command's page, when it names one.
HRESULT sectionPage(IDataChangeCommand* command, VARIANT* pages)
{
    if (!pages)
        return E_POINTER;
    ComBSTR name;
    if (!readText(command, SectionCmd_Param_Section, name) || name.empty())
        return S_OK;
    VariantInit(pages);
    pages->vt = VT_BSTR;
    pages->bstrVal = name.detach();
    return S_OK;
}

} // namespace

// Delete.

bool CDeleteSectionCmd::NameLess::operator()(const ComBSTR& left, const ComBSTR& right) const
{
    return VarBstrCmp(left.get(), right.get(), LOCALE_USER_DEFAULT, 0) == VARCMP_LT;
}

CDeleteSectionCmd::CDeleteSectionCmd() : _undoNav(0), _savedPlotOrder(0) {}

HRESULT CDeleteSectionCmd::Execute(IUnknown* context)
{
    _forgetViewState();
    if (!readText(this, SectionCmd_Param_Section, _sectionName))
        return S_OK;
    if (readText(this, SectionCmd_Param_UndoNavToSection, _undoNavSection))
        _undoNav = 1;
    _do(context);
    return S_OK;
}

HRESULT CDeleteSectionCmd::Redo(IUnknown* context)
{
    _do(context);
    return S_OK;
}

HRESULT CDeleteSectionCmd::_do(IUnknown* context)
{
    if (sameSectionName(_sectionName.get(), nullptr))
        return S_OK;
    ComPtr<IQvQuillsetViewerPrivate2> private2;
    if (FAILED(fetchViewerPrivate(context, private2)))
        return E_FAIL;
    QvSection* host = hostSectionNamed(private2.get(), _sectionName.get());
    // A section the viewer does not know, or one already gone, is left alone.
    KVXApplicationFramework::KVXAppSection* section = host;
    KVXApplicationFramework::KVXAppDocument* document = currentDocument();
    if (!section || !document || !document->holdsSection(section))
        return E_FAIL;
    double plotOrder = 0;
    if (FAILED(host->getPlotOrder(&plotOrder)))
        return E_FAIL;
    try {
        document->removeSection(section, false);
    } catch (...) {
        return E_FAIL;
    }
    _removedSections.emplace(_sectionName, section);
    _savedPlotOrder = plotOrder;
    return stylize(context, kDeStylize, _sectionName.get());
}

HRESULT CDeleteSectionCmd::Undo(IUnknown* context)
{
    ComPtr<IQvQuillsetViewer> viewer;
    if (FAILED(fetchViewer(context, viewer.put())) || !viewer)
        return S_OK;
    auto removed = _removedSections.find(_sectionName);
    KVXApplicationFramework::KVXAppDocument* document = currentDocument();
    // Nothing to put back when the "do" step removed nothing.
    if (removed == _removedSections.end() || !document || document->holdsSection(removed->second))
        return S_OK;
    try {
        document->addSection(removed->second, true, nullptr, true);
    } catch (...) {
        return S_OK;
    }
    if (auto* host = dynamic_cast<QvSection*>(removed->second))
        host->setPlotOrder(_savedPlotOrder);
    if (_undoNav)
        navigate(context, _undoNavSection.get());
    stylize(context, kStylize, _sectionName.get());
    return S_OK;
}

// Rename.

CRenameSectionCmd::CRenameSectionCmd() : _performed(false) {}

HRESULT CRenameSectionCmd::Execute(IUnknown* context)
{
    _forgetViewState();
    if (!readText(this, SectionCmd_Param_Section, _sectionName) ||
        !readText(this, SectionCmd_Param_NewSectionName, _newTitle))
        return S_OK;
    _do(context);
    return S_OK;
}

HRESULT CRenameSectionCmd::_do(IUnknown* context)
{
    QvSection* host = nullptr;
    if (FAILED(findHostSection(_sectionName.get(), context, &host)) || !host)
        return E_FAIL;
    KVXCore::KVXString title;
    if (FAILED(host->getTitle(&title)))
        return E_FAIL;
    const KVXCore::KVXWChar* units = title;
    _oldTitle = ComBSTR(units ? units : u"");
    HRESULT hr = host->setTitle(KVXCore::KVXString(_newTitle.get() ? _newTitle.get() : u""));
    if (FAILED(hr))
        return E_FAIL;
    _performed = true;
    _announce(context);
    return FAILED(stylize(context, kReStylize, _sectionName.get())) ? E_FAIL : hr;
}

void CRenameSectionCmd::_retitle(IUnknown* context, BSTR title)
{
    QvSection* host = nullptr;
    if (!_performed || FAILED(findHostSection(_sectionName.get(), context, &host)) || !host)
        return;
    if (FAILED(host->setTitle(KVXCore::KVXString(title ? title : u""))))
        return;
    _announce(context);
    stylize(context, kReStylize, _sectionName.get());
}

HRESULT CRenameSectionCmd::Undo(IUnknown* context)
{
    _retitle(context, _oldTitle.get());
    return S_OK;
}

HRESULT CRenameSectionCmd::Redo(IUnknown* context)
{
    _retitle(context, _newTitle.get());
    return S_OK;
}

void CRenameSectionCmd::_announce(IUnknown* context)
{
    ComPtr<IQvQuillsetViewerPrivate2> private2;
    if (FAILED(fetchViewerPrivate(context, private2)))
        return;
    VARIANT data;
    VariantInit(&data);
    data.vt = VT_BSTR;
    data.bstrVal = SysAllocStringLen(_sectionName.get(), _sectionName.length());
    private2->AddGroupSetData(ComBSTR(u"SECTION"), ComBSTR(u"RENAME"), data);
    VariantClear(&data);
    private2->FireEventGroup(VARIANT_TRUE);
}

HRESULT CRenameSectionCmd::get_AffectedPages(VARIANT* pages)
{
    return sectionPage(this, pages);
}

// Reorder.

CReorderSectionCmd::CReorderSectionCmd() : _newPlotOrder(0), _oldPlotOrder(0), _performed(false) {}

HRESULT CReorderSectionCmd::Execute(IUnknown* context)
{
    _forgetViewState();
    if (!readText(this, SectionCmd_Param_Section, _sectionName) ||
        !readNumber(this, SectionCmd_Param_NewOrder, _newPlotOrder))
        return S_OK;
    _do(context);
    return S_OK;
}

HRESULT CReorderSectionCmd::_do(IUnknown* context)
{
    QvSection* host = nullptr;
    if (FAILED(findHostSection(_sectionName.get(), context, &host)) || !host)
        return E_FAIL;
    if (FAILED(host->getPlotOrder(&_oldPlotOrder)))
        return E_FAIL;
    HRESULT hr = host->setPlotOrder(_newPlotOrder);
    if (FAILED(hr))
        return E_FAIL;
    _performed = true;
    return FAILED(stylize(context, kReStylize, _sectionName.get())) ? E_FAIL : hr;
}

void CReorderSectionCmd::_replot(IUnknown* context, double plotOrder)
{
    QvSection* host = nullptr;
    if (!_performed || FAILED(findHostSection(_sectionName.get(), context, &host)) || !host)
        return;
    if (SUCCEEDED(host->setPlotOrder(plotOrder)))
        stylize(context, kReStylize, _sectionName.get());
}

HRESULT CReorderSectionCmd::Undo(IUnknown* context)
{
    _replot(context, _oldPlotOrder);
    return S_OK;
}

HRESULT CReorderSectionCmd::Redo(IUnknown* context)
{
    _replot(context, _newPlotOrder);
    return S_OK;
}

HRESULT CReorderSectionCmd::get_AffectedPages(VARIANT* pages)
{
    return sectionPage(this, pages);
}

// Change section.

HRESULT CChangeSectionCmd::Execute(IUnknown* context)
{
    _forgetViewState();
    if (!readText(this, SectionCmd_Param_Section, _targetSection))
        return S_OK;
    _do(context);
    return S_OK;
}

HRESULT CChangeSectionCmd::_do(IUnknown* context)
{
    ComPtr<IQvQuillsetViewer> viewer;
    if (FAILED(fetchViewer(context, viewer.put())) || !viewer)
        return E_FAIL;
    VARIANT shown;
    VariantInit(&shown);
    HRESULT hr = viewer->get_Section(&shown);
    if (FAILED(hr))
        return hr;
    HRESULT read = S_OK;
    if (shown.vt == VT_DISPATCH) {
        ComPtr<IQvSection> section;
        BSTR href = nullptr;
        if (!shown.pdispVal || FAILED(section.queryFrom(shown.pdispVal)) || !section ||
            FAILED(section->get_Href(&href)))
            read = E_FAIL;
        else
            _previousSection = ComBSTR::Attach(href);
    } else if (shown.vt == VT_BSTR) {
        _previousSection = ComBSTR(shown.bstrVal, SysStringLen(shown.bstrVal));
    }
    VariantClear(&shown);
    if (FAILED(read))
        return read;
    if (!sameSectionName(_previousSection.get(), _targetSection.get()))
        navigate(context, _targetSection.get());
    return hr;
}

HRESULT CChangeSectionCmd::Undo(IUnknown* context)
{
    if (!_previousSection.empty() && !sameSectionName(_previousSection.get(), _targetSection.get()))
        navigate(context, _previousSection.get());
    return S_OK;
}

HRESULT CChangeSectionCmd::Redo(IUnknown* context)
{
    if (!_targetSection.empty() && !sameSectionName(_targetSection.get(), _previousSection.get()))
        navigate(context, _targetSection.get());
    return S_OK;
}
