/*
 * Checks the command handlers that the editor puts into the host viewer's command table. The tests
 * register them, look a command up by name and call its handler as the host would, with the
 * viewer, two numbers and a handled flag. The viewer is given the editor beforehand, because the
 * handlers receive nothing but the viewer to start from. Answers and failures set on the viewer's
 * services steer which way a command goes.
 */
#include "LoadedEditorTestSupport.h"

#include "host/interfaces/CommandHandlerMap.h"
#include "QuillsetEditor/editor/HostCommandHandlers.h"

namespace {

class HostCommandsTest : public LoadedEditorTest {
protected:
    HostCommandsTest() { viewer->setEditor(static_cast<QuillsetEditor*>(editor.get())); }
    std::vector<std::u16string> originalSections() { return {u"One", u"Two", u"Model", u"Data"}; }

    // The variant borrows the string from key and must not be cleared, or the string would be
    // freed twice. The result is null for a name that is not in the table.
    CommandHandlerRecord* entry(const char16_t* name)
    {
        Platform::ComBSTR key(name);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = key.get();
        return findCommandHandler(&viewer->commandTable(), v);
    }
    // Calls the first handler of the entry. A missing entry is reported as a test failure and
    // answered with E_FAIL, so the test goes on without using a null pointer.
    HRESULT run(const char16_t* name, SHORT first, LONG second, VARIANT_BOOL* handled)
    {
        CommandHandlerRecord* record = entry(name);
        EXPECT_NE(record, nullptr);
        return record ? record->handlers.at(0)(viewerDispatch(), first, second, handled) : E_FAIL;
    }
};

TEST_F(HostCommandsTest, RegisteringTwiceAppendsEachHandlerAgain)
{
    ASSERT_EQ(editor->registerCommandHandlers(&viewer->commandTable()), S_OK);
    EXPECT_EQ(viewer->commandTable().entries.size(), 16u);
    CommandHandlerRecord* save = entry(u"SAVE");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->id, 978);
    EXPECT_EQ(save->kind, 2);
    EXPECT_EQ(save->firstFlag, 1);
    EXPECT_EQ(save->group, 101);
    // The description is a real string of length 0, not a null one.
    ASSERT_NE(save->description, nullptr);
    EXPECT_EQ(SysStringLen(save->description), 0u);
    ASSERT_EQ(editor->registerCommandHandlers(&viewer->commandTable()), S_OK);
    // Registering again finds the 16 names already there and adds no entry; what grows is each
    // entry's handler list, from one to two equal handlers.
    EXPECT_EQ(viewer->commandTable().entries.size(), 16u);
    for (auto& named : viewer->commandTable().entries) {
        ASSERT_EQ(named.second->handlers.size(), 2u) << Platform::toUtf8(named.first.str());
        EXPECT_EQ(named.second->handlers[0], named.second->handlers[1]);
    }
    EXPECT_EQ(entry(u"CLOSE"), nullptr);
    // Names are matched with their case: SAVE is found above, save is not.
    EXPECT_EQ(entry(u"save"), nullptr);
}

TEST_F(HostCommandsTest, MarkupToolsWithCode988NeverCaptures)
{
    editor->registerCommandHandlers(&viewer->commandTable());
    // The flag starts as true so that the handler's own writing of false can be seen.
    VARIANT_BOOL handled = VARIANT_TRUE;
    EXPECT_EQ(run(u"MARKUPTOOLS", 988, 9, &handled), S_FALSE);
    EXPECT_EQ(handled, VARIANT_FALSE);
    EXPECT_EQ(run(u"MARKUPTOOLS", 0, 4, &handled), S_FALSE);
}

TEST_F(HostCommandsTest, SaveRunsSaveAsWhenTheHostAsksAndLeavesHandledAlone)
{
    editor->registerCommandHandlers(&viewer->commandTable());
    VARIANT minusOne;
    VariantInit(&minusOne);
    minusOne.vt = VT_I4;
    minusOne.lVal = -1;
    // The host answers the save-as question with -1, which turns SAVE into a save under a new
    // name.
    viewer->services().setAnswer(kServiceSaveAsRequested, minusOne);
    std::string target = scratch().file("copy.kvx");
    scripted.answerSaveDialog(Platform::toUtf16(target));
    // Seven is neither VARIANT_TRUE, -1, nor VARIANT_FALSE, 0, so a write of either value would
    // show.
    VARIANT_BOOL handled = 7;
    EXPECT_EQ(run(u"SAVE", 0, 0, &handled), S_OK);
    EXPECT_EQ(handled, 7) << "save as leaves the flag unwritten";
    EXPECT_EQ(scripted.saveDialogs().size(), 1u);
    EXPECT_EQ(reopened(target), originalSections());
}

TEST_F(HostCommandsTest, ASaveThatCannotReachTheHostIsAFailureAndIsReported)
{
    editor->registerCommandHandlers(&viewer->commandTable());
    // When the question itself fails, SAVE has to report the failure and not fall back to an
    // ordinary save.
    viewer->services().setFailure(kServiceSaveAsRequested, E_FAIL);
    VARIANT_BOOL handled = VARIANT_FALSE;
    EXPECT_TRUE(FAILED(run(u"SAVE", 0, 0, &handled)));
    VARIANT_BOOL declined = VARIANT_FALSE;
    // NEW with the application declining makes nothing.
    VARIANT zero;
    VariantInit(&zero);
    zero.vt = VT_I4;
    zero.lVal = 0;
    // An answer of zero means the application declines. NEW then returns S_FALSE, which is no
    // failure, unlike the SAVE above.
    viewer->services().setAnswer(kServiceNewDocument, zero);
    EXPECT_EQ(run(u"NEW", 0, 0, &declined), S_FALSE);
}

TEST_F(HostCommandsTest, UndoAndRedoStepTheEditorsHistory)
{
    editor->registerCommandHandlers(&viewer->commandTable());
    // The rename gives the history one step, which UNDO takes back and REDO applies again.
    ASSERT_EQ(editor->renameSection(Platform::ComBSTR(u"S1"), Platform::ComBSTR(u"Ground plan")), S_OK);
    ASSERT_NE(titled(u"Ground plan"), nullptr);
    VARIANT_BOOL handled = VARIANT_TRUE;
    EXPECT_EQ(run(u"UNDO", 0, 0, &handled), S_OK);
    EXPECT_EQ(handled, VARIANT_FALSE);
    EXPECT_EQ(titled(u"Ground plan"), nullptr);
    EXPECT_EQ(run(u"REDO", 0, 0, &handled), S_OK);
    EXPECT_NE(titled(u"Ground plan"), nullptr);
}

} // namespace
