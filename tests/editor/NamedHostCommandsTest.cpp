// The named host commands run by the host's command table against a loaded
// document: what each does through the editor, what the host's stand-ins
// see, and what each answers when the host refuses.
#include "LoadedEditorTestSupport.h"

#include "QuillsetEditor/AppMessages.h"
#include "host/servers/DrumlinHandler.h"
#include "host/servers/ServiceHandlers.h"

using Platform::ComBSTR;

namespace {

// Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a flag that still holds 7 after a call shows
// that the command did not write it.
const VARIANT_BOOL kUnwritten = 7;

// The class made by the ProgID is T while this lives.
template <class T>
class ReplacedClass {
public:
    // Registers a factory for T under the given class and ProgID and keeps the cookie, with which
    // the destructor takes the registration back. Scope therefore decides how long the replacement
    // holds.
    ReplacedClass(REFCLSID clsid, const char16_t* progId)
    {
        Platform::ComPtr<IClassFactory> factory;
        factory.attach(Platform::createClassFactory<T>(nullptr));
        EXPECT_EQ(Platform::registerClass(clsid, factory.get(), {progId}, &_cookie), S_OK);
    }
    ~ReplacedClass() { Platform::revokeClass(_cookie); }

private:
    DWORD _cookie = 0;
};

// A class that answers no interface: creating it fails.
struct Refusing : IUnknown {
    // Answering null for whatever interface is asked is what makes creation fail, so callers
    // behave as if the class could not be had.
    void* interfaceFor(REFIID) { return nullptr; }
};

// The online service when it cannot name a temporary file.
class NamelessService : public KVXHost::DrumlinHandler {
public:
    HRESULT makeTempName(BSTR prefix, BSTR extension, BSTR* path) override
    {
        // The base is called first so that the request still lands in the journal, where the save
        // test looks for it. The name it made is then freed and nulled, so the caller gets a
        // failure and no string to own.
        DrumlinHandler::makeTempName(prefix, extension, path);
        SysFreeString(*path);
        *path = nullptr;
        return E_FAIL;
    }
};

typedef ReplacedClass<Refusing> RefusedOnlineService;
typedef ReplacedClass<NamelessService> NamelessOnlineService;

class NamedHostCommandsTest : public LoadedEditorTest {
protected:
    // Puts the editor in the viewer, enters its commands in the viewer's command table and listens
    // for its error messages. The spy turns a message into text: three codes, a comma, the kind of
    // the detail and its text in quotes, as in "4 1 11, 4 '1 : 11'".
    NamedHostCommandsTest()
        : _errors(_heard, "ViewerErrorMessage", [](KVXApplicationFramework::KVXAppMessage* message) {
              auto* error = static_cast<ViewerErrorMessage*>(message);
              return std::to_string(error->code1()) + " " + std::to_string(error->code2()) + " " +
                     std::to_string(error->code3()) + ", " + std::to_string(error->detail()->kind) + " '" +
                     error->detail()->text.toUTF8<std::string>() + "'";
          })
    {
        viewer->setEditor(static_cast<QuillsetEditor*>(editor.get()));
        EXPECT_EQ(editor->registerCommandHandlers(&viewer->commandTable()), S_OK);
        editor->registerMessageHandler(&_errors);
    }
    // This runs before the members and the base class are torn down, so the editor drops the spy
    // while both still exist.
    ~NamedHostCommandsTest() override { editor->unregisterMessageHandler(&_errors); }

    // Runs a command by name as the host would, through the viewer's table. handled is passed on
    // as it is, so a caller that sets it to kUnwritten can see whether the command touched it.
    HRESULT run(const char16_t* name, VARIANT_BOOL* handled, SHORT first = 0, LONG second = 0)
    {
        return runCommand(viewer->commandTable(), name, viewerDispatch(), first, second, handled);
    }
    // The failed saves the editor reported, as codes and detail.
    std::vector<std::string> reportedErrors() const { return _heard.record().calls(); }
    // What the online service was asked, in order.
    std::vector<std::string> onlineCalls() const
    {
        std::vector<std::string> calls;
        // The journal is shared by several services, so entries are picked by the prefix
        // "drumlin.", whose 8 characters are cut off: "drumlin.open" becomes "open".
        for (const std::string& call : journal())
            if (call.rfind("drumlin.", 0) == 0)
                calls.push_back(call.substr(8));
        return calls;
    }
    VARIANT_BOOL modified()
    {
        VARIANT_BOOL flag = kUnwritten;
        editor->getModified(&flag);
        return flag;
    }
    // These are titles, not names, because saving renames the sections and the lists compared with
    // this one come from reopened().
    std::vector<std::u16string> originalSections() { return {u"One", u"Two", u"Model", u"Data"}; }

private:
    KVXHost::Recorder _heard{"editor"};
    KVXHost::MessageSpy _errors;
};

} // namespace

// With a presenter, each command must deliver exactly one message that names its action, and mark
// the document modified. Without one it must fail, leave handled unwritten and change nothing; the
// first and last commands stand for the rest there.
TEST_F(NamedHostCommandsTest, SavedViewCommandsTellThePresenterAndLeaveTheDocumentModified)
{
    struct Case {
        const char16_t* command;
        const char* action;
        bool presenter;
    } cases[] = {{u"SAVEMYVIEWS", "SaveMyView", true},         {u"UPDATEMYVIEWS", "UpdateMyView", true},
                 {u"RENAMEVIEW", "RenameMyView", true},        {u"DELETEMYVIEWS", "DeleteMyView", true},
                 {u"DELETEALLMYVIEWS", "DeleteAllMyView", true}, {u"SAVEMYVIEWS", "", false},
                 {u"DELETEALLMYVIEWS", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Platform::toUtf8(c.command));
        viewer->setHasPresenter(c.presenter);
        // Cleared for every case, so a modified flag seen afterwards comes from this command and
        // not from the previous one.
        editor->setModified(VARIANT_FALSE);
        size_t before = viewer->presenter().savedViews().deliveries();
        VARIANT_BOOL handled = kUnwritten;
        HRESULT hr = run(c.command, &handled);
        if (!c.presenter) {
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_EQ(handled, kUnwritten);
            EXPECT_EQ(viewer->presenter().savedViews().deliveries(), before);
            EXPECT_EQ(modified(), VARIANT_FALSE);
            continue;
        }
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(handled, VARIANT_TRUE);
        // An assertion, not an expectation, because the next line calls back() on the record,
        // which needs at least one entry.
        ASSERT_EQ(viewer->presenter().savedViews().deliveries(), before + 1);
        EXPECT_EQ(viewer->presenter().record().calls().back(), "handle(CMyViewsMessage: " + std::string(c.action) + ")");
        EXPECT_EQ(modified(), VARIANT_TRUE);
    }
    // Without an editor the presenter still hears of it; nothing is marked.
    viewer->setHasPresenter(true);
    // The result is E_FAIL although the message was delivered, so the presenter is told before the
    // editor is needed. A caller can't take the failure to mean that nothing happened.
    viewer->setEditor(nullptr);
    VARIANT_BOOL handled = kUnwritten;
    EXPECT_EQ(run(u"RENAMEVIEW", &handled), E_FAIL);
    EXPECT_EQ(viewer->presenter().record().calls().back(), "handle(CMyViewsMessage: RenameMyView)");
    EXPECT_TRUE(reportedErrors().empty());
}

// Runs SAVEAS once with success and once for each way it can stop: the user cancels, the service
// handler can't be had, or the section edit won't finish. Every case uses its own target file, so
// one case's file can't satisfy the next.
TEST_F(NamedHostCommandsTest, SaveAsWritesTheChosenFileAndReportsAFailedSave)
{
    enum Refusal { kNone, kCancelled, kNoServiceHandler, kEditUnfinished };
    struct Case {
        Refusal refusal;
        HRESULT expected;
        bool written;
    } cases[] = {{kNone, S_OK, true},
                 {kCancelled, S_FALSE, false},
                 {kNoServiceHandler, E_NOINTERFACE, false},
                 {kEditUnfinished, E_ACCESSDENIED, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        std::string target = scratch().file("copy" + std::to_string(n++) + ".kvx");
        // Both settings are written for every case, also when they are S_OK, so that one case's
        // refusal does not leak into the next.
        KVXHost::QvViewerUtility::settings().serviceHandlerOf = c.refusal == kNoServiceHandler ? E_NOINTERFACE : S_OK;
        viewer->presenter().editor().setFinishEditResult(c.refusal == kEditUnfinished ? E_ACCESSDENIED : S_OK);
        // Without a service handler the dialog is not reached, so no answer is queued for it. With
        // an unfinished edit one is queued, and the check for unused answers below shows that the
        // user was asked before the edit refused.
        if (c.refusal == kCancelled)
            scripted.cancelSaveDialog();
        else if (c.refusal != kNoServiceHandler)
            scripted.answerSaveDialog(Platform::toUtf16(target));
        size_t errors = reportedErrors().size();
        VARIANT_BOOL handled = kUnwritten;
        EXPECT_EQ(run(u"SAVEAS", &handled), c.expected);
        // The command counts as handled even when it fails or is cancelled, so the host does not
        // go on to do its own save.
        EXPECT_EQ(handled, VARIANT_TRUE);
        EXPECT_EQ(scripted.unusedAnswers(), 0u);
        EXPECT_EQ(std::filesystem::exists(target), c.written);
        if (c.written) {
            // The file is read back by a separate document, so this compares what reached the disk
            // and not what the open document holds in memory.
            EXPECT_EQ(reopened(target), originalSections());
            EXPECT_EQ(viewer->fileName(), Platform::toUtf16(target));
        }
        // S_FALSE is a success code, so FAILED() is false for a cancelled dialog and that case
        // goes to the branch that expects no report.
        if (FAILED(c.expected)) {
            ASSERT_EQ(reportedErrors().size(), errors + 1);
            EXPECT_EQ(reportedErrors().back(), "handle(ViewerErrorMessage: 4 1 11, 4 '1 : 11')");
        } else {
            EXPECT_EQ(reportedErrors().size(), errors) << "only a failure is reported";
        }
    }
}

// PRINT asks the section editor to finish when presenter, editor and editable state are all there.
// An edit that refuses is still counted as asked, and its error is passed on. No presenter means
// nothing to finish and S_OK, while a section that can't be edited or no editor gives E_FAIL
// without asking.
TEST_F(NamedHostCommandsTest, PrintFinishesTheSectionEditAndLeavesThePrintingToTheHost)
{
    struct Case {
        bool presenter;
        bool editable;
        bool editor;
        HRESULT finishEdit;
        HRESULT expected;
        bool finished;
    } cases[] = {{true, true, true, S_OK, S_OK, true},
                 {true, true, true, E_ACCESSDENIED, E_ACCESSDENIED, true},
                 {true, false, true, S_OK, E_FAIL, false},
                 {false, true, true, S_OK, S_OK, false},
                 {true, true, false, S_OK, E_FAIL, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        viewer->setHasPresenter(c.presenter);
        viewer->presenter().setEditable(c.editable);
        viewer->presenter().editor().setFinishEditResult(c.finishEdit);
        viewer->setEditor(c.editor ? static_cast<QuillsetEditor*>(editor.get()) : nullptr);
        // The recorder keeps counting over all cases, so the count is taken before the run and
        // compared as a difference.
        size_t finished = viewer->presenter().editor().record().count("finishEdit");
        VARIANT_BOOL handled = kUnwritten;
        EXPECT_EQ(run(u"PRINT", &handled), c.expected);
        EXPECT_EQ(handled, kUnwritten) << "the host prints";
        EXPECT_EQ(viewer->presenter().editor().record().count("finishEdit"), finished + (c.finished ? 1 : 0));
    }
}

TEST_F(NamedHostCommandsTest, MarkupsToggleOrTakeTheStateTheHostAsks)
{
    // The high word of second chooses the behaviour. When it is 0 the visible state is toggled:
    // hidden with 0 turns on, visible with 0xFFFF turns off, whatever the low word says. When it
    // is not 0 the low word is the state: 0x10001 keeps visible markups on, 0x3FFFF turns them on,
    // 0x10000 and 0x20000 give off.
    struct Case {
        VARIANT_BOOL visible;
        LONG second;
        bool hasMode;
        HRESULT expected;
        bool mode;
    } cases[] = {{VARIANT_FALSE, 0, true, S_OK, true},           {VARIANT_TRUE, 0xFFFF, true, S_OK, false},
                 {VARIANT_TRUE, 0x10001, true, S_OK, true},      {VARIANT_FALSE, 0x10000, true, S_OK, false},
                 {VARIANT_FALSE, 0x3FFFF, true, S_OK, true},     {VARIANT_TRUE, 0x20000, true, S_OK, false},
                 {VARIANT_FALSE, 0, false, E_FAIL, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        viewer->put_MarkupsVisible(c.visible);
        viewer->presenter().view().setHasMarkupMode(c.hasMode);
        // Starts the mode at the opposite of what is expected, so the check below passes only if
        // the command really set it.
        viewer->presenter().mode().setMarkupMode(!c.mode);
        size_t changes = viewer->presenter().record().count("markupModeChanged");
        size_t pans = viewer->record().count("ExecuteCommand('PAN')");
        VARIANT_BOOL handled = kUnwritten;
        EXPECT_EQ(run(u"MARKUPS", &handled, 0, c.second), c.expected);
        // Unlike the save and open commands, this one writes VARIANT_FALSE, on success and on
        // failure alike.
        EXPECT_EQ(handled, VARIANT_FALSE);
        if (FAILED(c.expected)) {
            EXPECT_EQ(viewer->presenter().record().count("markupModeChanged"), changes);
            continue;
        }
        EXPECT_EQ(viewer->presenter().mode().markupMode(), c.mode);
        EXPECT_EQ(viewer->presenter().record().count("markupModeChanged"), changes + 1);
        EXPECT_EQ(viewer->record().count("ExecuteCommand('PAN')"), pans + (c.mode ? 0 : 1)) << "off pans";
    }
    // The last case took the markup mode away. It is given back so that the E_FAIL below can only
    // come from having no presenter.
    viewer->presenter().view().setHasMarkupMode(true);
    viewer->setHasPresenter(false);
    VARIANT_BOOL handled = kUnwritten;
    EXPECT_EQ(run(u"MARKUPS", &handled, 0, 0x10001), E_FAIL);
}

// DRUMLINOPEN lets the service fetch a file, asks for its path and sets that as the viewer's
// source, unless the path is empty or already shown. A failed open or an unavailable service still
// answers S_OK with nothing loaded. A viewer that refuses turns its E_ACCESSDENIED into E_FAIL,
// after the path was handed over.
TEST_F(NamedHostCommandsTest, OnlineOpenShowsWhatWasFetchedUnlessItIsShownAlready)
{
    std::u16string shown = Platform::toUtf16(packagePath);
    std::u16string fetched = Platform::toUtf16(scratch().file("fetched.kvx"));
    enum Refusal { kNone, kNoPresenter, kNoHandler, kOpenFails, kViewerRefuses };
    struct Case {
        Refusal refusal;
        std::u16string opened;
        HRESULT expected;
        std::vector<std::string> calls;
        std::u16string sourcePath;
    } cases[] = {
        {kNone, fetched, S_OK, {"setOwnerWindow", "open", "openedFile"}, fetched},
        {kNone, shown, S_OK, {"setOwnerWindow", "open", "openedFile"}, u""},
        {kNone, u"", S_OK, {"setOwnerWindow", "open", "openedFile"}, u""},
        {kOpenFails, fetched, S_OK, {"setOwnerWindow", "open"}, u""},
        {kViewerRefuses, fetched, E_FAIL, {"setOwnerWindow", "open", "openedFile"}, fetched},
        {kNoHandler, fetched, S_OK, {}, u""},
        {kNoPresenter, fetched, E_FAIL, {}, u""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        // The call lists below are those of a single case, so every round has to start from fresh
        // settings and an empty record of calls.
        KVXHost::StandInServers::resetSettings();
        KVXHost::DrumlinHandler::settings().openedFile = c.opened;
        KVXHost::DrumlinHandler::settings().openResult = c.refusal == kOpenFails ? E_ABORT : S_OK;
        viewer->setHasPresenter(c.refusal != kNoPresenter);
        // The handler refers to the current case, so it is set again in each round.
        viewer->setSourcePathHandler([&c](BSTR) { return c.refusal == kViewerRefuses ? E_ACCESSDENIED : S_OK; });
        size_t loads = viewer->record().count("put_SourcePath");
        // Declared inside the loop so that the real service is registered again when the round
        // ends, before the next case needs it.
        std::unique_ptr<RefusedOnlineService> refused;
        if (c.refusal == kNoHandler)
            refused.reset(new RefusedOnlineService(CLSID_DrumlinHandler, kDrumlinHandlerProgId));
        VARIANT_BOOL handled = kUnwritten;
        EXPECT_EQ(run(u"DRUMLINOPEN", &handled), c.expected);
        EXPECT_EQ(handled, VARIANT_TRUE);
        EXPECT_EQ(onlineCalls(), c.calls);
        if (c.sourcePath.empty()) {
            // The count must stay the same: setting the source again for a file already shown
            // would be a needless reload.
            EXPECT_EQ(viewer->record().count("put_SourcePath"), loads);
        } else {
            EXPECT_EQ(viewer->record().count("put_SourcePath"), loads + 1);
            EXPECT_EQ(viewer->sourcePath(), c.sourcePath);
        }
    }
}

// DRUMLINSAVE writes a copy under a temporary name and gives the service that copy with the
// document's own path. If the edit won't finish or no name can be made, the service is still
// called, with a null path, and the result is S_OK. The service's own refusal is passed on as
// E_ABORT. Without a presenter or a service nothing is called at all.
TEST_F(NamedHostCommandsTest, OnlineSaveHandsTheServiceATemporaryCopyAndKeepsTheViewersName)
{
    enum Refusal { kNone, kServiceRefuses, kEditUnfinished, kNoTemporaryName, kNoPresenter, kNoHandler };
    struct Case {
        Refusal refusal;
        HRESULT expected;
        bool copyHanded;
    } cases[] = {{kNone, S_OK, true},           {kServiceRefuses, E_ABORT, true}, {kEditUnfinished, S_OK, false},
                 {kNoTemporaryName, S_OK, false}, {kNoPresenter, E_FAIL, false},    {kNoHandler, E_NOINTERFACE, false}};
    std::string shown = packagePath;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        KVXHost::StandInServers::resetSettings();
        KVXHost::DrumlinHandler::settings().saveResult = c.refusal == kServiceRefuses ? E_ABORT : S_OK;
        viewer->setHasPresenter(c.refusal != kNoPresenter);
        viewer->presenter().editor().setFinishEditResult(c.refusal == kEditUnfinished ? E_ACCESSDENIED : S_OK);
        std::unique_ptr<RefusedOnlineService> refused;
        if (c.refusal == kNoHandler)
            refused.reset(new RefusedOnlineService(CLSID_DrumlinHandler, kDrumlinHandlerProgId));
        // Replaces the service by one that fails at naming, for this round only; the pointer frees
        // it and the registration with it.
        std::unique_ptr<NamelessOnlineService> nameless;
        if (c.refusal == kNoTemporaryName)
            nameless.reset(new NamelessOnlineService(CLSID_DrumlinHandler, kDrumlinHandlerProgId));
        // What the service gets, seen while the handler still holds it.
        std::string handed;
        std::vector<std::u16string> handedSections;
        bool given = false;
        // Runs inside the service's save call. The copy has to be read here, because it is gone
        // once the command returns.
        KVXHost::DrumlinHandler::settings().onSave = [&](BSTR documentName, BSTR path) {
            given = true;
            EXPECT_EQ(Platform::toUtf8(documentName ? documentName : u""), shown);
            if (path) {
                handed = Platform::toUtf8(path);
                handedSections = reopened(handed);
            }
        };
        VARIANT_BOOL handled = kUnwritten;
        EXPECT_EQ(run(u"DRUMLINSAVE", &handled), c.expected);
        EXPECT_EQ(handled, VARIANT_TRUE);
        EXPECT_EQ(scripted.saveDialogs().size(), 0u) << "the user is never asked";
        // The flag that holds back the file name update must be off again after every outcome, or
        // a later ordinary save would leave the viewer with the old name.
        EXPECT_FALSE(editor->skipFileNameUpdate());
        EXPECT_EQ(viewer->record().count("put_fileName"), 0u);
        EXPECT_EQ(document->path(), Platform::toUtf16(shown));
        // True also for the cases without a copy, since there the service is reached and merely
        // gets no path.
        bool reached = c.refusal != kNoPresenter && c.refusal != kNoHandler;
        EXPECT_EQ(given, reached);
        if (!reached) {
            EXPECT_TRUE(onlineCalls().empty());
            continue;
        }
        std::vector<std::string> calls = onlineCalls();
        // Stops the test if the count is wrong, because the three entries are read by index next.
        // Their order matters too: owner window, then name, then save.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0], "setOwnerWindow");
        EXPECT_EQ(calls[1], "makeTempName('DL_', 'tmp')");
        if (!c.copyHanded) {
            EXPECT_EQ(calls[2], "save('" + shown + "', null)");
            continue;
        }
        // The name passed to save must be the one the callback saw, which links the recorded call
        // to the file checked below.
        EXPECT_EQ(calls[2], "save('" + shown + "', '" + handed + "')");
        std::filesystem::path copy(handed);
        EXPECT_EQ(copy.parent_path(), std::filesystem::path(tempFolder()));
        EXPECT_EQ(copy.filename().string().rfind("DL_", 0), 0u);
        EXPECT_EQ(copy.extension(), ".tmp");
        EXPECT_EQ(handedSections, originalSections());
        EXPECT_FALSE(std::filesystem::exists(copy)) << "the temporary copy goes with the handler";
    }
}
