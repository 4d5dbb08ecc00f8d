// Every undoable command keeps the view its context captured and gives it
// back through the context, until the command runs again.
#include "EditorTestSupport.h"

using Platform::ComPtr;

namespace {

// The fixture wires a context vendor to the test's editor and to the section editor on show, so
// that a context it vends can reach the view that a test sets and reads.
class CommandViewStateTest : public EditorTest {
protected:
    void SetUp() override
    {
        vendor = create<ICommandContextVendor2>(kContextVendorProgId);
        ComPtr<IQuillsetEditorContextVendor> extras;
        ASSERT_EQ(extras.queryFrom(vendor.get()), S_OK);
        // The address travels without its type, so it is converted to QuillsetEditor first.
        extras->put_QuillsetEditor(KVXHost::byReference(static_cast<QuillsetEditor*>(editor.get())));
        ASSERT_EQ(shown().contextVendor(sectionVendor.put()), S_OK);
        extras->put_SectionContextVendor(sectionVendor.get());
    }
    KVXHost::HostSectionEditor& shown() { return viewer->presenter().editor(); }
    // Joins both halves of the view, as in "plan / zoom 2", so that one comparison covers them.
    std::u16string view() { return shown().viewDescription() + u" / " + shown().view(); }

    ComPtr<ICommandContextVendor2> vendor;
    // Offers no command context.
    ComPtr<IUnknown> sectionVendor;
};

} // namespace

TEST_F(CommandViewStateTest, EachCommandRestoresWhatItCapturedLastUntilItRunsAgain)
{
    for (const char16_t* progId : {kDeleteSectionCmdProgId, kRenameSectionCmdProgId, kReorderSectionCmdProgId,
                                   kChangeSectionCmdProgId, kDropFileCmdProgId}) {
        SCOPED_TRACE(Platform::toUtf8(progId));
        ComPtr<ICommandContext2> context;
        ASSERT_EQ(vendor->Vend(context.put()), S_OK);
        ComPtr<IDataChangeCommand> command = create<IDataChangeCommand>(progId);
        shown().setView(u"plan", u"zoom 2");
        EXPECT_EQ(command->RestoreViewState(context.get()), E_FAIL) << "nothing captured yet";
        EXPECT_EQ(command->CaptureViewState(nullptr), E_FAIL);
        // This object is not null but offers no command context, so it is refused in the same way.
        EXPECT_EQ(command->CaptureViewState(sectionVendor.get()), E_FAIL);
        EXPECT_EQ(command->RestoreViewState(context.get()), E_FAIL) << "a refused capture keeps nothing";

        ASSERT_EQ(command->CaptureViewState(context.get()), S_OK);
        shown().setView(u"elevation", u"zoom 1");
        EXPECT_EQ(command->RestoreViewState(sectionVendor.get()), E_FAIL);
        // A refused restore leaves the view alone, and the next line shows that it did not use up
        // the capture either.
        EXPECT_EQ(view(), u"elevation / zoom 1");
        EXPECT_EQ(command->RestoreViewState(context.get()), S_OK);
        EXPECT_EQ(view(), u"plan / zoom 2");

        // A second capture replaces the first, and can be restored again.
        shown().setView(u"detail", u"zoom 8");
        ASSERT_EQ(command->CaptureViewState(context.get()), S_OK);
        // Restoring does not consume the capture: the view is moved away and brought back twice
        // from one CaptureViewState.
        for (int twice = 0; twice < 2; ++twice) {
            shown().setView(u"elevation", u"zoom 1");
            EXPECT_EQ(command->RestoreViewState(context.get()), S_OK);
            EXPECT_EQ(view(), u"detail / zoom 8");
        }

        // Without parameters the command changes nothing, but it ran.
        EXPECT_EQ(command->Execute(context.get()), S_OK);
        shown().setView(u"elevation", u"zoom 1");
        // Running dropped the captured view, so the restore fails and the view stays where it was
        // last set.
        EXPECT_EQ(command->RestoreViewState(context.get()), E_FAIL);
        EXPECT_EQ(view(), u"elevation / zoom 1");
    }
}
