// Saving: the raw save with the history section, the plain save and the
// save as around it, the lock on the document file, new empty packages and
// writing a chosen set of sections.
#include "QuillsetEditor/editor/QuillsetEditorImp.h"

#include "QuillsetEditor/RegistryKey.h"
#include "QuillsetEditor/editor/CheckBoxWarningDialog.h"
#include "QuillsetEditor/editor/DocumentEditor.h"
#include "QuillsetEditor/editor/EditorResources.h"
#include "QuillsetEditor/editor/HistorySection.h"
#include "host/document/QvDocument.h"
#include "host/ZipArchive.h"
#include "host/document/QvSection.h"
#include "kvx/package/sections/Interface.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/writer/PackageWriter.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/strings/UUID.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/HResultError.h"
#include "platform/com/SafeArray.h"
#include "platform/win/CodePage.h"
#include "platform/win/Shell.h"
#include "platform/win/UserInterface.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using KVXCore::KVXString;
using Platform::ComBSTR;
using Platform::ComPtr;

namespace {

// Turns the open document, or a chosen set of its sections, into a package on disk. doSave and
// doSaveAs sit on top: they check the state flags of the document editor, raise the save events,
// ask the user, and then go down through _lockedSave, save and _rawSave to the document's own
// save. They share the lock handle, the history flag and the thread's error description, where the
// lower steps leave the reason for a failure. The result code steers what happens next: S_FALSE is
// a cancelled save, E_INVALIDARG a target in the symbol-catalog folder, E_ACCESSDENIED a reason to
// go on to the save as.
constexpr HRESULT kSignerNotTrusted = MakeHResultValue(0x80097015u);

// Goes by the terminating zero, so the text ends at the first one; a null pointer gives an empty
// string.
std::u16string wide(const KVXString& text)
{
    const KVXCore::KVXWChar* units = text;
    return units ? std::u16string(units) : std::u16string();
}

// Goes by the length stored in the BSTR, so embedded zeros are kept. A null BSTR, which COM treats
// as an empty string, gives an empty string.
std::u16string wide(BSTR text)
{
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

// UTC as the history section records it; empty when the time cannot be had.
KVXString historyTime(const FILETIME& time)
{
    SYSTEMTIME system;
    if ((time.dwLowDateTime == 0 && time.dwHighDateTime == 0) || !FileTimeToSystemTime(&time, &system))
        return KVXString();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", int(system.wYear), int(system.wMonth),
                  int(system.wDay), int(system.wHour), int(system.wMinute), int(system.wSecond),
                  int(system.wMilliseconds));
    return KVXString(text);
}

// Why a save did not write goes to the thread's error record for the
// caller to read; its text names the file.
//
// A KVX failure of a save: a folder that refuses to be written into is told
// in the system's words and is an access refusal (the save then goes to the
// save dialog); otherwise what a reader told of the file it failed to read
// (a damaged entry of a dropped package names that package), else the
// exception's own message.
HRESULT saveFailure(const std::u16string& path, const KVXCore::KVXException& failure)
{
    // Taken first, before the folder check can return, so the record of this failure is consumed
    // on both paths.
    std::u16string below = KVXHost::TakeDamagedEntryRecord(failure);
    std::string narrow = Platform::toUtf8(path);
    size_t slash = narrow.rfind('/');
    // The folder to test is the part before the last slash: "/docs/a.kvx" gives "/docs", "/a.kvx"
    // gives "/", and a bare "a.kvx" gives ".", the current folder.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : narrow.substr(0, slash);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        // errno is copied at once, because the string conversions below may overwrite it before it
        // is compared.
        const int error = errno;
        Platform::setErrorDescription(path + u": " + Platform::toUtf16(std::strerror(error)));
        // Only these three errors become E_ACCESSDENIED, the code that makes doSave offer another
        // place. A folder that does not exist, for example, gives E_FAIL and ends the save there.
        return error == EACCES || error == EPERM || error == EROFS ? E_ACCESSDENIED : E_FAIL;
    }
    Platform::setErrorDescription(!below.empty() ? below : path + u": " + failure.message());
    return E_FAIL;
}

bool namesFolder(const std::u16string& path)
{
    std::string narrow = Platform::toUtf8(path);
    // Trailing separators of both kinds go before the stat call, but one character is kept so that
    // "/" remains the root: "/docs//" is looked up as "/docs".
    while (narrow.size() > 1 && (narrow.back() == '/' || narrow.back() == '\\'))
        narrow.pop_back();
    struct stat info;
    return ::stat(narrow.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Compares the last four characters with ASCII letters lowered, so "Plan.KVX" passes while
// "plan.txt" does not, which the save dialog's loop then turns into "plan.txt.kvx".
bool endsInPackageExtension(const std::u16string& path)
{
    if (path.size() < 4)
        return false;
    std::u16string last = path.substr(path.size() - 4);
    for (char16_t& c : last)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return last == u".kvx";
}

// The history resource of a history section, or null.
HistoryManifestResource* historyManifestOf(KVXApplicationFramework::KVXAppSection* section)
{
    KVXToolkit::KVXSection* toolkit = section ? section->toolkitSection() : nullptr;
    if (!toolkit)
        return nullptr;
    KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceIterator> it(
        toolkit->resourcesOfRole(KVXString(u"history-manifest")));
    for (; it && it->valid(); it->next())
        if (auto* manifest = dynamic_cast<HistoryManifestResource*>(it->get()))
            return manifest;
    return nullptr;
}

} // namespace

// The symbol-catalog folder.

std::u16string QuillsetEditorImp::symbolCatalogFolder()
{
    OLECHAR appData[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                appData)) ||
        appData[0] == 0)
        return std::u16string();
    VARIANT major, minor, majorText, minorText;
    VariantInit(&major);
    VariantInit(&minor);
    VariantInit(&majorText);
    VariantInit(&minorText);
    major.vt = minor.vt = VT_I4;
    major.lVal = 3;
    minor.lVal = 0;
    // The version numbers become text through VARIANT conversion, so 3 and 0 form the path part
    // "3.0". The resulting BSTRs belong to this function and are cleared once the path is built.
    VariantChangeType(&majorText, &major, 0, VT_BSTR);
    VariantChangeType(&minorText, &minor, 0, VT_BSTR);
    // Folders are separated by "/" here.
    std::u16string folder = std::u16string(appData) + editorString(994) + applicationName() + u"/" +
                            wide(majorText.bstrVal) + u"." + wide(minorText.bstrVal) + u"/userdata/symbol catalogs";
    VariantClear(&majorText);
    VariantClear(&minorText);
    return folder;
}

// A prefix comparison of the path against the folder, with only A to Z folded to lower case; other
// letters must match exactly. A path shorter than the folder cannot lie in it.
bool QuillsetEditorImp::insideSymbolCatalogFolder(const std::u16string& path)
{
    std::u16string folder = symbolCatalogFolder();
    // An unknown folder counts as containing everything, so save refuses each target until the
    // folder can be determined.
    if (folder.empty())
        return true;
    if (path.size() < folder.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i) {
        char16_t a = path[i], b = folder[i];
        if (a >= u'A' && a <= u'Z')
            a = char16_t(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z')
            b = char16_t(b - u'A' + u'a');
        if (a != b)
            return false;
    }
    return true;
}

// The lock.

HRESULT QuillsetEditorImp::lockDocumentFile()
{
    if (!_documentEditor)
        return E_FAIL;
    QvDocument* document = _documentEditor->getDocument();
    BSTR path = nullptr;
    if (!document || document->filePath(&path) != S_OK || !path)
        return E_FAIL;
    ComBSTR held = ComBSTR::Attach(path);
    // One lock at a time, and the creation time of this document's file.
    unlockDocumentFile();
    // Reset before the open, so that a failed lock does not leave the creation time of an earlier
    // file to be recorded as this document's.
    _documentCreationTime = FILETIME{0, 0};
    _lockHandle = CreateFileW(held.get(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (_lockHandle == INVALID_HANDLE_VALUE)
        _documentEditor->setLockFailed(1);
    else
        GetFileTime(_lockHandle, &_documentCreationTime, nullptr, nullptr);
    return S_OK;
}

// Can be called when no lock is held. The creation time is left in place on purpose of use:
// _lockedSave unlocks before it saves, and addHistorySection still records that time during the
// save.
HRESULT QuillsetEditorImp::unlockDocumentFile()
{
    if (_lockHandle != INVALID_HANDLE_VALUE)
        CloseHandle(_lockHandle);
    _lockHandle = INVALID_HANDLE_VALUE;
    return S_OK;
}

// The history section.

void QuillsetEditorImp::_withdrawHistorySection()
{
    QvDocument* document = getDocument();
    // The stored pointer is looked up in the document before it is followed, since the document
    // owns the section and may no longer hold it. When it does not, the pointer is just dropped.
    if (!_historySection || !document || !document->holdsSection(_historySection)) {
        _historySection = nullptr;
        return;
    }
    HistoryManifestResource* manifest = historyManifestOf(_historySection);
    if (manifest && _documentEditor)
        if (KVXCore::KVXInputStream* copy = manifest->takeCopy())
            _documentEditor->setHistoryStream(copy);
    document->removeSection(_historySection, true);
    _historySection = nullptr;
}

// Builds a section that carries the earlier history as a resource and this save's details as
// properties, then adds it to the document. _rawSave calls it just before writing and undoes it
// with _withdrawHistorySection if the write throws.
HRESULT QuillsetEditorImp::addHistorySection()
{
    QvDocument* document = getDocument();
    if (!document || !_documentEditor)
        return E_FAIL;
    KVXString applicationText(applicationName().c_str());
    KVXCore::KVXUUID uuid;
    KVXString objectId = uuid.next(false);
    std::unique_ptr<HistorySection> history(new HistorySection(
        KVXString(), objectId, -1, KVXToolkit::KVXSource(KVXString(), applicationText, KVXString())));

    // The history is read before the document changes, and given back when
    // it cannot be kept.
    std::unique_ptr<KVXCore::KVXInputStream> stream(_documentEditor->takeHistoryStream());
    HistoryManifestResource* manifest = nullptr;
    try {
        manifest = new HistoryManifestResource(KVXString(u"history-manifest"), KVXString(u"history-manifest"),
                                               KVXString(u"text/xml"), KVXString(), stream.get());
    } catch (...) {
        if (stream) {
            // The stream may have been read part of the way, so it is rewound before the editor
            // gets it back; otherwise a later attempt would start in the middle of the history.
            stream->seek(KVXCore::kKVXSeekSet, 0);
            _documentEditor->setHistoryStream(stream.release());
        }
        throw;
    }
    history->addResource(manifest, true, true, false, nullptr);

    // The path, header and creation time are read while the document still describes the file it
    // came from; doSaveAs sets the new file name only after the write has succeeded.
    BSTR originalPath = nullptr;
    document->filePath(&originalPath);
    ComBSTR original = ComBSTR::Attach(originalPath);
    KVXString header, typeinfo;
    _documentEditor->getOriginalHeader(header);
    _documentEditor->getOriginalTypeinfoGUID(typeinfo);
    char resultHeader[16];
    // Gives "(KVX V06.20)", twelve characters, which fits the buffer with its terminator.
    std::snprintf(resultHeader, sizeof resultHeader, "(KVX V%02d.%02d)", 6, 20);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const char* user = std::getenv("USERNAME");
    const std::pair<const KVXCore::KVXWChar*, KVXString> properties[] = {
        {u"OriginalName", KVXString(wide(original.get()).c_str())},
        {u"OriginalHeader", header},
        {u"OriginalCreated", historyTime(_documentCreationTime)},
        {u"OriginalTypeinfoGUID", typeinfo},
        {u"ResultHeader", KVXString(resultHeader)},
        {u"ResultCreated", historyTime(now)},
        {u"AppName", applicationText},
        {u"AppVersion", KVXString(u"3.0.0.928")},
        {u"UserName", KVXString(user ? user : "")},
        {u"Modifications", KVXString(u"VersionChange")},
    };
    for (const auto& property : properties)
        history->addProperty(KVXString(property.first), property.second, KVXString(), KVXString(), KVXString());

    std::unique_ptr<KVXApplicationFramework::KVXAppSection> section(
        new (std::nothrow) KVXApplicationFramework::KVXAppSection(KVXString(HistorySection::kType)));
    // The editor's stream has already been taken at this point, so the history is recovered from
    // the manifest. The manifest is still alive, as the unique_ptr named history holds the section
    // it was added to.
    if (!section) {
        if (KVXCore::KVXInputStream* copy = manifest->takeCopy())
            _documentEditor->setHistoryStream(copy);
        return E_FAIL;
    }
    // Ownership moves in two steps: the application section takes the toolkit section, and the
    // document takes the application section. The local unique_ptr lets go only after addSection
    // has returned, and _historySection is then a pointer that owns nothing.
    section->setToolkitSection(history.release());
    document->addSection(section.get(), true, nullptr, true);
    _historySection = section.release();
    return S_OK;
}

// The raw save.

HRESULT QuillsetEditorImp::save(VARIANT_BOOL useGivenPath, BSTR path)
{
    if (!_documentEditor)
        return E_FAIL;
    QvDocument* document = _documentEditor->getDocument();
    if (!document)
        return E_FAIL;
    std::u16string target;
    if (useGivenPath) {
        if (!path)
            return E_FAIL;
        target = wide(path);
    } else {
        BSTR own = nullptr;
        if (document->filePath(&own) != S_OK || !own)
            return E_FAIL;
        target = wide(ComBSTR::Attach(own).get());
    }
    if (target.empty())
        return E_FAIL;
    if (insideSymbolCatalogFolder(target)) {
        std::u16string folder = symbolCatalogFolder();
        Platform::setErrorDescription(
            folder.empty() ? target + u": without the local application-data folder every place counts as the "
                                      u"symbol-catalog folder, where documents are not saved"
                           : target + u": documents are not saved in the symbol-catalog folder (" + folder + u")");
        // Of the results produced on this route, E_INVALIDARG stands for this refusal. doSave and
        // _askAndSave rely on that when they show the message naming the folder, so another
        // failure should not reuse the code.
        return E_INVALIDARG;
    }
    return _rawSave(target);
}

// Expects the caller to have checked the document editor and the target, as save does. It turns
// KVX exceptions and memory exhaustion into result codes, with the reason in the thread's error
// description.
HRESULT QuillsetEditorImp::_rawSave(const std::u16string& target)
{
    QvDocument* document = _documentEditor->getDocument();
    ComPtr<IQvQuillsetViewerPrivate2> private2 = _private2();
    if (!private2)
        return E_FAIL;
    KVXString password;
    VARIANT object;
    VariantInit(&object);
    // The variant carries a bare pointer to the viewer object, which is used only when the type is
    // VT_BYREF and the pointer is set. Otherwise the password stays empty.
    if (SUCCEEDED(private2->get_CObject(&object)) && object.vt == VT_BYREF && object.byref)
        static_cast<IQuillsetViewer*>(object.byref)->packagePassword(password);

    bool addingHistory = _documentEditor->getHistoryPending() != 0;
    // Cleared so that a reason found after this call belongs to this attempt and not to an earlier
    // one.
    Platform::clearErrorInfo();
    try {
        if (addingHistory) {
            // A history section of an earlier save is made anew, so there is
            // only ever one.
            _withdrawHistorySection();
            HRESULT hr = addHistorySection();
            if (FAILED(hr))
                return hr;
        }
        KVXApplicationFramework::KVXAppDocument& appDocument = *document;
        appDocument.save(KVXCore::KVXFile(KVXString(target.c_str())), password, KVXString(), KVXString(), KVXString(),
                         KVXString(), KVXString(), 1, -1);
    } catch (const KVXCore::KVXException& e) {
        // Puts the document back as it was before the attempt. If the exception came before the
        // section was added, _historySection is null after the earlier withdrawal and the call
        // does nothing.
        if (addingHistory)
            _withdrawHistorySection();
        return saveFailure(target, e);
    } catch (const std::bad_alloc&) {
        if (addingHistory)
            _withdrawHistorySection();
        Platform::setErrorDescription(target + u": not enough memory");
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// The lock is let go first because this object's own handle, shared for reading only, would stand
// in the way of writing the same file. Locking again happens whether or not the save succeeded,
// and on whatever path the document has then, which for a save as is still the old one.
HRESULT QuillsetEditorImp::_lockedSave(bool useGivenPath, BSTR path)
{
    unlockDocumentFile();
    HRESULT hr = save(useGivenPath ? VARIANT_TRUE : VARIANT_FALSE, path);
    lockDocumentFile();
    return hr;
}

// Events.

bool QuillsetEditorImp::fireSaveEvent(ComBSTR& name, bool forSaveAs)
{
    ComPtr<IQvCancelFlag> flag;
    flag.createInstance(CLSID_QvCancelFlag);
    if (!_markupEditorManager)
        return false;
    // The BSTR is detached for the call, because the handler may free it and put another in its
    // place. Attaching the result again makes name the owner of whatever came back.
    BSTR inOut = name.detach();
    if (forSaveAs)
        _markupEditorManager->FireOnSaveAsEvent(&inOut, flag.get());
    else
        _markupEditorManager->FireOnSaveEvent(&inOut, flag.get());
    name = ComBSTR::Attach(inOut);
    VARIANT_BOOL cancelled = VARIANT_FALSE;
    if (flag)
        flag->get_Value(&cancelled);
    return cancelled == VARIANT_TRUE;
}

// Tells the sections and the event listeners how a save ended. Only success clears the modified
// flag; a failed or cancelled save leaves it and marks the section states as not saved.
void QuillsetEditorImp::completeSave(VARIANT_BOOL status, BSTR name)
{
    if (status == VARIANT_TRUE)
        _modified = VARIANT_FALSE;
    if (QvDocument* document = getDocument()) {
        KVXCore::KVXPointer<KVXCore::KVXIterator<KVXApplicationFramework::KVXAppSection*>> it(document->sections());
        for (; it->valid(); it->next())
            if (auto* section = dynamic_cast<QvSection*>(it->get()))
                if (QvSection::ChangeState* state = section->changeState())
                    state->setSaved(status == VARIANT_TRUE);
    }
    if (_markupEditorManager)
        _markupEditorManager->FireOnSaveCompleteEvent(name, status);
}

LONG QuillsetEditorImp::readUpgradeWarningSetting()
{
    RegistryKey key;
    LONG error = openSuppressWarningsKey(key, u"Folivant");
    if (error != ERROR_SUCCESS)
        return error;
    if (!key.key())
        return ERROR_BADKEY;
    DWORD value = 0;
    // A value that is missing or zero means the warning is shown; any other value suppresses it.
    // When the key itself cannot be opened, the function has returned earlier and the previous
    // setting stays in force.
    _showUpgradeWarning = key.QueryDWORDValue(u"Suppress KVX Upgrade Warning", value) != ERROR_SUCCESS || value == 0;
    return ERROR_SUCCESS;
}

// The plain save.

HRESULT QuillsetEditorImp::doSave(bool warnings, bool events)
{
    Platform::clearErrorInfo();
    ComPtr<IQvViewer> viewer;
    BSTR documentName = nullptr;
    if (!_viewer || FAILED(viewer.queryFrom(_viewer.get())) || !viewer ||
        FAILED(viewer->get_DocumentName(&documentName)) || SysStringLen(documentName) == 0) {
        SysFreeString(documentName);
        return doSaveAs(warnings, nullptr, true);
    }
    ComBSTR name = ComBSTR::Attach(documentName);
    if (!_documentEditor)
        return E_FAIL;
    bool lockFailed = _documentEditor->getLockFailed();
    bool olderVersion = _documentEditor->getOlderVersion();
    bool convertedLegacy = _documentEditor->getConvertedLegacy();
    bool upgradeInPlace = _documentEditor->getUpgradeInPlace();
    bool historyPending = _documentEditor->getHistoryPending();
    readUpgradeWarningSetting();

    // These states lead to a new file instead of overwriting the current one. A document of an
    // older version is written in place only when the upgrade-in-place flag is set, and then after
    // the warning below.
    if (historyPending || lockFailed || convertedLegacy || (olderVersion && !upgradeInPlace))
        return doSaveAs(warnings, nullptr, true);

    if (upgradeInPlace && _showUpgradeWarning && warnings) {
        std::u16string format = editorString(864);
        // The message carries one %s for the document name; any other
        // directive is shown as it stands.
        size_t at = format.find(u"%s");
        std::u16string message = at == std::u16string::npos ? format : format.substr(0, at) + name.str() + format.substr(at + 2);
        CCheckBoxWarningDialog dialog(editorString(865), message, VARIANT_TRUE);
        dialog.setUp(_viewer.get());
        if (dialog.DoModal(dialog.ownerWindow()) == 2) {
            Platform::setErrorDescription(name.str() + u": the save was cancelled at the upgrade warning");
            return S_FALSE;
        }
    }

    // A copy from before the event. If a handler changed the name, the two differ and the save
    // goes to the new name; if not, _lockedSave takes the path from the document itself.
    ComBSTR remembered = name;
    bool cancelled = events && fireSaveEvent(name, false);
    HRESULT hr = S_FALSE;
    if (cancelled)
        Platform::setErrorDescription(name.str() + u": the save was cancelled by a save event handler");
    else {
        Platform::ScopedWaitCursor wait;
        // An open section edit is finished before the write, so that its changes are part of what
        // is saved. If that fails, nothing is written and its code becomes the result.
        hr = finishSectionEdit();
        if (SUCCEEDED(hr)) {
            bool replaced = name != remembered;
            hr = _lockedSave(replaced, replaced ? name.get() : nullptr);
        }
    }
    // Completion is reported before any fallback, so listeners may see a failed save here and then
    // the separate events of the save as. S_FALSE counts as not saved.
    if (events)
        completeSave(hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE, name);
    if (hr == E_ACCESSDENIED || hr == kSignerNotTrusted)
        return _fallBackToSaveAs(warnings);
    if (hr == E_INVALIDARG) {
        if (warnings) {
            std::u16string text = editorString(1021) + u"\n(" + symbolCatalogFolder() + u")";
            MessageBoxW(_clientWindow(), text.c_str(), applicationName().c_str(), MB_ICONWARNING);
        }
        return _fallBackToSaveAs(warnings);
    }
    return hr;
}

HRESULT QuillsetEditorImp::_fallBackToSaveAs(bool warnings)
{
    // When the save as writes nothing either, why the plain save failed
    // comes first.
    std::u16string cause = Platform::takeErrorDescription();
    HRESULT hr = doSaveAs(warnings, nullptr, true);
    if (hr != S_OK && !cause.empty()) {
        std::u16string then = Platform::takeErrorDescription();
        Platform::setErrorDescription(then.empty() ? cause : cause + u"; then " + then);
    }
    return hr;
}

// Save as.

namespace {

// Removes the empty file a write probe made when nothing was saved into it.
void removeProbeFile(const std::u16string& path, bool createdByProbe)
{
    if (!createdByProbe)
        return;
    std::string narrow = Platform::toUtf8(path);
    struct stat info;
    if (::stat(narrow.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
        ::unlink(narrow.c_str());
}

// Accepts the COM form of true, which is -1, in three variant types. An integer 1 is not true
// here, nor is an empty variant.
bool isTrue(const VARIANT& value)
{
    switch (value.vt) {
    case VT_BOOL:
        return value.boolVal == VARIANT_TRUE;
    case VT_I2:
        return value.iVal == -1;
    case VT_I4:
        return value.lVal == -1;
    default:
        return false;
    }
}

// Picks the message for a refused probe. HRESULT_FROM_WIN32 puts the system's error number in the
// low half, so error 5 arrives as 0x80070005 and selects text 1020. E_FAIL means there is no
// message of its own, and the caller then carries on to the save.
HRESULT probeFailureText(HRESULT code, UINT* text)
{
    switch (static_cast<uint32_t>(code)) {
    case 0x80070005u:
        *text = 1020;
        return S_OK;
    case 0x8007007Bu:
        *text = 1101;
        return S_OK;
    case 0x80070003u:
        *text = 2072;
        return S_OK;
    case 0x80070035u:
        *text = 2073;
        return S_OK;
    default:
        return E_FAIL;
    }
}

constexpr DWORD kFileBufferUnits = 522;

} // namespace

// With a path, given by the caller or supplied by an event handler, the save goes straight there
// without a dialog, a question about overwriting or a history warning. Without one, _askAndSave
// runs the dialog. Only after S_OK does the document take on the new name and its cleared state.
HRESULT QuillsetEditorImp::doSaveAs(bool warnings, BSTR path, bool events)
{
    Platform::clearErrorInfo();
    ComBSTR target = path ? ComBSTR(path, SysStringLen(path)) : ComBSTR();
    bool given = !target.empty();
    if (events) {
        ComPtr<IQvCancelFlag> flag;
        flag.createInstance(CLSID_QvCancelFlag);
        VARIANT_BOOL cancelled = VARIANT_FALSE;
        if (_markupEditorManager) {
            BSTR inOut = target.detach();
            _markupEditorManager->FireOnSaveAsEvent(&inOut, flag.get());
            target = ComBSTR::Attach(inOut);
            if (flag)
                flag->get_Value(&cancelled);
        }
        if (cancelled == VARIANT_TRUE) {
            completeSave(VARIANT_FALSE, target);
            Platform::setErrorDescription(u"the save as was cancelled by a save event handler");
            return S_FALSE;
        }
    }

    HRESULT hr;
    ComPtr<IQvServiceHandler> handler;
    // A handler can fill in a name even if the caller gave none, and this avoids the dialog too.
    if (given || !target.empty()) {
        Platform::ScopedWaitCursor wait;
        hr = finishSectionEdit();
        if (FAILED(hr)) {
            if (events)
                completeSave(VARIANT_FALSE, target);
            return hr;
        }
        hr = _lockedSave(true, target);
    } else {
        bool finished = false;
        hr = _askAndSave(warnings, events, target, handler, finished);
        // The dialog step has ended in a way that needs no further event here: it failed during
        // setup, or it already reported completion itself.
        if (finished)
            return hr;
    }

    if (events)
        completeSave(hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE, target);
    if (hr != S_OK)
        return hr;
    ComPtr<IQvQuillsetViewerPrivate2> private2 = _private2();
    if (!private2)
        return E_FAIL;
    // _lockedSave has locked the old file again, since the document's name had not changed yet.
    // That lock is released, the name is switched, and the lock is then taken on the new file.
    unlockDocumentFile();
    bool online = _skipFileNameUpdate != 0;
    // The flag works for one save only: it is reset here, so the next successful save as updates
    // the file name again.
    if (online)
        _skipFileNameUpdate = 0;
    else
        hr = private2->put_fileName(target);
    // The online save keeps the local document's state as it was.
    if (!online && _documentEditor) {
        // These flags are what sends doSave to the save as, so clearing them lets the next plain
        // save write in place. It has to happen before lockDocumentFile, which sets the
        // lock-failed flag again if the new file cannot be locked.
        _documentEditor->setHistoryPending(0);
        _documentEditor->setConvertedLegacy(0);
        _documentEditor->setLockFailed(0);
        _documentEditor->setOlderVersion(0);
        _documentEditor->setUpgradeInPlace(0);
        // What the history section recorded is now the document's.
        _historySection = nullptr;
    }
    lockDocumentFile();
    // The handler is set only by _askAndSave, so a save to a given path does not send this notice.
    if (handler) {
        VARIANT saved;
        VariantInit(&saved);
        saved.vt = VT_BOOL;
        saved.boolVal = VARIANT_FALSE;
        handler->RequestService(kServiceSaved, &saved);
        VariantClear(&saved);
    }
    return hr;
}

HRESULT QuillsetEditorImp::_askAndSave(bool warnings, bool events, ComBSTR& target,
                                       ComPtr<IQvServiceHandler>& handler, bool& finished)
{
    // Set at the start so that the early returns below count as final. The paths that still need
    // the completion event, a cancelled dialog or a finished save attempt, set it to false.
    finished = true;
    HWND owner = _clientWindow();
    if (!_documentEditor)
        return E_NOINTERFACE;
    bool convertedLegacy = _documentEditor->getConvertedLegacy();
    bool historyPending = _documentEditor->getHistoryPending();

    ComPtr<IQvViewerUtility> utility;
    if (FAILED(utility.createInstance(kViewerUtilityProgId)) || !utility)
        return E_FAIL;
    HRESULT hr = utility->ServiceHandlerOf(_viewer.get(), handler.put());
    if (FAILED(hr) || !handler)
        return FAILED(hr) ? hr : E_FAIL;
    VARIANT requested;
    VariantInit(&requested);
    hr = handler->RequestService(kServiceSaveAsRequested, &requested);
    if (FAILED(hr))
        return hr;
    // The service decides where the proposed name comes from: its own suggestion when it answers
    // true, otherwise the viewer's document name.
    bool serviceName = isTrue(requested);
    VariantClear(&requested);
    std::u16string initial;
    if (serviceName) {
        VARIANT name;
        VariantInit(&name);
        hr = handler->RequestService(kServiceSaveAsName, &name);
        if (FAILED(hr))
            return hr;
        if (name.vt == VT_BSTR)
            initial = wide(name.bstrVal);
        VariantClear(&name);
    } else {
        ComPtr<IQvViewer> viewer;
        BSTR documentName = nullptr;
        if (SUCCEEDED(viewer.queryFrom(_viewer.get())) && viewer &&
            SUCCEEDED(viewer->get_DocumentName(&documentName)))
            initial = wide(ComBSTR::Attach(documentName).get());
    }

    std::u16string folder, fileName;
    if (!initial.empty()) {
        // A backslash is looked for first and a slash only if there is none. For "/docs/plan.old"
        // the folder is "/docs/" and the name "plan.old"; for a converted legacy document the name
        // then becomes "plan.kvx".
        size_t slash = initial.rfind(u'\\');
        if (slash == std::u16string::npos)
            slash = initial.rfind(u'/');
        folder = slash == std::u16string::npos ? std::u16string() : initial.substr(0, slash + 1);
        fileName = slash == std::u16string::npos ? initial : initial.substr(slash + 1);
        if (convertedLegacy) {
            size_t dot = fileName.rfind(u'.');
            if (dot != std::u16string::npos)
                fileName.resize(dot);
            fileName += u".kvx";
        }
        // This changes the current folder of the whole process. If it fails, the folder is dropped
        // and the dialog opens without a starting folder.
        if (folder.empty() || _wchdir(folder.c_str()) != 0)
            folder.clear();
    } else {
        fileName = editorString(942) + u".kvx";
    }
    std::u16string filter = editorString(269);
    // The dialog wants its filter as zero-separated strings ended by two zeros. The stored text
    // uses "|" as separator, and the zero added after the loop, together with the string's own
    // terminator, makes the final pair.
    for (char16_t& c : filter)
        if (c == u'|')
            c = 0;
    filter.push_back(0);
    std::u16string title = editorString(268);
    std::u16string caption = applicationName();

    // Runs until a save has been tried or the user cancels. Refused targets, and a no to
    // overwriting, bring the dialog back with the same proposal, whereas opening a folder moves
    // the dialog there with an empty name.
    for (;;) {
        OLECHAR buffer[kFileBufferUnits] = {};
        // A longer proposal is cut to what the dialog holds.
        size_t units = std::min<size_t>(fileName.size(), kFileBufferUnits - 1);
        std::copy(fileName.begin(), fileName.begin() + units, buffer);
        OPENFILENAMEW dialog = {};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner;
        dialog.lpstrFilter = filter.c_str();
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = buffer;
        dialog.nMaxFile = kFileBufferUnits;
        dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
        dialog.lpstrTitle = title.c_str();
        dialog.Flags = OFN_HIDEREADONLY | OFN_NOVALIDATE | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
        if (!GetSaveFileNameW(&dialog)) {
            Platform::setErrorDescription(u"the save dialog was cancelled");
            target = ComBSTR();
            finished = false;
            return S_FALSE;
        }
        std::u16string chosen(buffer);
        // A folder is opened, whatever its name ends in.
        if (namesFolder(chosen)) {
            if (chosen.find(u'*') == std::u16string::npos) {
                if (chosen.back() != u'/' && chosen.back() != u'\\')
                    chosen += u'/';
                folder = chosen;
                fileName.clear();
            }
            continue;
        }
        if (!endsInPackageExtension(chosen))
            chosen += u".kvx";
        if (insideSymbolCatalogFolder(chosen)) {
            // Refused before anything is written there.
            if (warnings) {
                std::u16string text = editorString(1021) + u"\n(" + symbolCatalogFolder() + u")";
                MessageBoxW(owner, text.c_str(), caption.c_str(), MB_ICONWARNING);
            }
            continue;
        }
        // Must be asked before the probe, because OPEN_ALWAYS creates a missing file and it would
        // then always seem to exist. The answer decides both the overwrite question and whether an
        // empty file is removed later.
        bool existed = PathFileExistsW(chosen.c_str()) != FALSE;
        HANDLE probe = CreateFileW(chosen.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            HRESULT code = HRESULT_FROM_WIN32(GetLastError());
            UINT textId = 0;
            // Any other refusal, such as the lock on the document's own
            // file, is for the save itself to meet.
            if (SUCCEEDED(probeFailureText(code, &textId))) {
                std::u16string text = editorString(textId) + u"\n(" + chosen + u")";
                MessageBoxW(owner, text.c_str(), caption.c_str(), MB_ICONWARNING);
                continue;
            }
        } else {
            // The probe's handle is closed before the save, as it shares the file for reading only
            // and would block the write.
            CloseHandle(probe);
        }
        bool createdByProbe = !existed;
        if (existed) {
            std::u16string text = chosen + editorString(1373);
            if (MessageBoxW(owner, text.c_str(), caption.c_str(), MB_ICONWARNING | MB_YESNO) != IDYES)
                continue;
        }
        if (historyPending && warnings) {
            CCheckBoxWarningDialog warning(editorString(866), editorString(1022), VARIANT_TRUE);
            warning.setUp(_viewer.get());
            if (warning.DoModal(warning.ownerWindow()) == 2) {
                Platform::setErrorDescription(chosen + u": the save as was cancelled at the history warning");
                removeProbeFile(chosen, createdByProbe);
                target = ComBSTR();
                finished = false;
                return S_FALSE;
            }
        }
        {
            // The block ends the wait cursor before any of the message boxes below appear.
            Platform::ScopedWaitCursor wait;
            hr = finishSectionEdit();
            if (FAILED(hr)) {
                removeProbeFile(chosen, createdByProbe);
                // finished is still true here, so doSaveAs returns without reporting; the
                // completion event has to be sent from this place.
                if (events)
                    completeSave(VARIANT_FALSE, ComBSTR(chosen));
                return hr;
            }
            hr = _lockedSave(true, ComBSTR(chosen));
        }
        if (FAILED(hr))
            removeProbeFile(chosen, createdByProbe);
        // The folder refusal is the only failure that reopens the dialog. Other failures go back
        // to doSaveAs, which reports them and leaves the document's name unchanged.
        if (hr == E_INVALIDARG) {
            if (warnings) {
                std::u16string text = editorString(1021) + u"\n(" + symbolCatalogFolder() + u")";
                MessageBoxW(owner, text.c_str(), caption.c_str(), MB_ICONWARNING);
            }
            continue;
        }
        target = ComBSTR(chosen);
        finished = false;
        return hr;
    }
}

// New documents and chosen sections.

std::u16string QuillsetEditorImp::fileNew()
{
    _newDocument.reset();
    try {
        _newDocument.reset(KVXCore::KVXTempFile::Create(KVXString(u"QWV"), true));
        KVXToolkit::KVXPackageWriter writer(_newDocument->file(), KVXString(), nullptr);
        auto* interface = new (std::nothrow) KVXToolkit::KVXInterface(
            KVXString(u"rIrez"), KVXString(u"http://www.quorvex.com/viewers"), KVXString(KVXToolkit::KVXInterface::rIrezID));
        if (!interface)
            KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate interface", "QuillsetEditorImp::fileNew");
        writer.addInterface(interface);
        writer.write(KVXString(u"Quorvex, Inc."), KVXString(u"Folivant"), KVXString(u"3.0.0"),
                     KVXString(u"Quorvex, Inc."), KVXString(u"3.0.0"), 9);
        return wide(_newDocument->file().name());
    } catch (...) {
        _newDocument.reset();
        return std::u16string();
    }
}

// Resolves each href to a section and writes the sections found, in plot order, to a new package.
// Hrefs that cannot be resolved are skipped without an error; only when none is left does the call
// fail. The open document keeps its name and its lock.
HRESULT QuillsetEditorImp::writePackage(BSTR path, VARIANT sections)
{
    // The caller's array is read during the call only.
    if (sections.vt != VT_SAFEARRAY || !sections.parray || SysStringLen(path) == 0)
        return E_FAIL;
    ComPtr<IQvQuillsetViewerPrivate2> private2 = _private2();
    if (!private2)
        return E_FAIL;
    std::u16string target = wide(path);
    bool existed = PathFileExistsW(target.c_str()) != FALSE;
    HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE)
        CloseHandle(probe);
    // Both conditions count: the file was absent before, and the probe really opened it. Otherwise
    // there is nothing of the probe's to remove.
    bool createdByProbe = probe != INVALID_HANDLE_VALUE && !existed;

    KVXString password;
    VARIANT object;
    VariantInit(&object);
    if (SUCCEEDED(private2->get_CObject(&object)) && object.vt == VT_BYREF && object.byref)
        static_cast<IQuillsetViewer*>(object.byref)->packagePassword(password);
    else {
        removeProbeFile(target, createdByProbe);
        return E_FAIL;
    }

    SAFEARRAY* array = sections.parray;
    VARTYPE type = VT_EMPTY;
    LONG lower = 0, upper = -1;
    // Sorted by plot order, and equal orders are kept instead of overwriting each other. Sections
    // with orders 2, 1 and 1 are written as the two with 1, in the order of the array, and then
    // the one with 2.
    std::multimap<double, QvSection*> byPlotOrder;
    // Only a one-dimensional array of BSTR is read. Anything else leaves the map empty and ends in
    // E_FAIL below.
    if (SafeArrayGetDim(array) == 1 && SUCCEEDED(SafeArrayGetVartype(array, &type)) && type == VT_BSTR &&
        SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(array, 1, &upper))) {
        for (LONG index = lower; index <= upper; ++index) {
            BSTR href = nullptr;
            if (FAILED(SafeArrayGetElement(array, &index, &href)))
                continue;
            // SafeArrayGetElement hands out a copy of the string, which the caller must free; held
            // does that at the end of each round.
            ComBSTR held = ComBSTR::Attach(href);
            VARIANT found;
            VariantInit(&found);
            if (SUCCEEDED(private2->get_QvSection_CObject(held, &found)) && found.vt == VT_BYREF && found.byref) {
                auto* section = static_cast<QvSection*>(found.byref);
                double plotOrder = 0;
                if (SUCCEEDED(section->getPlotOrder(&plotOrder)) && section->toolkitSection())
                    byPlotOrder.emplace(plotOrder, section);
            }
            VariantClear(&found);
        }
    }
    finishSectionEdit();
    if (byPlotOrder.empty()) {
        removeProbeFile(target, createdByProbe);
        return E_FAIL;
    }
    try {
        KVXToolkit::KVXPackageWriter writer(KVXCore::KVXFile(KVXString(target.c_str())), password, nullptr);
        writer.setContentMergeMode(1);
        bool first = true;
        for (const auto& entry : byPlotOrder) {
            KVXToolkit::KVXSection* toolkit = entry.second->toolkitSection();
            // The first section in plot order supplies the content manager for the whole package,
            // and it is set before any section is added.
            if (first)
                writer.setContentManager(toolkit->contentManager(), false);
            first = false;
            writer.addSection(toolkit);
        }
        writer.write(KVXString(u"Quorvex, Inc."), KVXString(u"Folivant"), KVXString(u"3.0.0"),
                     KVXString(u"Quorvex, Inc."), KVXString(u"3.0.0"), 9);
    } catch (const KVXCore::KVXException&) {
        // A write that failed before producing any bytes leaves the empty probe file behind, which
        // is removed here if this call created it.
        removeProbeFile(target, createdByProbe);
        return E_FAIL;
    }
    return S_OK;
}
