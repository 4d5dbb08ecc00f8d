// The viewer as the editor reaches it: sections by name, the collections,
// navigation, the native objects behind its CObject members, and the
// handlers it registers on the dispatchers it is given.
#include "StandInTestSupport.h"

#include "host/Values.h"
#include "host/document/QvSection.h"
#include "host/viewer/Viewer.h"
#include "QuillsetEditor/AppMessages.h"
#include "kvx/package/sections/Section.h"
#include "kvxapp/Document.h"
#include "kvxapp/PackageMessages.h"
#include "kvxcore/base/Exception.h"

using Platform::ComPtr;
using namespace KVXHost;
using KVXCore::KVXString;

namespace {

// Builds a section whose toolkit section carries the name, title and plot order the tests read
// back. Name and title are neighbouring plain strings, so swapping them still compiles. The
// toolkit section is attached before the caller sees the section.
QvSection* makeSection(const char16_t* name, const char16_t* title, double plotOrder)
{
    auto* section = new QvSection(KVXString(u"com.quorvex.kvx.rIrez"));
    auto* toolkit = new KVXToolkit::KVXSection(KVXString(u"com.quorvex.kvx.rIrez"), KVXString(name), KVXString(title),
                                               nullptr);
    toolkit->setPlotOrder(plotOrder);
    section->setToolkitSection(toolkit);
    return section;
}

// Counts how often anything asks a section for its toolkit section, which
// is how the viewer learns a name.
class CountedSection : public QvSection {
public:
    // Shared by every CountedSection, so a test sets it to zero before the part it measures;
    // building a section may already have raised it.
    static size_t asked;
    CountedSection(const char16_t* name) : QvSection(KVXString(u"com.quorvex.kvx.rIrez"))
    {
        setToolkitSection(new KVXToolkit::KVXSection(KVXString(u"com.quorvex.kvx.rIrez"), KVXString(name),
                                                     KVXString(u"Sheet"), nullptr));
    }
    // Counts, then answers as the base class does. It sees only the reads that go through this
    // virtual method.
    KVXToolkit::KVXSection* toolkitSection() const override
    {
        ++asked;
        return QvSection::toolkitSection();
    }
};
size_t CountedSection::asked = 0;

// Takes over the string: it copies the text and frees the BSTR, so the caller must own it and not
// use it afterwards. A string held in a VARIANT goes through wideOf instead, because VariantClear
// frees that one.
std::u16string textOf(BSTR text)
{
    std::u16string out = wideOf(text);
    SysFreeString(text);
    return out;
}

// Starts each test with a viewer showing a two-section document, and with two interfaces queried
// from that one viewer, so that what goes in through COM can be checked on the host object.
class ViewerTest : public StandInTest {
protected:
    // Both sections are added before showDocument, so the viewer has a first section to open on. A
    // failed ASSERT here keeps the test body from running at all, so it never meets a null
    // interface pointer.
    void SetUp() override
    {
        viewer = HostViewer::Create();
        first = makeSection(u"sheet_1", u"Ground floor", 1);
        second = makeSection(u"sheet_2", u"Roof", 2);
        document.addSection(first, true, nullptr, true);
        document.addSection(second, true, nullptr, true);
        viewer->showDocument(&document);
        ASSERT_EQ(private2.queryFrom(dispatch()), S_OK);
        ASSERT_EQ(quillset.queryFrom(dispatch()), S_OK);
    }

    IDispatch* dispatch() { return static_cast<IQvQuillsetViewer*>(viewer.get()); }

    // Calls the getter it is given, for example get_CObject, and unwraps the raw pointer from the
    // variant. The cast from void* checks nothing, so T must be the very type the getter stored.
    // The checks are EXPECT because ASSERT needs a function returning void.
    template <class T>
    T* pointerOf(HRESULT (IQvQuillsetViewerPrivate2::*get)(VARIANT*))
    {
        VARIANT value;
        VariantInit(&value);
        EXPECT_EQ((private2.get()->*get)(&value), S_OK);
        EXPECT_EQ(value.vt, VT_BYREF);
        return static_cast<T*>(value.byref);
    }

    // Declared before the viewer pointers, so it is destroyed after they have been released.
    KVXApplicationFramework::KVXAppDocument document;
    QvSection* first = nullptr;
    QvSection* second = nullptr;
    ComPtr<HostViewer::Object> viewer;
    ComPtr<IQvQuillsetViewerPrivate2> private2;
    ComPtr<IQvQuillsetViewer> quillset;
};

} // namespace

TEST_F(ViewerTest, SectionsAreFoundByNameAndNeverOnceTheyLeft)
{
    Platform::ComBSTR name(u"sheet_2"), unknown(u"sheet_9");
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(private2->get_QvSection_CObject(name, &value), S_OK);
    ASSERT_EQ(value.vt, VT_BYREF);
    EXPECT_EQ(static_cast<QvSection*>(value.byref), second);
    // The variant still holds the pointer from the hit above, so a miss has to empty it as well as
    // return the error.
    EXPECT_EQ(private2->get_QvSection_CObject(unknown, &value), DISP_E_BADINDEX);
    EXPECT_EQ(value.vt, VT_EMPTY);

    // With false the section stays alive outside the document: the same pointer is put back two
    // steps later.
    document.removeSection(second, false);
    EXPECT_EQ(private2->get_QvSection_CObject(name, &value), DISP_E_BADINDEX) << "no stale pointer";
    document.addSection(second, true, nullptr, false);
    EXPECT_EQ(private2->get_QvSection_CObject(name, &value), S_OK);

    // A section renamed since it was last looked up is found by its new name.
    second->toolkitSection()->rename(KVXString(u"ABC"));
    // The new name is read back, not assumed, because rename builds it from its argument: in a
    // later test A2 becomes com.quorvex.kvx.rIrez_A2.
    Platform::ComBSTR renamed(second->toolkitSection()->name());
    EXPECT_EQ(private2->get_QvSection_CObject(name, &value), DISP_E_BADINDEX);
    EXPECT_EQ(private2->get_QvSection_CObject(renamed, &value), S_OK);
}

TEST_F(ViewerTest, AMissReadsNoNames)
{
    // Undoing a delete that took the sheet shown asks for that sheet after
    // each sheet comes back; were every miss a scan, that undo would be
    // quadratic.
    const int count = 200;
    std::vector<QvSection*> added;
    for (int i = 0; i < count; ++i) {
        std::string digits = "extra_" + std::to_string(i);
        added.push_back(new CountedSection(std::u16string(digits.begin(), digits.end()).c_str()));
    }
    Platform::ComBSTR missing(u"sheet_9");
    VARIANT value;
    CountedSection::asked = 0;
    for (QvSection* section : added) {
        document.addSection(section, true, nullptr, true);
        EXPECT_EQ(private2->get_QvSection_CObject(missing, &value), DISP_E_BADINDEX);
    }
    // A scan on each miss would read 1 + 2 + ... + 200 = 20100 sections, while the bound is 2 *
    // 200 = 400, which leaves room for two reads of each added section.
    EXPECT_LE(CountedSection::asked, size_t(2 * count)) << "each added section is read once, not on every miss";
    EXPECT_EQ(viewer->findSection(u"extra_7"), added[7]);
    document.removeSection(added[7], true);
    EXPECT_EQ(viewer->findSection(u"extra_7"), nullptr);
    // The neighbour added after the removed one must still answer to its own name, so taking one
    // out may not shift or drop other entries.
    EXPECT_EQ(viewer->findSection(u"extra_8"), added[8]);
}

TEST_F(ViewerTest, AViewerOutlivesTheDocumentItShows)
{
    auto* shown = new KVXApplicationFramework::KVXAppDocument;
    shown->addSection(makeSection(u"sheet_1", u"One", 1), true, nullptr, true);
    viewer->showDocument(shown);
    ASSERT_NE(viewer->currentSection(), nullptr);
    // The test does not tell the viewer beforehand: the delete alone must make it let go, so that
    // both getters answer null and not a pointer into freed memory.
    delete shown;
    EXPECT_EQ(viewer->document(), nullptr);
    EXPECT_EQ(viewer->currentSection(), nullptr);
    viewer->showDocument(&document);
    EXPECT_EQ(viewer->currentSection(), first);
}

TEST_F(ViewerTest, TheCollectionsListTheSectionsInDocumentOrder)
{
    ComPtr<IQvSections> sections;
    ASSERT_EQ(private2->get_SectionsAsynchronous(sections.put()), S_OK);
    LONG count = 0;
    ASSERT_EQ(sections->get_Count(&count), S_OK);
    ASSERT_EQ(count, 2);
    std::vector<std::u16string> seen;
    // Items are numbered from 1, so with two sections 1 and 2 are valid, and 0 and 3 below are the
    // nearest misses on each side.
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IDispatch> item;
        ASSERT_EQ(sections->get_Item(i, item.put()), S_OK);
        ComPtr<IQvSection> section;
        ASSERT_EQ(section.queryFrom(item.get()), S_OK);
        BSTR title = nullptr, href = nullptr;
        ASSERT_EQ(section->get_Title(&title), S_OK);
        ASSERT_EQ(section->get_Href(&href), S_OK);
        seen.push_back(textOf(href) + u"=" + textOf(title));
    }
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"sheet_1=Ground floor", u"sheet_2=Roof"}));
    ComPtr<IDispatch> outside;
    EXPECT_EQ(sections->get_Item(0, outside.put()), DISP_E_BADINDEX);
    EXPECT_EQ(sections->get_Item(3, outside.put()), DISP_E_BADINDEX);

    // An item outlives its section safely.
    ComPtr<IDispatch> item;
    ASSERT_EQ(sections->get_Item(1, item.put()), S_OK);
    ComPtr<IQvSection> section;
    section.queryFrom(item.get());
    document.removeSection(first, true);
    BSTR title = nullptr;
    EXPECT_EQ(section->get_Title(&title), E_FAIL);
    ComPtr<IQvSections> now;
    ASSERT_EQ(quillset->get_Sections(now.put()), S_OK);
    now->get_Count(&count);
    EXPECT_EQ(count, 1);
}

// Takes items in two ways before the names change, from a collection and from the section shown,
// and then reads both. An item that looked its section up by the name it had at first would fail
// here, as both names are replaced.
TEST_F(ViewerTest, ItemsHandedOutBeforeASaveKeepReachingTheirSections)
{
    ComPtr<IQvSections> sections;
    ASSERT_EQ(quillset->get_Sections(sections.put()), S_OK);
    ComPtr<IDispatch> item;
    ASSERT_EQ(sections->get_Item(2, item.put()), S_OK);
    ComPtr<IQvSection> roof;
    ASSERT_EQ(roof.queryFrom(item.get()), S_OK);
    VARIANT shown;
    ASSERT_EQ(quillset->get_Section(&shown), S_OK);
    ASSERT_EQ(shown.vt, VT_DISPATCH);
    ComPtr<IQvSection> ground;
    ASSERT_EQ(ground.queryFrom(shown.pdispVal), S_OK);
    VariantClear(&shown);

    // As a save names the sections it writes anew.
    first->toolkitSection()->rename(KVXString(u"A1"));
    second->toolkitSection()->rename(KVXString(u"A2"));
    BSTR text = nullptr;
    ASSERT_EQ(roof->get_Title(&text), S_OK);
    EXPECT_EQ(textOf(text), u"Roof");
    ASSERT_EQ(roof->get_Href(&text), S_OK);
    // The argument A2 is joined with an underscore to the string the section was constructed with,
    // and the item reports the name as it is now, not the sheet_2 it was handed out under.
    EXPECT_EQ(textOf(text), u"com.quorvex.kvx.rIrez_A2");
    double order = 0;
    EXPECT_EQ(roof->get_Order(&order), S_OK);
    EXPECT_EQ(order, 2);
    ASSERT_EQ(ground->get_Title(&text), S_OK);
    EXPECT_EQ(textOf(text), u"Ground floor");
    // A list taken before hands out items that reach them too.
    ComPtr<IDispatch> later;
    ASSERT_EQ(sections->get_Item(1, later.put()), S_OK);
    ComPtr<IQvSection> again;
    ASSERT_EQ(again.queryFrom(later.get()), S_OK);
    ASSERT_EQ(again->get_Title(&text), S_OK);
    EXPECT_EQ(textOf(text), u"Ground floor");

    // Once its section has left the document an item says so, and keeps
    // the name it had last.
    document.removeSection(second, false);
    EXPECT_EQ(roof->get_Title(&text), E_FAIL);
    ASSERT_EQ(roof->get_Href(&text), S_OK);
    EXPECT_EQ(textOf(text), u"com.quorvex.kvx.rIrez_A2");
    document.addSection(second, true, nullptr, true);
}

TEST_F(ViewerTest, NavigationChangesTheSectionShown)
{
    VARIANT shown;
    ASSERT_EQ(quillset->get_Section(&shown), S_OK);
    ASSERT_EQ(shown.vt, VT_DISPATCH);
    ComPtr<IQvSection> section;
    ASSERT_EQ(section.queryFrom(shown.pdispVal), S_OK);
    BSTR href = nullptr;
    section->get_Href(&href);
    EXPECT_EQ(textOf(href), u"sheet_1") << "a document opens on its first section";
    VariantClear(&shown);

    VARIANT target;
    VariantInit(&target);
    target.vt = VT_BSTR;
    target.bstrVal = SysAllocString(u"sheet_2");
    EXPECT_EQ(private2->put_SectionAsynchronous(target), S_OK);
    // Frees the test's copy of the name, so the checks below read what the viewer kept. Clearing
    // also leaves the type VT_EMPTY, which is why vt is set again before the next use.
    VariantClear(&target);
    // Switches what get_Section puts in the variant, from an object (VT_DISPATCH) to the section's
    // name (VT_BSTR).
    viewer->setReportsSectionByName(true);
    ASSERT_EQ(quillset->get_Section(&shown), S_OK);
    ASSERT_EQ(shown.vt, VT_BSTR);
    EXPECT_EQ(wideOf(shown.bstrVal), u"sheet_2");
    VariantClear(&shown);

    target.vt = VT_BSTR;
    target.bstrVal = SysAllocString(u"nowhere");
    EXPECT_EQ(private2->put_SectionAsynchronous(target), E_INVALIDARG);
    VariantClear(&target);
    EXPECT_EQ(viewer->currentSectionName(), u"sheet_2");
    // The refused call is journaled as well, so the two attempts count as 2.
    EXPECT_EQ(KVXHost::hostJournal().count("viewer.put_SectionAsynchronous(BSTR "), 2u);
}

TEST_F(ViewerTest, TheNativeViewerBehindCObjectAndTheCastAgree)
{
    auto* native = pointerOf<IQuillsetViewer>(&IQvQuillsetViewerPrivate2::get_CObject);
    // get_CObject passes the pointer as void*, so it must already be the address of the
    // IQuillsetViewer part; the dynamic_cast finds that part on its own and the two must match.
    EXPECT_EQ(native, dynamic_cast<IQuillsetViewer*>(dispatch())) << "the viewer casts to its native class";
    EXPECT_EQ(native->currentSection(), first);
    QvSection* named = nullptr;
    KVXString name;
    native->currentSection()->name(name);
    EXPECT_EQ(name, KVXString(u"sheet_1"));
    named = viewer->findSection(u"sheet_1");
    EXPECT_EQ(named, first);
    // Starts with text in it, so an empty result proves that the call overwrites the string when
    // no password is set.
    KVXString password(u"stale");
    native->packagePassword(password);
    EXPECT_TRUE(password.isEmpty());
    viewer->setPackagePassword(KVXString(u"s3cret"));
    native->packagePassword(password);
    EXPECT_EQ(password, KVXString(u"s3cret"));

    auto* state = pointerOf<QvViewerState>(&IQvQuillsetViewerPrivate2::get_ViewerState_CObject);
    {
        // The pointer leads to the viewer's own live state, which carries its lock inside it, so a
        // writer takes the lock first. The braces release it before the state is read back through
        // the viewer.
        std::lock_guard<std::recursive_mutex> guard(state->lock);
        state->passwordEntryCancelled = true;
    }
    EXPECT_TRUE(viewer->viewerState().passwordEntryCancelled);
    EXPECT_FALSE(viewer->viewerState().passwordPromptActive);

    int editor = 0;
    viewer->setEditor(&editor);
    EXPECT_EQ(pointerOf<int>(&IQvQuillsetViewerPrivate2::get_Editor_CObject), &editor);
}

TEST_F(ViewerTest, ThePresenterGivesItsSectionEditorAndMarkupMode)
{
    // Works the presenter through the raw pointer and checks the outcome through
    // viewer->presenter(). Only calls of the first kind appear in the journal compared at the end,
    // and those that answer null are among them.
    auto* presenter = pointerOf<QvPresenter>(&IQvQuillsetViewerPrivate2::get_Presenter_CObject);
    ASSERT_NE(presenter->sectionEditor(), nullptr);
    QvMarkupMode* mode = presenter->markupView()->markupMode();
    ASSERT_NE(mode, nullptr);
    mode->setMarkupMode(true);
    presenter->markupModeChanged();
    EXPECT_TRUE(viewer->presenter().mode().markupMode());

    CMyViewsMessage saved(KVXString(u"SaveMyView"));
    presenter->dispatch(&saved, nullptr);
    EXPECT_EQ(viewer->presenter().savedViews().deliveries(), 1u);

    viewer->presenter().setEditable(false);
    EXPECT_EQ(presenter->sectionEditor(), nullptr);
    viewer->presenter().view().setHasMarkupMode(false);
    EXPECT_EQ(presenter->markupView()->markupMode(), nullptr);
    viewer->setHasPresenter(false);
    VARIANT none;
    // Having no presenter is not an error: the getter answers S_FALSE with an empty variant, so a
    // caller that tests only for failure must also look at vt.
    EXPECT_EQ(private2->get_Presenter_CObject(&none), S_FALSE);
    EXPECT_EQ(none.vt, VT_EMPTY);
    EXPECT_EQ(journal(), (std::vector<std::string>{"presenter.sectionEditor", "presenter.markupView",
                                                   "markupView.markupMode", "markupMode.setMarkupMode(true)",
                                                   "presenter.markupModeChanged",
                                                   "presenter.handle(CMyViewsMessage: SaveMyView)",
                                                   "presenter.sectionEditor", "presenter.markupView",
                                                   "markupView.markupMode"}));
}

TEST_F(ViewerTest, RegisteredHandlersHearTheMessagesOfTheirName)
{
    KVXApplicationFramework::KVXAppMessageDispatcher context;
    VARIANT byref = byReference(&context);
    ASSERT_EQ(private2->RegisterSectionsAdded(byref), S_OK);
    size_t hrefsSeen = 0;
    viewer->sectionsAdded().setObserver([&](KVXApplicationFramework::KVXAppMessage* message) {
        // The cast is unchecked and holds because this handler is only given messages of that type
        // here. hrefsSeen is captured by reference, so it must outlive the observer's last call.
        hrefsSeen = static_cast<SectionsAddedMessage*>(message)->sections().size();
    });
    SectionsAddedMessage added(SectionHrefList{KVXString(u"sheet_3"), KVXString(u"sheet_4")});
    context.dispatch(&added, nullptr);
    EXPECT_EQ(hrefsSeen, 2u);
    EXPECT_TRUE(KVXHost::hostJournal().contains("viewer.handle(SectionsAddedMessage: sheet_3, sheet_4)"));
    EXPECT_EQ(viewer->sectionsDeleted().deliveries(), 0u);
    ASSERT_EQ(private2->UnregisterSectionsAdded(byref), S_OK);
    // Unregistering a second time is no error; S_FALSE tells it from the S_OK of the first time.
    EXPECT_EQ(private2->UnregisterSectionsAdded(byref), S_FALSE);
    context.dispatch(&added, nullptr);
    EXPECT_EQ(viewer->sectionsAdded().deliveries(), 1u);
    VARIANT wrong;
    VariantInit(&wrong);
    EXPECT_EQ(private2->RegisterSectionsDeleted(wrong), E_INVALIDARG);

    // The viewer adds no password handler of its own, so the answer of the
    // command that asks the user is the one the document gets.
    struct Answer : KVXApplicationFramework::KVXAppPackageEncryptedMessage::Handler {
        // The response is created here with new, travels out through dispatch's second argument
        // and is deleted by the test.
        KVXApplicationFramework::KVXAppMessage::Response* handle(
            KVXApplicationFramework::KVXAppPackageEncryptedMessage*) override
        {
            return new KVXApplicationFramework::KVXAppPackageEncryptedMessage::Response(KVXString(u"pw"));
        }
    } answer;
    context.registerMessageHandler(&answer);
    ASSERT_EQ(private2->RegisterKVXAppPackageEncrypted(byref), S_OK);
    KVXApplicationFramework::KVXAppPackageEncryptedMessage encrypted;
    KVXApplicationFramework::KVXAppMessage::Response* response = nullptr;
    context.dispatch(&encrypted, &response);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(static_cast<KVXApplicationFramework::KVXAppPackageEncryptedMessage::Response*>(response)->password(),
              KVXString(u"pw"));
    delete response;
    EXPECT_EQ(viewer->passwordDispatchers().size(), 1u);
    ASSERT_EQ(private2->UnregisterKVXAppPackageEncrypted(byref), S_OK);
    EXPECT_EQ(private2->UnregisterKVXAppPackageEncrypted(byref), S_FALSE);
    EXPECT_TRUE(viewer->passwordDispatchers().empty());
    // Taken off before answer goes out of scope: the dispatcher was given its bare address and,
    // being declared earlier, is destroyed later.
    context.unregisterMessageHandler(&answer);
    EXPECT_EQ(context.handlerCount(), 0u);
}

TEST_F(ViewerTest, WhatTheEditorTellsTheViewerIsRecorded)
{
    Platform::ComBSTR save(u"SAVE"), group(u"SECTION"), rename(u"RENAME"), file(u"/tmp/a.kvx");
    VARIANT data;
    VariantInit(&data);
    data.vt = VT_BSTR;
    data.bstrVal = SysAllocString(u"sheet_1");
    // VARIANT_TRUE is -1, not 1, and that is how it stands in the record below.
    EXPECT_EQ(private2->put_CommandEnabled(save, VARIANT_TRUE), S_OK);
    EXPECT_EQ(private2->AddGroupSetData(group, rename, data), S_OK);
    EXPECT_EQ(private2->FireEventGroup(VARIANT_TRUE), S_OK);
    EXPECT_EQ(private2->put_fileName(file), S_OK);
    EXPECT_EQ(quillset->put_MarkupsVisible(VARIANT_FALSE), S_OK);
    // The string is freed before the record is compared, so the record has to hold text of its
    // own.
    VariantClear(&data);
    VARIANT_BOOL enabled = 0;
    EXPECT_TRUE(viewer->commandEnabled(u"SAVE", &enabled));
    EXPECT_EQ(enabled, VARIANT_TRUE);
    // Command names match by exact case.
    EXPECT_FALSE(viewer->commandEnabled(u"save", &enabled));
    EXPECT_EQ(viewer->fileName(), u"/tmp/a.kvx");
    EXPECT_EQ(viewer->record().calls(),
              (std::vector<std::string>{"put_CommandEnabled(SAVE, -1)",
                                        "AddGroupSetData('SECTION', 'RENAME', BSTR 'sheet_1')", "FireEventGroup(-1)",
                                        "put_fileName('/tmp/a.kvx')", "put_MarkupsVisible(0)"}));

    VARIANT window;
    ASSERT_EQ(quillset->get__ClientWindow(&window), S_OK);
    EXPECT_EQ(window.vt, VT_BYREF);
    EXPECT_EQ(static_cast<HWND>(window.byref), viewer->clientWindow());
    EXPECT_NE(window.byref, nullptr);
    VARIANT reserved;
    ASSERT_EQ(quillset->get_ReservedProperty20(&reserved), S_OK);
    ASSERT_EQ(reserved.vt, VT_DISPATCH);
    ComPtr<IQvQuillsetViewer> again;
    EXPECT_EQ(again.queryFrom(reserved.pdispVal), S_OK);
    VariantClear(&reserved);
    ComPtr<IQvKvxViewer> product;
    ASSERT_EQ(product.queryFrom(dispatch()), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(product->get_ProductName(&name), S_OK);
    EXPECT_EQ(textOf(name), u"Folivant");
}

TEST_F(ViewerTest, ExecuteCommandRunsTheHandlersOfTheCommandTable)
{
    // Static because the handlers are plain function pointers and a local class cannot use the
    // test's ordinary locals. It outlives the test, so it is cleared first in case the test runs
    // again in the same process.
    static std::vector<std::string> ran;
    ran.clear();
    struct Handlers {
        // Claims the command by setting its flag, yet the second pan in the list still runs:
        // handled does not end the chain.
        static HRESULT pan(IDispatch*, SHORT, LONG, VARIANT_BOOL* handled)
        {
            ran.push_back("pan");
            *handled = VARIANT_TRUE;
            return S_OK;
        }
        // Returns a failure, which does end the chain: the pan listed after it is not run, and
        // ExecuteCommand passes the error on.
        static HRESULT refuse(IDispatch*, SHORT, LONG, VARIANT_BOOL*)
        {
            ran.push_back("refuse");
            return E_ACCESSDENIED;
        }
    };
    auto* entry = new CommandHandlerRecord;
    entry->name = SysAllocString(u"PAN");
    entry->description = SysAllocString(u"");
    entry->handlers = {&Handlers::pan, &Handlers::pan};
    Platform::ComBSTR pan(u"PAN"), lower(u"pan"), locked(u"LOCKED");
    ASSERT_EQ(insertCommandHandler(&viewer->commandTable(), pan, entry), S_OK);
    auto* refusing = new CommandHandlerRecord;
    refusing->handlers = {&Handlers::refuse, &Handlers::pan};
    ASSERT_EQ(insertCommandHandler(&viewer->commandTable(), locked, refusing), S_OK);

    EXPECT_EQ(quillset->ExecuteCommand(pan), S_OK);
    EXPECT_EQ(quillset->ExecuteCommand(lower), S_OK) << "not in the table: only recorded";
    EXPECT_EQ(quillset->ExecuteCommand(locked), E_ACCESSDENIED);
    EXPECT_EQ(ran, (std::vector<std::string>{"pan", "pan", "refuse"}));
    EXPECT_EQ(findCommand(viewer->commandTable(), u"pan"), nullptr);
    // Run directly, an unknown name is an error, whereas ExecuteCommand answered S_OK for one
    // above.
    EXPECT_EQ(runCommand(viewer->commandTable(), u"NONE", dispatch(), 0, 0, nullptr), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(runCommand(viewer->commandTable(), u"PAN", dispatch(), 0, 0, nullptr), S_OK)
        << "handlers get a flag of their own to write";
}
