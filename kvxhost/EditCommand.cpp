/*
 * Edits a package by running a list of steps from the command line against an editing component.
 * Component supplies the factory functions, Session uses them to bind a document, a viewer and an
 * editor together, and Steps takes words from the front of its queue and turns them into calls on
 * the editor or on the viewer's command table. Sections are looked up afresh for each step, since
 * an edit can change their order and number. The first failing step raises CliFailure and ends the
 * run; what earlier steps saved is not taken back.
 */
#include "kvxhost/EditCommand.h"

#include "QuillsetEditor/editor/DocumentEditor.h"
#include "QuillsetEditor/editor/QuillsetEditor.h"
#include "QuillsetEditor/module/QuillsetEditorModule.h"
#include "host/StandInServers.h"
#include "host/document/QvDocument.h"
#include "host/viewer/CommandTable.h"
#include "host/viewer/Viewer.h"
#include "kvx/package/sections/Section.h"
#include "kvxapp/Section.h"
#include "kvxcore/base/Exception.h"
#include "kvxhost/CommandLine.h"
#include "kvxhost/LoadedComponent.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/SafeArray.h"
#include "platform/win/CodePage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace KVXHost {

using KVXCore::KVXString;
using Platform::ComBSTR;

namespace {

// The step words have to agree with the chain of comparisons in Steps::run.
const char kStepsHelp[] =
    "Steps, run in order:\n"
    "  drop FILE [--after S|--before S]  add the sheets of another package (at the end by default)\n"
    "  delete S                          delete a section\n"
    "  rename S TITLE                    give a section a new title\n"
    "  move S TO                         move a section to position TO (1 is the first)\n"
    "  undo, redo                        step back or forward through the edits\n"
    "  save                              save (to OUT when -o is given)\n"
    "  save-as OUT                       save as another file, which becomes the document\n"
    "A section S is named by its position (1 is the first), its name or its title.";

std::string utf8(const std::u16string& text)
{
    return Platform::toUtf8(text);
}

std::u16string wide(const std::string& text)
{
    return Platform::toUtf16(text);
}

// Why the last call failed, as the component or the host document left it
// in the thread's error record; empty when it told nothing.
std::string cause()
{
    return utf8(Platform::takeErrorDescription());
}

// The component's factories, from the component registered and loaded as
// the host loads it.
class Component {
public:
    Component() : _loaded(LoadedComponent::kAsRegisteredServer)
    {
        // The body runs after the members are initialized, so _loaded is ready here although it is
        // declared last.
        createEditor = _loaded.exported<QuillsetEditorCreateFunction>(QUILLSET_EDITOR_CREATE);
        destroyEditor = _loaded.exported<QuillsetEditorDestroyFunction>(QUILLSET_EDITOR_DESTROY);
        createDocumentEditor = _loaded.exported<DocumentEditorCreateFunction>(DOCUMENT_EDITOR_CREATE);
        destroyDocumentEditor = _loaded.exported<DocumentEditorDestroyFunction>(DOCUMENT_EDITOR_DESTROY);
        // Checked together once, so that Session can call the factories without testing them.
        if (!createEditor || !destroyEditor || !createDocumentEditor || !destroyDocumentEditor)
            throw CliFailure(_loaded.path() + ": the editing component lacks its factories");
    }

    // These point into the loaded library and may be called only while _loaded holds it. What a
    // create function made goes back to the destroy function beside it.
    QuillsetEditorCreateFunction createEditor = nullptr;
    QuillsetEditorDestroyFunction destroyEditor = nullptr;
    DocumentEditorCreateFunction createDocumentEditor = nullptr;
    DocumentEditorDestroyFunction destroyDocumentEditor = nullptr;

private:
    // Holds the library while the edit runs.
    LoadedComponent _loaded;
};

// Set by Session before the document is given deleteDocumentEditor, and needed until the document
// has deleted its editor. Being one global, it serves one component at a time.
DocumentEditorDestroyFunction documentEditorDeleter = nullptr;

void deleteDocumentEditor(DocumentEditor* editor)
{
    documentEditorDeleter(editor);
}

struct SectionInfo {
    std::u16string name;
    std::u16string title;
    double plotOrder;
};

// Makes a zero-based array of strings. The caller owns the result and has to release it with
// VariantClear, which frees the array and its strings.
VARIANT textArray(const std::vector<std::u16string>& texts)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_BSTR;
    value.parray = SafeArrayCreateVector(VT_BSTR, 0, ULONG(texts.size()));
    // SafeArrayPutElement copies the string, so the temporary ComBSTR may free its own at the end
    // of the statement.
    for (LONG i = 0; i < LONG(texts.size()); ++i)
        SafeArrayPutElement(value.parray, &i, ComBSTR(texts[size_t(i)]).get());
    return value;
}

// Makes the matching array of doubles, released by the caller in the same way.
VARIANT numberArray(const std::vector<double>& numbers)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_R8;
    value.parray = SafeArrayCreateVector(VT_R8, 0, ULONG(numbers.size()));
    for (LONG i = 0; i < LONG(numbers.size()); ++i) {
        // SafeArrayPutElement takes a pointer to non-const data, so the element of the const
        // vector is copied first.
        double n = numbers[size_t(i)];
        SafeArrayPutElement(value.parray, &i, &n);
    }
    return value;
}

// One edit session: the viewer, the document and the editor bound to it.
class Session {
public:
    Session(Component& component, const std::string& package, CliPassword& password) : _component(component)
    {
        viewer = HostViewer::Create();
        CliOpenWith(document, package, password, [&] {
            Platform::clearErrorInfo();
            HRESULT hr = document.open(ComBSTR(wide(package)));
            if (FAILED(hr)) {
                std::string why = cause();
                throw CliFailure(!why.empty() ? why : package + ": cannot be opened (" + CliHex(hr) + ")");
            }
            document.load();
            return true;
        });
        // Has to be set before the next line: if a later line here raises, the document is
        // destroyed and may call the deleter at once.
        documentEditorDeleter = component.destroyDocumentEditor;
        document.setDocumentEditor(component.createDocumentEditor(&document), &deleteDocumentEditor);
        if (!document.documentEditor())
            throw CliFailure(package + ": no document editor could be made");
        viewer->setPackagePassword(document.password());
        viewer->showDocument(&document);
        editor = component.createEditor(static_cast<IQvQuillsetViewer*>(viewer.get()));
        // A constructor that raises does not run ~Session, only the destructors of the members.
        // With a null editor there is nothing for ~Session to have undone.
        if (!editor)
            throw CliFailure("the editor could not be made");
        viewer->setEditor(editor);
        editor->registerCommandHandlers(&viewer->commandTable());
        editor->setDocument(&document);
        editor->enableDocumentCommands(VARIANT_TRUE);
    }
    ~Session()
    {
        // The body runs while the viewer and the document still exist. The editor lets go of both,
        // the viewer's pointer to it is cleared, and only then is it destroyed, so the viewer is
        // not left with a dangling pointer.
        if (editor) {
            editor->releaseDocument(&document);
            editor->detach();
            viewer->setEditor(nullptr);
            _component.destroyEditor(editor);
        }
    }
    // A copy would hold the same editor pointer and destroy it a second time.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Returns a snapshot: it does not follow later edits, so the steps call it again after a
    // change. Plot orders 3, 1, 2 come back as 1, 2, 3, and sections with equal plot orders keep
    // the document's order.
    std::vector<SectionInfo> sections()
    {
        std::vector<SectionInfo> found;
        for (KVXApplicationFramework::KVXAppSection* section : document.KVXAppDocument::sections()) {
            const KVXCore::KVXWChar* name = section->toolkitSection()->name();
            const KVXCore::KVXWChar* title = section->toolkitSection()->title();
            // A null name or title becomes an empty text.
            found.push_back({name ? name : u"", title ? title : u"", section->toolkitSection()->plotOrder()});
        }
        // As the viewer shows them.
        std::stable_sort(found.begin(), found.end(),
                         [](const SectionInfo& a, const SectionInfo& b) { return a.plotOrder < b.plotOrder; });
        return found;
    }

    // By position, name or title, in that order.
    SectionInfo section(const std::string& given)
    {
        std::vector<SectionInfo> all = sections();
        char* end = nullptr;
        // The whole word has to be a number in range. With three sections, "2" is the second,
        // while "2a" and "7" fall through and are tried as names and titles. A section titled "2"
        // is therefore hidden by the position.
        long position = std::strtol(given.c_str(), &end, 10);
        if (!given.empty() && *end == 0 && position >= 1 && size_t(position) <= all.size())
            return all[size_t(position) - 1];
        std::u16string text = wide(given);
        // The names are all tried before the first title, so a name wins over another section's
        // equal title.
        for (const SectionInfo& s : all)
            if (s.name == text)
                return s;
        for (const SectionInfo& s : all)
            if (s.title == text)
                return s;
        throw CliFailure("no section " + given + " in " + utf8(document.path()));
    }

    HRESULT hostCommand(const char16_t* name)
    {
        VARIANT_BOOL handled = VARIANT_FALSE;
        return runCommand(viewer->commandTable(), name, static_cast<IQvQuillsetViewer*>(viewer.get()), 0, 0,
                          &handled);
    }
    // True only when the command table gives a state for the command and that state is
    // VARIANT_TRUE.
    bool enabled(const char16_t* command)
    {
        VARIANT_BOOL state = VARIANT_FALSE;
        return viewer->commandEnabled(command, &state) && state == VARIANT_TRUE;
    }

    // The viewer goes before the document it shows.
    QvDocument document;
    Platform::ComPtr<HostViewer::Object> viewer;
    // Made by the component's createEditor and handed back to its destroyEditor in the destructor,
    // not deleted here.
    QuillsetEditor* editor = nullptr;

private:
    // Only a reference: the component has to outlive the session, whose destructor calls into it.
    Component& _component;
};

std::string describe(const std::vector<SectionInfo>& sections)
{
    std::string text;
    // Titles Plan and Detail give ["Plan", "Detail"], and no sections give [].
    for (const SectionInfo& s : sections)
        text += (text.empty() ? "" : ", ") + ("\"" + utf8(s.title) + "\"");
    return "[" + text + "]";
}

class Steps {
public:
    Steps(std::vector<std::string> words, Session& session, const std::string& out)
        : _words(words.begin(), words.end()), _session(session), _out(out)
    {
    }

    void run()
    {
        if (_words.empty())
            throw CliFailure("no steps given (run with --help for the steps)");
        // Each step takes its own operands, so the loop sees step words only: in "rename 1 undo"
        // the last word is the new title. An unknown word is noticed when its turn comes, after
        // the steps before it have taken effect.
        while (!_words.empty()) {
            std::string step = take("a step");
            if (step == "drop")
                drop();
            else if (step == "delete")
                remove();
            else if (step == "rename")
                rename();
            else if (step == "move")
                move();
            else if (step == "undo" || step == "redo")
                history(step == "undo");
            else if (step == "save")
                save();
            else if (step == "save-as")
                saveAs(take("the file of save-as"));
            else
                throw CliFailure("unknown step " + step + " (run with --help for the steps)");
        }
    }

private:
    // Removes and returns the next word. The argument completes the message when none is left, as
    // in "missing the new title".
    std::string take(const std::string& what)
    {
        if (_words.empty())
            throw CliFailure("missing " + what);
        std::string word = _words.front();
        _words.pop_front();
        return word;
    }
    void check(HRESULT hr, const std::string& step)
    {
        // S_FALSE is a success code and passes here; callers for which it means that nothing
        // happened compare with S_OK themselves.
        if (FAILED(hr)) {
            std::string why = cause();
            throw CliFailure(step + " failed (" + CliHex(hr) + ")" + (why.empty() ? "" : ": " + why));
        }
    }
    // A save that wrote nothing is a failure too, also one that was
    // cancelled (S_FALSE), with its reason.
    void checkSaved(HRESULT hr, const std::string& step)
    {
        check(hr, step);
        if (hr != S_OK) {
            std::string why = cause();
            throw CliFailure(step + ": nothing was saved" + (why.empty() ? "" : ": " + why));
        }
    }

    void drop()
    {
        std::string file = take("the file to drop");
        ComBSTR after, before;
        // The next word is only looked at, not taken, since it may already be the following step.
        // Without either option both texts stay empty.
        if (!_words.empty() && (_words.front() == "--after" || _words.front() == "--before")) {
            bool isAfter = take("") == "--after";
            ComBSTR name(_session.section(take("the section to drop beside")).name);
            (isAfter ? after : before) = name;
        }
        // A success code alone does not show that sheets arrived, so the sections are counted
        // before and after: 3 and then 5 is reported as 2 added, 3 and again 3 as a failure.
        size_t count = _session.sections().size();
        // Cleared after the section lookup and just before the call, because the record is also
        // read when the call succeeded but added nothing.
        Platform::clearErrorInfo();
        HRESULT hr = _session.editor->dropFile(after, before, ComBSTR(wide(file)), VARIANT_FALSE, nullptr,
                                               VARIANT_FALSE);
        check(hr, "drop " + file);
        std::vector<SectionInfo> now = _session.sections();
        if (now.size() <= count) {
            // The cause names the file.
            std::string why = cause();
            throw CliFailure(why.empty() ? "drop " + file + ": no sheet was added" : "drop " + why);
        }
        std::printf("dropped %s: %zu sections added, now %s\n", file.c_str(), now.size() - count,
                    describe(now).c_str());
    }
    void remove()
    {
        // A copy, so the title can still be printed once the section is gone.
        SectionInfo target = _session.section(take("the section to delete"));
        size_t count = _session.sections().size();
        VARIANT names = textArray({target.name});
        HRESULT hr = _session.editor->deleteSections(names);
        // Released before check, which may raise and would leave the array behind.
        VariantClear(&names);
        check(hr, "delete");
        // The delete counts as done only when there are fewer sections than before.
        if (_session.sections().size() >= count)
            throw CliFailure("delete \"" + utf8(target.title) + "\": the section is still there");
        std::printf("deleted \"%s\", now %s\n", utf8(target.title).c_str(), describe(_session.sections()).c_str());
    }
    void rename()
    {
        SectionInfo target = _session.section(take("the section to rename"));
        std::string title = take("the new title");
        HRESULT hr = _session.editor->renameSection(ComBSTR(target.name), ComBSTR(wide(title)));
        check(hr, "rename");
        // A success code other than S_OK is taken as a refusal because the title is in use.
        if (hr != S_OK)
            throw CliFailure("rename \"" + utf8(target.title) + "\": a section is already titled \"" + title + "\"");
        std::printf("renamed \"%s\" to \"%s\"\n", utf8(target.title).c_str(), title.c_str());
    }
    void move()
    {
        SectionInfo target = _session.section(take("the section to move"));
        std::string to = take("the position to move to");
        std::vector<SectionInfo> all = _session.sections();
        char* end = nullptr;
        long position = std::strtol(to.c_str(), &end, 10);
        // The whole word has to be a number, so "2nd" is refused. The limit counts the moved
        // section too, which makes the last place reachable.
        if (to.empty() || *end || position < 1 || size_t(position) > all.size())
            throw CliFailure("move: " + to + " is no position from 1 to " + std::to_string(all.size()));
        std::vector<std::u16string> order;
        for (const SectionInfo& s : all)
            if (s.name != target.name)
                order.push_back(s.name);
        // The target was left out of order above, so position is its final place. Moving A to 3
        // among A, B, C, D inserts it at index 2 of B, C, D and gives B, C, A, D. For the last
        // place the index equals the size, which insert allows.
        order.insert(order.begin() + (position - 1), target.name);
        std::vector<double> plots;
        // Each section gets a new plot order from 1 up, not only the moved one, and entry i of the
        // numbers belongs to entry i of the names.
        for (size_t i = 0; i < order.size(); ++i)
            plots.push_back(double(i + 1));
        VARIANT names = textArray(order), numbers = numberArray(plots);
        HRESULT hr = _session.editor->reorderSections(names, numbers, nullptr);
        VariantClear(&names);
        VariantClear(&numbers);
        check(hr, "move");
        std::printf("moved \"%s\" to %ld, now %s\n", utf8(target.title).c_str(), position,
                    describe(_session.sections()).c_str());
    }
    void history(bool undo)
    {
        const char16_t* command = undo ? u"UNDO" : u"REDO";
        if (!_session.enabled(command))
            throw CliFailure(undo ? "undo: nothing to undo" : "redo: nothing to redo");
        // The record is read below even after a success, so text left from an earlier call would
        // turn a good step into a failure.
        Platform::clearErrorInfo();
        check(_session.hostCommand(command), undo ? "undo" : "redo");
        // A step that could not reach what it changed is no step.
        std::string why = cause();
        if (!why.empty())
            throw CliFailure(std::string(undo ? "undo: " : "redo: ") + why);
        std::printf("%s, now %s\n", undo ? "undone" : "redone", describe(_session.sections()).c_str());
    }
    void save()
    {
        // With -o the first save writes OUT and later ones run the SAVE command on the document. A
        // save-as step does not set the flag: with -o C, the steps "save-as B save" write B and
        // then C.
        if (!_out.empty() && !_savedToOut) {
            saveAs(_out);
            _savedToOut = true;
            return;
        }
        Platform::clearErrorInfo();
        checkSaved(_session.hostCommand(u"SAVE"), "save");
        std::printf("saved %s\n", utf8(_session.document.path()).c_str());
    }
    void saveAs(const std::string& file)
    {
        Platform::clearErrorInfo();
        checkSaved(_session.editor->saveDocumentAs(ComBSTR(wide(file))), "save-as " + file);
        std::printf("saved %s\n", file.c_str());
    }

    std::deque<std::string> _words;
    Session& _session;
    std::string _out;
    bool _savedToOut = false;
};

} // namespace

CLI::App* EditCommand::addTo(CLI::App& app)
{
    // Kept in a member because run asks it for the words left after parsing.
    _command = app.add_subcommand(kName, "Edit a package through the editing component, step by step");
    _command->add_option("PACKAGE", _package, "The package")->required();
    _command->add_option("-o,--out", _out, "Where save writes (the package itself when not given)")
        ->type_name("OUT");
    _password.addTo(*_command);
    _command->footer(kStepsHelp);
    // Everything after the package and the options is a step.
    _command->prefix_command();
    return _command;
}

int EditCommand::run()
{
    // These include --after and --before: prefix_command stops option parsing at the first word
    // the parser does not recognize. The options of the command itself therefore have to come
    // before the steps.
    std::vector<std::string> steps = _command->remaining();
    // Tested before anything is registered, loaded or opened.
    if (steps.empty())
        throw CliFailure("no steps given (run with --help for the steps)");
    // The order of these locals matters, as they are destroyed in reverse: the session goes first,
    // while the component's library is still loaded, and the servers go last.
    StandInServers servers;
    if (FAILED(servers.result()))
        throw CliFailure("the host's servers cannot be registered");
    Component component;
    Session session(component, _package, _password);
    Steps(steps, session, _out).run();
    return 0;
}

} // namespace KVXHost
