// The host's small servers: found by the names the editor creates them by,
// answering what the test sets and recording what they were asked.
#include "StandInTestSupport.h"

#include "host/Values.h"
#include "host/interfaces/ServerInterfaces.h"
#include "host/servers/DrumlinHandler.h"
#include "host/servers/HostFrame.h"
#include "host/servers/MarkupEditorManager.h"
#include "host/servers/SectionEditor.h"
#include "host/servers/ServiceHandlers.h"
#include "host/servers/TempFileManager.h"
#include "host/viewer/Viewer.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/win/Registry.h"

#include <fstream>

using Platform::ComPtr;
using namespace KVXHost;

namespace {

class ServersTest : public StandInTest {};

// The interface asked for follows from the type of the pointer passed in, so each call below names
// the class id alone.
template <class T>
HRESULT createByClass(REFCLSID clsid, ComPtr<T>& out)
{
    return out.createInstance(clsid);
}

bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

} // namespace

TEST_F(ServersTest, EveryProgIdTheEditorUsesResolves)
{
    ASSERT_EQ(servers().result(), S_OK);
    // A ProgID stands here once for each interface wanted from its class, so one name may fill
    // several rows; a class that lacks one of them fails in that row alone.
    struct Case {
        const char16_t* progId;
        IID iid;
    } cases[] = {
        {u"Scrivant.DataChangeCommandTransmitter.1", Platform::uuidof<IDataChangeCommandTransmitter>()},
        {u"Scrivant.UndoableExecutingReceiver.1", Platform::uuidof<IDataChangeCommandReceiver2>()},
        {u"Scrivant.UndoableExecutingReceiver.1", IID_IConnectionPointContainer},
        {u"Scrivant.DataChangeCommandGroup.1", Platform::uuidof<IDataChangeCommandGroup>()},
        {u"Scrivant.DataChangeCommandGroup.1", Platform::uuidof<IDataChangeCommand>()},
        {u"Scrivant.UndoCommand2.1", Platform::uuidof<IDataChangeCommand>()},
        {u"Scrivant.RedoCommand2.1", Platform::uuidof<IDataChangeCommand>()},
        {u"QvCommon.QvViewerUtility.1", Platform::uuidof<IQvViewerUtility>()},
        {u"Keyloom.MetaDataFactory.1", Platform::uuidof<IQvMetaDataFactory>()},
        {u"Drumlin.DrumlinHandler.1", Platform::uuidof<IDrumlinHandler>()},
        // The version-independent names too.
        {u"Scrivant.DataChangeCommandTransmitter", Platform::uuidof<IDataChangeCommandTransmitter>()},
        {u"QvCommon.QvViewerUtility", Platform::uuidof<IQvViewerUtility>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Platform::toUtf8(c.progId));
        CLSID clsid;
        // The two steps by hand, name to class id and class id to object, so that a failure shows
        // whether the name or the class is at fault.
        ASSERT_EQ(CLSIDFromProgID(c.progId, &clsid), S_OK);
        ComPtr<IUnknown> made;
        // The pointer received is of the interface c.iid names. Holding it as IUnknown is sound
        // because every COM interface begins with IUnknown's methods, and the release needs no
        // more than that.
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, c.iid, made.putVoid()), S_OK);
        EXPECT_TRUE(made);
    }

    // The servers made by class id; the manager's from the text the editor parses.
    CLSID manager;
    ASSERT_EQ(CLSIDFromString(kMarkupEditorManagerClassId, &manager), S_OK);
    EXPECT_EQ(manager, CLSID_QvMarkupEditorManager);
    ComPtr<IQvMarkupEditor> editor;
    ComPtr<IQvServiceHandlerFinder> finder;
    ComPtr<IQvCancelFlag> flag;
    ComPtr<IQvTempFileManager> temps;
    // Created with the class id parsed from the text, not with the constant, so the text itself is
    // shown to lead to a working class.
    EXPECT_EQ(createByClass(manager, editor), S_OK);
    EXPECT_EQ(createByClass(CLSID_QvServiceHandlerFinder, finder), S_OK);
    EXPECT_EQ(createByClass(CLSID_QvCancelFlag, flag), S_OK);
    EXPECT_EQ(createByClass(CLSID_QvTempFileManager, temps), S_OK);
}

TEST_F(ServersTest, TheClassesGoWithTheServers)
{
    ComPtr<IDataChangeCommandTransmitter> transmitter;
    destroyServers();
    // With the servers destroyed the ProgID no longer resolves, so the failure is that of the name
    // lookup and comes before any attempt to create an object.
    EXPECT_EQ(transmitter.createInstance(kTransmitterProgId), CO_E_CLASSSTRING);
}

TEST_F(ServersTest, TheFinderKeyIsWrittenAndTheFinderGivesTheApplicationHandler)
{
    HKEY key = nullptr;
    // The key has to be absent at first; otherwise opening it after the registration would prove
    // nothing.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"QvCommon.QvServiceHandlerFinder\\", 0, KEY_QUERY_VALUE, &key),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(registerServiceHandlerFinderKey(), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"QvCommon.QvServiceHandlerFinder\\CLSID", 0, KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    OLECHAR text[64] = {};
    // In bytes, not characters: 64 two-byte characters make 128. The call reads it as the room
    // available and overwrites it with the size of the data. A class id in text form takes 38
    // characters and a terminator, so it fits.
    DWORD bytes = sizeof text;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes), ERROR_SUCCESS);
    RegCloseKey(key);
    CLSID named;
    ASSERT_EQ(CLSIDFromString(text, &named), S_OK);

    // The editor's start: the finder by that class id, then service 7.
    int module = 0;
    applicationServiceHandler().answers.setAnswer(kServiceResourceModule, byReference(&module));
    ComPtr<IQvServiceHandlerFinder> finder;
    // Uses the class id read back from the registry, so the chain from key to finder to handler is
    // tested as one piece.
    ASSERT_EQ(finder.createInstance(named), S_OK);
    ComPtr<IQvServiceHandler> handler;
    ASSERT_EQ(finder->GetHandler(handler.put()), S_OK);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(handler->RequestService(kServiceResourceModule, &value), S_OK);
    EXPECT_EQ(value.vt, VT_BYREF);
    EXPECT_EQ(value.byref, &module);
    // The request is noted with the variant as it came in, EMPTY, and not with the reference that
    // was put into it as the answer.
    EXPECT_EQ(journal(), (std::vector<std::string>{"finder.GetHandler", "application.RequestService(7, EMPTY)"}));

    ASSERT_EQ(unregisterServiceHandlerFinderKey(), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"QvCommon.QvServiceHandlerFinder", 0, KEY_QUERY_VALUE, &key),
              ERROR_FILE_NOT_FOUND);
    // Removing the key twice is no error, so a cleanup may run without knowing whether the key was
    // ever written.
    EXPECT_EQ(unregisterServiceHandlerFinderKey(), ERROR_SUCCESS) << "already gone";
}

TEST_F(ServersTest, TheUtilityFindsTheViewersHandlerWhoseAnswersTheTestSets)
{
    auto viewer = HostViewer::Create();
    // The viewer is handed over as a plain IDispatch, and the utility has to find the handler from
    // that alone.
    IDispatch* dispatch = static_cast<IQvQuillsetViewer*>(viewer.get());
    VARIANT declined;
    VariantInit(&declined);
    declined.vt = VT_I2;
    declined.iVal = 0;
    viewer->services().setAnswer(kServiceNewDocument, declined);
    // A failure set for a service becomes the result of RequestService itself, whereas an answer
    // comes back in the variant with S_OK.
    viewer->services().setFailure(kServiceSaved, E_ABORT);

    ComPtr<IQvViewerUtility> utility = create<IQvViewerUtility>(kViewerUtilityProgId);
    ComPtr<IQvServiceHandler> handler;
    ASSERT_EQ(utility->ApplicationHandlerOf(dispatch, handler.put()), S_OK);
    VARIANT value;
    // One variant carries both the request and the reply: it goes in as -1 and comes back as the 0
    // set above. Starting from a different value is what makes the reply visible.
    VariantInit(&value);
    value.vt = VT_I2;
    value.iVal = -1;
    ASSERT_EQ(handler->RequestService(kServiceNewDocument, &value), S_OK);
    EXPECT_EQ(value.vt, VT_I2);
    EXPECT_EQ(value.iVal, 0);
    value.vt = VT_BOOL;
    value.boolVal = VARIANT_FALSE;
    EXPECT_EQ(handler->RequestService(kServiceSaved, &value), E_ABORT);
    value.vt = VT_I4;
    value.lVal = 0;
    EXPECT_EQ(handler->RequestService(kServiceViewerDetached, &value), S_OK);
    EXPECT_EQ(value.lVal, 0) << "no answer set: the value stays";
    // The record keeps the values that were sent, so the first entry shows -1 although the variant
    // held 0 after the call. The request that failed is listed too.
    EXPECT_EQ(viewer->record().calls(),
              (std::vector<std::string>{"RequestService(21, I2 -1)", "RequestService(39, BOOL 0)",
                                        "RequestService(19, I4 0)"}));

    // The handler is the frame the viewer is shown in, an IQvViewer itself.
    ComPtr<IQvViewer> frame;
    EXPECT_EQ(frame.queryFrom(handler.get()), S_OK);
    ComPtr<IQvKvxViewer> product;
    EXPECT_EQ(product.queryFrom(handler.get()), S_OK);

    // The settings belong to the class and not to an object, so this reaches the utility created
    // earlier.
    QvViewerUtility::settings().serviceHandlerOf = E_FAIL;
    EXPECT_EQ(utility->ServiceHandlerOf(dispatch, handler.put()), E_FAIL);
    // The pointer held the frame until now, so an empty one shows that a failed call leaves no old
    // handler behind.
    EXPECT_FALSE(handler);
    // The missing out pointer is noticed before the failure set above is applied; otherwise this
    // would return E_FAIL.
    EXPECT_EQ(utility->ServiceHandlerOf(nullptr, nullptr), E_POINTER);
    // One ApplicationHandlerOf and two ServiceHandlerOf calls; the one refused for its null
    // pointer is counted as well.
    EXPECT_EQ(KVXHost::hostJournal().count("utility."), 3u);
}

TEST_F(ServersTest, SaveEventsReachTheHandlersThatMayRenameAndCancel)
{
    // Follows the COM rule for a string passed in and out: free the old one, then store a newly
    // allocated one. The test, as the caller, owns whatever is in the variable at the end and
    // frees it.
    QvMarkupEditorManager::settings().onSaveAs = [](BSTR* name, IQvCancelFlag* flag) {
        SysFreeString(*name);
        *name = SysAllocString(u"/tmp/renamed.kvx");
        flag->put_Value(VARIANT_TRUE);
    };
    CLSID clsid;
    ASSERT_EQ(CLSIDFromString(kMarkupEditorManagerClassId, &clsid), S_OK);
    ComPtr<IQvMarkupEditor> manager;
    ASSERT_EQ(manager.createInstance(clsid), S_OK);
    ComPtr<IQvCancelFlag> flag;
    ASSERT_EQ(flag.createInstance(CLSID_QvCancelFlag), S_OK);

    BSTR name = SysAllocString(u"/tmp/plan.kvx");
    ASSERT_EQ(manager->FireOnSaveEvent(&name, flag.get()), S_OK);
    // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check below fails if get_Value
    // writes nothing.
    VARIANT_BOOL cancelled = -2;
    flag->get_Value(&cancelled);
    EXPECT_EQ(cancelled, VARIANT_FALSE) << "no save handler installed";
    ASSERT_EQ(manager->FireOnSaveAsEvent(&name, flag.get()), S_OK);
    flag->get_Value(&cancelled);
    EXPECT_EQ(cancelled, VARIANT_TRUE);
    EXPECT_EQ(std::u16string(name), u"/tmp/renamed.kvx");
    ASSERT_EQ(manager->FireOnSaveCompleteEvent(name, 0), S_OK);
    SysFreeString(name);
    // The save-as entry still has the old name and stands before the flag's entry: the event is
    // noted first and its handler runs afterwards. The completion event gets the new name.
    EXPECT_EQ(journal(), (std::vector<std::string>{"markupEditor.FireOnSaveEvent('/tmp/plan.kvx')",
                                                   "markupEditor.FireOnSaveAsEvent('/tmp/plan.kvx')",
                                                   "cancelFlag.put_Value(-1)",
                                                   "markupEditor.FireOnSaveCompleteEvent('/tmp/renamed.kvx', 0)"}));
}

TEST_F(ServersTest, TheTempFileManagerRemovesOnlyPlainNamesOfTheTemporaryFolder)
{
    for (const char* name : {"shot.png", "kept.png"})
        std::ofstream(tempFolder() + "/" + name) << "x";
    // Lies outside the temporary folder. It must still be there after the block, once the manager
    // has cleaned up.
    std::ofstream(scratch().file("outside.txt")) << "x";
    {
        // Held in a block of its own, because the files are removed when the manager's last
        // reference goes and the checks have to come after that.
        ComPtr<IQvTempFileManager> temps;
        ASSERT_EQ(temps.createInstance(CLSID_QvTempFileManager), S_OK);
        Platform::ComBSTR shot(u"shot.png"), kept(u"kept.png"), escape(u"../outside.txt"), dot(u"..");
        EXPECT_EQ(temps->AddTempFile(shot, VARIANT_TRUE), S_OK);
        // VARIANT_FALSE names a file without asking for its removal, so this one outlives the
        // manager while the other does not.
        EXPECT_EQ(temps->AddTempFile(kept, VARIANT_FALSE), S_OK);
        EXPECT_EQ(temps->AddTempFile(escape, VARIANT_TRUE), E_INVALIDARG);
        EXPECT_EQ(temps->AddTempFile(dot, VARIANT_TRUE), E_INVALIDARG);
        EXPECT_TRUE(exists(tempFolder() + "/shot.png")) << "kept while the manager lives";
    }
    EXPECT_FALSE(exists(tempFolder() + "/shot.png"));
    EXPECT_TRUE(exists(tempFolder() + "/kept.png"));
    EXPECT_TRUE(exists(scratch().file("outside.txt")));
    // All four calls are noted, the two refused ones too.
    EXPECT_EQ(KVXHost::hostJournal().count("tempFiles.AddTempFile("), 4u);
}

TEST_F(ServersTest, TheOnlineServiceHandsOutTemporaryFilesAndTakesTheSavedOne)
{
    // Set before the handler is created; the settings are shared by the class, so a test that
    // changes them has to put them back, as is done further down.
    DrumlinHandler::settings().openedFile = u"/srv/shared/plan.kvx";
    std::string seen;
    DrumlinHandler::settings().onSave = [&](BSTR, BSTR path) { seen = Platform::toUtf8(path); };
    // Declared outside the block, since the name is needed once more after the handler is gone.
    std::string made;
    {
        ComPtr<IDrumlinHandler> handler = create<IDrumlinHandler>(kDrumlinHandlerProgId);
        EXPECT_EQ(handler->setOwnerWindow(nullptr), S_OK);
        EXPECT_EQ(handler->open(), S_OK);
        BSTR opened = nullptr;
        ASSERT_EQ(handler->openedFile(&opened), S_OK);
        EXPECT_EQ(std::u16string(opened), u"/srv/shared/plan.kvx");
        SysFreeString(opened);

        Platform::ComBSTR prefix(u"DL_"), extension(u"tmp"), name(u"plan.kvx"), bad(u"../DL_");
        BSTR path = nullptr;
        ASSERT_EQ(handler->makeTempName(prefix, extension, &path), S_OK);
        made = Platform::toUtf8(path);
        // rfind with position 0 looks at the start of the string only, so a result of 0 means that
        // the path begins with the folder and the prefix.
        EXPECT_EQ(made.rfind(tempFolder() + "/DL_", 0), 0u) << made;
        // The extension was passed without its dot, so the dot seen here was added by
        // makeTempName.
        EXPECT_EQ(made.substr(made.size() - 4), ".tmp");
        EXPECT_TRUE(exists(made)) << "made at once, so no one else takes the name";
        EXPECT_EQ(handler->save(name, path), S_OK);
        EXPECT_EQ(seen, made);
        SysFreeString(path);
        EXPECT_EQ(handler->makeTempName(bad, extension, &path), E_INVALIDARG);
        // The variable still held the address of the string just freed. Null shows that the
        // failing call overwrote it, so nobody can free that string a second time.
        EXPECT_EQ(path, nullptr);
        EXPECT_EQ(handler->save(name, nullptr), S_OK);
    }
    EXPECT_FALSE(exists(made)) << "its temporary files go with it";
    EXPECT_EQ(KVXHost::hostJournal().count("drumlin.save("), 2u);
    EXPECT_TRUE(KVXHost::hostJournal().contains("drumlin.save('plan.kvx', null)"));

    // Puts the defaults back. This also drops the save callback, which refers to a local variable
    // of this test and must not be called after it.
    DrumlinHandler::settings() = DrumlinHandler::Settings();
    ComPtr<IDrumlinHandler> nothing = create<IDrumlinHandler>(kDrumlinHandlerProgId);
    // Preset to a value that is not null, so the check shows that openedFile() clears it even when
    // there is no file to report.
    BSTR opened = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(nothing->openedFile(&opened), S_FALSE);
    EXPECT_EQ(opened, nullptr);
}

TEST_F(ServersTest, TheFrameHandsOutItsCommandTargetAndMetadataHolder)
{
    HostFrame frame;
    ComPtr<IDataChangeCommandTransmitter> transmitter = create<IDataChangeCommandTransmitter>(kTransmitterProgId);
    auto viewer = HostViewer::Create();
    // This check counts as a call too: each use of an accessor leaves an entry, which is why the
    // journal below opens with two of them in a row.
    ASSERT_NE(frame.commandTarget(), nullptr);
    frame.commandTarget()->putref_Transmitter(transmitter.get());
    frame.commandTarget()->putref_Viewer(static_cast<IQvQuillsetViewer*>(viewer.get()));
    // target() and holder() read the objects directly and leave no entry in the journal, so the
    // checks do not disturb the list compared at the end.
    EXPECT_EQ(frame.target().transmitter(), transmitter.get());

    ComPtr<IQvMetaDataFactory> factory = create<IQvMetaDataFactory>(kMetaDataFactoryProgId);
    factory->putref_Viewer(static_cast<IQvQuillsetViewer*>(viewer.get()));
    ASSERT_NE(frame.metaDataHolder(), nullptr);
    frame.metaDataHolder()->setMetaDataFactory(factory.get());
    EXPECT_EQ(frame.holder().factory(), factory.get());

    // Makes the accessors answer null, as a frame without these parts would. The calls are still
    // noted, hence the last two entries of the journal.
    frame.setHasCommandTarget(false);
    frame.setHasMetaDataHolder(false);
    EXPECT_EQ(frame.commandTarget(), nullptr);
    EXPECT_EQ(frame.metaDataHolder(), nullptr);
    EXPECT_EQ(journal(), (std::vector<std::string>{
                             "frame.commandTarget", "frame.commandTarget", "commandTarget.putref_Transmitter",
                             "frame.commandTarget", "commandTarget.putref_Viewer", "metaDataFactory.putref_Viewer",
                             "frame.metaDataHolder", "frame.metaDataHolder", "metaDataHolder.setMetaDataFactory",
                             "frame.commandTarget", "frame.metaDataHolder"}));
}

TEST_F(ServersTest, TheSectionEditorsContextsCaptureAndRestoreItsView)
{
    // Declared outside the block so that it outlives the editor, which the checks at the end
    // depend on.
    ComPtr<ICommandContext2> context;
    {
        HostSectionEditor editor;
        editor.setView(u"plan", u"1 2 3");
        // The editor hands out its vendor as a bare IUnknown, so the vendor interface has to be
        // queried for before a context can be had.
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(editor.contextVendor(unknown.put()), S_OK);
        ComPtr<ICommandContextVendor2> vendor;
        ASSERT_EQ(vendor.queryFrom(unknown.get()), S_OK);
        ASSERT_EQ(vendor->Vend(context.put()), S_OK);
        ComPtr<IQvSectionEditorCommandContext> own;
        EXPECT_EQ(own.queryFrom(context.get()), S_OK) << "the host's own context interface";

        BSTR description = nullptr, view = nullptr;
        ASSERT_EQ(context->CaptureViewState(&description, &view), S_OK);
        EXPECT_EQ(std::u16string(description), u"plan");
        EXPECT_EQ(std::u16string(view), u"1 2 3");
        // The view is changed between capture and restore; without that a restore that does
        // nothing would pass.
        editor.setView(u"moved", u"9 9 9");
        ASSERT_EQ(context->RestoreViewState(description, view), S_OK);
        // The captured text is back in the editor, so the context works on the editor itself and
        // not on a copy of its view.
        EXPECT_EQ(editor.view(), u"1 2 3");
        SysFreeString(description);
        SysFreeString(view);

        EXPECT_EQ(vendor->Complete(context.get()), S_OK);
        // There must be a context to complete. This refused call leaves no completion entry, as
        // the count at the end shows.
        EXPECT_EQ(vendor->Complete(nullptr), E_FAIL);
        EXPECT_EQ(editor.finishEdit(), S_OK);
        // Replaces the S_OK that finishEdit() returned until now, so a test can play an edit that
        // cannot be finished.
        editor.setFinishEditResult(E_ABORT);
        EXPECT_EQ(editor.finishEdit(), E_ABORT);
    }
    // A context kept past its editor fails instead of reaching it.
    BSTR description = nullptr, view = nullptr;
    EXPECT_EQ(context->CaptureViewState(&description, &view), E_FAIL);
    // Restoring fails like capturing does, and again by a result code, so whoever holds the
    // context late can handle it as an ordinary error.
    EXPECT_EQ(context->RestoreViewState(nullptr, nullptr), E_FAIL);
    EXPECT_EQ(KVXHost::hostJournal().count("sectionContext.Complete"), 1u);
}
