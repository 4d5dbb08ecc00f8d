// The dirty-state receiver, and the warning dialog with its suppression bit.
#include "LoadedEditorTestSupport.h"

#include "QuillsetEditor/RegistryKey.h"
#include "QuillsetEditor/editor/CheckBoxWarningDialog.h"
#include "QuillsetEditor/editor/Receivers.h"
#include "host/servers/DialogAnswers.h"

using Platform::ComBSTR;
using Platform::ComPtr;

namespace {

// A command that answers what a test sets.
class PageCommand : public IDataChangeCommand {
public:
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IDataChangeCommand>(this, iid); }
    HRESULT Execute(IUnknown*) override { return S_OK; }
    HRESULT Undo(IUnknown*) override { return S_OK; }
    HRESULT Redo(IUnknown*) override { return S_OK; }
    HRESULT CaptureViewState(IUnknown*) override { return S_OK; }
    HRESULT RestoreViewState(IUnknown*) override { return S_OK; }
    HRESULT get_Param(ULONG, VARIANT*) override { return E_FAIL; }
    HRESULT put_Param(ULONG, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_Chatter(VARIANT_BOOL* v) override { return *v = VARIANT_FALSE, S_OK; }
    HRESULT get_UndoKiller(VARIANT_BOOL* v) override { return *v = VARIANT_FALSE, S_OK; }
    HRESULT get_IsDirtying(VARIANT_BOOL* v) override { return *v = dirtying, S_OK; }
    // Fills an empty VARIANT in one of three forms: no names leave it empty, one name is a plain
    // string unless asArray is set, and otherwise it is an array. A VARIANT that already holds
    // something is refused, so nothing in it is overwritten and leaked.
    HRESULT get_AffectedPages(VARIANT* pages) override
    {
        if (pages->vt != VT_EMPTY)
            return E_UNEXPECTED;
        if (names.size() == 1 && !asArray) {
            pages->vt = VT_BSTR;
            pages->bstrVal = SysAllocString(names[0].c_str());
        } else if (!names.empty()) {
            pages->vt = arrayType;
            pages->parray = SafeArrayCreateVector(elementType, 0, ULONG(names.size()));
            // Elements are filled in just for strings. With another element type the array has the
            // right length but keeps its zeroed elements.
            for (LONG i = 0; i < LONG(names.size()) && elementType == VT_BSTR; ++i)
                SafeArrayPutElement(pages->parray, &i, ComBSTR(names[size_t(i)]).get());
        }
        return S_OK;
    }

    VARIANT_BOOL dirtying = VARIANT_TRUE;
    std::vector<std::u16string> names;
    bool asArray = false;
    // The tag put on the VARIANT, kept apart from the type of the elements so that a test can vary
    // one without the other.
    VARTYPE arrayType = VT_SAFEARRAY;
    VARTYPE elementType = VT_BSTR;
};

class ReceiversAndWarningTest : public LoadedEditorTest {
protected:
    // Makes a new receiver for every call and gives it the editor before the command arrives.
    // Marks that add up over several calls are therefore kept by the sections, not by the
    // receiver.
    HRESULT receive(PageCommand* command)
    {
        ComPtr<IDataChangeCommandReceiver2> dirty = create<IDataChangeCommandReceiver2>(kDirtyLittleReceiverProgId);
        dynamic_cast<DirtyLittleReceiver*>(dirty.get())->setEditor(editor.get());
        return dirty->Receive(command);
    }
    int marks(const char16_t* name) { return section(name)->changeState()->marks(); }
    VARIANT_BOOL modified()
    {
        // 5 is no VARIANT_BOOL value, so an unwritten flag would match neither expected state.
        VARIANT_BOOL state = 5;
        editor->getModified(&state);
        return state;
    }

    // Returns the error from opening the key if there is one, else the one from reading the value,
    // so anything but ERROR_SUCCESS means that value can't be used.
    static LONG storedValue(const char16_t* product, const char16_t* name, DWORD* value)
    {
        RegistryKey key;
        LONG error = openSuppressWarningsKey(key, product);
        return error != ERROR_SUCCESS ? error : key.QueryDWORDValue(name, *value);
    }
    // A failed ASSERT leaves this helper but not the test that called it, which goes on with the
    // failure recorded.
    static void store(const char16_t* product, const char16_t* name, DWORD value)
    {
        RegistryKey key;
        ASSERT_EQ(openSuppressWarningsKey(key, product), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDWORDValue(name, value), ERROR_SUCCESS);
    }
    // setUp() must come before DoModal(), because it takes the product name and the owner window
    // from the viewer. The result is what the dialog answered: 0 for OK or a suppressed warning, 2
    // for Cancel.
    INT_PTR ask(VARIANT_BOOL hasCancel)
    {
        CCheckBoxWarningDialog dialog(u"Suppress Test Warning", u"Really?", hasCancel);
        dialog.setUp(viewerDispatch());
        EXPECT_EQ(dialog.productName().str(), u"Folivant");
        EXPECT_EQ(dialog.ownerWindow(), viewer->clientWindow());
        return dialog.DoModal(dialog.ownerWindow());
    }
};

} // namespace

TEST_F(ReceiversAndWarningTest, ANonDirtyingCommandLeavesEverythingAlone)
{
    auto* command = Platform::ComObject<PageCommand>::Create(nullptr);
    // The command does name a page, so the zero marks below are due to this flag and not to an
    // empty list.
    command->dirtying = VARIANT_FALSE;
    command->names = {u"S1"};
    EXPECT_EQ(receive(command), S_OK);
    EXPECT_EQ(modified(), VARIANT_FALSE);
    EXPECT_EQ(marks(u"S1"), 0);
    command->Release();
}

TEST_F(ReceiversAndWarningTest, PagesAreMarkedOnceEachAndOtherArraysIgnored)
{
    auto* command = Platform::ComObject<PageCommand>::Create(nullptr);
    // A single name travels as a plain string, which covers the form without an array.
    command->names = {u"S2"};
    EXPECT_EQ(receive(command), S_OK);
    EXPECT_EQ(modified(), VARIANT_TRUE);
    EXPECT_EQ(marks(u"S2"), 1);

    command->names = {u"S1", u"M"};
    EXPECT_EQ(receive(command), S_OK);
    // The same two pages under the other array tag. Both forms are read, so S1 and M stand at 2
    // marks after the two calls, and the array of numbers below leaves S1 at 2.
    command->arrayType = VT_ARRAY;
    EXPECT_EQ(receive(command), S_OK);
    EXPECT_EQ(marks(u"S1"), 2);
    EXPECT_EQ(marks(u"M"), 2);
    // An array of numbers has no hrefs to read.
    command->elementType = VT_I4;
    EXPECT_EQ(receive(command), S_OK);
    EXPECT_EQ(marks(u"S1"), 2);
    command->Release();
}

TEST_F(ReceiversAndWarningTest, StoredSuppressionEndsTheWarningAtOnce)
{
    // 0x11 has bit zero set along with another bit, so the test shows that the bit is examined and
    // not the value as a whole.
    store(u"Folivant", u"Suppress Test Warning", 0x11);
    EXPECT_EQ(ask(VARIANT_TRUE), 0);
    ASSERT_EQ(scripted.dialogs().size(), 0u) << "the user never saw it";
}

TEST_F(ReceiversAndWarningTest, OkWithTheBoxCheckedSetsBitZeroAndKeepsTheRest)
{
    // Bit zero is clear, so the warning is shown. Checking the box then gives 0x6 | 0x1 = 0x7,
    // which keeps the two other bits.
    store(u"Folivant", u"Suppress Test Warning", 0x6);
    KVXHost::confirmWarning(scripted, true);
    EXPECT_EQ(ask(VARIANT_TRUE), 0);
    DWORD value = 0;
    ASSERT_EQ(storedValue(u"Folivant", u"Suppress Test Warning", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 0x7u);
    ASSERT_EQ(scripted.dialogs().size(), 1u);
    const Platform::DialogRecord& shown = scripted.dialogs()[0];
    EXPECT_EQ(shown.caption, u"Folivant");
    // With Cancel, OK sits one button width and 10 pixels to its left.
    RECT ok{}, cancel{};
    for (const Platform::ControlRecord& control : shown.controls) {
        if (control.id == IDOK)
            ok = control.rect;
        if (control.id == IDCANCEL)
            cancel = control.rect;
    }
    EXPECT_EQ(ok.right, cancel.left - 10);
}

TEST_F(ReceiversAndWarningTest, OkWithoutTheBoxStoresNothingAndCancelAnswersTwo)
{
    KVXHost::confirmWarning(scripted, false);
    EXPECT_EQ(ask(VARIANT_TRUE), 0);
    DWORD value = 0;
    // The value was not there before, and OK with the box unchecked must not create it, so reading
    // it has to fail.
    EXPECT_NE(storedValue(u"Folivant", u"Suppress Test Warning", &value), ERROR_SUCCESS);
    KVXHost::cancelWarning(scripted);
    // 2 is IDCANCEL, while OK answers 0 and not IDOK, which is 1.
    EXPECT_EQ(ask(VARIANT_TRUE), 2);
    // Without Cancel the box is hidden and cannot be pressed.
    scripted.answerDialog({Platform::DialogAction::click(IDCANCEL), Platform::DialogAction::click(IDOK)});
    // The script clicks Cancel and then OK. The click on the hidden button has no effect, so the
    // dialog stays open and ends with 0 from OK; had Cancel worked, the answer would be 2.
    EXPECT_EQ(ask(VARIANT_FALSE), 0);
    ASSERT_EQ(scripted.dialogs().size(), 3u);
    for (const Platform::ControlRecord& control : scripted.dialogs()[2].controls) {
        if (control.id == IDCANCEL) {
            EXPECT_FALSE(control.visible);
        }
    }
}

TEST_F(ReceiversAndWarningTest, WithoutAProductTheDefaultProductIsReadAndNothingStored)
{
    // A null product opens the key of the default product, the one that is read when the viewer's
    // product name is empty.
    store(nullptr, u"Suppress Test Warning", 1);
    viewer->setProductName(u"");
    CCheckBoxWarningDialog quiet(u"Suppress Test Warning", u"Really?", VARIANT_TRUE);
    quiet.setUp(viewerDispatch());
    EXPECT_TRUE(quiet.productName().empty());
    EXPECT_EQ(quiet.DoModal(quiet.ownerWindow()), 0);
    EXPECT_TRUE(scripted.dialogs().empty());

    // With the bit cleared the warning is shown again. The box is checked this time, yet the
    // stored value stays 0, where a named product would have got bit zero set.
    store(nullptr, u"Suppress Test Warning", 0);
    KVXHost::confirmWarning(scripted, true);
    CCheckBoxWarningDialog asked(u"Suppress Test Warning", u"Really?", VARIANT_TRUE);
    asked.setUp(viewerDispatch());
    EXPECT_EQ(asked.DoModal(asked.ownerWindow()), 0);
    // Starts at 5 so that the 0 checked below must have been read from the registry.
    DWORD value = 5;
    ASSERT_EQ(storedValue(nullptr, u"Suppress Test Warning", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 0u);
}
