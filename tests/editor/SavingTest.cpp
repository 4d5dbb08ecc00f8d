// Saving a loaded document: the plain save over the original, save as
// through the scripted save dialog, the lock, failures part way, new
// packages and chosen sections. Every package written is checked by
// Python's zipfile, xmllint and unzip, and read back by the host.
#include "LoadedEditorTestSupport.h"

#include "host/servers/DialogAnswers.h"
#include "host/servers/MarkupEditorManager.h"
#include "host/servers/ServiceHandlers.h"
#include "kvxcore/streams/BufferStream.h"
#include "platform/com/ErrorInfo.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using Platform::ComBSTR;
using Platform::ComPtr;

namespace {

// Drives the editor's save entry points on a loaded package and checks what they leave on disk, in
// the document's flags and in the viewer. Where a save may ask something, the test queues the
// dialog, message-box or warning answers first, because the save call takes them while it runs;
// afterwards it reads the recorded requests to see what was asked and how often. Finished packages
// go through expectSound for their structure and through reopened for their section titles in
// order. Tests of refused or cancelled saves look at the opposite side: no new file, the same
// titles, and pending history still pending.
class SavingTest : public LoadedEditorTest {
protected:
    // The checks every saved package passes.
    void expectSound(const std::string& path)
    {
        kvxziptest::CommandResult checked = check(path);
        EXPECT_EQ(checked.status, 0) << checked.output;
        // With -t unzip reads every entry and verifies its checksum, and -qq keeps it silent
        // unless something is wrong, so the output makes a useful failure message. The quotes let
        // the path contain spaces, but not a single quote.
        kvxziptest::CommandResult unzip = kvxziptest::runCommand("unzip -tqq '" + path + "'");
        EXPECT_EQ(unzip.status, 0) << unzip.output;
    }
    // The titles of the loaded package in document order. Comparing against them after a failed
    // save shows that no section was lost and that no history section stayed behind.
    std::vector<std::u16string> originalSections() { return {u"One", u"Two", u"Model", u"Data"}; }
    // Tells a replaced file from one rewritten in place: a rename puts another inode under the
    // same path, while writing into the existing file keeps its inode. A path that cannot be
    // examined gives 0.
    static ino_t inodeOf(const std::string& path)
    {
        // The struct keyword is needed because the function stat hides the type of the same name.
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    }
    std::u16string wide(const std::string& path) { return Platform::toUtf16(path); }
    // True only when all five state flags are down, as a save to a new place through the dialog
    // leaves them. The online save is the contrast: it has to leave such flags set.
    bool flagsClear()
    {
        DocumentEditor* d = documentEditor();
        return !d->getLockFailed() && !d->getOlderVersion() && !d->getConvertedLegacy() && !d->getHistoryPending() &&
               !d->getUpgradeInPlace();
    }
};

// Writes beyond the size given fail (EFBIG) while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write past
        // the limit returns an error instead, so this has to come before the limit is lowered.
        _signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &_previous);
        rlimit limit = _previous;
        // Only the soft limit changes. The hard limit keeps its value, which lets the destructor
        // raise the soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the signal handler returns; in the other order a write in
        // between could still end the process.
        setrlimit(RLIMIT_FSIZE, &_previous);
        std::signal(SIGXFSZ, _signal);
    }

private:
    rlimit _previous;
    void (*_signal)(int);
};

} // namespace

TEST_F(SavingTest, PlainSaveReplacesTheOriginalThroughARenameAndKeepsTheLock)
{
    ASSERT_EQ(sectionTitles(), originalSections());
    ASSERT_EQ(editor->lockDocumentFile(), S_OK);
    ASSERT_TRUE(editor->holdsLock());
    // Gives the save a visible change, so the read-back below can tell the new package from the
    // old one.
    ASSERT_EQ(editor->renameSection(ComBSTR(u"S1"), ComBSTR(u"Ground plan")), S_OK);
    ino_t before = inodeOf(packagePath);
    ASSERT_EQ(editor->doSave(true, true), S_OK);
    EXPECT_NE(inodeOf(packagePath), before) << "written beside and renamed into place";
    EXPECT_TRUE(editor->holdsLock());
    EXPECT_TRUE(scripted.saveDialogs().empty());
    // Starts as true so that the check passes only if getModified really stores false.
    VARIANT_BOOL modified = VARIANT_TRUE;
    editor->getModified(&modified);
    EXPECT_EQ(modified, VARIANT_FALSE);
    ASSERT_NE(titled(u"Ground plan"), nullptr);
    EXPECT_TRUE(titled(u"Ground plan")->changeState()->lastSaved());
    expectSound(packagePath);
    EXPECT_EQ(reopened(packagePath), (std::vector<std::u16string>{u"Ground plan", u"Two", u"Model", u"Data"}));
    // The resources not yet read still come from the file the document was
    // opened from: a second save is as complete as the first.
    ASSERT_EQ(editor->doSave(true, true), S_OK);
    expectSound(packagePath);
    EXPECT_EQ(reopened(packagePath), (std::vector<std::u16string>{u"Ground plan", u"Two", u"Model", u"Data"}));
}

TEST_F(SavingTest, AFolderNameReopensTheDialogInThatFolder)
{
    // The first answer names an existing folder, the second a file in it without an extension. So
    // the dialog must come up twice, the second time opened in that folder with an empty name, and
    // "plans/copy" must end up as "plans/copy.kvx".
    std::string folder = scratch().file("plans");
    std::filesystem::create_directory(folder);
    scripted.answerSaveDialog(wide(folder));
    scripted.answerSaveDialog(wide(folder + "/copy"));
    ASSERT_EQ(editor->doSaveAs(true, nullptr, true), S_OK);
    ASSERT_EQ(scripted.saveDialogs().size(), 2u);
    EXPECT_EQ(scripted.saveDialogs()[0].request.fileName, u"plan.kvx");
    EXPECT_EQ(scripted.saveDialogs()[0].request.title, u"Save As");
    EXPECT_EQ(scripted.saveDialogs()[1].request.initialFolder, wide(folder + "/"));
    EXPECT_TRUE(scripted.saveDialogs()[1].request.fileName.empty());
    std::string saved = folder + "/copy.kvx";
    expectSound(saved);
    EXPECT_EQ(reopened(saved), originalSections());
    EXPECT_EQ(viewer->fileName(), wide(saved));
    EXPECT_TRUE(flagsClear());
    EXPECT_TRUE(viewer->record().contains("RequestService(39, BOOL 0)"));
}

TEST_F(SavingTest, AnExistingFileIsReplacedOnlyAfterYes)
{
    std::string other = scratch().file("other.kvx");
    // The content is no package, so expectSound can pass on this path only once the file has
    // really been replaced.
    kvxWriteFile(other, "keep me");
    // The four answers are taken in turn: the dialog names the file, No sends the user back to the
    // dialog, the same name is given again, and Yes lets the save go on. Hence two message boxes
    // for one save.
    scripted.answerSaveDialog(wide(other));
    scripted.answerMessageBox(IDNO);
    scripted.answerSaveDialog(wide(other));
    scripted.answerMessageBox(IDYES);
    ASSERT_EQ(editor->doSaveAs(true, nullptr, true), S_OK);
    ASSERT_EQ(scripted.messageBoxes().size(), 2u);
    EXPECT_EQ(scripted.messageBoxes()[0].text, wide(other) + u" already exists.\nDo you want to replace it?");
    EXPECT_EQ(scripted.messageBoxes()[0].style, MB_ICONWARNING | MB_YESNO);
    expectSound(other);
    EXPECT_EQ(reopened(other), originalSections());
}

TEST_F(SavingTest, CancellingLeavesNoFileBehind)
{
    scripted.cancelSaveDialog();
    EXPECT_EQ(editor->doSaveAs(true, nullptr, true), S_FALSE);

    // Cancelled after the write probe made the file: the probe's file goes.
    std::string fresh = scratch().file("fresh.kvx");
    // Pending history makes the save raise a warning after the file has been chosen. That gives
    // the test a point to cancel at which lies behind the write probe.
    documentEditor()->setHistoryPending(1);
    // The length counts the four characters of the text without its terminating zero.
    documentEditor()->setHistoryStream(new KVXCore::KVXBufferInputStream("<h/>", 4));
    scripted.answerSaveDialog(wide(fresh));
    KVXHost::cancelWarning(scripted);
    EXPECT_EQ(editor->doSaveAs(true, nullptr, true), S_FALSE);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(sectionTitles(), originalSections());
    // The cancelled save must not use up the history; it stays pending for the next attempt.
    EXPECT_TRUE(documentEditor()->getHistoryPending());
}

TEST_F(SavingTest, ASymbolCatalogTargetIsRefusedBeforeAnythingIsWritten)
{
    std::u16string catalog = QuillsetEditorImp::symbolCatalogFolder();
    ASSERT_EQ(catalog, wide(scratch().file("appdata")) + u"/Quorvex/Folivant/3.0/userdata/symbol catalogs");
    std::filesystem::create_directories(Platform::toUtf8(catalog));
    std::u16string inside = catalog + u"/mine.kvx";
    // With history pending, a save that got as far as preparing the document would show the
    // warning or add a section. Both are checked below, so they prove that the refusal comes
    // earlier.
    documentEditor()->setHistoryPending(1);
    documentEditor()->setHistoryStream(new KVXCore::KVXBufferInputStream("<h/>", 4));
    // The raw save has no dialog to go back to and returns the refusal as an error code.
    EXPECT_EQ(editor->save(VARIANT_TRUE, ComBSTR(inside)), E_INVALIDARG);

    // Through the dialog the same target leads to a message box naming the folder and then to the
    // dialog again. The second answer cancels it, which is why the result is S_FALSE and not an
    // error.
    scripted.answerSaveDialog(inside);
    scripted.cancelSaveDialog();
    EXPECT_EQ(editor->doSaveAs(true, nullptr, true), S_FALSE);
    ASSERT_EQ(scripted.messageBoxes().size(), 1u);
    EXPECT_NE(scripted.messageBoxes()[0].text.find(catalog), std::u16string::npos);
    EXPECT_FALSE(std::filesystem::exists(Platform::toUtf8(inside)));
    EXPECT_EQ(sectionTitles(), originalSections()) << "no history section was added";
    EXPECT_EQ(scripted.dialogs().size(), 0u) << "the history warning never came up";

    // Without a local application-data folder every save is refused.
    ScopedEnv noData("XDG_DATA_HOME", nullptr);
    // Both variables have to go, because the data folder is found through XDG_DATA_HOME or,
    // failing that, below HOME.
    ScopedEnv noHome("HOME", nullptr);
    EXPECT_EQ(editor->save(VARIANT_TRUE, ComBSTR(wide(scratch().file("anywhere.kvx")))), E_INVALIDARG);
}

TEST_F(SavingTest, ASaveThatWritesNothingTellsWhyInTheErrorRecord)
{
    // Taking the description also empties the record, so each call sees only what the save just
    // before it left there.
    auto told = [] { return Platform::toUtf8(Platform::takeErrorDescription()); };
    const std::string missing = scratch().file("absent/plan.kvx");
    EXPECT_EQ(editor->saveDocumentAs(ComBSTR(wide(missing))), E_FAIL);
    EXPECT_EQ(told(), missing + ": No such file or directory");

    // Deleting all sections leaves a document that has nothing to write. The array belongs to the
    // test and is cleared after the call.
    VARIANT every = textArray(sectionNames());
    ASSERT_EQ(editor->deleteSections(every), S_OK);
    VariantClear(&every);
    const std::string empty = scratch().file("empty.kvx");
    EXPECT_EQ(editor->saveDocumentAs(ComBSTR(wide(empty))), E_FAIL);
    EXPECT_EQ(told(), empty + ": The document is empty (no sections)");
    // The undo brings the sections back, so the next saves are not refused for an empty document.
    ASSERT_EQ(transmit(kUndoCommand2ProgId), S_OK);

    scripted.cancelSaveDialog();
    // An empty name sends the save to the dialog instead of failing.
    EXPECT_EQ(editor->saveDocumentAs(ComBSTR(u"")), S_FALSE);
    EXPECT_EQ(told(), "the save dialog was cancelled");

    // A plain save refused, then the save as it falls back on cancelled:
    // the refusal comes first.
    ScopedEnv noData("XDG_DATA_HOME", nullptr);
    ScopedEnv noHome("HOME", nullptr);
    scripted.cancelSaveDialog();
    // Two outcomes end up in one description: the refusal of the plain save with its path, then
    // the cancelled dialog, joined by "; then". The result code is that of the last step, S_FALSE.
    EXPECT_EQ(editor->doSave(false, true), S_FALSE);
    EXPECT_EQ(told(), Platform::toUtf8(document->path()) + ": without the local application-data folder every place counts as the "
                                    "symbol-catalog folder, where documents are not saved; then the save dialog "
                                    "was cancelled");
    EXPECT_EQ(told(), "") << "taken once";
}

TEST_F(SavingTest, ADocumentThatCouldNotBeLockedGoesToTheDialog)
{
    // Stands for a document whose file could not be locked at loading. A plain save then must not
    // write over the original, but asks for a name, and the document moves to the copy.
    documentEditor()->setLockFailed(1);
    std::string copy = scratch().file("unlocked.kvx");
    scripted.answerSaveDialog(wide(copy));
    ASSERT_EQ(editor->doSave(true, true), S_OK);
    ASSERT_EQ(scripted.saveDialogs().size(), 1u);
    expectSound(copy);
    EXPECT_TRUE(flagsClear());
    EXPECT_EQ(document->path(), wide(copy));
}

TEST_F(SavingTest, AWriteThatFailsPartWayLeavesTheOriginalAndTheDocumentSavable)
{
    std::string original = kvxReadFile(packagePath);
    // The original has to be well above the 1024 bytes allowed below; a package that fitted within
    // the limit would be written without an error.
    ASSERT_GT(original.size(), 2048u);
    documentEditor()->setHistoryPending(1);
    documentEditor()->setHistoryStream(new KVXCore::KVXBufferInputStream("<history/>", 10));
    std::string target = scratch().file("limited.kvx");
    {
        // The inner block ends the limit before the checks, so that they and the final save can
        // write without it.
        FileSizeLimit limit(1024);
        // The first call aims at the document's own path, the second at a new one. Failing must
        // keep the old bytes in the one case and leave no partial file in the other.
        EXPECT_EQ(editor->save(VARIANT_FALSE, nullptr), E_FAIL);
        EXPECT_EQ(editor->save(VARIANT_TRUE, ComBSTR(wide(target))), E_FAIL);
    }
    EXPECT_EQ(kvxReadFile(packagePath), original);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(sectionTitles(), originalSections()) << "the history section went again";
    EXPECT_TRUE(documentEditor()->getHistoryPending());

    // The same document to the same target, now without the limit: the failed attempts must have
    // left both the sections and the history stream usable.
    ASSERT_EQ(editor->saveDocumentAs(ComBSTR(wide(target))), S_OK);
    // The extra argument makes the check print manifest contents too, where the pending history
    // text has to appear. That proves the stream was still read from its beginning after two
    // failed saves.
    kvxziptest::CommandResult checked = check(target, true);
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("MANIFEST <history/>"), std::string::npos) << checked.output;
}

TEST_F(SavingTest, RawSaveNeedsAPath)
{
    // A plain raw save takes its target from the document, so an empty path leaves it none. The
    // second call asks for a named target but passes no name, and fails as well.
    document->setFilePath(u"");
    EXPECT_EQ(editor->save(VARIANT_FALSE, nullptr), E_FAIL);
    EXPECT_EQ(editor->save(VARIANT_TRUE, nullptr), E_FAIL);
}

TEST_F(SavingTest, TheOnlineSaveKeepsTheDocumentsState)
{
    // Four flags are raised so that a save which cleared them, as the save through the dialog
    // does, would be noticed.
    documentEditor()->setLockFailed(1);
    documentEditor()->setOlderVersion(1);
    documentEditor()->setConvertedLegacy(1);
    documentEditor()->setUpgradeInPlace(1);
    // Holds for one save only: the viewer keeps its empty file name this time, and the editor
    // drops the setting again by itself.
    editor->setSkipFileNameUpdate(true);
    std::string online = scratch().file("online.kvx");
    // The target is passed in, so no dialog answer is queued. The copy is written, yet the
    // document still belongs to its original path.
    ASSERT_EQ(editor->doSaveAs(false, ComBSTR(wide(online)), true), S_OK);
    expectSound(online);
    EXPECT_FALSE(editor->skipFileNameUpdate());
    EXPECT_TRUE(viewer->fileName().empty());
    EXPECT_EQ(document->path(), wide(packagePath));
    DocumentEditor* d = documentEditor();
    EXPECT_TRUE(d->getLockFailed() && d->getOlderVersion() && d->getConvertedLegacy() && d->getUpgradeInPlace());
}

TEST_F(SavingTest, AFailingServiceHandlerFailsTheSaveAs)
{
    // The error must come back unchanged and before the user is asked for a name, so no dialog may
    // have been shown.
    KVXHost::QvViewerUtility::settings().serviceHandlerOf = E_NOINTERFACE;
    EXPECT_EQ(editor->doSaveAs(true, nullptr, true), E_NOINTERFACE);
    EXPECT_TRUE(scripted.saveDialogs().empty());
}

TEST_F(SavingTest, AShortNameGetsItsExtension)
{
    // The current folder belongs to the whole process. It is put back after the save so that later
    // tests resolve relative paths as before.
    std::filesystem::path before = std::filesystem::current_path();
    // The dialog opens in the document's folder, which becomes current.
    scripted.answerSaveDialog(u"a");
    ASSERT_EQ(editor->doSaveAs(true, nullptr, true), S_OK);
    std::filesystem::current_path(before);
    expectSound(scratch().file("a.kvx"));
}

TEST_F(SavingTest, ChosenSectionsAreWrittenInPlotOrder)
{
    std::string chosen = scratch().file("chosen.kvx");
    // The type tag is tested here, not the content: S1 exists, but the array is refused until its
    // tag is plain VT_SAFEARRAY, as set for the calls below.
    VARIANT wrongType = textArray({u"S1"});
    EXPECT_EQ(editor->writePackage(ComBSTR(wide(chosen)), wrongType), E_FAIL);
    VariantClear(&wrongType);

    VARIANT unknown = textArray({u"nothing"});
    // Now the tag is accepted and the name matches no section, which must fail without creating a
    // file.
    unknown.vt = VT_SAFEARRAY;
    EXPECT_EQ(editor->writePackage(ComBSTR(wide(chosen)), unknown), E_FAIL);
    VariantClear(&unknown);
    EXPECT_FALSE(std::filesystem::exists(chosen));

    // Plot order comes first and ties keep the order of the names passed in. M has 1 and leads; S1
    // and S2 share 5, and since the array lists S2 before S1 the package reads Model, Two, One.
    section(u"S1")->setPlotOrder(5);
    section(u"S2")->setPlotOrder(5);
    section(u"M")->setPlotOrder(1);
    VARIANT names = textArray({u"S2", u"S1", u"M"});
    names.vt = VT_SAFEARRAY;
    ASSERT_EQ(editor->writePackage(ComBSTR(wide(chosen)), names), S_OK);
    // The array is the caller's again at once.
    VariantClear(&names);
    expectSound(chosen);
    EXPECT_EQ(reopened(chosen), (std::vector<std::u16string>{u"Model", u"Two", u"One"}));
}

TEST_F(SavingTest, ANewPackageReplacesThePreviousOne)
{
    std::u16string first = editor->fileNew();
    ASSERT_FALSE(first.empty());
    kvxziptest::CommandResult checked = check(Platform::toUtf8(first));
    EXPECT_EQ(checked.status, 0) << checked.output;
    // Making the second package removes the file of the first, so a path returned by fileNew is
    // valid only until the next call.
    std::u16string second = editor->fileNew();
    EXPECT_FALSE(std::filesystem::exists(Platform::toUtf8(first)));
    EXPECT_TRUE(std::filesystem::exists(Platform::toUtf8(second)));
}

TEST_F(SavingTest, LockingAgainLeavesOneHandle)
{
    ASSERT_EQ(editor->lockDocumentFile(), S_OK);
    ASSERT_EQ(editor->lockDocumentFile(), S_OK);
    // Asks for write access while sharing everything the lock could need, so only the lock itself
    // can make the open fail.
    HANDLE writer = CreateFileW(wide(packagePath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "the lock holds";
    // One unlock has to undo two locks. Had the second lock call opened another handle without
    // closing the first, the open below would still fail.
    ASSERT_EQ(editor->unlockDocumentFile(), S_OK);
    writer = CreateFileW(wide(packagePath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE) << "no handle was left open";
    CloseHandle(writer);

    document->setFilePath(Platform::toUtf16(scratch().file("gone.kvx")));
    // A file that is not there cannot be locked, but the call still answers S_OK. The failure
    // shows only in the flag, which later sends a plain save to the dialog.
    EXPECT_EQ(editor->lockDocumentFile(), S_OK);
    EXPECT_TRUE(documentEditor()->getLockFailed());
}

TEST_F(SavingTest, SaveEventsCancelOrRedirectTheSave)
{
    KVXHost::QvMarkupEditorManager::settings().onSaveAs = [](BSTR*, IQvCancelFlag* flag) {
        flag->put_Value(VARIANT_TRUE);
    };
    std::vector<LONG> statuses;
    KVXHost::QvMarkupEditorManager::settings().onSaveComplete = [&](BSTR, LONG status) {
        statuses.push_back(status);
    };
    std::string elsewhere = scratch().file("elsewhere.kvx");
    EXPECT_EQ(editor->saveDocumentAs(ComBSTR(wide(elsewhere))), S_FALSE);
    // The completion event comes for a cancelled save too, with status 0; the successful save
    // below reports -1, the value of VARIANT_TRUE.
    EXPECT_EQ(statuses, std::vector<LONG>{0});
    EXPECT_FALSE(std::filesystem::exists(elsewhere));

    // A plain save's handler hands back another name: the save goes there.
    std::u16string redirected = wide(elsewhere);
    // The name is passed in and out, so the handler frees the string it received before putting
    // its own in place. The cancelling save-as handler is still installed, yet this plain save
    // succeeds.
    KVXHost::QvMarkupEditorManager::settings().onSave = [&](BSTR* name, IQvCancelFlag*) {
        SysFreeString(*name);
        *name = SysAllocString(redirected.c_str());
    };
    ASSERT_EQ(editor->saveDocument(), S_OK);
    EXPECT_EQ(statuses, (std::vector<LONG>{0, -1}));
    expectSound(elsewhere);
}

TEST_F(SavingTest, AnUpgradeInPlaceIsConfirmedFirst)
{
    documentEditor()->setOlderVersion(1);
    documentEditor()->setUpgradeInPlace(1);
    std::string original = kvxReadFile(packagePath);
    // Cancelling the warning must end the save before the original is touched; its bytes are
    // compared below.
    KVXHost::cancelWarning(scripted);
    EXPECT_EQ(editor->doSave(true, false), S_FALSE);
    ASSERT_EQ(scripted.dialogs().size(), 1u);
    EXPECT_EQ(kvxReadFile(packagePath), original);
    // Confirms and also ticks the suppression. Three saves therefore show two warnings: one
    // cancelled, one confirmed, none for the last.
    KVXHost::confirmWarning(scripted, true);
    EXPECT_EQ(editor->doSave(true, false), S_OK);
    // Suppressed from now on.
    EXPECT_EQ(editor->doSave(true, false), S_OK);
    EXPECT_EQ(scripted.dialogs().size(), 2u);
}

TEST_F(SavingTest, SavingAsTheLockedFileItselfReplacesIt)
{
    ASSERT_EQ(editor->lockDocumentFile(), S_OK);
    // The chosen target is the file the editor itself holds locked. Its own lock must not stand in
    // the way of the replacement, and it must be held again afterwards.
    scripted.answerSaveDialog(wide(packagePath));
    scripted.answerMessageBox(IDYES);
    ASSERT_EQ(editor->doSaveAs(true, nullptr, true), S_OK);
    expectSound(packagePath);
    EXPECT_EQ(reopened(packagePath), originalSections());
    EXPECT_TRUE(editor->holdsLock());
}

TEST_F(SavingTest, AnUnwritableChoiceIsExplainedAndAskedAgain)
{
    scripted.answerSaveDialog(wide(scratch().file("no/such/folder/x.kvx")));
    scripted.cancelSaveDialog();
    EXPECT_EQ(editor->doSaveAs(true, nullptr, true), S_FALSE);
    ASSERT_EQ(scripted.messageBoxes().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ(scripted.messageBoxes()[0].text.rfind(u"The folder does not exist.", 0), 0u);
    // The second dialog is the one asked again after the message; cancelling it ends the save with
    // S_FALSE.
    EXPECT_EQ(scripted.saveDialogs().size(), 2u);
}

TEST_F(SavingTest, TheSheetShownStaysShownThroughASave)
{
    // The writer gives every section a new name; the viewer follows them.
    QvSection* two = titled(u"Two");
    ASSERT_NE(two, nullptr);
    // Taken before the save, because the same section object answers with its new name afterwards.
    const std::u16string before = wide(two->toolkitSection()->name().toUTF8<std::string>());
    VARIANT shown;
    VariantInit(&shown);
    shown.vt = VT_BSTR;
    shown.bstrVal = SysAllocString(before.c_str());
    ASSERT_EQ(viewer->put_SectionAsynchronous(shown), S_OK);
    VariantClear(&shown);
    ASSERT_EQ(editor->doSave(true, true), S_OK);
    const std::u16string after = wide(two->toolkitSection()->name().toUTF8<std::string>());
    // The checks below mean something only if the save really changed the name, so the test stops
    // here otherwise.
    ASSERT_NE(after, before);
    // The shown section is still the same object, findable under the new name and no longer under
    // the old one.
    EXPECT_EQ(viewer->currentSection(), two);
    EXPECT_EQ(viewer->currentSectionName(), after);
    EXPECT_EQ(viewer->findSection(after), two);
    EXPECT_EQ(viewer->findSection(before), nullptr);
}
