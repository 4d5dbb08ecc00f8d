// The history section a save adds for a document with history pending,
// checked in the saved package by Python (zipfile, ElementTree, strptime).
#include "LoadedEditorTestSupport.h"

#include "host/servers/DialogAnswers.h"
#include "kvxcore/streams/BufferStream.h"

#include <sstream>

using Platform::ComBSTR;

namespace {

// One sheet with one resource and no content, as zipfile writes it.
const char kOneSheet[] = R"PY(
import sys, zipfile
f = open(sys.argv[1], "wb")
f.write(b"(KVX V06.00)")
z = zipfile.ZipFile(f, "w", zipfile.ZIP_DEFLATED)
z.writestr("manifest.xml", '<kvx:Manifest version="6.0" objectId="M"><kvx:Interfaces/><kvx:Sections>'
           '<kvx:Section type="com.quorvex.kvx.rIrez" name="S" title="Only"><kvx:Source/><kvx:Toc>'
           '<kvx:Resource role="2d streaming graphics" mime="application/x-y2d" href="S\\p.y2d"/>'
           '</kvx:Toc></kvx:Section></kvx:Sections></kvx:Manifest>')
z.writestr("S\\p.y2d", b"plan")
z.close()
f.close()
)PY";

// Puts a loaded document into the state in which a save has to add a history section, and reads
// the result back from the checker's output.
class HistoryTest : public LoadedEditorTest {
protected:
    void pend(const std::string& history)
    {
        // The text is copied into the fixture first, so the bytes handed to the stream stay in
        // place until a later save reads them. Calling pend again replaces those bytes, so it also
        // installs a new stream.
        _history = history;
        documentEditor()->setHistoryPending(1);
        documentEditor()->setOriginalHeader(KVXCore::KVXString(u"(KVX V06.11)"));
        documentEditor()->setOriginalTypeinfoGUID(KVXCore::KVXString(u"995AFFDC-80CA-4B53-AC45-889A93EE1634"));
        documentEditor()->setHistoryStream(new KVXCore::KVXBufferInputStream(_history.data(), _history.size()));
    }
    // name -> value of the PROPERTY lines, and their names in order.
    static std::vector<std::pair<std::string, std::string>> properties(const std::string& output)
    {
        std::vector<std::pair<std::string, std::string>> found;
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("PROPERTY ", 0) == 0) {
                // Nine is the length of "PROPERTY " with its blank. Only the first blank after
                // that splits: "PROPERTY ResultHeader (KVX V06.20)" gives ResultHeader and the
                // whole of "(KVX V06.20)". A line without a value gives an empty one.
                std::string rest = line.substr(9);
                size_t blank = rest.find(' ');
                found.emplace_back(rest.substr(0, blank), blank == std::string::npos ? "" : rest.substr(blank + 1));
            }
        return found;
    }
    size_t historySections() const
    {
        return document->sectionsOfType(KVXCore::KVXString(u"com.quorvex.kvx.history")).size();
    }

private:
    std::string _history;
};

} // namespace

TEST_F(HistoryTest, SaveAsAddsOneHistorySectionAtTheEndWithItsTenProperties)
{
    // One sheet without content is written as 6.00; the history still
    // names 06.20.
    std::string plain = scratch().file("plain.kvx");
    kvxWriteFile(scratch().file("one_sheet.py"), kOneSheet);
    kvxziptest::CommandResult made = kvxziptest::runCommand("python3 '" + scratch().file("one_sheet.py") + "' '" + plain + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    bind(plain);
    // The lock comes before the save because the creation time expected among the properties is
    // taken with it.
    ASSERT_EQ(editor->lockDocumentFile(), S_OK);
    pend("<history><step/></history>");
    // The user name is read from the environment; fixing it here makes the UserName property
    // predictable on any machine.
    ScopedEnv user("USERNAME", "drafter");
    std::string target = scratch().file("history.kvx");
    // Both answers have to be in place before doSaveAs, which asks for the target and for the
    // warning while it runs.
    scripted.answerSaveDialog(Platform::toUtf16(target));
    KVXHost::confirmWarning(scripted, false);
    ASSERT_EQ(editor->doSaveAs(true, nullptr, true), S_OK);
    ASSERT_EQ(scripted.dialogs().size(), 1u) << "the history warning was asked";

    kvxziptest::CommandResult checked = check(target, true);
    ASSERT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("HEADER (KVX V06.00)"), std::string::npos) << checked.output;
    auto found = properties(checked.output);
    std::vector<std::string> names;
    for (const auto& property : found)
        names.push_back(property.first);
    EXPECT_EQ(names, (std::vector<std::string>{"OriginalName", "OriginalHeader", "OriginalCreated",
                                               "OriginalTypeinfoGUID", "ResultHeader", "ResultCreated", "AppName",
                                               "AppVersion", "UserName", "Modifications"}));
    // This stops the test if properties are missing, so the indexing up to found[9] below stays
    // within the list.
    ASSERT_EQ(found.size(), 10u);
    // The original name is the path of the package that was loaded, not the target of the save.
    EXPECT_EQ(found[0].second, packagePath);
    EXPECT_EQ(found[1].second, "(KVX V06.11)");
    EXPECT_FALSE(found[2].second.empty()) << "the creation time taken with the lock";
    EXPECT_EQ(found[3].second, "995AFFDC-80CA-4B53-AC45-889A93EE1634");
    EXPECT_EQ(found[4].second, "(KVX V06.20)");
    EXPECT_EQ(found[6].second, "Folivant");
    EXPECT_EQ(found[7].second, "3.0.0.928");
    EXPECT_EQ(found[8].second, "drafter");
    EXPECT_EQ(found[9].second, "VersionChange");
    EXPECT_NE(checked.output.find("MANIFEST <history><step/></history>"), std::string::npos);
    // The save clears the pending flag, and that is what keeps the second save from recording the
    // history again.
    EXPECT_FALSE(documentEditor()->getHistoryPending());
    EXPECT_EQ(historySections(), 1u);

    // A later save records nothing more.
    ASSERT_EQ(editor->doSave(true, true), S_OK);
    checked = check(target, true);
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(historySections(), 1u);
}

TEST_F(HistoryTest, WithoutAHistoryStreamTheSaveFailsAndChangesNothing)
{
    // Only the flag is set here; pend is not used, so the document has no stream to take the
    // history from.
    documentEditor()->setHistoryPending(1);
    std::string target = scratch().file("nohistory.kvx");
    EXPECT_EQ(editor->saveDocumentAs(ComBSTR(Platform::toUtf16(target))), E_FAIL);
    // The failure leaves no target file, no added section, and the flag still set, so the same
    // save can be tried again.
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(historySections(), 0u);
    EXPECT_TRUE(documentEditor()->getHistoryPending());

    // Once the host hands the history over the document saves.
    pend(std::string(16384, 'h'));
    ASSERT_EQ(editor->saveDocumentAs(ComBSTR(Platform::toUtf16(target))), S_OK);
    kvxziptest::CommandResult checked = check(target, true);
    ASSERT_EQ(checked.status, 0) << checked.output;
    // The text is searched with its label in front and the line end behind, so one character too
    // many or too few fails the match.
    EXPECT_NE(checked.output.find("MANIFEST " + std::string(16384, 'h') + "\n"), std::string::npos)
        << "a history of exactly one block is copied whole";
}

TEST_F(HistoryTest, RepeatedSavesWhileHistoryIsPendingKeepOneHistorySection)
{
    pend("<history/>");
    std::string first = scratch().file("first.kvx");
    std::string second = scratch().file("second.kvx");
    // The history is handed over once and two saves follow. The second meets a document that
    // already holds the history section and must not add another.
    ASSERT_EQ(editor->save(VARIANT_TRUE, ComBSTR(Platform::toUtf16(first))), S_OK);
    ASSERT_EQ(editor->save(VARIANT_TRUE, ComBSTR(Platform::toUtf16(second))), S_OK);
    EXPECT_EQ(historySections(), 1u);
    // The second file is the one checked, since it was written with the section already in place
    // and must still carry the history text.
    kvxziptest::CommandResult checked = check(second, true);
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("MANIFEST <history/>"), std::string::npos);
}
