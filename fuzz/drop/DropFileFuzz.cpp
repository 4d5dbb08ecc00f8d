// Drops outside bytes as a package into an open document through the
// editor and the host's undo stack. A drop that changes nothing leaves the
// document exactly as it was, and undo always brings it back.
// The seeds in fuzz/corpus/drop were made by tests/editor/drop_package.py
// (sheets, a name clash, global definitions to merge, a package zipped
// with "zip -P fuzz") and by hand (junk.kvx); the image_* seeds, images a
// drop converts to a sheet first, by ImageMagick's convert (gradients of a
// few pixels as PNG, GIF, PICT and LZW TIFF).
#include "QuillsetEditor/commands/DropFileCmd.h"
#include "QuillsetEditor/editor/DocumentEditor.h"
#include "QuillsetEditor/editor/EditorClasses.h"
#include "QuillsetEditor/editor/EditorResources.h"
#include "QuillsetEditor/editor/QuillsetEditorImp.h"
#include "host/StandInServers.h"
#include "host/commands/UndoableExecutingReceiver.h"
#include "host/document/QvDocument.h"
#include "host/servers/DialogAnswers.h"
#include "host/viewer/Viewer.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/resources/ObjectDefinitionResource.h"
#include "kvx/package/sections/Section.h"
#include "kvxapp/GlobalSection.h"
#include "kvxcore/base/Pointer.h"
#include "platform/win/CodePage.h"
#include "platform/win/Library.h"
#include "platform/win/UserInterface.h"

#include "fuzz/FuzzScratch.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A stored zip behind the package header (offsets count from the file's
// start, as a writer placed behind the header counts them): two sheets and a global section
// whose object definitions a drop may merge into.
std::string targetPackage()
{
    // Entry names use the same backslashes as the hrefs in the manifest and descriptors, so the
    // two must be changed together. S2 is the section the drop below is aimed at, and o1 with its
    // shared set "ps" gives a merge something to meet.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"manifest.xml",
         "<kvx:Manifest xmlns:kvx=\"KVX-Manifest:6.0\" version=\"6.0\"><kvx:Interfaces/><kvx:Sections>"
         "<kvx:Section type=\"com.quorvex.kvx.rIrezGlobal\" name=\"G\" title=\"G\"><kvx:Source/><kvx:Toc>"
         "<kvx:Resource role=\"descriptor\" mime=\"text/xml\" href=\"G\\descriptor.xml\"/>"
         "<kvx:Resource role=\"object definition\" mime=\"text/xml\" href=\"G\\od.xml\"/></kvx:Toc></kvx:Section>"
         "<kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"S1\" title=\"Sheet 1\"><kvx:Source/><kvx:Toc>"
         "<kvx:Resource role=\"descriptor\" mime=\"text/xml\" href=\"S1\\descriptor.xml\"/></kvx:Toc></kvx:Section>"
         "<kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"S2\" title=\"Sheet 2\"><kvx:Source/><kvx:Toc>"
         "<kvx:Resource role=\"descriptor\" mime=\"text/xml\" href=\"S2\\descriptor.xml\"/></kvx:Toc></kvx:Section>"
         "</kvx:Sections></kvx:Manifest>"},
        {"G\\descriptor.xml", "<rIrez:Global xmlns:rIrez=\"KVX-rIrez:1.0\" version=\"1.0\" name=\"G\"><rIrez:Resources>"
                              "<rIrez:Resource role=\"object definition\" mime=\"text/xml\" href=\"G\\od.xml\"/>"
                              "</rIrez:Resources></rIrez:Global>"},
        {"G\\od.xml", "<GlobalObjectDefinition><Properties id=\"ps\"><Property name=\"s\" value=\"1\"/></Properties>"
                      "<Objects><Object id=\"o1\"><Properties refs=\"ps\"><Property name=\"a\" value=\"1\" "
                      "category=\"c\"/></Properties></Object></Objects></GlobalObjectDefinition>"},
        {"S1\\descriptor.xml", "<rIrez:Page xmlns:rIrez=\"KVX-rIrez:1.2\" version=\"1.2\" name=\"Sheet 1\" plotOrder=\"1\"/>"},
        {"S2\\descriptor.xml", "<rIrez:Page xmlns:rIrez=\"KVX-rIrez:1.2\" version=\"1.2\" name=\"Sheet 2\" plotOrder=\"2\"/>"},
    };
    // The header is 12 bytes long and stays in the buffer that offsets are measured in, so the
    // first entry starts at offset 12, not 0.
    std::string out = "(KVX V06.20)";
    std::string directory;
    // Writes the low byte first, whatever the machine's own byte order; put32 builds on it with
    // the low half first. So 0x04034B50 comes out as the bytes 50 4B 03 04.
    auto put16 = [](std::string& to, uint32_t v) { to.push_back(char(v & 0xFF)), to.push_back(char(v >> 8 & 0xFF)); };
    auto put32 = [&](std::string& to, uint32_t v) { put16(to, v & 0xFFFF), put16(to, v >> 16); };
    for (const auto& entry : entries) {
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(entry.second.data()), uInt(entry.second.size())));
        // Must be taken before the local header is appended, since the directory has to point at
        // the header's first byte. The second entry starts at 12 + 30 + 12 plus the manifest's
        // size: package header, fixed local header, name and data.
        const uint32_t offset = uint32_t(out.size());
        const uint32_t size = uint32_t(entry.second.size());
        const uint32_t nameSize = uint32_t(entry.first.size());
        // The third field after the signature is the method, 0 for stored, which is why the same
        // size is written below as both the packed and the unpacked one. The zero 32-bit field is
        // the time and date.
        put32(out, 0x04034B50), put16(out, 20), put16(out, 0), put16(out, 0), put32(out, 0);
        put32(out, crc), put32(out, size), put32(out, size), put16(out, nameSize), put16(out, 0);
        out += entry.first + entry.second;
        // The central record is collected apart, because all of them must follow the last entry's
        // data. It repeats the checksum, sizes and name length of the local header, and a reader
        // may compare the two.
        put32(directory, 0x02014B50), put16(directory, 20), put16(directory, 20), put16(directory, 0);
        put16(directory, 0), put32(directory, 0), put32(directory, crc), put32(directory, size), put32(directory, size);
        put16(directory, nameSize), put16(directory, 0), put16(directory, 0), put16(directory, 0), put16(directory, 0);
        // The offset is the last fixed field of the record, and the name follows it directly.
        put32(directory, 0), put32(directory, offset);
        directory += entry.first;
    }
    // Taken before the directory is appended, as the end record needs the place where the
    // directory begins.
    const uint32_t start = uint32_t(out.size());
    out += directory;
    // The end record carries the entry count twice, for this disk and for the whole archive, then
    // the directory's size and start, and a comment length of zero.
    put32(out, 0x06054B50), put16(out, 0), put16(out, 0), put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size())), put32(out, uint32_t(directory.size())), put32(out, start), put16(out, 0);
    return out;
}

std::string text(const KVXCore::KVXString& value)
{
    // An empty string is answered here without being converted.
    return value.isEmpty() ? std::string() : value.toUTF8<std::string>();
}

// Everything of the document a drop may change.
std::string snapshot(QvDocument& document)
{
    std::ostringstream out;
    // Sections are listed in the document's own order, so a mere reordering also shows up as a
    // difference between two snapshots.
    for (KVXApplicationFramework::KVXAppSection* section : document.KVXAppDocument::sections()) {
        KVXToolkit::KVXSection* toolkit = section->toolkitSection();
        out << "S " << text(toolkit->name()) << '|' << text(toolkit->title()) << '|' << toolkit->plotOrder() << '\n';
    }
    for (KVXApplicationFramework::KVXAppGlobalSection* global : document.KVXAppDocument::globalSections()) {
        out << "G " << text(global->sectionType()) << '\n';
        KVXToolkit::KVXSection* toolkit = global->toolkitSection();
        // A global section without a toolkit section still counts through its type line, but has
        // no resources to list.
        if (!toolkit)
            continue;
        KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceKVIterator> all(toolkit->allResourcesByRole());
        for (; all && all->valid(); all->next()) {
            KVXToolkit::KVXResource* resource = all->value();
            out << "R " << text(resource->role()) << '|' << text(resource->href()) << '\n';
            // Only object definitions are compared by content, as a drop may merge into them.
            // Other resources are told apart by role and href alone.
            if (auto* definitions = dynamic_cast<KVXToolkit::KVXObjectDefinitionResource*>(resource)) {
                KVXCore::KVXPointer<KVXCore::KVXInputStream> bytes(definitions->getInputStream(false));
                char chunk[4096];
                int32_t n;
                // Both the end of the stream and a negative result stop the loop. The bytes are
                // written by count, so zeros within them are kept.
                while ((n = bytes->read(chunk, sizeof chunk)) > 0)
                    out.write(chunk, n);
                out << '\n';
            }
        }
    }
    return out.str();
}

// Handed to the document together with the editor, as the function that disposes of it.
void deleteEditor(DocumentEditor* editor)
{
    delete editor;
}

// What all inputs of one process share: the registry file, the target package on disk and the
// loaded resource library. It is costly to set up and does not depend on the input, so it is made
// once.
struct Setting {
    Setting()
    {
        const char* base = std::getenv("TMPDIR");
        // The process id keeps fuzzers running side by side from sharing one registry file. An
        // empty TMPDIR is treated like an unset one.
        registry = std::string(base && *base ? base : "/tmp") + "/kvxdropfuzz-registry." + std::to_string(getpid());
        target = kvxFuzzScratchPath() + ".target";
        setenv("KVX_REGISTRY_FILE", registry.c_str(), 1);
        FILE* file = std::fopen(target.c_str(), "wb");
        const std::string bytes = targetPackage();
        // A missing or short target would make every later open fail for reasons unrelated to the
        // input, so the run stops here.
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
            std::abort();
        std::fclose(file);
        resources = LoadLibraryW(Platform::toUtf16(QUILLSET_RESOURCE_LIBRARY).c_str());
        setEditorResourceModule(resources);
    }
    static Setting& setting();

    std::string registry;
    std::string target;
    HINSTANCE resources;
};

Setting& Setting::setting()
{
    // Built on the first call and returned by each later one. Being static, it can be used by the
    // exit handler below without a capture.
    static Setting made;
    // Registered once the setting is whole, so its files go before it does.
    static const bool removedAtExit = std::atexit([] {
        ::unlink(made.target.c_str());
        ::unlink(made.registry.c_str());
    }) == 0;
    (void)removedAtExit;
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Comes first because it names the registry file in the environment before the settings are
    // reset and the servers are built.
    Setting& setting = Setting::setting();
    if (!kvxFuzzWriteScratch(data, size))
        return 0;
    // Fresh answers and an empty journal for every input.
    KVXHost::StandInServers::resetSettings();
    KVXHost::StandInServers servers;
    // The servers, class registration and scripted user interface are declared outside the inner
    // block, so they outlive the document, viewer and editor that are made in it.
    EditorClassRegistration classes;
    Platform::ScriptedUserInterface user;
    Platform::ScopedUserInterface scoped(user);
    // Protected packages of the corpus use this password.
    KVXHost::typePassword(user, u"fuzz");
    {
        Platform::ComPtr<KVXHost::HostViewer::Object> viewer = KVXHost::HostViewer::Create();
        QvDocument document;
        // The target is known to be well formed, so a failure here is never the input's doing.
        if (FAILED(document.open(Platform::ComBSTR(Platform::toUtf16(setting.target)))))
            std::abort();
        document.load();
        // The document needs its editor before the drop, as the undo stack examined afterwards is
        // reached through it.
        document.setDocumentEditor(DocumentEditor::create(&document), &deleteEditor);
        viewer->showDocument(&document);
        std::unique_ptr<QuillsetEditorImp> editor(
            static_cast<QuillsetEditorImp*>(QuillsetEditor::create(static_cast<IQvQuillsetViewer*>(viewer.get()))));
        editor->setDocument(&document);

        // Taken after loading and just before the drop, so both checks below compare with the same
        // state.
        const std::string before = snapshot(document);
        // The result is not looked at, since an input that is no package may well be refused. The
        // checks rest on the undo stack and the snapshots instead.
        editor->dropFile(nullptr, Platform::ComBSTR(u"S2").get(), Platform::ComBSTR(Platform::toUtf16(kvxFuzzScratchPath())),
                         VARIANT_FALSE, nullptr, VARIANT_FALSE);
        Platform::ComPtr<IDataChangeCommandReceiver2> held;
        document.documentEditor()->getReceiver(held.put());
        // This is a plain pointer into the object that "held" keeps alive, so it must not be used
        // after that one is gone.
        auto* receiver = dynamic_cast<KVXHost::UndoableExecutingReceiver*>(held.get());
        // Even a drop that achieved nothing must leave its command next in line for undo; any
        // other command there, or none, is a failure.
        auto* drop = receiver ? dynamic_cast<CDropFileCmd*>(receiver->nextUndo()) : nullptr;
        if (!drop)
            std::abort();
        // With no mini commands the drop claims to have changed nothing, and the document must
        // bear that out before any undo has run.
        if (drop->miniCommandCount() == 0 && snapshot(document) != before)
            std::abort();
        Platform::ComPtr<IDataChangeCommandTransmitter> transmitter;
        editor->getTransmitter(transmitter.put());
        Platform::ComPtr<IDataChangeCommand> undo;
        // The undo goes in as a command through the editor's transmitter, the way a command
        // reaches the host, and not by a direct call on the receiver.
        undo.createInstance(kUndoCommand2ProgId);
        transmitter->Transmit(undo.get());
        // Checked for every input, so undoing an empty drop must be harmless too.
        if (snapshot(document) != before)
            std::abort();

        // The editor lets go of the document and detaches while both the document and the viewer
        // still exist, and only then is it destroyed.
        editor->releaseDocument(&document);
        editor->detach();
        editor.reset();
        // Released by hand because the document was declared after the viewer and would otherwise
        // be destroyed while this reference still held the viewer.
        viewer.reset();
    }
    return 0;
}
