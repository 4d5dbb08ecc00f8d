/*
 * Registers a class factory for each server class when a StandInServers object is created and
 * revokes them when it is destroyed, so the classes can be created through COM only in between.
 * The cookies of the successful registrations link the two steps, and the first failure is kept as
 * the result. Separate functions put the shared settings back to their defaults and write or
 * remove the registry key that leads to the service handler finder.
 */
#include "host/StandInServers.h"

#include "host/Recording.h"
#include "host/commands/CommandGroup.h"
#include "host/commands/CommandTransmitter.h"
#include "host/commands/HistoryStepCommands.h"
#include "host/commands/UndoableExecutingReceiver.h"
#include "host/servers/DrumlinHandler.h"
#include "host/servers/MarkupEditorManager.h"
#include "host/servers/MetaDataFactory.h"
#include "host/servers/ServiceHandlers.h"
#include "host/servers/TempFileManager.h"
#include "platform/com/ClassRegistry.h"
#include "platform/win/Registry.h"

#include <string>

namespace KVXHost {

namespace {

// The ProgID and its version-independent form (without ".1").
std::vector<std::u16string> progIdsOf(const OLECHAR* progId)
{
    // Classes registered without a ProgID get an empty list and are found by their CLSID alone.
    if (!progId)
        return {};
    std::u16string versioned(progId);
    std::u16string independent = versioned;
    // "A.B.1" also gives "A.B", while "A.B.12" stays as it is and is listed twice. The size test
    // keeps a bare ".1" from becoming empty.
    if (independent.size() > 2 && independent.compare(independent.size() - 2, 2, u".1") == 0)
        independent.resize(independent.size() - 2);
    return {versioned, independent};
}

template <class T>
HRESULT registerOne(std::vector<DWORD>& cookies, REFCLSID clsid, const OLECHAR* progId)
{
    Platform::ComPtr<IClassFactory> factory;
    // attach takes over the reference that came with the new factory, without adding another.
    factory.attach(Platform::createClassFactory<T>(nullptr));
    if (!factory)
        return E_OUTOFMEMORY;
    DWORD cookie = 0;
    HRESULT hr = Platform::registerClass(clsid, factory.get(), progIdsOf(progId), &cookie);
    // Only successful registrations leave a cookie, so the destructor has nothing to revoke for a
    // failed one.
    if (SUCCEEDED(hr))
        cookies.push_back(cookie);
    return hr;
}

} // namespace

StandInServers::StandInServers() : _result(S_OK)
{
    HRESULT results[] = {
        registerOne<DataChangeCommandTransmitter>(_cookies, CLSID_DataChangeCommandTransmitter, kTransmitterProgId),
        registerOne<UndoableExecutingReceiver>(_cookies, CLSID_UndoableExecutingReceiver, kUndoableReceiverProgId),
        registerOne<DataChangeCommandGroup>(_cookies, CLSID_DataChangeCommandGroup, kCommandGroupProgId),
        registerOne<UndoCommand2>(_cookies, CLSID_UndoCommand2, kUndoCommand2ProgId),
        registerOne<RedoCommand2>(_cookies, CLSID_RedoCommand2, kRedoCommand2ProgId),
        registerOne<QvViewerUtility>(_cookies, CLSID_QvViewerUtility, kViewerUtilityProgId),
        registerOne<QvServiceHandlerFinder>(_cookies, CLSID_QvServiceHandlerFinder, kServiceHandlerFinderProgId),
        registerOne<QvCancelFlag>(_cookies, CLSID_QvCancelFlag, nullptr),
        registerOne<QvMarkupEditorManager>(_cookies, CLSID_QvMarkupEditorManager, nullptr),
        registerOne<QvTempFileManager>(_cookies, CLSID_QvTempFileManager, nullptr),
        registerOne<MetaDataFactory>(_cookies, CLSID_MetaDataFactory, kMetaDataFactoryProgId),
        registerOne<DrumlinHandler>(_cookies, CLSID_DrumlinHandler, kDrumlinHandlerProgId),
    };
    // Every class is tried even after a failure. Later failures do not replace the first, and the
    // classes that did register stay available.
    for (HRESULT hr : results)
        if (FAILED(hr) && SUCCEEDED(_result))
            _result = hr;
}

StandInServers::~StandInServers()
{
    for (DWORD cookie : _cookies)
        Platform::revokeClass(cookie);
}

void StandInServers::resetSettings()
{
    // The settings are shared by all objects of a class, so assigning a fresh value affects
    // existing objects too. Registrations are not touched.
    QvViewerUtility::settings() = QvViewerUtility::Settings();
    QvMarkupEditorManager::settings() = QvMarkupEditorManager::Settings();
    DrumlinHandler::settings() = DrumlinHandler::Settings();
    applicationServiceHandler().answers.clear();
    // Clears the shared journal only; each recorder's own record keeps its lines.
    hostJournal().clear();
}

LONG registerServiceHandlerFinderKey()
{
    HKEY key = nullptr;
    std::u16string path = std::u16string(kServiceHandlerFinderKey) + u"\\CLSID";
    // Opens the key if it already exists, so a repeated call just writes the value again.
    LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                 nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    // A GUID in braces takes 38 characters, and the terminating null makes 39.
    OLECHAR text[39];
    StringFromGUID2(CLSID_QvServiceHandlerFinder, text, 39);
    // The size is in bytes and includes the terminating null, as REG_SZ data requires.
    error = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 39 * sizeof(OLECHAR));
    RegCloseKey(key);
    return error;
}

LONG unregisterServiceHandlerFinderKey()
{
    LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, kServiceHandlerFinderKey);
    // A key that is already gone counts as success, so this may be called without a registration
    // before it.
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

} // namespace KVXHost
