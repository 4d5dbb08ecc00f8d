/*
 * Sets up a document of three sheets built in memory, a host viewer showing it and an editor
 * double over both, for tests that run commands and contexts without a full editor. The fixture
 * builds the sheets first, then the viewer, then the double, and takes the last two down in
 * reverse. Helpers wrap values in variants, set them on a command, and read titles and plot orders
 * back from the sections. What a command told the viewer is found in the viewer's record of calls.
 */
#ifndef TESTS_EDITOR_EDITORTESTSUPPORT_H
#define TESTS_EDITOR_EDITORTESTSUPPORT_H

#include "StandInTestSupport.h"

#include "QuillsetEditor/EditorInterfaces.h"
#include "QuillsetEditor/editor/EditorClasses.h"
#include "QuillsetEditor/editor/QuillsetEditor.h"
#include "host/Values.h"
#include "host/document/QvDocument.h"
#include "host/document/QvSection.h"
#include "host/viewer/Viewer.h"
#include "kvx/package/sections/Section.h"

#include <memory>

// An editor that answers only what commands and contexts ask of it: its
// viewer and its document.
class EditorDouble : public QuillsetEditor {
public:
    // The viewer is held by a counted pointer, the document by a plain one, so the document has to
    // outlive the double.
    EditorDouble(IDispatch* viewer, QvDocument* document) : _viewer(viewer), _document(document) {}

    // Once forgetViewer has run, this fails and leaves the out pointer unwritten, which lets a
    // test drive a command down its path without a viewer.
    HRESULT getViewer(IDispatch** viewer) override
    {
        if (!_viewer)
            return E_FAIL;
        return _viewer.copyTo(viewer);
    }
    QvDocument* getDocument() override { return _document; }

    // The remaining result-returning overrides answer with a failure code, so a command that
    // relies on more than the viewer and the document gets an error instead of a false success.
    HRESULT detach() override { return E_NOTIMPL; }
    HRESULT connectCommandTarget(QvUIObject*) override { return E_NOTIMPL; }
    HRESULT connectSectionContextVendor(QvPresenter*) override { return E_NOTIMPL; }
    HRESULT setDocument(QvDocument*) override { return E_NOTIMPL; }
    HRESULT attachMetaDataFactory(QvUIObject*) override { return E_NOTIMPL; }
    HRESULT releaseDocument(QvDocument*) override { return E_NOTIMPL; }
    HRESULT save(VARIANT_BOOL, BSTR) override { return E_NOTIMPL; }
    HRESULT markSectionChanged(BSTR) override { return E_NOTIMPL; }
    HRESULT getTransmitter(IDataChangeCommandTransmitter**) override { return E_NOTIMPL; }
    HRESULT enableSnapshotTool() override { return E_NOTIMPL; }
    HRESULT registerCommandHandlers(CommandHandlerMap*) override { return E_NOTIMPL; }
    HRESULT deleteSections(VARIANT) override { return E_NOTIMPL; }
    HRESULT renameSection(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT dropFile(BSTR, BSTR, BSTR, VARIANT_BOOL, BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT dropFiles(BSTR, BSTR, VARIANT) override { return E_NOTIMPL; }
    HRESULT reorderSections(VARIANT, VARIANT, BSTR) override { return E_NOTIMPL; }
    QvSectionEditor* getSectionEditor() override { return nullptr; }
    HRESULT enableDocumentCommands(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT getModified(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT setModified(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT saveDocument() override { return E_NOTIMPL; }
    HRESULT detachEditor() override { return E_NOTIMPL; }
    HRESULT saveDocumentAs(BSTR) override { return E_NOTIMPL; }
    HRESULT lockDocumentFile() override { return E_NOTIMPL; }
    HRESULT unlockDocumentFile() override { return E_NOTIMPL; }
    HRESULT writePackage(BSTR, VARIANT) override { return E_NOTIMPL; }
    // With no result to return, this leaves the out pointer as it was; a caller has to set it to
    // null beforehand to notice that no manager came back.
    void getTempFileManager(IQvTempFileManager**) override {}
    HRESULT getMarkupEditorManager(IDispatch**) override { return E_NOTIMPL; }

    void forgetViewer() { _viewer.reset(); }

private:
    Platform::ComPtr<IDispatch> _viewer;
    QvDocument* _document;
};

// Builds a host section around a toolkit section of the same type. Name, title and plot order live
// on the toolkit section, so it is completed before it is attached. The caller gets a plain
// pointer, which the fixture passes on to the document.
inline QvSection* makeSheet(const char16_t* name, const char16_t* title, double plotOrder)
{
    auto* section = new QvSection(KVXCore::KVXString(u"com.quorvex.kvx.rIrez"));
    auto* toolkit = new KVXToolkit::KVXSection(KVXCore::KVXString(u"com.quorvex.kvx.rIrez"), KVXCore::KVXString(name),
                                               KVXCore::KVXString(title), nullptr);
    toolkit->setPlotOrder(plotOrder);
    section->setToolkitSection(toolkit);
    return section;
}

inline std::u16string titleOf(QvSection* section)
{
    KVXCore::KVXString title;
    section->getTitle(&title);
    // A string without content may convert to a null pointer, and building a std::u16string from
    // null is undefined, hence the test.
    const KVXCore::KVXWChar* units = title;
    return units ? std::u16string(units) : std::u16string();
}

inline double plotOrderOf(QvSection* section)
{
    // If the section writes no order, -1 remains, which differs from the orders 1 to 3 used by the
    // fixture.
    double order = -1;
    section->getPlotOrder(&order);
    return order;
}

// The returned variant owns a newly allocated string, so the caller has to pass it to
// VariantClear.
inline VARIANT textValue(const char16_t* text)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    return value;
}

// The stand-in host with the editor's classes registered, a viewer showing a
// document of three sheets, and an editor double over both.
class EditorTest : public StandInTest {
protected:
    EditorTest()
    {
        first = makeSheet(u"sheet_1", u"Ground floor", 1);
        second = makeSheet(u"sheet_2", u"First floor", 2);
        third = makeSheet(u"sheet_3", u"Roof", 3);
        // Sheets are added in the order of their plot orders, 1, 2, 3, so position and plot order
        // agree until a test changes one of them.
        document.addSection(first, true, nullptr, true);
        document.addSection(second, true, nullptr, true);
        document.addSection(third, true, nullptr, true);
        viewer = KVXHost::HostViewer::Create();
        viewer->showDocument(&document);
        editor.reset(new EditorDouble(viewerDispatch(), &document));
    }
    // The double goes first because it holds a reference to the viewer. The viewer follows while
    // the document it shows, a member destroyed after this body, still exists.
    ~EditorTest() override
    {
        editor.reset();
        viewer.reset();
    }

    // Going through one named interface yields the same IDispatch pointer at each call, so tests
    // can compare pointers.
    IDispatch* viewerDispatch() { return static_cast<IQvQuillsetViewer*>(viewer.get()); }

    // The section messages the viewer heard, in order.
    std::vector<std::string> sectionMessages() const
    {
        // The rfind with position 0 is a prefix test: a call counts when it starts with "handle(",
        // not when the text turns up further in.
        std::vector<std::string> seen;
        for (const std::string& call : viewer->record().calls())
            if (call.rfind("handle(", 0) == 0)
                seen.push_back(call);
        return seen;
    }

    // A parameter set on a command, checked.
    static void setText(IDataChangeCommand* command, ULONG number, const char16_t* text)
    {
        // The string is freed right after the call, so a command that wants to keep the parameter
        // needs its own copy.
        VARIANT value = textValue(text);
        EXPECT_EQ(command->put_Param(number, &value), S_OK);
        VariantClear(&value);
    }
    static void setNumber(IDataChangeCommand* command, ULONG number, double n)
    {
        // A double owns no memory, so unlike the text above it needs no clearing.
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_R8;
        value.dblVal = n;
        EXPECT_EQ(command->put_Param(number, &value), S_OK);
    }

    // Declared first, so the classes are registered before the other members are built and stay
    // registered until those are gone.
    EditorClassRegistration classes;
    QvDocument document;
    QvSection* first = nullptr;
    QvSection* second = nullptr;
    QvSection* third = nullptr;
    Platform::ComPtr<KVXHost::HostViewer::Object> viewer;
    std::unique_ptr<EditorDouble> editor;
};

#endif
