/*
 * Gives editor tests a fixture in which a real editor works on a real package inside a host
 * viewer. A Python script makes the package once per process; the constructor writes its bytes to
 * a scratch file, makes the viewer and then the editor, and bind() opens the file and ties
 * document, viewer and editor together. Tests act through the viewer, editor or transmitter and
 * read results back as section lists, files or scripted dialogs. The destructor undoes this in
 * order: the editor lets go first, then viewer and document go, then the resource module and the
 * working folder are restored.
 */
#ifndef TESTS_EDITOR_LOADEDEDITORTESTSUPPORT_H
#define TESTS_EDITOR_LOADEDEDITORTESTSUPPORT_H

#include "StandInTestSupport.h"
#include "ZipTestSupport.h"

#include "QuillsetEditor/EditorInterfaces.h"
#include "QuillsetEditor/editor/DocumentEditor.h"
#include "QuillsetEditor/editor/EditorClasses.h"
#include "QuillsetEditor/editor/EditorResources.h"
#include "QuillsetEditor/editor/QuillsetEditorImp.h"
#include "host/Values.h"
#include "host/commands/CommandTransmitter.h"
#include "host/commands/UndoableExecutingReceiver.h"
#include "host/document/QvDocument.h"
#include "host/document/QvSection.h"
#include "host/viewer/Viewer.h"
#include "kvx/package/sections/Section.h"
#include "platform/com/SafeArray.h"
#include "platform/win/Library.h"
#include "platform/win/UserInterface.h"

#include <fstream>
#include <memory>

// bind() hands this to the document along with the new DocumentEditor, so the document has a
// matching way to dispose of it.
inline void deleteDocumentEditor(DocumentEditor* editor)
{
    delete editor;
}

// The bytes of the package Python's zipfile makes, made once.
inline const std::string& handBuiltPackage()
{
    // A function-local static, so Python runs at the first call and later tests in the process
    // reuse the bytes. The temporary folder lasts just for the lambda, which is why the content is
    // returned and not the path.
    static const std::string bytes = [] {
        KVXTestTempDir dir;
        std::string path = dir.file("plan.kvx");
        std::string command = "python3 " + std::string(KVX_TEST_DATA_DIR) + "/hand_built_package.py " + path;
        EXPECT_EQ(std::system(command.c_str()), 0);
        return kvxReadFile(path);
    }();
    return bytes;
}

// A package made by Python's zipfile (four sections and a global one),
// opened by the host, shown in its viewer and bound to a real editor, with
// the user's part scripted.
class LoadedEditorTest : public StandInTest {
protected:
    // The members initialised here are declared after the protected ones, so scripted and classes
    // already exist when _user takes over the user interface and when the body creates the editor.
    LoadedEditorTest()
        : _appData("XDG_DATA_HOME", scratch().file("appdata").c_str()),
          _user(scripted),
          _resources(LoadLibraryW(Platform::toUtf16(QUILLSET_RESOURCE_LIBRARY).c_str())),
          _folder(std::filesystem::current_path())
    {
        // The resource module has to be in place before the editor is created below. The one it
        // replaces is kept for the destructor to put back.
        _previousResources = setEditorResourceModule(_resources);
        packagePath = scratch().file("plan.kvx");
        kvxWriteFile(packagePath, handBuiltPackage());
        viewer = KVXHost::HostViewer::Create();
        editor.reset(static_cast<QuillsetEditorImp*>(QuillsetEditor::create(viewerDispatch())));
        bind(packagePath);
    }

    // Opens the package as the document shown and edited.
    void bind(const std::string& path)
    {
        // On a second bind() the editor must let go of the old document before the reset below
        // destroys it.
        if (document)
            editor->releaseDocument(document.get());
        packagePath = path;
        document.reset(new QvDocument);
        EXPECT_EQ(document->open(Platform::ComBSTR(Platform::toUtf16(path))), S_OK);
        document->load();
        // The document gets its editor before it is shown and before the main editor is bound to
        // it, so both find a complete document.
        document->setDocumentEditor(DocumentEditor::create(document.get()), &deleteDocumentEditor);
        viewer->showDocument(document.get());
        EXPECT_EQ(editor->setDocument(document.get()), S_OK);
    }
    ~LoadedEditorTest() override
    {
        if (editor) {
            // The editor refers to document and viewer, so it releases the one, detaches and is
            // destroyed while both are still alive. Leaving this to member destruction would
            // remove classes first, as it is declared last of the protected members.
            editor->releaseDocument(document.get());
            editor->detach();
            editor.reset();
        }
        viewer.reset();
        document.reset();
        // The previous module is restored before the library is freed, so the editor code is not
        // left with a handle to an unloaded module.
        setEditorResourceModule(_previousResources);
        FreeLibrary(_resources);
        // The save dialog makes the document's folder current.
        std::filesystem::current_path(_folder);
    }

    // A package made by drop_package.py from its JSON spec.
    std::string package(const std::string& name, const std::string& spec, const std::string& password = "")
    {
        std::string path = scratch().file(name);
        // The arguments are put in single quotes for the shell, so a JSON spec may hold double
        // quotes but no single quote. The password argument is left out altogether when it is
        // empty.
        std::string command = "python3 " + std::string(KVX_SOURCE_DIR) + "/tests/editor/drop_package.py '" + path +
                              "' '" + spec + "'" + (password.empty() ? "" : " '" + password + "'");
        kvxziptest::CommandResult made = kvxziptest::runCommand(command);
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }

    IDispatch* viewerDispatch() { return static_cast<IQvQuillsetViewer*>(viewer.get()); }
    DocumentEditor* documentEditor() { return document->documentEditor(); }

    // The pointer returned is borrowed: the held reference ends with this function, so use it only
    // while the document's editor keeps its receiver. It is null if the receiver is of another
    // class.
    KVXHost::UndoableExecutingReceiver* receiver()
    {
        Platform::ComPtr<IDataChangeCommandReceiver2> held;
        documentEditor()->getReceiver(held.put());
        return dynamic_cast<KVXHost::UndoableExecutingReceiver*>(held.get());
    }
    KVXHost::DataChangeCommandTransmitter* transmitter()
    {
        Platform::ComPtr<IDataChangeCommandTransmitter> held;
        editor->getTransmitter(held.put());
        return dynamic_cast<KVXHost::DataChangeCommandTransmitter*>(held.get());
    }
    // Makes a new command from its ProgID and sends it through the editor's transmitter, the way a
    // command takes in normal use. The answer is the transmitter's.
    HRESULT transmit(const char16_t* progId)
    {
        Platform::ComPtr<IDataChangeCommandTransmitter> held;
        editor->getTransmitter(held.put());
        return held->Transmit(create<IDataChangeCommand>(progId).get());
    }

    std::vector<std::u16string> sectionNames() const
    {
        std::vector<std::u16string> names;
        for (KVXApplicationFramework::KVXAppSection* section : document->KVXAppDocument::sections()) {
            const KVXCore::KVXWChar* units = section->toolkitSection()->name();
            names.emplace_back(units);
        }
        return names;
    }
    // Titles, since a save gives every section a new name.
    std::vector<std::u16string> sectionTitles() const
    {
        std::vector<std::u16string> titles;
        for (KVXApplicationFramework::KVXAppSection* section : document->KVXAppDocument::sections()) {
            const KVXCore::KVXWChar* units = section->toolkitSection()->title();
            // An untitled section gives an empty string, so positions in the list still match the
            // order of the sections.
            titles.emplace_back(units ? units : u"");
        }
        return titles;
    }
    QvSection* section(const char16_t* name) { return viewer->findSection(name); }
    QvSection* titled(const char16_t* title) const
    {
        for (KVXApplicationFramework::KVXAppSection* section : document->KVXAppDocument::sections())
            if (section->toolkitSection()->title() == title)
                return dynamic_cast<QvSection*>(section);
        return nullptr;
    }
    // True only if the viewer knows the command and also reports it enabled; an unknown command
    // counts as disabled.
    bool enabled(const char16_t* command) const
    {
        VARIANT_BOOL state = VARIANT_FALSE;
        return viewer->commandEnabled(command, &state) && state == VARIANT_TRUE;
    }

    // What the outside checker says of a saved package: header, sections
    // and, with history, the history section's properties.
    kvxziptest::CommandResult check(const std::string& path, bool history = false)
    {
        return kvxziptest::runCommand("python3 " + std::string(KVX_SOURCE_DIR) + "/tests/editor/saved_package.py '" + path +
                          "' '" + scratch().path().string() + "'" + (history ? " history" : ""));
    }
    // The titles of the sections of a package as the host reads it back.
    std::vector<std::u16string> reopened(const std::string& path)
    {
        QvDocument again;
        EXPECT_EQ(again.open(Platform::ComBSTR(Platform::toUtf16(path))), S_OK);
        again.load();
        std::vector<std::u16string> titles;
        for (KVXApplicationFramework::KVXAppSection* section : again.KVXAppDocument::sections()) {
            const KVXCore::KVXWChar* units = section->toolkitSection()->title();
            titles.emplace_back(units ? units : u"");
        }
        return titles;
    }

    // The caller owns the returned VARIANT and its array, and frees both with VariantClear.
    // SafeArrayPutElement copies the string it is given, so the temporary ComBSTR may go at the
    // end of the statement.
    static VARIANT textArray(const std::vector<std::u16string>& texts)
    {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_ARRAY | VT_BSTR;
        value.parray = SafeArrayCreateVector(VT_BSTR, 0, ULONG(texts.size()));
        for (LONG i = 0; i < LONG(texts.size()); ++i)
            SafeArrayPutElement(value.parray, &i, Platform::ComBSTR(texts[size_t(i)]).get());
        return value;
    }

    // Declared ahead of _user, which refers to it, so that it is built earlier and destroyed
    // later.
    Platform::ScriptedUserInterface scripted;
    std::string packagePath;
    std::unique_ptr<QvDocument> document;
    Platform::ComPtr<KVXHost::HostViewer::Object> viewer;
    std::unique_ptr<QuillsetEditorImp> editor;
    EditorClassRegistration classes;

private:
    ScopedEnv _appData;
    Platform::ScopedUserInterface _user;
    HINSTANCE _resources;
    HINSTANCE _previousResources;
    std::filesystem::path _folder;
};

#endif
