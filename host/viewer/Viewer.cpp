/*
 * Plays the viewer of one document: it answers COM calls from stored settings, records what it is
 * told and tracks the section shown. Sections are looked up by name in an index that the watcher
 * callbacks update as sections come and go; findSection() notices renames by a change counter and
 * then rebuilds the index. The current section is kept as a name plus an address, and the address
 * lets a rebuild carry it over to its new name. The indexed pointers are not owned, so the viewer
 * must stay a watcher for as long as it has a document.
 */
#include "host/viewer/Viewer.h"

#include "host/Document.h"
#include "host/Values.h"
#include "host/document/QvDocument.h"
#include "host/document/QvSection.h"
#include "host/interfaces/ViewerMessages.h"
#include "host/viewer/SectionList.h"
#include "kvx/package/sections/Section.h"
#include "kvxapp/Document.h"
#include "kvxcore/base/Exception.h"

#include <algorithm>

namespace KVXHost {

using Platform::ComPtr;

namespace {

std::u16string wideOfString(const KVXCore::KVXString& text)
{
    const KVXCore::KVXWChar* units = text;
    return std::u16string(units ? units : u"", text.chars());
}

// The hrefs a section message carries, comma-separated.
std::string describeSections(KVXApplicationFramework::KVXAppMessage* message)
{
    // A message of another type gives an empty text.
    auto* list = dynamic_cast<SectionListMessage*>(message);
    std::string hrefs;
    if (list)
        for (const KVXCore::KVXString& href : list->sections())
            hrefs += (hrefs.empty() ? "" : ", ") + href.toUTF8<std::string>();
    return hrefs;
}

// The section must not be null; one without a toolkit section has an empty name.
std::u16string sectionName(KVXApplicationFramework::KVXAppSection* section)
{
    KVXToolkit::KVXSection* toolkit = section->toolkitSection();
    return toolkit ? wideOfString(toolkit->name()) : std::u16string();
}

} // namespace

ComPtr<HostViewer::Object> HostViewer::Create()
{
    ComPtr<Object> viewer;
    viewer.attach(Object::Create(nullptr));
    return viewer;
}

HostViewer::HostViewer()
    : Recorder("viewer"),
      _document(nullptr),
      _editor(nullptr),
      _clientWindow(nullptr),
      _productName(u"Folivant"),
      _markupsVisible(VARIANT_TRUE),
      _hasPresenter(true),
      _sectionByName(false),
      _nameChanges(0),
      _shown(nullptr),
      _presenter(new HostPresenter),
      _added(*this, "SectionsAddedMessage", &describeSections),
      _deleted(*this, "SectionsDeletedMessage", &describeSections),
      _reordered(*this, "SectionsReorderedMessage", &describeSections),
      _windowToken(0)
{
    // The address is non-null and differs between live viewers, but it is no real window: it
    // serves only to be compared and passed along.
    _clientWindow = reinterpret_cast<HWND>(&_windowToken);
}

HostViewer::~HostViewer()
{
    // Without this the document would go on calling a destroyed viewer. After documentEnded() the
    // pointer is null and nothing is left to undo.
    if (_document)
        _document->removeWatcher(this);
}

void* HostViewer::interfaceFor(REFIID iid)
{
    // Several bases lead to IUnknown and IDispatch, so one of them has to be picked. COM identity
    // requires the same pointer for every IUnknown query, so this choice must stay fixed. Each
    // cast below matters too, since the bases lie at different addresses within the object.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == Platform::uuidof<IQvViewer>() ||
        iid == Platform::uuidof<IQvQuillsetViewer>())
        return static_cast<IQvQuillsetViewer*>(this);
    if (iid == Platform::uuidof<IQvQuillsetViewerPrivate>() || iid == Platform::uuidof<IQvQuillsetViewerPrivate2>())
        return static_cast<IQvQuillsetViewerPrivate2*>(this);
    if (iid == Platform::uuidof<IQvKvxViewer>())
        return static_cast<IQvKvxViewer*>(this);
    if (iid == Platform::uuidof<IQvServiceHandler>())
        return static_cast<IQvServiceHandler*>(this);
    return nullptr;
}

// What the host does.

void HostViewer::showDocument(KVXApplicationFramework::KVXAppDocument* document)
{
    // The old document is let go before the pointer is replaced, and its index is emptied before
    // _reindex() runs. With nothing filed, _reindex() cannot mistake the new document's first
    // section for a renamed one.
    if (_document)
        _document->removeWatcher(this);
    _document = document;
    _current.clear();
    _shown = nullptr;
    _byName.clear();
    _filed.clear();
    if (_document) {
        _document->addWatcher(this);
        std::vector<KVXApplicationFramework::KVXAppSection*> sections = _document->sections();
        if (!sections.empty()) {
            _current = sectionName(sections.front());
            _shown = sections.front();
        }
    }
    _reindex();
}

void HostViewer::_index(KVXApplicationFramework::KVXAppSection* section)
{
    // Sections that are not QvSection objects are left out of the index, so findSection() cannot
    // return them.
    auto* host = dynamic_cast<QvSection*>(section);
    if (!host)
        return;
    std::u16string name = sectionName(host);
    _byName.emplace(name, host);
    _filed[section] = _Filed{std::move(name), host};
}

void HostViewer::_reindex()
{
    // The counter is read before the names, so a change made during the rebuild causes another one
    // at the next lookup.
    _nameChanges = KVXToolkit::KVXSection::NameChanges();
    auto shown = _shown ? _filed.find(_shown) : _filed.end();
    // The current name follows a rename only if the section shown was filed under it. Say the
    // section filed as "a" is shown and is now called "b": _current goes from "a" to "b". This
    // must happen before the maps are cleared, because they hold the old name and the iterator
    // points into them.
    if (shown != _filed.end() && shown->second.name == _current) {
        _current = sectionName(shown->second.section);
    }
    _byName.clear();
    _filed.clear();
    if (!_document)
        return;
    _byName.reserve(_document->sectionCount());
    _filed.reserve(_document->sectionCount());
    for (KVXApplicationFramework::KVXAppSection* section : _document->sections())
        _index(section);
}

void HostViewer::sectionAdded(KVXApplicationFramework::KVXAppSection* section)
{
    // Filed under the name it has now; findSection() picks up later renames through the counter.
    _index(section);
}

void HostViewer::sectionRemoved(KVXApplicationFramework::KVXAppSection* section)
{
    // The section may be being deleted: only its address is used.
    if (section == _shown)
        _shown = nullptr;
    auto filed = _filed.find(section);
    if (filed == _filed.end())
        return;
    // The filed name is the key to search by, as the section may have been renamed since. Sections
    // can share that name, so the pointers are compared and just this one's entry goes. The loop
    // must stop after the erase, which invalidates the iterator.
    auto range = _byName.equal_range(filed->second.name);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == filed->second.section) {
            _byName.erase(it);
            break;
        }
    }
    _filed.erase(filed);
}

void HostViewer::documentEnded()
{
    // Clearing the pointer keeps the destructor and showDocument() from touching the ended
    // document. _current stays, but lookups give null while there is no document.
    _document = nullptr;
    _shown = nullptr;
    _byName.clear();
    _filed.clear();
}

QvSection* HostViewer::findSection(const std::u16string& name)
{
    if (!_document || name.empty())
        return nullptr;
    // The counter does not tell which section changed, so the whole index is rebuilt. When the
    // caller passes _current itself, name is a reference to it and takes on the new name during
    // the rebuild, so the lookup below still hits. A separate copy of the old name would miss.
    if (_nameChanges != KVXToolkit::KVXSection::NameChanges())
        _reindex();
    // Of sections sharing a name (the writer gives each its own), any one.
    auto found = _byName.find(name);
    if (found == _byName.end())
        return nullptr;
    // Remembers the address while name and section are known to match; a later _reindex() needs it
    // to follow a rename.
    if (name == _current)
        _shown = found->second;
    return found->second;
}

bool HostViewer::commandEnabled(const std::u16string& command, VARIANT_BOOL* enabled) const
{
    // False means the command was never set, and *enabled is then left untouched.
    auto found = _enabled.find(command);
    if (found == _enabled.end())
        return false;
    if (enabled)
        *enabled = found->second;
    return true;
}

// IQvViewer

HRESULT HostViewer::get__ClientWindow(VARIANT* window)
{
    if (!window)
        return E_POINTER;
    *window = byReference(_clientWindow);
    return S_OK;
}

HRESULT HostViewer::get_ReservedProperty20(VARIANT* viewer)
{
    if (!viewer)
        return E_POINTER;
    VariantInit(viewer);
    viewer->vt = VT_DISPATCH;
    viewer->pdispVal = static_cast<IQvQuillsetViewer*>(this);
    // The caller receives a reference of its own, which clearing the VARIANT releases.
    viewer->pdispVal->AddRef();
    return S_OK;
}

HRESULT HostViewer::get_SourcePath(BSTR* path)
{
    return newBstr(_sourcePath, path);
}

HRESULT HostViewer::put_SourcePath(BSTR path)
{
    note("put_SourcePath(" + quoted(path) + ")");
    // Stored before the handler runs, so the handler can already read it through sourcePath(). If
    // the handler fails, its result is returned but the path stays set.
    _sourcePath = wideOf(path);
    return _onSourcePath ? _onSourcePath(path) : S_OK;
}

HRESULT HostViewer::get_DocumentName(BSTR* name)
{
    // The name the host gave, else the file the document came from.
    auto* document = dynamic_cast<QvDocument*>(_document);
    // With neither a name set nor a QvDocument shown, the answer is the empty name.
    return newBstr(!_documentName.empty() || !document ? _documentName : document->path(), name);
}

HRESULT HostViewer::ExecuteCommand(BSTR command)
{
    note("ExecuteCommand(" + quoted(command) + ")");
    std::u16string name = wideOf(command);
    // A command missing from the table is recorded and still succeeds, so callers cannot tell it
    // from one that ran.
    if (!findCommand(_commandTable, name.c_str()))
        return S_OK;
    VARIANT_BOOL handled = VARIANT_FALSE;
    return runCommand(_commandTable, name.c_str(), static_cast<IQvQuillsetViewer*>(this), 0, 0, &handled);
}

// IQvQuillsetViewer

HRESULT HostViewer::get_Section(VARIANT* section)
{
    if (!section)
        return E_POINTER;
    VariantInit(section);
    // No current section is not an error: the result is S_OK with an empty VARIANT. This lookup
    // must come before _current is read below, since it may rebuild the index and change _current
    // to the section's new name.
    if (_current.empty() || !findSection(_current))
        return S_OK;
    if (_sectionByName) {
        section->vt = VT_BSTR;
        return newBstr(_current, &section->bstrVal);
    }
    auto* item =
        Platform::ComObject<HostSectionItem>::Create(nullptr, static_cast<Object*>(this), findSection(_current), _current);
    if (!item)
        return E_OUTOFMEMORY;
    section->vt = VT_DISPATCH;
    section->pdispVal = item;
    return S_OK;
}

// Serves both get_Sections and get_SectionsAsynchronous, which differ only in the call recorded;
// both fill the list before returning. Without a document the caller gets an empty list, not a
// failure.
HRESULT HostViewer::_sectionList(const char* call, IQvSections** sections)
{
    note(call);
    if (!sections)
        return E_POINTER;
    *sections = nullptr;
    auto* list = Platform::ComObject<HostSectionList>::Create(
        nullptr, static_cast<Object*>(this),
        _document ? _document->sections() : std::vector<KVXApplicationFramework::KVXAppSection*>());
    if (!list)
        return E_OUTOFMEMORY;
    *sections = list;
    return S_OK;
}

HRESULT HostViewer::get_Sections(IQvSections** sections)
{
    return _sectionList("get_Sections", sections);
}

HRESULT HostViewer::get_MarkupsVisible(VARIANT_BOOL* visible)
{
    if (!visible)
        return E_POINTER;
    *visible = _markupsVisible;
    return S_OK;
}

HRESULT HostViewer::put_MarkupsVisible(VARIANT_BOOL visible)
{
    // VARIANT_TRUE is -1, so switching markups on is recorded as put_MarkupsVisible(-1).
    note("put_MarkupsVisible(" + std::to_string(visible) + ")");
    _markupsVisible = visible;
    return S_OK;
}

// IQvQuillsetViewerPrivate

HRESULT HostViewer::get_CommandEnabled(BSTR command, VARIANT_BOOL* enabled)
{
    if (!enabled)
        return E_POINTER;
    *enabled = VARIANT_FALSE;
    // The result can be ignored: for a command never set, the VARIANT_FALSE stored above remains,
    // so it reads as disabled.
    commandEnabled(wideOf(command), enabled);
    return S_OK;
}

HRESULT HostViewer::put_CommandEnabled(BSTR command, VARIANT_BOOL enabled)
{
    note("put_CommandEnabled(" + textOf(command) + ", " + std::to_string(enabled) + ")");
    _enabled[wideOf(command)] = enabled;
    return S_OK;
}

HRESULT HostViewer::get_CObject(VARIANT* viewer)
{
    if (!viewer)
        return E_POINTER;
    *viewer = byReference(static_cast<IQuillsetViewer*>(this));
    return S_OK;
}

HRESULT HostViewer::get_QvSection_CObject(BSTR href, VARIANT* section)
{
    if (!section)
        return E_POINTER;
    VariantInit(section);
    QvSection* found = findSection(wideOf(href));
    if (!found)
        return DISP_E_BADINDEX;
    *section = byReference(found);
    return S_OK;
}

HRESULT HostViewer::get_ViewerState_CObject(VARIANT* state)
{
    if (!state)
        return E_POINTER;
    *state = byReference(&_state);
    return S_OK;
}

// IQvQuillsetViewerPrivate2

HRESULT HostViewer::get_Presenter_CObject(VARIANT* presenter)
{
    if (!presenter)
        return E_POINTER;
    VariantInit(presenter);
    // S_FALSE passes a SUCCEEDED test, so a caller has to check for it or for the empty VARIANT
    // before using the pointer. get_Editor_CObject answers the same way when no editor is set.
    if (!_hasPresenter)
        return S_FALSE;
    *presenter = byReference(static_cast<QvPresenter*>(_presenter.get()));
    return S_OK;
}

HRESULT HostViewer::get_Editor_CObject(VARIANT* editor)
{
    if (!editor)
        return E_POINTER;
    VariantInit(editor);
    if (!_editor)
        return S_FALSE;
    *editor = byReference(_editor);
    return S_OK;
}

HRESULT HostViewer::get_SectionsAsynchronous(IQvSections** sections)
{
    return _sectionList("get_SectionsAsynchronous", sections);
}

HRESULT HostViewer::put_SectionAsynchronous(VARIANT section)
{
    // Recorded before the checks, so refused calls show up too. A refusal leaves the current
    // section as it was.
    note("put_SectionAsynchronous(" + describe(section) + ")");
    if (section.vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    std::u16string name = wideOf(section.bstrVal);
    QvSection* found = findSection(name);
    if (!found)
        return E_INVALIDARG;
    _current = name;
    // Needed because findSection() ran while _current still held the previous name, and so did not
    // note this section as the one shown.
    _shown = found;
    return S_OK;
}

HRESULT HostViewer::put_fileName(BSTR name)
{
    note("put_fileName(" + quoted(name) + ")");
    _fileName = wideOf(name);
    // The document is now that file: it is locked and saved there.
    if (auto* document = dynamic_cast<QvDocument*>(_document))
        document->setFilePath(_fileName);
    return S_OK;
}

HRESULT HostViewer::AddGroupSetData(BSTR group, BSTR command, VARIANT data)
{
    // The data is only recorded; nothing is stored or acted on.
    note("AddGroupSetData(" + quoted(group) + ", " + quoted(command) + ", " + describe(data) + ")");
    return S_OK;
}

HRESULT HostViewer::AddGroupSetUiItem(BSTR name, VARIANT value)
{
    note("AddGroupSetUiItem(" + quoted(name) + ", " + describe(value) + ")");
    return S_OK;
}

HRESULT HostViewer::FireEventGroup(VARIANT_BOOL block)
{
    note("FireEventGroup(" + std::to_string(block) + ")");
    return S_OK;
}

HRESULT HostViewer::_register(const char* call, MessageSpy& spy, const VARIANT& dispatcher, bool add)
{
    note(call);
    if (dispatcher.vt != VT_BYREF || !dispatcher.byref)
        return E_INVALIDARG;
    // The pointer arrives untyped and the cast cannot check it: the caller must have put in a
    // KVXAppMessageDispatcher pointer, not one to a derived or sibling type at another address.
    auto* target = static_cast<KVXApplicationFramework::KVXAppMessageDispatcher*>(dispatcher.byref);
    if (add) {
        target->registerMessageHandler(&spy);
        return S_OK;
    }
    // Removing a spy that is not registered throws; this becomes S_FALSE, so the exception does
    // not leave the COM method.
    try {
        target->unregisterMessageHandler(&spy);
    } catch (const KVXCore::KVXDoesNotExistException&) {
        return S_FALSE;
    }
    return S_OK;
}

HRESULT HostViewer::RegisterSectionsReordered(VARIANT dispatcher)
{
    return _register("RegisterSectionsReordered", _reordered, dispatcher, true);
}

HRESULT HostViewer::RegisterSectionsAdded(VARIANT dispatcher)
{
    return _register("RegisterSectionsAdded", _added, dispatcher, true);
}

HRESULT HostViewer::RegisterSectionsDeleted(VARIANT dispatcher)
{
    return _register("RegisterSectionsDeleted", _deleted, dispatcher, true);
}

HRESULT HostViewer::UnregisterSectionsReordered(VARIANT dispatcher)
{
    return _register("UnregisterSectionsReordered", _reordered, dispatcher, false);
}

HRESULT HostViewer::UnregisterSectionsAdded(VARIANT dispatcher)
{
    return _register("UnregisterSectionsAdded", _added, dispatcher, false);
}

HRESULT HostViewer::UnregisterSectionsDeleted(VARIANT dispatcher)
{
    return _register("UnregisterSectionsDeleted", _deleted, dispatcher, false);
}

HRESULT HostViewer::RegisterKVXAppPackageEncrypted(VARIANT dispatcher)
{
    note("RegisterKVXAppPackageEncrypted");
    if (dispatcher.vt != VT_BYREF || !dispatcher.byref)
        return E_INVALIDARG;
    // Duplicates are kept: after two registrations of one dispatcher, two calls to unregister
    // return S_OK and a third returns S_FALSE.
    _passwordDispatchers.push_back(static_cast<KVXApplicationFramework::KVXAppMessageDispatcher*>(dispatcher.byref));
    return S_OK;
}

HRESULT HostViewer::UnregisterKVXAppPackageEncrypted(VARIANT dispatcher)
{
    note("UnregisterKVXAppPackageEncrypted");
    if (dispatcher.vt != VT_BYREF || !dispatcher.byref)
        return E_INVALIDARG;
    // Only addresses are compared; the dispatcher itself is not accessed.
    auto found = std::find(_passwordDispatchers.begin(), _passwordDispatchers.end(), dispatcher.byref);
    if (found == _passwordDispatchers.end())
        return S_FALSE;
    _passwordDispatchers.erase(found);
    return S_OK;
}

// IQvKvxViewer

HRESULT HostViewer::get_ProductName(BSTR* name)
{
    return newBstr(_productName, name);
}

HRESULT HostViewer::RequestService(LONG service, VARIANT* value)
{
    HRESULT hr = _services.answer(*this, service, value);
    // Unless told otherwise the viewer's window is its client window.
    bool window = service == kServiceViewerWindow || service == kServiceApplicationViewerWindow;
    // An answer set by the host wins, and a failure is passed on unchanged. Only a window service
    // that succeeded without a set answer gets the client window.
    if (SUCCEEDED(hr) && window && !_services.isSet(service)) {
        if (!value)
            return E_POINTER;
        // Releases whatever the answer above put there before it is overwritten.
        VariantClear(value);
        *value = byReference(_clientWindow);
    }
    return hr;
}

// IQuillsetViewer

QvSection* HostViewer::currentSection()
{
    // Passes _current itself, not a copy, so the lookup still succeeds when it first has to follow
    // a rename.
    return findSection(_current);
}

void HostViewer::packagePassword(KVXCore::KVXString& password)
{
    // A password set on the viewer takes precedence over the one the document was loaded with. If
    // there is neither, the caller's string is overwritten with an empty one.
    if (!_password.isEmpty()) {
        password = _password;
        return;
    }
    auto* loaded = dynamic_cast<HostDocument*>(_document);
    password = loaded ? loaded->password() : KVXCore::KVXString();
}

} // namespace KVXHost
