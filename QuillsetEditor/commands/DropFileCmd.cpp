/*
 * Merges a dropped package file into the open document as one command that can be undone. The
 * first Execute with a file loads it into a second document, turns the needed changes into a list
 * of small steps and then performs them; Undo walks that list backwards and Redo forwards. No step
 * is performed until the whole list is made, so a failed build can drop it. While the source
 * loads, the command also handles the package-encrypted message and supplies the password, which
 * it keeps only until loading ends.
 */
#include "QuillsetEditor/commands/DropFileCmd.h"

#include "QuillsetEditor/AppMessages.h"
#include "QuillsetEditor/commands/DropFileMiniCommands.h"
#include "QuillsetEditor/commands/ObjectDefinitionMerge.h"
#include "QuillsetEditor/editor/EditorResources.h"
#include "QuillsetEditor/editor/PasswordDialog.h"
#include "QuillsetEditor/editor/QuillsetEditor.h"
#include "QvUtil/StringUtil.h"
#include "host/ZipArchive.h"
#include "host/document/QvDocument.h"
#include "host/document/QvSection.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/resources/ObjectDefinitionResource.h"
#include "kvxapp/GlobalSection.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/strings/UUID.h"
#include "platform/com/ErrorInfo.h"
#include "platform/win/CodePage.h"
#include "platform/win/Locale.h"
#include "platform/win/UserInterface.h"
#include "platform/win/Window.h"

#include <string.h>

#include <climits>
#include <memory>
#include <string>
#include <unordered_set>

using KVXApplicationFramework::KVXAppGlobalSection;
using KVXApplicationFramework::KVXAppMessage;
using KVXApplicationFramework::KVXAppPackageEncryptedMessage;
using KVXApplicationFramework::KVXAppSection;
using KVXCore::KVXString;
using Platform::ComBSTR;
using Platform::ComPtr;

namespace {

const UINT kWrongPasswordCaption = 263;
const UINT kWrongPasswordText = 264;
const UINT kUntitledBase = 1229;

// The source is searched for each of these section types, and within a type for each of the two
// roles, so at most six definitions are merged, each on its own.
const KVXCore::KVXWChar* const kGlobalTypes[] = {u"com.quorvex.kvx.rIrezGlobal", u"com.quorvex.kvx.zAreziGlobal",
                                                 u"com.quorvex.kvx.DataGlobal"};
const KVXCore::KVXWChar* const kDefinitionRoles[] = {u"object definition", u"markup object definition"};

std::u16string textOf(const KVXString& text)
{
    const KVXCore::KVXWChar* units = text;
    return units ? std::u16string(units, text.chars()) : std::u16string();
}

void wipeText(ComBSTR& text)
{
    // The characters are overwritten before the string is freed, so the password does not linger
    // in released memory; 8 characters are 16 bytes. A plain memset just before a free could be
    // dropped by the compiler, explicit_bzero is not.
    if (text.get() && text.length())
        explicit_bzero(text.get(), text.length() * sizeof(OLECHAR));
    text = ComBSTR();
}

// The editor context a step is given, when the context has one.
ComPtr<IDocumentEditorCommandContext> editorContextOf(IUnknown* context)
{
    ComPtr<IDocumentEditorCommandContext> editorContext;
    ComPtr<ICommandContext2> typed;
    if (context && SUCCEEDED(typed.queryFrom(context)) && typed)
        typed.queryInterface(editorContext);
    return editorContext;
}

// The number a title carries after its base and one character: digits as
// _wtoi reads them, clamped to the int range.
int64_t titleNumber(const std::u16string& title, size_t from)
{
    size_t i = from;
    while (i < title.size() && (title[i] == u' ' || (title[i] >= u'\t' && title[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < title.size() && (title[i] == u'+' || title[i] == u'-'))
        negative = title[i++] == u'-';
    int64_t value = 0;
    // Capping at INT_MAX + 1 on each digit keeps a long run of digits from overflowing, yet still
    // lets -2147483648 through. The text 99999999999 stops at 2147483648 and the last clamp makes
    // it 2147483647. No digits give 0.
    for (; i < title.size() && title[i] >= u'0' && title[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (title[i] - u'0'), int64_t(INT_MAX) + 1);
    value = negative ? -value : value;
    return std::max<int64_t>(std::min<int64_t>(value, INT_MAX), INT_MIN);
}

// Titles for the dropped sheets that have none: the base text and a number
// above every one the open document's titles use, counting on for each.
class UntitledNumbering {
public:
    explicit UntitledNumbering(QvDocument* target) : _target(target), _next(0) {}

    KVXString next()
    {
        // Zero means the target's titles have not been read yet. They are read when the first
        // sheet without a title turns up, so a drop with titles throughout skips the walk.
        if (_next == 0)
            _start();
        std::u16string title = _base + u" ";
        for (char c : std::to_string(_next++))
            title.push_back(char16_t(c));
        return KVXString(title.c_str());
    }

private:
    void _start()
    {
        _base = editorString(kUntitledBase);
        _next = 1;
        // An empty base names no numbered title.
        if (_base.empty())
            return;
        KVXCore::KVXPointer<KVXCore::KVXIterator<KVXAppSection*>> sections(_target->sections());
        for (; sections && sections->valid(); sections->next()) {
            KVXToolkit::KVXSection* toolkit = sections->get()->toolkitSection();
            if (!toolkit)
                continue;
            const std::u16string title = textOf(toolkit->title());
            // Only a title longer than the base carries a number.
            if (title.size() <= _base.size() || title.compare(0, _base.size(), _base) != 0)
                continue;
            // With the base "Sheet", the title "Sheet 4" is read from index 6 and gives 4, so the
            // next titles are "Sheet 5" and "Sheet 6". A base followed by a single character, such
            // as "Sheet5", counts as 0.
            const int64_t number = title.size() > _base.size() + 1 ? titleNumber(title, _base.size() + 1) : 0;
            if (number >= _next)
                _next = number + 1;
        }
    }

    QvDocument* _target;
    std::u16string _base;
    int64_t _next;
};

} // namespace

CDropFileCmd::CDropFileCmd()
    : _viewerState(nullptr),
      _storedPasswordTried(0),
      _forcePng(0),
      _useDimensionDescription(0),
      _targetDocument(nullptr),
      _sourceDocument(nullptr),
      _buildResult(S_OK),
      _built(false)
{
}

CDropFileCmd::~CDropFileCmd()
{
    _clearMiniCommands();
    _forgetPassword();
}

void CDropFileCmd::appendMiniCommand(IMiniCommand* step)
{
    if (!step)
        return;
    // The command owns each step from here on. The guard frees it if push_back throws, and lets go
    // once the list holds it.
    std::unique_ptr<IMiniCommand> held(step);
    _miniCommands.push_back(step);
    held.release();
}

bool CDropFileCmd::_readText(ULONG number, ComBSTR& text)
{
    VARIANT value;
    VariantInit(&value);
    // Anything but text leaves it empty.
    text = ComBSTR();
    if (!_readParam(number, VT_BSTR, &value)) {
        VariantClear(&value);
        return false;
    }
    // The variant already holds a copy made for this call, so the string is taken over and the
    // variant must not be cleared as well.
    text = ComBSTR::Attach(value.bstrVal);
    return true;
}

// The type must match exactly: a VT_I4 holding 1 counts as 0, just like a missing parameter, while
// a VT_I2 of -1 stays -1.
int32_t CDropFileCmd::_readShort(ULONG number)
{
    VARIANT value;
    VariantInit(&value);
    // Sign-extended; anything but a short is 0.
    int32_t result = _readParam(number, VT_I2, &value) ? int32_t(value.iVal) : 0;
    VariantClear(&value);
    return result;
}

void CDropFileCmd::_clearMiniCommands()
{
    // Later steps may hold what earlier ones inserted: the last goes first.
    while (!_miniCommands.empty()) {
        IMiniCommand* step = _miniCommands.back();
        // The step leaves the list before it is deleted, so the list never holds a dead pointer.
        _miniCommands.pop_back();
        delete step;
    }
}

void CDropFileCmd::_forgetPassword()
{
    wipeText(_storedPassword);
    _storedPasswordTried = 0;
}

HRESULT CDropFileCmd::Execute(IUnknown* context)
{
    _forgetViewState();
    // Without a file nothing is done and _built stays false, so a later Execute that has one can
    // still build.
    if (!_readText(DropFileCmd_Param_File, _file))
        return S_OK;
    _readText(DropFileCmd_Param_InsertBeforeName, _insertBeforeName);
    _readText(DropFileCmd_Param_InsertAfterName, _insertAfterName);
    _forcePng = _readShort(DropFileCmd_Param_ForcePNG);
    _readText(DropFileCmd_Param_Sectionname, _sectionNameParameter);
    _useDimensionDescription = _readShort(DropFileCmd_Param_UseDimensionDescription);
    // The steps are made once; undo and redo only replay them.
    if (_built)
        return S_OK;
    // Set before the build, so a build that fails is not tried again. Execute returns S_OK either
    // way and the outcome stays in _buildResult.
    _built = true;
    _buildResult = _build(context);
    return S_OK;
}

HRESULT CDropFileCmd::Undo(IUnknown* context)
{
    ComPtr<IDocumentEditorCommandContext> editorContext = editorContextOf(context);
    // Steps are undone last to first, so each finds the document as it was just after it ran.
    for (auto step = _miniCommands.rbegin(); step != _miniCommands.rend(); ++step)
        (*step)->undo(editorContext.get());
    return S_OK;
}

HRESULT CDropFileCmd::Redo(IUnknown* context)
{
    ComPtr<IDocumentEditorCommandContext> editorContext = editorContextOf(context);
    for (IMiniCommand* step : _miniCommands)
        step->perform(editorContext.get());
    return S_OK;
}

HRESULT CDropFileCmd::_build(IUnknown* context)
{
    if (FAILED(fetchEditor(context)))
        return E_INVALIDARG;
    _targetDocument = _editor->getDocument();
    if (!_targetDocument)
        return E_INVALIDARG;
    _sourceDocument = _targetDocument->createDocument();
    if (!_sourceDocument)
        return E_OUTOFMEMORY;
    // This gives no result. When the file cannot be opened or loaded, the build goes on with
    // whatever sections the source document has.
    _openSource(context);

    HRESULT hr = S_OK;
    try {
        hr = _placeSections();
        if (SUCCEEDED(hr))
            _addGlobalDefinitions();
    } catch (const KVXCore::KVXException& e) {
        // A dropped package that cannot be read whole changes nothing.
        _tellCause(&e);
        hr = E_FAIL;
    } catch (...) {
        _tellCause(nullptr);
        hr = E_FAIL;
    }
    if (FAILED(hr)) {
        // None of the steps has been performed yet, so dropping them leaves nothing to undo.
        _clearMiniCommands();
        return hr;
    }
    // The first performance is the same walk as a redo, so both take the document through the same
    // changes.
    Redo(context);
    return S_OK;
}

void CDropFileCmd::_openSource(IUnknown* context)
{
    ComPtr<IQvQuillsetViewer> viewer;
    // The file is not opened at all without a viewer.
    if (FAILED(fetchViewer(context, viewer.put())) || !viewer)
        return;
    // The conversion to the dispatcher base happens here, because the variant below carries only a
    // void pointer and the receiver cannot adjust the address.
    KVXApplicationFramework::KVXAppMessageDispatcher* dispatcher = _sourceDocument;
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF;
    reference.byref = dispatcher;

    ComPtr<IQvQuillsetViewerPrivate2> private2;
    ComPtr<IQvQuillsetViewerPrivate> private1;
    viewer.queryInterface(private2);
    if (SUCCEEDED(viewer.queryInterface(private1)) && private1) {
        VARIANT state;
        VariantInit(&state);
        if (SUCCEEDED(private1->get_ViewerState_CObject(&state)) && state.vt == VT_BYREF)
            _viewerState = static_cast<QvViewerState*>(state.byref);
        VariantClear(&state);
    }

    // Both registrations must be in place before open and load, since a request for the password
    // is answered by handle during them.
    dispatcher->registerMessageHandler(this);
    if (private2)
        private2->RegisterKVXAppPackageEncrypted(reference);
    // _loadSource catches what load throws, so the handlers below are unregistered after a failed
    // load too.
    if (SUCCEEDED(_sourceDocument->open(_file.get())))
        _loadSource();
    if (private2)
        private2->UnregisterKVXAppPackageEncrypted(reference);
    dispatcher->unregisterMessageHandler(this);
    // Undo and redo never need it again.
    _forgetPassword();
}

void CDropFileCmd::_loadSource()
{
    try {
        // A second attempt is made only when the document did not load and asks for a retry; there
        // is no third.
        for (int attempt = 0; attempt < 2; ++attempt) {
            _sourceDocument->load();
            if (_sourceDocument->isLoaded() || !_sourceDocument->needsRetry())
                break;
        }
    } catch (const KVXCore::KVXInvalidTypeException& e) {
        // KVXInvalidTypeException is a KVXException, so its handler has to stand first or the
        // general one would take it. It is reported under its own code and without a message.
        _tellCause(&e);
        _reportLoadFailure(3, KVXString());
    } catch (const KVXCore::KVXException& e) {
        _tellCause(&e);
        _reportLoadFailure(16, KVXString(e.message()));
    } catch (...) {
        _tellCause(nullptr);
        _reportLoadFailure(16, KVXString());
    }
}

void CDropFileCmd::_tellCause(const KVXCore::KVXException* failure)
{
    // A damaged entry names its package and entry, the sharper account.
    std::u16string below = failure ? KVXHost::TakeDamagedEntryRecord(*failure) : std::u16string();
    // Without a damaged entry the account is the file, a colon and the exception's message, or
    // "cannot be read" when there is no KVXException to ask.
    Platform::setErrorDescription(!below.empty() ? below
                                                 : _file.str() + u": " + (failure ? failure->message() : u"cannot be read"));
}

void CDropFileCmd::_reportLoadFailure(int32_t code, const KVXString& message)
{
    try {
        ErrorDetailRecord detail(1, code);
        if (!message.isEmpty()) {
            detail.text.append(u" : ");
            detail.text.append(message);
        }
        DocumentErrorMessage report(2, 1, code, &detail);
        // The report goes to the handlers on the source document's dispatcher. The detail it
        // points to lives on this stack frame, so they must be done with it when dispatch returns.
        _sourceDocument->dispatch(&report, nullptr);
    } catch (...) {
        // A report that cannot be made is not a second failure.
    }
}

// Finds where the dropped sheets go and makes the steps for it. The target is walked in order;
// plotOrder follows one past the last section until an anchor is found, then takes the anchor's
// own order. Take A, B and C at 1, 2 and 3, with two sheets dropped after A. A sets plotOrder to
// 2, B becomes the anchor at 2, B and C get move steps, and the new sheets take 2 and 3. With no
// names given there is no anchor and they take 4 and 5.
HRESULT CDropFileCmd::_placeSections()
{
    double plotOrder = 0.0;
    KVXAppSection* anchor = nullptr;
    bool insertAfter = true;
    bool afterMatch = false;
    std::unordered_set<std::u16string> names;
    const bool haveAfterName = !_insertAfterName.empty();
    const bool haveBeforeName = !_insertBeforeName.empty();

    uint32_t dropped = 0;
    {
        // The sheets are counted ahead of the walk because each move step needs the full number
        // when it is made.
        KVXCore::KVXPointer<KVXCore::KVXIterator<KVXAppSection*>> sources(_sourceDocument->sections());
        for (; sources && sources->valid(); sources->next())
            ++dropped;
    }

    KVXCore::KVXPointer<KVXCore::KVXIterator<KVXAppSection*>> targets(_targetDocument->sections());
    for (; targets && targets->valid(); targets->next()) {
        KVXAppSection* section = targets->get();
        KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        if (!toolkit)
            continue;
        const std::u16string name = textOf(toolkit->name());
        names.insert(name);
        ComBSTR nameText(name);
        if (haveAfterName && sameSectionName(nameText.get(), _insertAfterName.get())) {
            // The insert-after section behind the insert-before one.
            if (anchor)
                return E_INVALIDARG;
            // The section after this one becomes the anchor. If this is the last section, no
            // anchor follows and the sheets go to the end at this order.
            plotOrder = toolkit->plotOrder() + 1.0;
            afterMatch = true;
            continue;
        }
        // The section right after the insert-after match is taken whatever its name is; otherwise
        // the insert-before name decides. Only the first such section becomes the anchor.
        if (!anchor && (afterMatch || (haveBeforeName && sameSectionName(nameText.get(), _insertBeforeName.get())))) {
            anchor = section;
            plotOrder = toolkit->plotOrder();
            insertAfter = false;
            afterMatch = false;
            appendMiniCommand(new _MoveSectionCmd(toolkit, dropped));
            continue;
        }
        afterMatch = false;
        // Sections behind the anchor move as well; those before it stay and only push plotOrder
        // on.
        if (anchor)
            appendMiniCommand(new _MoveSectionCmd(toolkit, dropped));
        else
            plotOrder = toolkit->plotOrder() + 1.0;
    }

    UntitledNumbering untitled(_targetDocument);
    KVXCore::KVXPointer<KVXCore::KVXIterator<KVXAppSection*>> sources(_sourceDocument->sections());
    for (; sources && sources->valid(); sources->next()) {
        KVXAppSection* section = sources->get();
        KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        if (!toolkit)
            continue;
        // A name the target already uses would clash, so the dropped section gets a new UUID as
        // its name. This changes the source document only.
        if (names.count(textOf(toolkit->name()))) {
            KVXCore::KVXUUID ids;
            toolkit->rename(ids.uuid(true));
        }
        // The options are read, changed in one flag and set back, so the section's other publish
        // options stay as they were.
        KVXToolkit::KVXSection::tPublishOptions options = toolkit->getPublishOptions();
        options.renameOnPublish = false;
        toolkit->setPublishOptions(options);
        toolkit->setPlotOrder(plotOrder);
        if (toolkit->title().isEmpty())
            toolkit->setTitle(untitled.next());
        if (auto* host = dynamic_cast<QvSection*>(section))
            host->invalidate();
        // The dropped sheets share one anchor and one direction, and plotOrder rises by 1 for
        // each, so they keep the order they had in the package. A null anchor goes with
        // insertAfter true.
        appendMiniCommand(new _InsertSectionCmd(section, _targetDocument, anchor, insertAfter));
        plotOrder += 1.0;
    }
    return S_OK;
}

namespace {

// Gives the first global section of the type, or null when the document has none.
KVXAppGlobalSection* globalSectionOfType(QvDocument* document, const KVXCore::KVXWChar* type)
{
    KVXCore::KVXPointer<KVXCore::KVXIterator<KVXAppGlobalSection*>> globals(document->globalSections());
    for (; globals && globals->valid(); globals->next())
        if (globals->get()->sectionType() == type)
            return globals->get();
    return nullptr;
}

KVXToolkit::KVXResource* firstOfRole(KVXToolkit::KVXResourceContainer* container, const KVXCore::KVXWChar* role)
{
    // Further resources of the same role are not looked at.
    KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceIterator> resources(
        container->resourcesOfRole(KVXString(role)));
    return resources && resources->valid() ? resources->get() : nullptr;
}

} // namespace

// Brings over the object definitions the dropped sheets came with, by the smallest change that
// fits. A global section the target lacks is inserted whole; a definition resource it lacks is
// inserted alone; where both documents have one, the two are merged. The lookups see the target as
// it was before the drop, since no step has been performed yet.
void CDropFileCmd::_addGlobalDefinitions()
{
    for (const KVXCore::KVXWChar* type : kGlobalTypes) {
        KVXAppGlobalSection* source = globalSectionOfType(_sourceDocument, type);
        if (!source)
            continue;
        KVXAppGlobalSection* target = globalSectionOfType(_targetDocument, type);
        if (!target) {
            appendMiniCommand(new _InsertSectionCmd(source, _targetDocument, nullptr, true));
            continue;
        }
        KVXToolkit::KVXGlobalSection* sourceToolkit = source->toolkitSection();
        KVXToolkit::KVXGlobalSection* targetToolkit = target->toolkitSection();
        if (!sourceToolkit || !targetToolkit)
            continue;
        for (const KVXCore::KVXWChar* role : kDefinitionRoles) {
            KVXToolkit::KVXResource* dropped = firstOfRole(sourceToolkit, role);
            if (!dropped)
                continue;
            KVXToolkit::KVXResource* held = firstOfRole(targetToolkit, role);
            if (!held) {
                appendMiniCommand(new _InsertResourceCmd(dropped, targetToolkit));
                continue;
            }
            auto* definitions = dynamic_cast<KVXToolkit::KVXObjectDefinitionResource*>(held);
            // The held resource is not of the type the merge works on, so its definitions are
            // first read into a new resource of that type. The step inserting that resource is
            // listed before the merge is made.
            if (!definitions) {
                ObjectDefinitionResourceCopy copy(held);
                targetToolkit->getObjectDefinition(copy, held);
                definitions = copy.resource();
                appendMiniCommand(new _InsertResourceCmd(definitions, targetToolkit));
            }
            ObjectDefinitionResourceMerge merge(definitions, this);
            sourceToolkit->getObjectDefinition(merge, dropped);
        }
    }
}

void CDropFileCmd::_setViewerStateFlag(ViewerStateFlag flag, bool value)
{
    // Without a viewer state there is nothing to tell.
    if (!_viewerState)
        return;
    // The flags are written under the viewer state's own lock, as the state belongs to the viewer
    // and not to this command.
    std::lock_guard<std::recursive_mutex> held(_viewerState->lock);
    if (flag == kPromptActive)
        _viewerState->passwordPromptActive = value;
    else
        _viewerState->passwordEntryCancelled = value;
}

// Answers one request for the package password; the same package may ask several times. The first
// request finds nothing stored and opens the dialog, and the password goes out as typed. A second
// request means it was refused, so the same password is offered in its multibyte form and
// _storedPasswordTried becomes 1. A third resets that mark, wipes the password, says it was wrong
// and opens the dialog again. Cancelling stops the requests.
KVXAppMessage::Response* CDropFileCmd::handle(KVXAppPackageEncryptedMessage*)
{
    HWND parent = nullptr;
    if (_viewer) {
        VARIANT window;
        VariantInit(&window);
        if (SUCCEEDED(_viewer->get__ClientWindow(&window)) && window.vt == VT_BYREF)
            parent = static_cast<HWND>(window.byref);
        VariantClear(&window);
    }

    KVXString offered;
    if (!_storedPassword.empty()) {
        if (_storedPasswordTried) {
            // Tried as typed and in the multibyte form: ask again.
            _storedPasswordTried = 0;
        } else {
            try {
                KVXCore::KVXPointer<KVXString> localized(
                    StringLocalizer::Create(_storedPassword.get(), UINT(_getmbcp())));
                // The mark is set after the conversion has worked. If the conversion throws, the
                // mark stays 0 and the user is asked straight away.
                offered = *localized;
                _storedPasswordTried = 1;
            } catch (const KVXCore::KVXException&) {
            }
        }
    }

    if (!_storedPasswordTried) {
        _setViewerStateFlag(kPromptActive, true);
        // A password still stored at this point has been refused, so it is wiped and the warning
        // shown. On the first request there is none and the dialog opens without a warning.
        if (!_storedPassword.empty()) {
            wipeText(_storedPassword);
            const std::u16string caption = editorString(kWrongPasswordCaption);
            const std::u16string text = editorString(kWrongPasswordText);
            // The viewer's window is known to the host, not to the window
            // table, so any window the viewer gives is the parent.
            if (parent && !caption.empty() && !text.empty())
                MessageBoxW(parent, text.c_str(), caption.c_str(), MB_ICONWARNING);
        }
        bool confirmed = false;
        {
            // The block ends the dialog's life, and that of the text it holds, before the flags
            // change and the answer is made.
            CPasswordDialog dialog;
            confirmed = dialog.DoModal(parent) == IDOK;
            if (confirmed)
                _storedPassword = ComBSTR(dialog.password());
        }
        // Cancellation is recorded before the prompt is marked closed, so a reader that sees the
        // prompt gone already sees why.
        if (!confirmed)
            _setViewerStateFlag(kEntryCancelled, true);
        _setViewerStateFlag(kPromptActive, false);
        if (!confirmed) {
            // The empty text is not meant as a password here; the kStop status is what marks the
            // refusal.
            auto* refused = new KVXAppPackageEncryptedMessage::Response(KVXString());
            refused->setStatus(KVXAppMessage::Response::kStop);
            return refused;
        }
        // Confirming an empty entry offers an empty password. Nothing counts as stored then, so
        // another request opens the dialog again without the warning.
        offered = KVXString(_storedPassword.get() ? _storedPassword.get() : u"");
    }
    return new KVXAppPackageEncryptedMessage::Response(offered);
}
