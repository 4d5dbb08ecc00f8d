// Dropping a package of M untitled sheets, with global object definitions
// of which half are new and half merge into the open document's, into a
// document of N titled sheets. The drop must stay linear in N + M: compare
// the time of the drop with that of loading the dropped package alone, at
// (1,000, 200) and at eight times both.
#include "QuillsetEditor/commands/DropFileCmd.h"
#include "QuillsetEditor/editor/DocumentEditor.h"
#include "QuillsetEditor/editor/EditorClasses.h"
#include "QuillsetEditor/editor/EditorResources.h"
#include "QuillsetEditor/editor/QuillsetEditorImp.h"
#include "host/StandInServers.h"
#include "host/commands/UndoableExecutingReceiver.h"
#include "host/document/QvDocument.h"
#include "host/viewer/Viewer.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/writer/PackageWriter.h"
#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/files/File.h"
#include "platform/win/CodePage.h"
#include "platform/win/Library.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using KVXCore::KVXString;

// Times a drop through the editor's dropFile, and a plain load of the dropped file to hold it
// against. Both runs get their files from scale(), which writes a target and a source package on
// first use and keeps them for later runs. The first Scale also creates the shared Folder, which
// sets the registry path and the editor's resource module, so that setup is done before any editor
// is created. The load run times the whole life of a document, while the drop run stops the clock
// around everything but the drop.
std::u16string wide(const std::string& text)
{
    // Copies each char into one UTF-16 unit without decoding, which is right only for ASCII, as
    // the titles and paths here are.
    return std::u16string(text.begin(), text.end());
}

// Object definitions of count objects numbered from first.
std::string definitions(int first, int count)
{
    // The value repeats the object's number, so two ranges that overlap hold equal definitions for
    // the ids they share.
    std::string out = "<GlobalObjectDefinition><Objects>";
    for (int i = first; i < first + count; ++i)
        out += "<Object id=\"o" + std::to_string(i) + "\"><Properties><Property name=\"p\" value=\"" +
               std::to_string(i) + "\" category=\"c\"/></Properties></Object>";
    return out + "</Objects></GlobalObjectDefinition>";
}

// Writes a package of sheets (titled "Sheet i", or untitled) and one global
// section holding the given object definitions.
void writePackage(const std::string& path, int sheets, bool titled, const std::string& objects)
{
    // Holds the sections and the bytes behind their streams until the package is written. The
    // destructor body deletes the sections before the bytes member is destroyed, so the data is
    // still there while they go.
    struct Model : KVXCore::KVXOwner {
        std::vector<KVXToolkit::KVXSection*> sections;
        // Each string sits behind its own pointer because the streams are given its address. Held
        // directly, a short string such as "bytes" could move when the vector grows.
        std::vector<std::unique_ptr<std::string>> bytes;
        ~Model() override
        {
            for (KVXToolkit::KVXSection* section : sections)
                delete section;
        }
        void add(KVXToolkit::KVXSection* section, const KVXCore::KVXWChar* role, const std::string& href,
                 std::string data)
        {
            section->own(this);
            sections.push_back(section);
            bytes.push_back(std::make_unique<std::string>(std::move(data)));
            auto* resource = new KVXToolkit::KVXResource(KVXString(href.c_str()), KVXString(role),
                                                         KVXString(u"text/xml"), KVXString(href.c_str()));
            resource->attachInputStream(new KVXCore::KVXBufferInputStream(bytes.back()->data(), bytes.back()->size()),
                                        int32_t(bytes.back()->size()));
            section->addResource(resource, true, true, true, nullptr);
        }
    } model;
    model.add(new KVXToolkit::KVXEPlotGlobalSection(KVXString(u"G"), KVXString(u"G"), nullptr),
              KVXToolkit::KVXResourceRole::kObjectDefinition, "od.xml", objects);
    // Titles and the number passed to the section count from 1, file names from 0: i = 0 gives
    // "Sheet 1" and s0.y2d. An untitled sheet gets an empty title.
    for (int i = 0; i < sheets; ++i) {
        std::u16string title = titled ? u"Sheet " + wide(std::to_string(i + 1)) : std::u16string();
        model.add(new KVXToolkit::KVXEPlotSection(KVXString(title.c_str()), KVXString(), i + 1, KVXToolkit::KVXSource(),
                                                  0xFFFFFF, nullptr),
                  KVXToolkit::KVXResourceRole::k2DStreamingGraphics, "s" + std::to_string(i) + ".y2d", "bytes");
    }
    // Declared after the model, so it is destroyed first, while the sections it was given still
    // exist.
    KVXToolkit::KVXPackageWriter writer(KVXCore::KVXFile(KVXString(path.c_str())), KVXString(), nullptr);
    for (KVXToolkit::KVXSection* section : model.sections)
        writer.addSection(section);
    writer.write(KVXString(), KVXString(), KVXString(), KVXString(), KVXString(), -1);
}

struct Folder {
    Folder()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kvxdropbench.XXXXXX";
        path = mkdtemp(pattern) ? pattern : "/tmp";
        setenv("KVX_REGISTRY_FILE", (path + "/registry").c_str(), 1);
        resources = LoadLibraryW(Platform::toUtf16(QUILLSET_RESOURCE_LIBRARY).c_str());
        setEditorResourceModule(resources);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
    HINSTANCE resources;
};

Folder& folder()
{
    static Folder made;
    return made;
}

// The open document and the package to drop, by scale.
struct Scale {
    explicit Scale(int factor)
    {
        // At factor 1 the target defines o0 to o199 and the source o100 to o299, so 100 of the
        // dropped definitions meet an existing id and 100 are new.
        const int sheets = 1000 * factor;
        const int dropped = 200 * factor;
        target = folder().path + "/target" + std::to_string(factor) + ".kvx";
        source = folder().path + "/source" + std::to_string(factor) + ".kvx";
        writePackage(target, sheets, true, definitions(0, dropped));
        writePackage(source, dropped, false, definitions(dropped / 2, dropped));
    }
    std::string target;
    std::string source;
};

const Scale& scale(int factor)
{
    // Nine slots allow factors 0 to 8, and the index is not checked, so a larger factor needs a
    // larger array.
    static std::unique_ptr<Scale> made[9];
    if (!made[factor])
        made[factor].reset(new Scale(factor));
    return *made[factor];
}

void deleteEditor(DocumentEditor* editor)
{
    delete editor;
}

void BM_LoadDroppedPackage(benchmark::State& state)
{
    // Fetched ahead of the loop, so writing the packages is never timed.
    const Scale& files = scale(int(state.range(0)));
    for (auto _ : state) {
        QvDocument document;
        document.open(Platform::ComBSTR(wide(files.source)));
        document.load();
        benchmark::DoNotOptimize(document.sectionCount());
    }
}

void BM_DropIntoOpenDocument(benchmark::State& state)
{
    const Scale& files = scale(int(state.range(0)));
    // These two live across all rounds and outlast each round's viewer and editor.
    KVXHost::StandInServers servers;
    EditorClassRegistration classes;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The document is opened anew in each round because the drop adds sheets to it. The
            // inner block makes its destructor run before the clock starts again.
            Platform::ComPtr<KVXHost::HostViewer::Object> viewer = KVXHost::HostViewer::Create();
            QvDocument document;
            document.open(Platform::ComBSTR(wide(files.target)));
            document.load();
            document.setDocumentEditor(DocumentEditor::create(&document), &deleteEditor);
            viewer->showDocument(&document);
            std::unique_ptr<QuillsetEditorImp> editor(static_cast<QuillsetEditorImp*>(
                QuillsetEditor::create(static_cast<IQvQuillsetViewer*>(viewer.get()))));
            editor->setDocument(&document);
            state.ResumeTiming();
            editor->dropFile(nullptr, nullptr, Platform::ComBSTR(wide(files.source)), VARIANT_FALSE, nullptr,
                             VARIANT_FALSE);
            state.PauseTiming();
            // The target's 1000 sheets and the source's 200, times the factor: 9600 at factor 8.
            // There is no early exit on a mismatch, so the teardown below still runs.
            if (document.sectionCount() != uint32_t(1200 * state.range(0)))
                state.SkipWithError("the drop did not insert every sheet");
            // The editor lets go of the document and detaches before it is deleted, then the
            // viewer reference is dropped, and the document itself goes last, at the end of the
            // block.
            editor->releaseDocument(&document);
            editor->detach();
            editor.reset();
            viewer.reset();
        }
        // Pairs with the pause after the count check; the next round begins with a pause of its
        // own and needs a running clock.
        state.ResumeTiming();
    }
}

// The argument is the factor: 1 loads 200 sheets and 8 loads 1600, so linear growth shows as about
// eight times the time.
BENCHMARK(BM_LoadDroppedPackage)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropIntoOpenDocument)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
