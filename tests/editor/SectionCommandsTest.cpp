// The section commands run by the host's undoable executing receiver
// against contexts from the editor's vendor: execute, undo, redo, what the
// viewer is told and what the document holds afterwards.
#include "EditorTestSupport.h"

#include "host/commands/UndoableExecutingReceiver.h"
#include "kvxapp/Document.h"
#include "platform/com/ErrorInfo.h"

using Platform::ComBSTR;
using Platform::ComPtr;

namespace {

// Runs the delete, rename, reorder and change-section commands the way the host does and checks
// each step's effect on document and viewer. SetUp links the pieces: the context vendor is given
// the editor, and the receiver is given the vendor, so commands sent through the receiver can
// reach the editor. Undo and redo are commands as well, sent to the same receiver, which applies
// them to what it ran before. Checks read the section order and titles from the document, and the
// messages, events and navigation from the viewer's record. That record grows during a test, so
// counts cover everything since its start.
class SectionCommandsTest : public EditorTest {
protected:
    void SetUp() override
    {
        receiver = create<IDataChangeCommandReceiver2>(kUndoableReceiverProgId);
        ComPtr<ICommandContextVendor2> vendor = create<ICommandContextVendor2>(kContextVendorProgId);
        ComPtr<IQuillsetEditorContextVendor> extras;
        // The same vendor object is asked for a second interface, the one that accepts the editor.
        // Without the editor set there, commands would get contexts with nothing to work on.
        ASSERT_EQ(extras.queryFrom(vendor.get()), S_OK);
        extras->put_QuillsetEditor(KVXHost::byReference(static_cast<QuillsetEditor*>(editor.get())));
        ASSERT_EQ(receiver->put_CommandContextVendor(vendor.get()), S_OK);
    }

    // Makes a new command each time. An instance remembers what its execution changed, so tests
    // use a separate one for each operation.
    ComPtr<IDataChangeCommand> command(const char16_t* progId) { return create<IDataChangeCommand>(progId); }
    HRESULT run(IDataChangeCommand* command) { return receiver->Receive(command); }
    // Undo is itself a command with no parameters; the receiver picks the step to take back, the
    // latest one first.
    HRESULT undo() { return receiver->Receive(create<IDataChangeCommand>(kUndoCommand2ProgId).get()); }
    HRESULT redo() { return receiver->Receive(create<IDataChangeCommand>(kRedoCommand2ProgId).get()); }

    // Reads the internal section names, not the titles, in the order in which the document holds
    // them.
    std::vector<std::u16string> order() const
    {
        std::vector<std::u16string> names;
        // The qualified call takes the base class's section list, whatever the derived document
        // declares under that name.
        for (KVXApplicationFramework::KVXAppSection* section : document.KVXAppDocument::sections()) {
            const KVXCore::KVXWChar* units = section->toolkitSection()->name();
            names.emplace_back(units);
        }
        return names;
    }
    // Counts recorded viewer calls by the start of their text, so a test can give a whole call or
    // just the method's name.
    size_t calls(const std::string& prefix) const { return viewer->record().count(prefix); }

    ComPtr<IDataChangeCommandReceiver2> receiver;
};

} // namespace

TEST_F(SectionCommandsTest, DeleteAndUndoPutTheSectionBackAndShowIt)
{
    ComPtr<IDataChangeCommand> remove = command(kDeleteSectionCmdProgId);
    setText(remove.get(), SectionCmd_Param_Section, u"sheet_2");
    // Names the section the viewer should show after an undo; here it is the deleted one itself.
    setText(remove.get(), SectionCmd_Param_UndoNavToSection, u"sheet_2");
    EXPECT_EQ(run(remove.get()), S_OK);
    EXPECT_EQ(order(), (std::vector<std::u16string>{u"sheet_1", u"sheet_3"}));
    // Comparing the whole list also proves that the deletion was announced exactly once.
    EXPECT_EQ(sectionMessages(), std::vector<std::string>{"handle(SectionsDeletedMessage: sheet_2)"});

    EXPECT_EQ(undo(), S_OK);
    // Back at its plot order's place, where a save then writes it too.
    EXPECT_EQ(order(), (std::vector<std::u16string>{u"sheet_1", u"sheet_2", u"sheet_3"}));
    EXPECT_EQ(plotOrderOf(second), 2);
    EXPECT_EQ(viewer->currentSectionName(), u"sheet_2");
    EXPECT_EQ(sectionMessages().back(), "handle(SectionsAddedMessage: sheet_2)");

    EXPECT_EQ(redo(), S_OK);
    EXPECT_EQ(order(), (std::vector<std::u16string>{u"sheet_1", u"sheet_3"}));
    EXPECT_TRUE(document.holdsSection(first));
}

TEST_F(SectionCommandsTest, AcrossARenamingSaveAnUndoneDeleteComesBackInItsPlaceAndShowsItsSection)
{
    ComPtr<IDataChangeCommand> remove = command(kDeleteSectionCmdProgId);
    setText(remove.get(), SectionCmd_Param_Section, u"sheet_2");
    // The undo is to show a different section from the one it restores, and it is given here by a
    // name that will no longer be valid when the undo runs.
    setText(remove.get(), SectionCmd_Param_UndoNavToSection, u"sheet_3");
    EXPECT_EQ(run(remove.get()), S_OK);
    // As a save names the sheets anew and numbers them 1 to n.
    first->toolkitSection()->rename(KVXCore::KVXString(u"A1"));
    third->toolkitSection()->rename(KVXCore::KVXString(u"A3"));
    // The third section now has plot order 2, the same as the deleted one had. Undo cannot simply
    // put the old number back, but must end with first, second and third strictly ascending, as
    // checked below.
    third->setPlotOrder(2);
    EXPECT_EQ(undo(), S_OK);
    // The deleted section was outside the document during the renaming and keeps its old name,
    // while its neighbours carry the new ones.
    EXPECT_EQ(order(), (std::vector<std::u16string>{u"com.quorvex.kvx.rIrez_A1", u"sheet_2", u"com.quorvex.kvx.rIrez_A3"}));
    EXPECT_LT(plotOrderOf(first), plotOrderOf(second));
    EXPECT_LT(plotOrderOf(second), plotOrderOf(third));
    // The target was set as sheet_3 but is shown under its new name, so the command must follow
    // the section and not the text.
    EXPECT_EQ(viewer->currentSectionName(), u"com.quorvex.kvx.rIrez_A3");
}

TEST_F(SectionCommandsTest, DeleteOfAnUnknownOrEmptyNameChangesNothing)
{
    // One name that matches nothing and one that is empty. Both answer S_OK, and undo and redo
    // after them must also leave the three sections alone.
    for (const char16_t* name : {u"sheet_9", u""}) {
        ComPtr<IDataChangeCommand> remove = command(kDeleteSectionCmdProgId);
        setText(remove.get(), SectionCmd_Param_Section, name);
        EXPECT_EQ(run(remove.get()), S_OK);
        EXPECT_EQ(undo(), S_OK);
        EXPECT_EQ(redo(), S_OK);
        EXPECT_EQ(order(), (std::vector<std::u16string>{u"sheet_1", u"sheet_2", u"sheet_3"}));
    }
    EXPECT_TRUE(sectionMessages().empty());
}

TEST_F(SectionCommandsTest, UndoOfADeleteWhoseSectionWasPutBackElsewhereChangesNothing)
{
    ComPtr<IDataChangeCommand> remove = command(kDeleteSectionCmdProgId);
    setText(remove.get(), SectionCmd_Param_Section, u"sheet_1");
    EXPECT_EQ(run(remove.get()), S_OK);
    // Puts the section back without the command's knowledge. The undo must notice this, or the
    // document would hold sheet_1 twice.
    document.addSection(first, true, nullptr, false);
    EXPECT_EQ(undo(), S_OK);
    EXPECT_EQ(order(), (std::vector<std::u16string>{u"sheet_1", u"sheet_2", u"sheet_3"}));
}

TEST_F(SectionCommandsTest, AStepThatCannotReachItsSectionAnyMoreSaysSo)
{
    ComPtr<IDataChangeCommand> rename = command(kRenameSectionCmdProgId);
    setText(rename.get(), SectionCmd_Param_Section, u"sheet_3");
    setText(rename.get(), SectionCmd_Param_NewSectionName, u"Attic");
    ComPtr<IDataChangeCommand> reorder = command(kReorderSectionCmdProgId);
    setText(reorder.get(), SectionCmd_Param_Section, u"sheet_2");
    setNumber(reorder.get(), SectionCmd_Param_NewOrder, 7);
    ComPtr<IDataChangeCommand> remove = command(kDeleteSectionCmdProgId);
    setText(remove.get(), SectionCmd_Param_Section, u"sheet_1");
    // Run in the order rename, reorder, delete. Undo goes backwards, so the loop below expects
    // sheet_1 from the delete first, then sheet_2 and sheet_3.
    for (IDataChangeCommand* each : {rename.get(), reorder.get(), remove.get()})
        EXPECT_EQ(run(each), S_OK);
    // Empties the error record so that what is read later can only come from the undo steps.
    Platform::clearErrorInfo();

    // The deleted sheet was put back by someone else; the others have gone.
    document.addSection(first, true, nullptr, true);
    document.removeSection(second, true);
    document.removeSection(third, true);
    // Each undo still answers S_OK; the only sign that it could not be done is the description,
    // which must name both the step and the section.
    for (const char16_t* gone : {u"sheet_1", u"sheet_2", u"sheet_3"}) {
        EXPECT_EQ(undo(), S_OK);
        std::u16string told = Platform::takeErrorDescription();
        EXPECT_NE(told.find(u"undo"), std::u16string::npos) << Platform::toUtf8(told);
        EXPECT_NE(told.find(gone), std::u16string::npos) << Platform::toUtf8(told);
    }
    // Redo starts with the step undone last, the rename of sheet_3, whose section is gone as well.
    EXPECT_EQ(redo(), S_OK);
    EXPECT_NE(Platform::takeErrorDescription().find(u"redo"), std::u16string::npos);

    // A command that changed nothing has nothing to undo, and says nothing.
    ComPtr<IDataChangeCommand> unknown = command(kRenameSectionCmdProgId);
    setText(unknown.get(), SectionCmd_Param_Section, u"sheet_9");
    setText(unknown.get(), SectionCmd_Param_NewSectionName, u"Cellar");
    EXPECT_EQ(run(unknown.get()), S_OK);
    EXPECT_EQ(undo(), S_OK);
    EXPECT_EQ(Platform::takeErrorDescription(), u"");
}

TEST_F(SectionCommandsTest, RenameAndUndoRestoreAndAnnounceTheTitle)
{
    ComPtr<IDataChangeCommand> rename = command(kRenameSectionCmdProgId);
    setText(rename.get(), SectionCmd_Param_Section, u"sheet_3");
    setText(rename.get(), SectionCmd_Param_NewSectionName, u"Attic");
    EXPECT_EQ(run(rename.get()), S_OK);
    EXPECT_EQ(titleOf(third), u"Attic");
    // The event carries the internal section name, which stays the same, and not the title that
    // was changed.
    EXPECT_EQ(calls("AddGroupSetData('SECTION', 'RENAME', BSTR 'sheet_3')"), 1u);
    EXPECT_EQ(calls("FireEventGroup(-1)"), 1u);

    EXPECT_EQ(undo(), S_OK);
    EXPECT_EQ(titleOf(third), u"Roof");
    // The count includes the event from the execution, so 2 means that the undo sent one of its
    // own.
    EXPECT_EQ(calls("AddGroupSetData('SECTION', 'RENAME', BSTR 'sheet_3')"), 2u);
    EXPECT_EQ(redo(), S_OK);
    EXPECT_EQ(titleOf(third), u"Attic");
    // One message each for execute, undo and redo. A changed title is announced with the reorder
    // message.
    EXPECT_EQ(sectionMessages(), std::vector<std::string>(3, "handle(SectionsReorderedMessage: sheet_3)"));

    VARIANT pages;
    VariantInit(&pages);
    // The affected page is the section named in the parameter, handed out as a string that the
    // caller has to clear.
    EXPECT_EQ(rename->get_AffectedPages(&pages), S_OK);
    EXPECT_EQ(KVXHost::describe(pages), "BSTR 'sheet_3'");
    VariantClear(&pages);
}

TEST_F(SectionCommandsTest, RenameWithoutItsParametersOrSectionChangesNothing)
{
    // Has a section but no new name, so there is nothing to rename it to; the undo then finds
    // nothing to restore.
    ComPtr<IDataChangeCommand> incomplete = command(kRenameSectionCmdProgId);
    setText(incomplete.get(), SectionCmd_Param_Section, u"sheet_1");
    EXPECT_EQ(run(incomplete.get()), S_OK);
    EXPECT_EQ(undo(), S_OK);

    ComPtr<IDataChangeCommand> unknown = command(kRenameSectionCmdProgId);
    setText(unknown.get(), SectionCmd_Param_Section, u"sheet_9");
    setText(unknown.get(), SectionCmd_Param_NewSectionName, u"Cellar");
    EXPECT_EQ(run(unknown.get()), S_OK);
    EXPECT_EQ(undo(), S_OK);
    EXPECT_EQ(redo(), S_OK);
    EXPECT_EQ(titleOf(first), u"Ground floor");
    // Neither the incomplete command nor the one with an unknown section may send an event, not
    // even on undo or redo.
    EXPECT_EQ(calls("AddGroupSetData"), 0u);

    // An empty name is no page.
    ComPtr<IDataChangeCommand> unnamed = command(kRenameSectionCmdProgId);
    setText(unnamed.get(), SectionCmd_Param_Section, u"");
    VARIANT pages;
    VariantInit(&pages);
    EXPECT_EQ(unnamed->get_AffectedPages(&pages), S_OK);
    EXPECT_EQ(pages.vt, VT_EMPTY);
}

TEST_F(SectionCommandsTest, ReorderAndUndo)
{
    ComPtr<IDataChangeCommand> reorder = command(kReorderSectionCmdProgId);
    setText(reorder.get(), SectionCmd_Param_Section, u"sheet_1");
    // Plot orders may be fractions, so a section can be placed between two others without
    // renumbering them.
    setNumber(reorder.get(), SectionCmd_Param_NewOrder, 3.5);
    EXPECT_EQ(run(reorder.get()), S_OK);
    EXPECT_EQ(plotOrderOf(first), 3.5);
    EXPECT_EQ(undo(), S_OK);
    EXPECT_EQ(plotOrderOf(first), 1);
    EXPECT_EQ(redo(), S_OK);
    EXPECT_EQ(plotOrderOf(first), 3.5);

    // A plot order of another type is no plot order.
    ComPtr<IDataChangeCommand> wrongType = command(kReorderSectionCmdProgId);
    setText(wrongType.get(), SectionCmd_Param_Section, u"sheet_2");
    // The text "7" is not converted to a number. The command still answers S_OK and the section
    // keeps its order of 2.
    setText(wrongType.get(), SectionCmd_Param_NewOrder, u"7");
    EXPECT_EQ(run(wrongType.get()), S_OK);
    EXPECT_EQ(plotOrderOf(second), 2);
}

TEST_F(SectionCommandsTest, ReorderOfAMissingSectionAndItsUndoChangeNothingEvenWhenItAppears)
{
    ComPtr<IDataChangeCommand> reorder = command(kReorderSectionCmdProgId);
    setText(reorder.get(), SectionCmd_Param_Section, u"sheet_4");
    setNumber(reorder.get(), SectionCmd_Param_NewOrder, 9);
    EXPECT_EQ(run(reorder.get()), S_OK);
    // A section with the missing name turns up between execute and undo. Since the execution found
    // nothing to change, the undo must not touch the newcomer, and its plot order stays 4.
    QvSection* fourth = makeSheet(u"sheet_4", u"Late", 4);
    document.addSection(fourth, true, nullptr, true);
    EXPECT_EQ(undo(), S_OK);
    EXPECT_EQ(plotOrderOf(fourth), 4);
}

TEST_F(SectionCommandsTest, ChangeSectionNavigatesOnlyToAnotherSection)
{
    // sheet_1 is already shown, so none of the three steps may ask the viewer to navigate. A
    // needless request would show up in the record.
    ComPtr<IDataChangeCommand> same = command(kChangeSectionCmdProgId);
    setText(same.get(), SectionCmd_Param_Section, u"sheet_1");
    EXPECT_EQ(run(same.get()), S_OK);
    EXPECT_EQ(undo(), S_OK);
    EXPECT_EQ(redo(), S_OK);
    EXPECT_EQ(calls("put_SectionAsynchronous"), 0u);

    ComPtr<IDataChangeCommand> change = command(kChangeSectionCmdProgId);
    setText(change.get(), SectionCmd_Param_Section, u"sheet_3");
    EXPECT_EQ(run(change.get()), S_OK);
    EXPECT_EQ(viewer->currentSectionName(), u"sheet_3");
    EXPECT_EQ(undo(), S_OK);
    // The undo returns to the section that was shown when the command ran.
    EXPECT_EQ(viewer->currentSectionName(), u"sheet_1");
    EXPECT_EQ(redo(), S_OK);
    EXPECT_EQ(viewer->currentSectionName(), u"sheet_3");
    // Navigation alone changes nothing in the document, so no section message is sent.
    EXPECT_TRUE(sectionMessages().empty());
}

TEST_F(SectionCommandsTest, ChangeSectionShowsItsSectionsUnderTheNamesASaveGaveThem)
{
    ComPtr<IDataChangeCommand> change = command(kChangeSectionCmdProgId);
    setText(change.get(), SectionCmd_Param_Section, u"sheet_3");
    EXPECT_EQ(run(change.get()), S_OK);
    // As a save names the sheets anew.
    first->toolkitSection()->rename(KVXCore::KVXString(u"A1"));
    third->toolkitSection()->rename(KVXCore::KVXString(u"A3"));
    EXPECT_EQ(undo(), S_OK);
    EXPECT_EQ(viewer->currentSectionName(), u"com.quorvex.kvx.rIrez_A1");
    EXPECT_EQ(redo(), S_OK);
    EXPECT_EQ(viewer->currentSectionName(), u"com.quorvex.kvx.rIrez_A3");
}

TEST_F(SectionCommandsTest, ChangeSectionTakesTheShownSectionByName)
{
    // The viewer now answers the question for its current section with a name. The command has to
    // resolve that name to remember where the undo should return to.
    viewer->setReportsSectionByName(true);
    ComPtr<IDataChangeCommand> change = command(kChangeSectionCmdProgId);
    setText(change.get(), SectionCmd_Param_Section, u"sheet_2");
    EXPECT_EQ(run(change.get()), S_OK);
    EXPECT_EQ(viewer->currentSectionName(), u"sheet_2");
    EXPECT_EQ(undo(), S_OK);
    EXPECT_EQ(viewer->currentSectionName(), u"sheet_1");
}

TEST_F(SectionCommandsTest, WithoutAnEditorEveryStepStopsAndStillAnswersOk)
{
    ComPtr<IDataChangeCommand> rename = command(kRenameSectionCmdProgId);
    setText(rename.get(), SectionCmd_Param_Section, u"sheet_1");
    setText(rename.get(), SectionCmd_Param_NewSectionName, u"Cellar");
    // Called directly, without the receiver, to pass a null context. The steps answer S_OK
    // although nothing can be done, and the title proves that nothing was.
    EXPECT_EQ(rename->Execute(nullptr), S_OK);
    EXPECT_EQ(rename->Undo(nullptr), S_OK);
    EXPECT_EQ(rename->Redo(nullptr), S_OK);
    EXPECT_EQ(titleOf(first), u"Ground floor");
}

TEST_F(SectionCommandsTest, ViewStateRestoresOnlyWhatWasCapturedSinceExecute)
{
    // A raw pointer that the test owns: contextVendor hands out a reference, which is released
    // once the vendor has been given the pointer.
    IUnknown* sectionVendor = nullptr;
    ASSERT_EQ(viewer->presenter().editor().contextVendor(&sectionVendor), S_OK);
    ComPtr<ICommandContextVendor2> vendor;
    receiver->get_CommandContextVendor(vendor.put());
    ComPtr<IQuillsetEditorContextVendor> extras;
    extras.queryFrom(vendor.get());
    extras->put_SectionContextVendor(sectionVendor);
    sectionVendor->Release();

    ComPtr<ICommandContext2> context;
    // The test calls the command itself here, so it also has to fetch the context that the
    // receiver would otherwise supply.
    ASSERT_EQ(vendor->Vend(context.put()), S_OK);
    ComPtr<IDataChangeCommand> change = command(kChangeSectionCmdProgId);
    // Gives the editor a view state, so that there is something to capture.
    viewer->presenter().editor().setView(u"plan", u"zoom 1");
    EXPECT_EQ(change->CaptureViewState(context.get()), S_OK);
    EXPECT_EQ(change->RestoreViewState(context.get()), S_OK);
    // Executing drops the state captured before it. The same restore that worked a line earlier
    // therefore fails until a new capture is made.
    EXPECT_EQ(change->Execute(context.get()), S_OK);
    EXPECT_EQ(change->RestoreViewState(context.get()), E_FAIL);
    // Unlike Execute, Undo and Redo, capturing reports a missing context as an error.
    EXPECT_EQ(change->CaptureViewState(nullptr), E_FAIL);
}
