// Deleting every other sheet of a document through the editor, as one
// command group, and undoing it: at 1,000 and 64,000 sheets the cost per
// sheet should stay flat, also when the sheet shown is among those deleted
// (the viewer then looks for it, not yet back, after each sheet undone).
#include "QuillsetEditor/editor/DocumentEditor.h"
#include "QuillsetEditor/editor/EditorClasses.h"
#include "QuillsetEditor/editor/QuillsetEditorImp.h"
#include "host/StandInServers.h"
#include "host/document/QvDocument.h"
#include "host/document/QvSection.h"
#include "host/viewer/Viewer.h"
#include "kvx/package/sections/Section.h"
#include "platform/com/SafeArray.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Deletes half of a document's sheets through the editor and undoes it, timing both together.
// EditedDocument builds the document, connects it to a viewer and an editor, and prepares the
// array of names to delete. deleteAndUndo hands that array to the editor and then sends an undo
// command through the editor's own transmitter. One EditedDocument serves all iterations of a run,
// so each undo must bring the sheets back for the next deletion to do the same work.
void deleteDocumentEditor(DocumentEditor* editor)
{
    delete editor;
}

struct EditedDocument {
    EditedDocument(int sheets, bool showDeleted)
    {
        for (int i = 0; i < sheets; ++i) {
            std::u16string name = u"sheet_";
            for (char c : std::to_string(i))
                name += char16_t(c);
            auto* section = new QvSection(KVXCore::KVXString(u"com.quorvex.kvx.rIrez"));
            auto* toolkit = new KVXToolkit::KVXSection(KVXCore::KVXString(u"com.quorvex.kvx.rIrez"),
                                                       KVXCore::KVXString(name.c_str()),
                                                       KVXCore::KVXString(name.c_str()), nullptr);
            toolkit->setPlotOrder(i + 1);
            section->setToolkitSection(toolkit);
            document.addSection(section, true, nullptr, true);
            // Even indices are deleted, so 1,000 sheets give 500 names, from sheet_0 to sheet_998.
            if (i % 2 == 0)
                names.push_back(name);
        }
        document.setDocumentEditor(DocumentEditor::create(&document), &deleteDocumentEditor);
        viewer = KVXHost::HostViewer::Create();
        viewer->showDocument(&document);
        // A sheet that stays, or the first deleted, which undo brings back last.
        VARIANT shown;
        VariantInit(&shown);
        shown.vt = VT_BSTR;
        shown.bstrVal = SysAllocString(showDeleted ? u"sheet_0" : u"sheet_1");
        viewer->put_SectionAsynchronous(shown);
        VariantClear(&shown);
        editor.reset(new QuillsetEditorImp(static_cast<IQvQuillsetViewer*>(viewer.get())));
        editor->setDocument(&document);
        editor->getTransmitter(transmitter.put());
        array.vt = VT_ARRAY | VT_BSTR;
        array.parray = SafeArrayCreateVector(VT_BSTR, 0, ULONG(names.size()));
        // The array starts at index 0, so i serves both containers. SafeArrayPutElement copies the
        // string, so the temporary ComBSTR may free its own at the end of the statement.
        for (LONG i = 0; i < LONG(names.size()); ++i)
            SafeArrayPutElement(array.parray, &i, Platform::ComBSTR(names[size_t(i)]).get());
    }
    ~EditedDocument()
    {
        // Clearing a VT_ARRAY variant destroys the array together with the strings in it.
        VariantClear(&array);
        // The editor was built on the viewer's raw pointer and was given the document's address,
        // so it lets go of the document and is destroyed before the viewer. The document is a
        // member and outlives this body.
        editor->releaseDocument(&document);
        editor.reset();
        viewer.reset();
    }

    void deleteAndUndo()
    {
        editor->deleteSections(array);
        Platform::ComPtr<IDataChangeCommand> undo;
        undo.createInstance(kUndoCommand2ProgId);
        transmitter->Transmit(undo.get());
    }

    // Declared first, so that both are constructed before the members below and destroyed after
    // them.
    KVXHost::StandInServers servers;
    EditorClassRegistration classes;
    QvDocument document;
    std::vector<std::u16string> names;
    Platform::ComPtr<KVXHost::HostViewer::Object> viewer;
    std::unique_ptr<QuillsetEditorImp> editor;
    Platform::ComPtr<IDataChangeCommandTransmitter> transmitter;
    VARIANT array{};
};

void deleteHalfAndUndo(benchmark::State& state, bool showDeleted)
{
    EditedDocument edited(int(state.range(0)), showDeleted);
    for (auto _ : state)
        edited.deleteAndUndo();
    // The items are the deleted sheets, not all sheets: 500 per iteration at 1,000 and 32,000 at
    // 64,000.
    state.SetItemsProcessed(state.iterations() * int64_t(edited.names.size()));
}

void BM_DeleteHalfAndUndo(benchmark::State& state)
{
    deleteHalfAndUndo(state, false);
}

void BM_DeleteHalfWithTheShownAndUndo(benchmark::State& state)
{
    deleteHalfAndUndo(state, true);
}
BENCHMARK(BM_DeleteHalfAndUndo)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteHalfWithTheShownAndUndo)->Arg(1000)->Arg(64000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
