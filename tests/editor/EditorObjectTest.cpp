// The editor object bound to a loaded document: what binding wires, the
// requests it turns into commands and groups, and the state that follows
// the receivers.
#include "LoadedEditorTestSupport.h"

#include "QuillsetEditor/commands/DataChangeCommandImpl.h"

#include "host/MessageSpy.h"
#include "host/servers/HostFrame.h"
#include "host/servers/MetaDataFactory.h"
#include "host/servers/TempFileManager.h"

using Platform::ComBSTR;
using Platform::ComPtr;

namespace {

class EditorObjectTest : public LoadedEditorTest {};

} // namespace

TEST_F(EditorObjectTest, BindingWiresAndUnbindingUnwiresEveryReceiver)
{
    // The transmitter is fetched once, before the release, so the receiver counts before and after
    // are taken from the same object.
    KVXHost::DataChangeCommandTransmitter* sender = transmitter();
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->receiverCount(), 2u);
    EXPECT_EQ(receiver()->sinkCount(), 1u);
    ASSERT_NE(editor->undoRedoStateReceiver(), nullptr);
    ComPtr<ICommandContextVendor2> vendor;
    receiver()->get_CommandContextVendor(vendor.put());
    ComPtr<IQuillsetEditorContextVendor> extras;
    ASSERT_EQ(extras.queryFrom(vendor.get()), S_OK);
    VARIANT bound;
    EXPECT_EQ(extras->get_QuillsetEditor(&bound), S_OK);
    // The context hands out the editor as an untyped pointer to its QuillsetEditor base. The cast
    // matters because a base of a class with several bases can sit at another address than the
    // object itself.
    EXPECT_EQ(bound.byref, static_cast<QuillsetEditor*>(editor.get()));
    EXPECT_EQ(editor->getDocument(), document.get());

    EXPECT_EQ(editor->releaseDocument(document.get()), S_OK);
    EXPECT_EQ(sender->receiverCount(), 0u);
    EXPECT_EQ(receiver()->sinkCount(), 0u);
    EXPECT_EQ(editor->undoRedoStateReceiver(), nullptr);
    EXPECT_EQ(editor->getDocument(), nullptr);
    // After the release the vendor still answers, but with S_FALSE. That is a success code, so a
    // caller testing with SUCCEEDED would take the result for an editor; it has to compare with
    // S_OK.
    EXPECT_EQ(extras->get_QuillsetEditor(&bound), S_FALSE);
}

TEST_F(EditorObjectTest, DeletingSeveralSectionsIsOneStepWithDirtyStateAndUndoEnabling)
{
    // The document starts with S1, S2, M and D in that order, so taking out S1 and M leaves S2 and
    // D.
    VARIANT names = textArray({u"S1", u"M"});
    ASSERT_EQ(editor->deleteSections(names), S_OK);
    VariantClear(&names);
    EXPECT_EQ(sectionNames(), (std::vector<std::u16string>{u"S2", u"D"}));
    // Two sections went, yet the undo depth is 1, because the deletions are gathered in one group.
    EXPECT_EQ(receiver()->undoDepth(), 1u);
    VARIANT_BOOL modified = VARIANT_FALSE;
    editor->getModified(&modified);
    EXPECT_EQ(modified, VARIANT_TRUE);
    EXPECT_TRUE(enabled(u"UNDO"));
    EXPECT_FALSE(enabled(u"REDO"));

    // A single undo request has to bring both sections back, which also empties the undo side and
    // fills the redo side.
    ASSERT_EQ(transmit(kUndoCommand2ProgId), S_OK);
    // A group is undone last command first; each section goes back to the
    // place its plot order gives it.
    EXPECT_EQ(sectionNames(), (std::vector<std::u16string>{u"S1", u"S2", u"M", u"D"}));
    EXPECT_FALSE(enabled(u"UNDO"));
    EXPECT_TRUE(enabled(u"REDO"));
    // Undo shows the section that was shown when the sections went.
    EXPECT_EQ(viewer->currentSectionName(), u"S1");
}

TEST_F(EditorObjectTest, RenameMarksItsSectionChangedAndRefusesATitleInUse)
{
    // Sections are addressed by name, not by title. S1 keeps its name when its title becomes Plan,
    // which is why the lookups below still find it under S1.
    ASSERT_EQ(editor->renameSection(ComBSTR(u"S1"), ComBSTR(u"Plan")), S_OK);
    KVXCore::KVXString title;
    section(u"S1")->getTitle(&title);
    EXPECT_EQ(title, KVXCore::KVXString(u"Plan"));
    // The renamed section carries one change mark and its neighbour none, so a rename does not
    // mark the whole document as changed.
    EXPECT_EQ(section(u"S1")->changeState()->marks(), 1);
    EXPECT_EQ(section(u"S2")->changeState()->marks(), 0);

    // A title already in use is reported to the user in a message box and answered with S_FALSE,
    // so the refusal passes a FAILED test unnoticed.
    EXPECT_EQ(editor->renameSection(ComBSTR(u"S2"), ComBSTR(u"Plan")), S_FALSE);
    ASSERT_EQ(scripted.messageBoxes().size(), 1u);
    EXPECT_EQ(scripted.messageBoxes()[0].caption, u"Folivant");
    EXPECT_NE(scripted.messageBoxes()[0].text.find(u"Name Collision, Please change another name!"),
              std::u16string::npos);
    // Another case is another title.
    EXPECT_EQ(editor->renameSection(ComBSTR(u"S2"), ComBSTR(u"PLAN")), S_OK);
    // An empty title is refused with a real failure code, unlike the collision above.
    EXPECT_EQ(editor->renameSection(ComBSTR(u"S2"), ComBSTR(u"")), E_FAIL);
    // Four renames were asked for. S1 to Plan and S2 to PLAN were recorded; the collision and the
    // empty title left no trace, which gives a depth of 2.
    EXPECT_EQ(receiver()->undoDepth(), 2u);
}

TEST_F(EditorObjectTest, ReorderWithDifferentCountsTransmitsNothing)
{
    // Two names are paired with an array of one order, so the second name has no order to go with
    // it.
    VARIANT names = textArray({u"S1", u"S2"});
    VARIANT orders;
    VariantInit(&orders);
    orders.vt = VT_ARRAY | VT_R8;
    // The vector has lower bound 0 and one element, so index 0 is its sole valid position.
    orders.parray = SafeArrayCreateVector(VT_R8, 0, 1);
    LONG index = 0;
    double order = 9;
    SafeArrayPutElement(orders.parray, &index, &order);
    // The counts are compared before anything is sent: the call fails with E_INVALIDARG and the
    // undo depth stays 0, so no half-finished reorder can land in the history.
    EXPECT_EQ(editor->reorderSections(names, orders, ComBSTR(u"S2")), E_INVALIDARG);
    EXPECT_EQ(receiver()->undoDepth(), 0u);
    VariantClear(&names);

    // The order array is kept and only the names are replaced. With one name for one order the
    // same call goes through.
    names = textArray({u"S1"});
    ASSERT_EQ(editor->reorderSections(names, orders, ComBSTR(u"S2")), S_OK);
    double plotOrder = 0;
    section(u"S1")->getPlotOrder(&plotOrder);
    EXPECT_EQ(plotOrder, 9);
    EXPECT_EQ(viewer->currentSectionName(), u"S2");
    // The next undo is a group of two commands although one section got a new order, so code that
    // counts commands must not equate them with sections. QueryInterface adds a reference, which
    // the Release below gives back.
    IDataChangeCommandGroup* group = nullptr;
    ASSERT_EQ(receiver()->nextUndo()->QueryInterface(Platform::uuidof<IDataChangeCommandGroup>(),
                                                      reinterpret_cast<void**>(&group)),
              S_OK);
    LONG count = 0;
    group->get_Count(&count);
    EXPECT_EQ(count, 2);
    group->Release();
    VariantClear(&names);
    VariantClear(&orders);
}

TEST_F(EditorObjectTest, EmptyDropsAreRefusedAndADropOfNoFileChangesNothing)
{
    // An array without elements is an invalid argument, not a drop that trivially succeeds.
    VARIANT none = textArray({});
    EXPECT_EQ(editor->dropFiles(ComBSTR(u"S1"), ComBSTR(), none), E_INVALIDARG);
    VariantClear(&none);
    EXPECT_EQ(receiver()->undoDepth(), 0u);
    std::vector<std::u16string> names = sectionNames();
    // Here the answer is S_OK while the section list stays as it was. The result code alone
    // therefore does not tell a caller whether a drop added anything.
    EXPECT_EQ(editor->dropFile(nullptr, nullptr, ComBSTR(u"x.kvx"), VARIANT_FALSE, nullptr, VARIANT_FALSE), S_OK);
    EXPECT_EQ(sectionNames(), names);
}

TEST_F(EditorObjectTest, DocumentCommandsFollowTheSwitch)
{
    ASSERT_EQ(editor->enableDocumentCommands(VARIANT_TRUE), S_OK);
    for (const char16_t* command : {u"SAVE", u"SAVEAS", u"DRUMLINSAVE", u"NEW", u"DRUMLINOPEN", u"MARKUPTOOLS"})
        EXPECT_TRUE(enabled(command)) << Platform::toUtf8(command);
    // Switching off takes SAVE and MARKUPTOOLS away but leaves NEW enabled, so the switch is not
    // symmetric: turning it on enables more commands than turning it off disables.
    ASSERT_EQ(editor->enableDocumentCommands(VARIANT_FALSE), S_OK);
    EXPECT_FALSE(enabled(u"SAVE"));
    EXPECT_FALSE(enabled(u"MARKUPTOOLS"));
    EXPECT_TRUE(enabled(u"NEW"));
}

TEST_F(EditorObjectTest, UniqueTemporaryNamesTakeTheSmallestFreeNumber)
{
    ASSERT_EQ(editor->makeUniqueTempFile(u"capture", u".kvx", VARIANT_TRUE), S_OK);
    // Made at once, so no other program can take the name meanwhile.
    EXPECT_TRUE(std::filesystem::exists(tempFolder() + "/capture.kvx"));
    // With capture.kvx and capture1.kvx both present, the plain name and number 1 are taken, so
    // the next call has to arrive at capture2.kvx.
    std::ofstream(tempFolder() + "/capture.kvx") << "x";
    std::ofstream(tempFolder() + "/capture1.kvx") << "x";
    ASSERT_EQ(editor->makeUniqueTempFile(u"capture", u".kvx", VARIANT_TRUE), S_OK);
    std::vector<std::string> calls = journal();
    // The journal runs over the whole test, so both calls to makeUniqueTempFile show up in it, one
    // AddTempFile each. The loop keeps the latest entry, which belongs to the second call.
    size_t added = 0;
    std::string last;
    for (const std::string& call : calls)
        if (call.find("AddTempFile") != std::string::npos) {
            ++added;
            last = call;
        }
    EXPECT_EQ(added, 2u);
    EXPECT_NE(last.find("capture2.kvx"), std::string::npos) << last;
}

TEST_F(EditorObjectTest, OutPointersAreWrittenNotRead)
{
    // The address 0x10 belongs to no object. An implementation that released or used the incoming
    // value before writing the result would crash here instead of passing by luck on a null
    // pointer.
    IDispatch* viewerOut = reinterpret_cast<IDispatch*>(uintptr_t(0x10));
    ASSERT_EQ(editor->getViewer(&viewerOut), S_OK);
    EXPECT_EQ(viewerOut, viewerDispatch());
    // The returned viewer comes with a reference that the caller has to release; the manager below
    // is handled the same way.
    viewerOut->Release();
    IQvTempFileManager* manager = reinterpret_cast<IQvTempFileManager*>(uintptr_t(0x10));
    editor->getTempFileManager(&manager);
    ASSERT_NE(manager, reinterpret_cast<IQvTempFileManager*>(uintptr_t(0x10)));
    manager->Release();
}

TEST_F(EditorObjectTest, TheFrameGetsTheTransmitterViewerAndMetadataFactory)
{
    KVXHost::HostFrame frame;
    ASSERT_EQ(editor->connectCommandTarget(&frame), S_OK);
    EXPECT_EQ(frame.target().viewer(), viewerDispatch());
    EXPECT_NE(frame.target().transmitter(), nullptr);
    ASSERT_EQ(editor->attachMetaDataFactory(&frame), S_OK);
    EXPECT_NE(frame.holder().factory(), nullptr);
    // The frame now offers neither a command target nor a metadata holder. Both calls that
    // succeeded above must then fail with E_FAIL, as must a null frame.
    frame.setHasCommandTarget(false);
    frame.setHasMetaDataHolder(false);
    EXPECT_EQ(editor->connectCommandTarget(&frame), E_FAIL);
    EXPECT_EQ(editor->attachMetaDataFactory(&frame), E_FAIL);
    EXPECT_EQ(editor->connectCommandTarget(nullptr), E_FAIL);
}

TEST_F(EditorObjectTest, MarkupsFollowTheValueOrToggle)
{
    KVXHost::HostMarkupMode& mode = viewer->presenter().mode();
    // The first argument is the wanted value and the second asks for a toggle; with the toggle
    // off, the value 1 switches markup mode on.
    ASSERT_EQ(editor->showMarkups(1, false), S_OK);
    EXPECT_TRUE(mode.markupMode());
    // Markups are visible, so a toggle turns the mode off and pans.
    ASSERT_EQ(editor->showMarkups(0, true), S_OK);
    EXPECT_FALSE(mode.markupMode());
    EXPECT_TRUE(viewer->record().contains("ExecuteCommand('PAN')"));
    // A view without a markup mode cannot carry out the request, and the caller gets E_FAIL rather
    // than a silent success.
    viewer->presenter().view().setHasMarkupMode(false);
    EXPECT_EQ(editor->showMarkups(1, false), E_FAIL);
}

TEST_F(EditorObjectTest, DetachTellsTheFrameAndLetsGoOfTheViewer)
{
    // The document is released before the editor detaches, the same order the destruction test
    // below uses.
    ASSERT_EQ(editor->releaseDocument(document.get()), S_OK);
    ASSERT_EQ(editor->detach(), S_OK);
    EXPECT_TRUE(viewer->record().contains("RequestService(19, I4 0)"));
    IDispatch* none = nullptr;
    // After detaching, the two getters fail with different codes, E_FAIL for the viewer and
    // E_POINTER for the transmitter, so callers should test for failure in general.
    EXPECT_EQ(editor->getViewer(&none), E_FAIL);
    IDataChangeCommandTransmitter* transmitter = nullptr;
    EXPECT_EQ(editor->getTransmitter(&transmitter), E_POINTER);
}

namespace {

// Stands in for the drop-file command: keeps the parameters it is given.
class RecordedDrop : public IDataChangeCommandImpl<RecordedDrop, 0, 0, 1> {
public:
    // Parameters are read in rising number order, six per command, so a value's position in the
    // list tells which parameter it was. They are stored as text with their type, and stay
    // readable after the variant is cleared.
    HRESULT Execute(IUnknown*) override
    {
        for (ULONG number = DropFileCmd_Param_File; number <= DropFileCmd_Param_UseDimensionDescription; ++number) {
            VARIANT value;
            get_Param(number, &value);
            seen.push_back(KVXHost::describe(value));
            VariantClear(&value);
        }
        return S_OK;
    }
    HRESULT Undo(IUnknown*) override { return S_OK; }
    HRESULT Redo(IUnknown*) override { return S_OK; }

    // The class factory creates the command objects, so a test has no instance to ask. The list is
    // shared by all instances and has to be cleared before each drop that is checked.
    static std::vector<std::string> seen;
};
std::vector<std::string> RecordedDrop::seen;

} // namespace

TEST_F(EditorObjectTest, DropsCarryTheirParametersAndOnlyOneInsertionName)
{
    ComPtr<IClassFactory> factory;
    factory.attach(Platform::createClassFactory<RecordedDrop>(nullptr));
    DWORD cookie = 0;
    // Registering the recorder under the drop command's class id and program id makes the editor
    // create it in place of the real command, so no file is opened.
    ASSERT_EQ(Platform::registerClass(CLSID_CDropFileCmd, factory.get(), {kDropFileCmdProgId}, &cookie), S_OK);
    RecordedDrop::seen.clear();
    ASSERT_EQ(editor->dropFile(ComBSTR(u"S1"), ComBSTR(), ComBSTR(u"/x.kvx"), VARIANT_TRUE, ComBSTR(u"N"),
                               VARIANT_FALSE),
              S_OK);
    // VARIANT_TRUE is -1, which is why the first flag reads I2 -1 and the second, VARIANT_FALSE,
    // I2 0. The empty insertion name arrives as an empty string.
    EXPECT_EQ(RecordedDrop::seen, (std::vector<std::string>{"BSTR '/x.kvx'", "BSTR 'S1'", "BSTR ''", "I2 -1",
                                                            "BSTR 'N'", "I2 0"}));
    RecordedDrop::seen.clear();
    VARIANT paths = textArray({u"/a.kvx", u"/b.kvx"});
    ASSERT_EQ(editor->dropFiles(ComBSTR(u"S1"), ComBSTR(u"S2"), paths), S_OK);
    VariantClear(&paths);
    // Two files with six parameters each give 12 entries, so the second file's values start at
    // index 6.
    ASSERT_EQ(RecordedDrop::seen.size(), 12u);
    EXPECT_EQ(RecordedDrop::seen[0], "BSTR '/a.kvx'");
    EXPECT_EQ(RecordedDrop::seen[1], "I4 0") << "with both names only the one before counts";
    EXPECT_EQ(RecordedDrop::seen[2], "BSTR 'S2'");
    EXPECT_EQ(RecordedDrop::seen[6], "BSTR '/b.kvx'");
    // One step comes from the single drop and one from the drop of two files, which is undone as a
    // whole.
    EXPECT_EQ(receiver()->undoDepth(), 2u);
    // Without this, later tests in the process would still get the recorder when they ask for the
    // drop command.
    Platform::revokeClass(cookie);
}

TEST_F(EditorObjectTest, DestructionIsAnnouncedThroughTheEditorsDispatcher)
{
    KVXHost::Recorder heard("test");
    KVXHost::MessageSpy spy(heard, "MarkupEditorDestructionMessage");
    // The spy is registered before the teardown starts and lives until the end of the test, so it
    // is still there when the editor's last message is sent.
    editor->registerMessageHandler(&spy);
    editor->releaseDocument(document.get());
    editor->detach();
    editor.reset();
    EXPECT_EQ(spy.deliveries(), 1u);
}
