// The document the editor edits: opened in two steps, with the password
// asked for again and again, making documents of its own kind, handing out
// its sections, and holding the document editor the host made for it.
#include "StandInTestSupport.h"
#include "TestSupport.h"

#include "host/SamplePackage.h"
#include "host/Values.h"
#include "host/document/QvDocument.h"
#include "host/document/QvSection.h"
#include "host/viewer/Viewer.h"
#include "kvx/package/sections/Section.h"
#include "kvxapp/PackageMessages.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"
#include "platform/win/WinError.h"

#include <fstream>

using KVXApplicationFramework::KVXAppMessage;
using KVXApplicationFramework::KVXAppPackageEncryptedMessage;
using KVXCore::KVXString;

namespace {

// Answers the password requests with the passwords given, in turn.
struct Passwords : KVXAppPackageEncryptedMessage::Handler {
    explicit Passwords(std::vector<std::u16string> answers) : answers(std::move(answers)) {}
    KVXAppMessage::Response* handle(KVXAppPackageEncryptedMessage*) override
    {
        // Once the list is used up the last answer repeats: {"nope"} answers "nope" to every
        // request. The list must hold at least one entry, because back() on an empty vector is
        // undefined.
        std::u16string answer = asked < answers.size() ? answers[asked] : answers.back();
        ++asked;
        return new KVXAppPackageEncryptedMessage::Response(KVXString(answer.c_str()));
    }
    std::vector<std::u16string> answers;
    size_t asked = 0;
};

class DocumentTest : public StandInTest {
protected:
    // Writes the sample under one fixed name in the scratch folder, so a second call in a test
    // gives the same path. The tests that pass an empty password load the result without
    // registering a password handler.
    std::string package(const char16_t* password)
    {
        std::string path = scratch().file("plan.kvx");
        KVXHost::writeSamplePackage(KVXString(path.c_str()), KVXString(password));
        return path;
    }
};

// A global, because the deleter is a plain function pointer and cannot carry a counter along. The
// test that uses it sets it back to zero first.
int deletedEditors = 0;
// Counts and leaves its argument alone: the pointer the test passes is no real editor, so deleting
// it would be undefined.
void deleteEditor(DocumentEditor*)
{
    ++deletedEditors;
}

} // namespace

TEST_F(DocumentTest, OneWrongPasswordThenTheRightOne)
{
    std::string path = package(u"op3n sesame");
    QvDocument document;
    Passwords passwords({u"guess", u"op3n sesame"});
    // Registered before load(), since it is load() and not open() that asks for the password.
    document.registerMessageHandler(&passwords);
    Platform::ComBSTR name(wideOf(path));
    ASSERT_EQ(document.open(name), S_OK);
    EXPECT_EQ(document.sectionCount(), 0u) << "open only names the package";
    document.load();
    EXPECT_TRUE(document.isLoaded());
    EXPECT_FALSE(document.needsRetry());
    // One request per try: the first took "guess", the second the right password, and after that
    // nothing more was asked.
    EXPECT_EQ(passwords.asked, 2u);
    EXPECT_EQ(document.sectionCount(), 3u);
    EXPECT_EQ(document.password(), KVXString(u"op3n sesame"));
    // The handler is declared after the document and so is destroyed before it; unregistering
    // keeps the document from holding a pointer to a dead object.
    document.unregisterMessageHandler(&passwords);
}

TEST_F(DocumentTest, EveryPasswordRefusedAsksForOneRetryThenFails)
{
    std::string path = package(u"op3n sesame");
    QvDocument document;
    // Three wrong answers stand before the right one. The first load() must give up before it
    // reaches the fourth, and the second load() goes on from where the list was left, as the
    // counter in the handler is not reset.
    Passwords passwords({u"a", u"b", u"c", u"op3n sesame"});
    document.registerMessageHandler(&passwords);
    Platform::ComBSTR name(wideOf(path));
    ASSERT_EQ(document.open(name), S_OK);
    document.load();
    EXPECT_FALSE(document.isLoaded());
    EXPECT_TRUE(document.needsRetry());
    EXPECT_EQ(passwords.asked, size_t(KVXHost::HostDocument::kPasswordAttempts));
    document.load();
    EXPECT_TRUE(document.isLoaded()) << "the retry gets the right one";

    // The retry is granted once per open: then the refusal is raised.
    Passwords wrong({u"nope"});
    document.unregisterMessageHandler(&passwords);
    document.registerMessageHandler(&wrong);
    // Opening again is what grants a new retry; the earlier one was spent by the load that
    // succeeded above. The first load() with the wrong handler therefore sets needsRetry once more
    // instead of throwing.
    ASSERT_EQ(document.open(name), S_OK);
    document.load();
    ASSERT_TRUE(document.needsRetry());
    EXPECT_KVX_THROW(document.load(), KVXCore::KVXIOException, u"Wrong password");
    // After the final refusal the flag is down again, so a caller that loops while needsRetry()
    // holds comes to an end.
    EXPECT_FALSE(document.needsRetry());
    EXPECT_EQ(document.sectionCount(), 0u);
    document.unregisterMessageHandler(&wrong);
}

TEST_F(DocumentTest, AnEmptyPasswordToTryIsRefusedAndAskedForAgain)
{
    std::string path = package(u"op3n sesame");
    QvDocument document;
    Passwords passwords({u"", u"op3n sesame"});
    document.registerMessageHandler(&passwords);
    Platform::ComBSTR name(wideOf(path));
    ASSERT_EQ(document.open(name), S_OK);
    document.load();
    EXPECT_TRUE(document.isLoaded());
    // The empty answer counts as a request of its own: it is refused, and the second request
    // brings the right password.
    EXPECT_EQ(passwords.asked, 2u);
    document.unregisterMessageHandler(&passwords);
}

TEST_F(DocumentTest, ItsSectionsAreHostSectionsThatCanLeaveAndComeBack)
{
    std::string path = package(u"");
    int deleted = 0;
    // Counts the deletions of the sections it observes. It and the counter are declared outside
    // the block of the document, because the notices arrive while the document is being destroyed
    // and both must still be alive then.
    struct Watch : KVXCore::KVXOwner {
        explicit Watch(int& count) : count(count) {}
        void ownableDeleted(KVXCore::KVXOwnable*) override { ++count; }
        int& count;
    } watch(deleted);
    {
        QvDocument document;
        Platform::ComBSTR name(wideOf(path));
        ASSERT_EQ(document.open(name), S_OK);
        document.load();
        // The qualified name picks the base class's sections(), which returns a vector.
        // QvDocument's own sections() returns an iterator instead.
        std::vector<KVXApplicationFramework::KVXAppSection*> sections = document.KVXAppDocument::sections();
        ASSERT_EQ(sections.size(), 3u);
        for (auto* section : sections) {
            EXPECT_NE(dynamic_cast<QvSection*>(section), nullptr);
            section->observe(&watch);
        }
        // As a delete and its undo do, and a delete that stays.
        auto* first = dynamic_cast<QvSection*>(sections[0]);
        KVXString title;
        ASSERT_EQ(first->getTitle(&title), S_OK);
        // Removing takes the section out of the list and returns it undeleted, which is why the
        // same pointer can be added again on the next line.
        EXPECT_EQ(document.removeSection(first, false), first);
        document.addSection(first, true, nullptr, true);
        EXPECT_EQ(document.removeSection(sections[1], false), sections[1]);
        // Three sections at the start, one removed and put back, another removed for good: two are
        // left, and none has been deleted so far.
        EXPECT_EQ(document.sectionCount(), 2u);
        EXPECT_EQ(deleted, 0);
    }
    // The two sections still in the list and the one taken out make three. A section deleted
    // twice, or the removed one leaked, would change the number.
    EXPECT_EQ(deleted, 3) << "each once, the removed one too";
}

TEST_F(DocumentTest, OpenRefusesWhatCannotBeRead)
{
    QvDocument document;
    Platform::ComBSTR missing(wideOf(scratch().file("none.kvx")));
    EXPECT_EQ(document.open(missing), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // A value that is neither null nor a real string, so the null check after the call proves that
    // filePath() wrote to the variable even though it had no path to give.
    BSTR path = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(document.filePath(&path), S_FALSE);
    EXPECT_EQ(path, nullptr);
    // The failed open() leaves nothing to load, and that is reported as a wrong state rather than
    // as a file error.
    EXPECT_KVX_THROW(document.load(), KVXCore::KVXIllegalStateException, u"No package was opened");

    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // open() looks for the file.
    std::ofstream(scratch().file("text.kvx")) << "not a package";
    Platform::ComBSTR text(wideOf(scratch().file("text.kvx")));
    // open() accepts a file that exists whatever is in it; the contents are first judged by
    // load().
    ASSERT_EQ(document.open(text), S_OK);
    EXPECT_THROW(document.load(), KVXCore::KVXException);
    EXPECT_EQ(document.sectionCount(), 0u);
    // The failed load() does not take the path away. The returned string belongs to the caller,
    // hence the SysFreeString below.
    ASSERT_EQ(document.filePath(&path), S_OK);
    EXPECT_EQ(KVXHost::wideOf(path), text.str());
    SysFreeString(path);
}

TEST_F(DocumentTest, ItMakesAndKeepsDocumentsOfItsKindAndHandsOutItsSections)
{
    std::string path = package(u"");
    QvDocument document;
    QvDocument* source = document.createDocument();
    ASSERT_NE(source, nullptr);
    Platform::ComBSTR name(wideOf(path));
    ASSERT_EQ(source->open(name), S_OK);
    source->load();
    ASSERT_TRUE(source->isLoaded());
    // Here the unqualified sections() gives an iterator. It starts on the first element, so the
    // loop tests valid() before each step and would count zero for an empty document.
    KVXCore::KVXPointer<KVXCore::KVXIterator<KVXApplicationFramework::KVXAppSection*>> sections(source->sections());
    size_t count = 0;
    for (; sections->valid(); sections->next())
        ++count;
    EXPECT_EQ(count, source->sectionCount());
    KVXCore::KVXPointer<KVXCore::KVXIterator<KVXApplicationFramework::KVXAppGlobalSection*>> globals(
        source->globalSections());
    EXPECT_FALSE(globals->valid()) << "the sample has no global section";

    // The message carries no section. It is sent through a dispatcher separate from the document,
    // so the count of one comes from the handler alone and not from anything the document
    // dispatches itself.
    KVXApplicationFramework::KVXAppSectionReadyMessage ready(nullptr);
    KVXApplicationFramework::KVXAppMessageDispatcher context;
    context.registerMessageHandler(document.sectionReadyHandler());
    context.dispatch(&ready, nullptr);
    EXPECT_EQ(document.sectionsReady(), 1);
    context.unregisterMessageHandler(document.sectionReadyHandler());
}

// Writes the package it was made with wherever it is asked to, for a file
// named "image"; refuses any other.
class CopyingConverter : public QvPackageConverter {
public:
    explicit CopyingConverter(std::string package) : _package(std::move(package)) {}
    bool convertToPackage(const std::u16string& file, const std::u16string& packagePath) override
    {
        // Noted before the name is looked at, so that refused files appear in the list as well.
        asked.push_back(Platform::toUtf8(file));
        // The length is checked first because size() - 5 would wrap around for a shorter name and
        // substr would throw. A path ending in "/image" passes; one ending in "/other" yields
        // "other" and is refused.
        if (file.size() < 5 || file.substr(file.size() - 5) != u"image")
            return false;
        std::ifstream in(_package, std::ios::binary);
        std::ofstream(Platform::toUtf8(packagePath), std::ios::binary) << in.rdbuf();
        return true;
    }
    std::vector<std::string> asked;

private:
    std::string _package;
};

TEST_F(DocumentTest, ADocumentMadeForADropReadsWhatIsNoPackageThroughItsMakersConverter)
{
    CopyingConverter converter(package(u""));
    const std::string image = scratch().file("image"), other = scratch().file("other");
    std::ofstream(image) << "pixels";
    std::ofstream(other) << "pixels";
    // The three ways it can go: the converter accepts, the converter refuses, or there is none to
    // ask. The last two must end in the same error message.
    struct Case {
        bool withConverter;
        std::string file;
        bool loads;
    } const cases[] = {{true, image, true}, {true, other, false}, {false, image, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QvDocument document;
        if (c.withConverter)
            document.setPackageConverter(&converter);
        QvDocument* source = document.createDocument();
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->open(Platform::ComBSTR(wideOf(c.file))), S_OK);
        if (c.loads) {
            source->load();
            EXPECT_TRUE(source->isLoaded());
            EXPECT_EQ(source->sectionCount(), 3u);
        } else {
            try {
                source->load();
                // Without this a load() that wrongly succeeds would pass unnoticed, since the
                // check of the message sits in the catch block.
                ADD_FAILURE() << "loaded";
            } catch (const KVXCore::KVXIOException& e) {
                EXPECT_EQ(KVXString(e.message()), KVXString(u"not a package or image"));
            }
        }
    }
    // Two entries for three cases: the file tried without a converter was not passed to it.
    EXPECT_EQ(converter.asked, (std::vector<std::string>{image, other}));
    // A package is read as one, never handed to the converter; the document
    // the host opens itself reads packages only.
    QvDocument document;
    document.setPackageConverter(&converter);
    QvDocument* source = document.createDocument();
    ASSERT_EQ(source->open(Platform::ComBSTR(wideOf(package(u"")))), S_OK);
    source->load();
    EXPECT_TRUE(source->isLoaded());
    ASSERT_EQ(document.open(Platform::ComBSTR(wideOf(image))), S_OK);
    // The document has the converter set and still does not use it for its own file; the count
    // stays at two, where the loop left it.
    EXPECT_THROW(document.load(), KVXCore::KVXException);
    EXPECT_EQ(converter.asked.size(), 2u);
}

TEST_F(DocumentTest, TheDocumentEditorEndsWithTheDocument)
{
    deletedEditors = 0;
    // Any distinct address will do, as the pointer is only compared and handed back to
    // deleteEditor. It must not be dereferenced.
    auto* first = reinterpret_cast<DocumentEditor*>(&deletedEditors);
    {
        QvDocument document;
        document.setDocumentEditor(first, &deleteEditor);
        EXPECT_EQ(document.documentEditor(), first);
        // Replacing an editor by itself must not run its deleter, or the document would go on
        // holding an editor that is already gone.
        document.setDocumentEditor(first, &deleteEditor);
        EXPECT_EQ(deletedEditors, 0) << "the same one again is kept";
        document.setUpgradeInPlace(true);
        EXPECT_TRUE(document.upgradeInPlace());
    }
    // One deletion although the editor was set twice; it happens as the document leaves the block
    // above.
    EXPECT_EQ(deletedEditors, 1);
}

TEST_F(DocumentTest, TheViewersFileNameBecomesTheDocumentsPath)
{
    QvDocument document;
    // No file of this name is needed: the test passes names around and opens nothing.
    document.setFilePath(u"/plans/a.kvx");
    auto viewer = KVXHost::HostViewer::Create();
    viewer->showDocument(&document);
    BSTR name = nullptr;
    ASSERT_EQ(viewer->get_DocumentName(&name), S_OK);
    EXPECT_EQ(KVXHost::wideOf(name), u"/plans/a.kvx");
    // Each get_DocumentName hands over a string the caller must free. The variable is used again
    // below, so it is freed here before the pointer is overwritten.
    SysFreeString(name);
    Platform::ComBSTR saved(u"/plans/b.kvx");
    // Set on the viewer and read back from the document: the viewer passes the name on to the
    // document it shows, so the two cannot disagree.
    ASSERT_EQ(viewer->put_fileName(saved), S_OK);
    EXPECT_EQ(document.path(), u"/plans/b.kvx");
    ASSERT_EQ(viewer->get_DocumentName(&name), S_OK);
    EXPECT_EQ(KVXHost::wideOf(name), u"/plans/b.kvx");
    SysFreeString(name);
}
