/*
 * Implements the undoable commands that delete, rename and reorder a section and that change which
 * section is shown. Execute reads the command's parameters and hands over to _do, which records
 * the old state just before changing anything; Undo and Redo then work from that record. Delete,
 * rename and reorder reach their section through reachSection, so they follow it even after its
 * name has changed. Flags set only after a successful change keep Undo from reverting something
 * that never happened. Execute, Undo and Redo return S_OK even when nothing changed; a failed undo
 * or redo of a delete, rename or reorder may instead be told through the error record.
 */
#include "QuillsetEditor/commands/SectionCommands.h"

#include "host/document/QvSection.h"
#include "kvx/package/sections/Section.h"
#include "kvxapp/Document.h"
#include "platform/win/Locale.h"

#include <algorithm>
#include <cmath>
#include <vector>

using Platform::ComBSTR;
using Platform::ComPtr;

namespace {

// The text of a parameter stored as VT_BSTR.
bool readText(IDataChangeCommand* command, ULONG number, ComBSTR& text)
{
    VARIANT value;
    VariantInit(&value);
    bool read = SUCCEEDED(command->get_Param(number, &value)) && value.vt == VT_BSTR;
    // Attach takes over the string returned in the variant, so only the other branch clears it;
    // clearing here as well would free the text twice. On failure the caller's text keeps its old
    // value.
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
    // Only a VT_R8 value is accepted. An integer variant is not converted but counts as a missing
    // parameter, and result stays untouched.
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
    // detach gives the string up to the variant, so the caller frees it by clearing the variant
    // and the local ComBSTR no longer does.
    pages->bstrVal = name.detach();
    return S_OK;
}

} // namespace

// Delete.

namespace {

// The section's plot order, when it has a toolkit section and a number.
bool plotOrderOf(const KVXApplicationFramework::KVXAppSection* section, double& plotOrder)
{
    const KVXToolkit::KVXSection* toolkit = section ? section->toolkitSection() : nullptr;
    // A NaN plot order means there is no number to compare with. It must be kept out, since every
    // ordering test against NaN is false.
    if (!toolkit || std::isnan(toolkit->plotOrder()))
        return false;
    plotOrder = toolkit->plotOrder();
    return true;
}

} // namespace

CDeleteSectionCmd::CDeleteSectionCmd() : _undoNav(0), _savedPlotOrder(0), _removed(false) {}

HRESULT CDeleteSectionCmd::Execute(IUnknown* context)
{
    _forgetViewState();
    if (!readText(this, SectionCmd_Param_Section, _sectionName))
        return S_OK;
    // This parameter is optional. Its section is resolved to an identity now, before the deletion,
    // so that Undo can still navigate to it under whatever name it has by then.
    if (readText(this, SectionCmd_Param_UndoNavToSection, _undoNavSection)) {
        _undoNav = 1;
        ComPtr<IQvQuillsetViewerPrivate2> private2;
        if (SUCCEEDED(fetchViewerPrivate(context, private2)))
            _undoNavTarget.reset(hostSectionNamed(private2.get(), _undoNavSection.get()));
    }
    _do(context, nullptr);
    return S_OK;
}

HRESULT CDeleteSectionCmd::Redo(IUnknown* context)
{
    // Only what Execute found is deleted again.
    if (_sectionFound)
        _do(context, u"redo");
    return S_OK;
}

// Shared by Execute, which passes a null step and so fails silently, and Redo, whose step name
// lets a vanished section be reported.
HRESULT CDeleteSectionCmd::_do(IUnknown* context, const char16_t* step)
{
    // Null compares equal to the empty string, so this one test stops both a missing and an empty
    // name.
    if (sameSectionName(_sectionName.get(), nullptr))
        return S_OK;
    ComPtr<IQvQuillsetViewerPrivate2> private2;
    if (FAILED(fetchViewerPrivate(context, private2)))
        return E_FAIL;
    // A section the viewer does not know, or one already gone, is left alone.
    QvSection* host = reachSection(context);
    // currentDocument only reads the cached editor; the calls above have to come first to fill it.
    KVXApplicationFramework::KVXAppDocument* document = currentDocument();
    if (!host || !document || !document->holdsSection(host)) {
        if (step && _sectionFound)
            reportUnchanged(step, kGone);
        return E_FAIL;
    }
    double plotOrder = 0;
    if (FAILED(host->getPlotOrder(&plotOrder)))
        return E_FAIL;
    // The neighbour is noted before the removal, because afterwards the section is no longer in
    // the list and its place could not be found. With sections A, B, C and B being deleted, the
    // follower is C; for C it is null.
    std::vector<KVXApplicationFramework::KVXAppSection*> order = document->sections();
    auto at = std::find(order.begin(), order.end(), static_cast<KVXApplicationFramework::KVXAppSection*>(host));
    KVXApplicationFramework::KVXAppSection* follower = at != order.end() && at + 1 != order.end() ? *(at + 1) : nullptr;
    try {
        document->removeSection(host, false);
    } catch (...) {
        return E_FAIL;
    }
    // The undo record is written only once the removal went through. If removeSection throws,
    // _removed stays false and Undo has nothing to put back.
    _removed = true;
    _follower.reset(follower);
    _savedPlotOrder = plotOrder;
    return stylize(context, kDeStylize, _sectionName.get());
}

// Picks a plot order that agrees with the place the section returns to, as its neighbours may have
// changed since the deletion. The saved value is kept if it still lies strictly between them.
// Otherwise, with neighbours 2 and 3 and a saved 2, the result is 2.5; with only a follower at 3
// and a saved 5 it is 2; with only a predecessor at 4 and a saved 1 it is 5.
double CDeleteSectionCmd::_plotOrderBefore(KVXApplicationFramework::KVXAppDocument* document,
                                           KVXApplicationFramework::KVXAppSection* follower) const
{
    std::vector<KVXApplicationFramework::KVXAppSection*> order = document->sections();
    // Without a follower the place is the end of the list, so the predecessor is the last section.
    // In an empty list begin equals end, and the test below keeps at - 1 from being formed.
    auto at = follower ? std::find(order.begin(), order.end(), follower) : order.end();
    double below = 0, above = 0;
    const bool hasBelow = at != order.begin() && plotOrderOf(*(at - 1), below);
    const bool hasAbove = plotOrderOf(follower, above);
    if ((!hasBelow || below < _savedPlotOrder) && (!hasAbove || _savedPlotOrder < above))
        return _savedPlotOrder;
    if (hasBelow && hasAbove)
        return below + (above - below) / 2;
    return hasAbove ? above - 1.0 : below + 1.0;
}

HRESULT CDeleteSectionCmd::Undo(IUnknown* context)
{
    ComPtr<IQvQuillsetViewer> viewer;
    if (FAILED(fetchViewer(context, viewer.put())) || !viewer)
        return S_OK;
    // Nothing to put back when the "do" step removed nothing.
    if (!_removed)
        return S_OK;
    KVXApplicationFramework::KVXAppSection* section = _section.get();
    KVXApplicationFramework::KVXAppDocument* document = currentDocument();
    if (!section || !document || document->holdsSection(section)) {
        reportUnchanged(u"undo", section && document ? u"is in the document already" : kGone);
        return S_OK;
    }
    KVXApplicationFramework::KVXAppSection* follower = _follower.get();
    // The follower may itself have been deleted since. It is then dropped, and the section goes
    // back without one.
    if (follower && !document->holdsSection(follower))
        follower = nullptr;
    // Worked out while the section is still outside the document; once it is back, the element
    // before the follower could be the section itself.
    const double plotOrder = _plotOrderBefore(document, follower);
    try {
        document->addSection(section, true, follower, follower == nullptr);
    } catch (...) {
        return S_OK;
    }
    // From here a second Undo does nothing until a Redo has removed the section again.
    _removed = false;
    if (auto* host = dynamic_cast<QvSection*>(section))
        host->setPlotOrder(plotOrder);
    // The section to show may have been renamed since Execute, so its current name is used and the
    // parameter's text is only the fallback.
    if (_undoNav)
        navigate(context, currentNameOf(_undoNavTarget, document, _undoNavSection).get());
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

// The old title has to be read before the new one is set, since Undo has no other source for it.
// _performed follows only after setTitle succeeded; a later failure to stylize leaves it true, so
// the rename can still be undone.
HRESULT CRenameSectionCmd::_do(IUnknown* context)
{
    QvSection* host = reachSection(context);
    if (!host)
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

// Common path of Undo and Redo, which differ only in the title and in the step named in the
// report. A rename that never took place is skipped without a report. The section is reached by
// identity, so its stored name is current again before it is announced and restyled.
void CRenameSectionCmd::_retitle(IUnknown* context, BSTR title, const char16_t* step)
{
    if (!_performed)
        return;
    QvSection* host = reachSection(context);
    if (!host || FAILED(host->setTitle(KVXCore::KVXString(title ? title : u"")))) {
        reportUnchanged(step, kGone);
        return;
    }
    _announce(context);
    stylize(context, kReStylize, _sectionName.get());
}

HRESULT CRenameSectionCmd::Undo(IUnknown* context)
{
    _retitle(context, _oldTitle.get(), u"undo");
    return S_OK;
}

HRESULT CRenameSectionCmd::Redo(IUnknown* context)
{
    _retitle(context, _newTitle.get(), u"redo");
    return S_OK;
}

// Tells the viewer's listeners about the rename by queuing the data and then firing the group.
// Without the private interface no event goes out, but the new title stands.
void CRenameSectionCmd::_announce(IUnknown* context)
{
    ComPtr<IQvQuillsetViewerPrivate2> private2;
    if (FAILED(fetchViewerPrivate(context, private2)))
        return;
    VARIANT data;
    VariantInit(&data);
    data.vt = VT_BSTR;
    // The variant gets its own copy, because the VariantClear below frees it; handing over
    // _sectionName itself would leave the command with a freed string.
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

// Reads the old plot order before overwriting it and sets _performed only when the new one was
// accepted, so _oldPlotOrder is valid whenever Undo uses it.
HRESULT CReorderSectionCmd::_do(IUnknown* context)
{
    QvSection* host = reachSection(context);
    if (!host)
        return E_FAIL;
    if (FAILED(host->getPlotOrder(&_oldPlotOrder)))
        return E_FAIL;
    HRESULT hr = host->setPlotOrder(_newPlotOrder);
    if (FAILED(hr))
        return E_FAIL;
    _performed = true;
    return FAILED(stylize(context, kReStylize, _sectionName.get())) ? E_FAIL : hr;
}

// Puts either recorded plot order back: after a move from 1 to 4, Undo passes 1 and Redo passes 4.
// Nothing happens if the move itself failed.
void CReorderSectionCmd::_replot(IUnknown* context, double plotOrder, const char16_t* step)
{
    if (!_performed)
        return;
    QvSection* host = reachSection(context);
    if (!host || FAILED(host->setPlotOrder(plotOrder))) {
        reportUnchanged(step, kGone);
        return;
    }
    stylize(context, kReStylize, _sectionName.get());
}

HRESULT CReorderSectionCmd::Undo(IUnknown* context)
{
    _replot(context, _oldPlotOrder, u"undo");
    return S_OK;
}

HRESULT CReorderSectionCmd::Redo(IUnknown* context)
{
    _replot(context, _newPlotOrder, u"redo");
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

// Notes which section is shown before asking for another. Nothing in the document changes here;
// only the viewer is told to navigate.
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
    // The viewer may answer with a section object, whose href is then taken, or with a plain name.
    // For another variant type _previousSection is left as it was; if that is empty, Undo does not
    // navigate.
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
    // The outcome is kept in read until here, so that the variant is cleared on the failure path
    // too.
    VariantClear(&shown);
    if (FAILED(read))
        return read;
    ComPtr<IQvQuillsetViewerPrivate> private1;
    if (SUCCEEDED(viewer.queryInterface(private1))) {
        // Both sections are also held by identity, so that Undo and Redo can ask for them under
        // their current names. A section the viewer does not know leaves its reference empty, and
        // the recorded name serves instead.
        _target.reset(hostSectionNamed(private1.get(), _targetSection.get()));
        _previous.reset(hostSectionNamed(private1.get(), _previousSection.get()));
    }
    // Going to the section already shown would be a needless navigation, so equal names end the
    // command here.
    if (!sameSectionName(_previousSection.get(), _targetSection.get()))
        navigate(context, _targetSection.get());
    return hr;
}

// fetchEditor has to run first, as currentDocument answers null until the editor is known. Without
// an editor the recorded name is returned unchanged.
ComBSTR CChangeSectionCmd::_nameNow(IUnknown* context, const KVXApplicationFramework::KVXAppSectionReference& section,
                                    const ComBSTR& name)
{
    return currentNameOf(section, SUCCEEDED(fetchEditor(context)) ? currentDocument() : nullptr, name);
}

// Both names are brought up to date before they are compared. With "a" shown before and "b" after,
// Undo goes to "a"; if "a" has meanwhile become "c", it goes to "c". An empty previous name or two
// equal names cause no navigation.
HRESULT CChangeSectionCmd::Undo(IUnknown* context)
{
    ComBSTR previous = _nameNow(context, _previous, _previousSection);
    ComBSTR target = _nameNow(context, _target, _targetSection);
    if (!previous.empty() && !sameSectionName(previous.get(), target.get()))
        navigate(context, previous.get());
    return S_OK;
}

// Mirrors Undo with the roles exchanged. Both navigate from the names _do recorded and do not ask
// the viewer what it shows now.
HRESULT CChangeSectionCmd::Redo(IUnknown* context)
{
    ComBSTR previous = _nameNow(context, _previous, _previousSection);
    ComBSTR target = _nameNow(context, _target, _targetSection);
    if (!target.empty() && !sameSectionName(target.get(), previous.get()))
        navigate(context, target.get());
    return S_OK;
}
