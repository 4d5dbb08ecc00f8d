// The command context and its vendor: contexts vended by ProgID, the
// section messages at completion, and what the section editor's context
// is asked.
#include "EditorTestSupport.h"

#include "QuillsetEditor/commands/CommandContext.h"
#include "kvxapp/PackageMessages.h"

using Platform::ComBSTR;
using Platform::ComPtr;

namespace {

// A context of another ProgID, to see that the vendor honours a new id.
class OtherContext : public ICommandContext2, public IDocumentEditorCommandContext {
public:
    // Both interfaces have to be reachable: Vend returns the context as ICommandContext2, while
    // the editor is handed over through IDocumentEditorCommandContext.
    void* interfaceFor(REFIID iid)
    {
        return Platform::findInterface<ICommandContext2, IDocumentEditorCommandContext>(this, iid);
    }
    HRESULT Complete() override { return S_OK; }
    HRESULT CaptureViewState(BSTR*, BSTR*) override { return E_NOTIMPL; }
    HRESULT RestoreViewState(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT DeStylize(BSTR, StylizationTiming) override { return S_OK; }
    HRESULT Stylize(BSTR, StylizationTiming) override { return S_OK; }
    HRESULT ReStylize(BSTR, StylizationTiming) override { return S_OK; }
    HRESULT get_QuillsetEditor(VARIANT* editor) override { return editorVariant(nullptr, editor); }
    HRESULT put_QuillsetEditor(VARIANT) override
    {
        // Counts editors handed over, not constructions, so a count of one shows that the vendor
        // both created the context and gave it the editor.
        ++made;
        return S_OK;
    }
    HRESULT put_SectionEditorCommandContext(IUnknown*) override { return S_OK; }

    // Static because the object is created by the class factory and the test has no typed pointer
    // to it.
    static int made;
};
int OtherContext::made = 0;

constexpr CLSID kOtherContextClass = Platform::MakeGuid("0C7D1E2F-3A4B-4C5D-8E9F-A0B1C2D3E4F5");

// Gives the tests a vendor that already knows the editor. A test that needs a vendor without one
// has to create its own.
class CommandContextTest : public EditorTest {
protected:
    void SetUp() override
    {
        // The fatal assertions matter here: when one fails in SetUp, GoogleTest does not run the
        // test body, which would use null pointers.
        vendor = create<ICommandContextVendor2>(kContextVendorProgId);
        ASSERT_TRUE(vendor);
        ASSERT_EQ(vendorExtras.queryFrom(vendor.get()), S_OK);
        // The cast fixes which address goes into the untyped pointer. Whoever reads byref must
        // cast back to the same type, since another base of the object may lie at a different
        // address.
        ASSERT_EQ(vendorExtras->put_QuillsetEditor(KVXHost::byReference(static_cast<QuillsetEditor*>(editor.get()))), S_OK);
    }

    ComPtr<IDocumentEditorCommandContext> vend()
    {
        ComPtr<ICommandContext2> context;
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_EQ(vendor->Vend(context.put()), S_OK);
        ComPtr<IDocumentEditorCommandContext> typed;
        EXPECT_EQ(typed.queryFrom(context.get()), S_OK);
        return typed;
    }

    // Complete belongs to ICommandContext2, so the context is queried back to it. The query result
    // is not checked, so the context must support both interfaces.
    static HRESULT complete(IDocumentEditorCommandContext* context)
    {
        ComPtr<ICommandContext2> typed;
        typed.queryFrom(context);
        return typed->Complete();
    }


    ComPtr<ICommandContextVendor2> vendor;
    // A second interface of the same vendor object, used to set the editor and the section vendor.
    ComPtr<IQuillsetEditorContextVendor> vendorExtras;
};

} // namespace

TEST_F(CommandContextTest, CompletionAnnouncesDeletedThenAddedAndOnlyOnce)
{
    ComPtr<IDocumentEditorCommandContext> context = vend();
    ComBSTR gone(u"sheet_2"), added1(u"sheet_8"), added2(u"sheet_9");
    // An addition is recorded first on purpose, so that the deletion leading the messages shows a
    // fixed order and not the order of calls. The two additions share one message and keep their
    // own order.
    EXPECT_EQ(context->Stylize(added1, Stylization_Deferred), S_OK);
    EXPECT_EQ(context->DeStylize(gone, Stylization_Deferred), S_OK);
    EXPECT_EQ(context->Stylize(added2, Stylization_Deferred), S_OK);
    EXPECT_EQ(complete(context.get()), S_OK);
    EXPECT_EQ(sectionMessages(), (std::vector<std::string>{"handle(SectionsDeletedMessage: sheet_2)",
                                                           "handle(SectionsAddedMessage: sheet_8, sheet_9)"}));
    // A second completion succeeds but sends nothing more, so the total stays at two.
    EXPECT_EQ(complete(context.get()), S_OK);
    EXPECT_EQ(sectionMessages().size(), 2u);
}

TEST_F(CommandContextTest, ImmediateStylizationIsRefusedAndRecordsNothing)
{
    ComPtr<IDocumentEditorCommandContext> context = vend();
    ComBSTR name(u"sheet_1");
    EXPECT_EQ(context->Stylize(name, Stylization_Immediate), E_FAIL);
    EXPECT_EQ(context->DeStylize(name, Stylization_Immediate), E_FAIL);
    EXPECT_EQ(context->ReStylize(name, Stylization_Immediate), E_FAIL);
    // Completing is what proves that the refused names were not queued: it succeeds with nothing
    // to announce.
    EXPECT_EQ(complete(context.get()), S_OK);
    EXPECT_TRUE(sectionMessages().empty());
}

TEST_F(CommandContextTest, WithoutViewerCompletionFailsAndKeepsWhatWasRecorded)
{
    ComPtr<IDocumentEditorCommandContext> context = vend();
    ComBSTR name(u"sheet_3");
    context->ReStylize(name, Stylization_Deferred);
    // The viewer goes away after vending and recording, so the failure comes from completion and
    // there is a name waiting that could have been sent.
    editor->forgetViewer();
    EXPECT_EQ(complete(context.get()), E_FAIL);
    EXPECT_TRUE(sectionMessages().empty());
}

TEST_F(CommandContextTest, ContextCarriesTheViewersHandlersAndTheDocumentsSectionReadyHandler)
{
    {
        ComPtr<IDocumentEditorCommandContext> context = vend();
        // The static_cast is valid because this vendor still has its default context id and so
        // makes a QuillsetEditorCommandContext. The dynamic_cast then reaches the dispatcher part,
        // or gives null.
        auto* dispatcher = dynamic_cast<KVXApplicationFramework::KVXAppMessageDispatcher*>(
            static_cast<QuillsetEditorCommandContext*>(context.get()));
        ASSERT_NE(dispatcher, nullptr);
        // The viewer's three handlers and the document's section-ready one.
        EXPECT_EQ(dispatcher->handlerCount(), 4u);
        KVXApplicationFramework::KVXAppSectionReadyMessage ready(nullptr);
        // The handler count alone does not tell whose handlers they are. One dispatched message
        // raising the document's counter to one does.
        dispatcher->dispatch(&ready, nullptr);
        EXPECT_EQ(document.sectionsReady(), 1);
    }
}

TEST_F(CommandContextTest, VendorAnswersItsEditorAndContextId)
{
    // Left uninitialised, so the getter has to fill in the type and the pointer itself.
    VARIANT value;
    EXPECT_EQ(vendorExtras->get_QuillsetEditor(&value), S_OK);
    EXPECT_EQ(value.vt, VT_BYREF);
    EXPECT_EQ(value.byref, editor.get());
    // Anything but VT_BYREF is ignored.
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    EXPECT_EQ(vendorExtras->put_QuillsetEditor(number), S_OK);
    EXPECT_EQ(vendorExtras->get_QuillsetEditor(&value), S_OK);
    EXPECT_EQ(value.byref, editor.get());

    // A bogus non-null start value checks that the getter overwrites the pointer and does not try
    // to free what was there.
    BSTR id = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(vendor->get_ContextId(&id), S_OK);
    EXPECT_EQ(KVXHost::wideOf(id), kCommandContextProgId);
    SysFreeString(id);
    EXPECT_EQ(vendor->Complete(nullptr), E_FAIL);

    ComPtr<ICommandContextVendor2> fresh = create<ICommandContextVendor2>(kContextVendorProgId);
    ComPtr<IQuillsetEditorContextVendor> freshExtras;
    freshExtras.queryFrom(fresh.get());
    // S_FALSE is a success code, so a SUCCEEDED check would not notice the absent editor. Compare
    // with S_OK or look for VT_EMPTY.
    EXPECT_EQ(freshExtras->get_QuillsetEditor(&value), S_FALSE);
    EXPECT_EQ(value.vt, VT_EMPTY);
}

TEST_F(CommandContextTest, VendorHonoursANewContextId)
{
    Platform::ComPtr<IClassFactory> factory;
    factory.attach(Platform::createClassFactory<OtherContext>(nullptr));
    DWORD cookie = 0;
    ASSERT_EQ(Platform::registerClass(kOtherContextClass, factory.get(), {u"Test.OtherContext.1"}, &cookie), S_OK);
    // The counter is static and outlives a test, so it is reset before counting.
    OtherContext::made = 0;
    EXPECT_EQ(vendor->put_ContextId(ComBSTR(u"Test.OtherContext.1")), S_OK);
    ComPtr<ICommandContext2> context;
    EXPECT_EQ(vendor->Vend(context.put()), S_OK);
    EXPECT_EQ(OtherContext::made, 1);
    // Setting an unknown id succeeds, and the failure shows when Vend has to create the context.
    EXPECT_EQ(vendor->put_ContextId(ComBSTR(u"Test.NoSuchContext.1")), S_OK);
    EXPECT_EQ(vendor->Vend(context.put()), E_FAIL);
    // The pointer held a context from the earlier Vend, so this also checks that a failed call
    // leaves no old one behind.
    EXPECT_FALSE(context);
    EXPECT_EQ(vendor->Vend(nullptr), E_POINTER);
    // Takes the test class out again, so that its ProgID does not stay registered for later tests.
    // The checks since the registration are non-fatal, so this line is reached even when they
    // fail.
    Platform::revokeClass(cookie);
}

TEST_F(CommandContextTest, ViewStateGoesThroughTheSectionEditorContext)
{
    // Vended while no section vendor is set, so there is no section context to ask for the view
    // state.
    ComPtr<ICommandContext2> plain;
    ASSERT_EQ(vendor->Vend(plain.put()), S_OK);
    BSTR description = nullptr, view = nullptr;
    EXPECT_EQ(plain->CaptureViewState(&description, &view), E_NOINTERFACE);

    IUnknown* sectionVendor = nullptr;
    ASSERT_EQ(viewer->presenter().editor().contextVendor(&sectionVendor), S_OK);
    EXPECT_EQ(vendorExtras->put_SectionContextVendor(sectionVendor), S_OK);
    // Drops the reference that contextVendor handed out. The vendor has to hold its own from here
    // on, as the next Vend uses it.
    sectionVendor->Release();
    viewer->presenter().editor().setView(u"plan", u"zoom 2");

    // A new context is vended because plain dates from before the section vendor was set.
    ComPtr<ICommandContext2> context;
    ASSERT_EQ(vendor->Vend(context.put()), S_OK);
    EXPECT_EQ(context->CaptureViewState(&description, &view), S_OK);
    EXPECT_EQ(KVXHost::wideOf(description), u"plan");
    EXPECT_EQ(KVXHost::wideOf(view), u"zoom 2");
    // The captured strings belong to the caller, who frees them.
    SysFreeString(description);
    SysFreeString(view);
    EXPECT_EQ(context->Complete(), S_OK);
    // Null is accepted and takes the section vendor away again.
    EXPECT_EQ(vendorExtras->put_SectionContextVendor(nullptr), S_OK);
}

TEST_F(CommandContextTest, VendWritesItsOutPointerWithoutReadingIt)
{
    // What the caller left there is not the vendor's to release.
    ICommandContext2* context = reinterpret_cast<ICommandContext2*>(uintptr_t(0x10));
    // Both checks are fatal so that Release below is not called on the made-up address. A raw
    // pointer is used so that the junk value reaches Vend unchanged.
    ASSERT_EQ(vendor->Vend(&context), S_OK);
    ASSERT_NE(context, reinterpret_cast<ICommandContext2*>(uintptr_t(0x10)));
    context->Release();
}
