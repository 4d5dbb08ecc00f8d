// Dropping packages made by Python's zipfile (and "zip -P") into an open
// document through the editor, the host's receiver and its undo stack:
// where the sheets go, their names and titles, the global definitions,
// passwords, and what a save of the result holds.
#include "LoadedEditorTestSupport.h"

#include "QuillsetEditor/commands/DropFileCmd.h"
#include "QvUtil/StringUtil.h"
#include "host/servers/DialogAnswers.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/resources/ObjectDefinitionResource.h"
#include "kvxapp/GlobalSection.h"
#include "kvxcore/base/Pointer.h"
#include "platform/com/ErrorInfo.h"

#include <utility>

using Platform::ComBSTR;

namespace {

// The open document's definitions: o1 refers to the set ps and has a=1 and b=2, ps2 is there but
// not referred to, and i1 is an instance of o1. The text sits inside a JSON string, so each quote
// is escaped twice: JSON has to receive a backslash and a quote to yield one quote.
const char kTargetDefinitions[] =
    "<GlobalObjectDefinition version=\\\"1.0\\\"><Properties id=\\\"ps\\\"><Property name=\\\"shared\\\" "
    "value=\\\"yes\\\" category=\\\"c\\\"/></Properties><Properties id=\\\"ps2\\\"><Property "
    "name=\\\"t\\\" value=\\\"1\\\"/></Properties><Objects><Object id=\\\"o1\\\"><Properties refs=\\\"ps\\\">"
    "<Property name=\\\"a\\\" value=\\\"1\\\" category=\\\"c\\\"/><Property name=\\\"b\\\" value=\\\"2\\\" "
    "category=\\\"c\\\"/></Properties></Object></Objects><Instances><Instance id=\\\"i1\\\" object=\\\"o1\\\" "
    "nodes=\\\"n1\\\"/></Instances></GlobalObjectDefinition>";
// The dropped definitions refer to ps and ps2 without defining them, so these names must resolve
// to the open document's sets. They change a to 10, add z to o1 and bring the new object o2.
const char kDroppedDefinitions[] =
    "<GlobalObjectDefinition><Objects><Object id=\\\"o1\\\"><Properties refs=\\\"ps ps2\\\"><Property name=\\\"a\\\" "
    "value=\\\"10\\\" category=\\\"c\\\"/><Property name=\\\"z\\\" value=\\\"5\\\" category=\\\"c\\\"/>"
    "</Properties></Object><Object id=\\\"o2\\\"><Properties><Property name=\\\"k\\\" value=\\\"v\\\" "
    "category=\\\"c\\\"/></Properties></Object></Objects></GlobalObjectDefinition>";

// A sheet as the tests compare it. The plot orders expected here are whole numbers, so comparing
// doubles exactly is sound.
struct Placed {
    std::u16string name;
    std::u16string title;
    double plotOrder;
    bool operator==(const Placed& other) const
    {
        return name == other.name && title == other.title && plotOrder == other.plotOrder;
    }
};

// Lets a failed comparison print a sheet as name/title@order, for example S2/Sheet 4@2.
std::ostream& operator<<(std::ostream& out, const Placed& placed)
{
    return out << Platform::toUtf8(placed.name) << "/" << Platform::toUtf8(placed.title) << "@" << placed.plotOrder;
}

class DropFileTest : public LoadedEditorTest {
protected:
    DropFileTest()
    {
        // Each sheet is given as name, title and plot order. The title "Sheet 4" on the second of
        // three sheets makes the next free number 5, so numbering by count, which would give 4,
        // would show up.
        bind(package("target.kvx", std::string("{\"sheets\": [[\"S1\", \"Sheet 1\", 1], [\"S2\", \"Sheet 4\", 2], "
                                               "[\"S3\", \"Third\", 3]], \"globals\": [[\"com.quorvex.kvx.rIrezGlobal\", "
                                               "\"G\", [[\"object definition\", \"G\\\\od.xml\", \"") +
                                       kTargetDefinitions + "\"]]]]}"));
    }

    std::string sheets(const std::string& list, const std::string& name = "drop.kvx", const std::string& password = "")
    {
        return package(name, "{\"sheets\": [" + list + "]}", password);
    }

    // A neighbour that is not named is passed as null. The S_OK checked here does not mean that
    // sheets were added: drops of unreadable packages pass it too, so a test must look at the
    // document or at lastDrop().
    void drop(const std::string& path, const char16_t* after = nullptr, const char16_t* before = nullptr)
    {
        ComBSTR afterName = after ? ComBSTR(after) : ComBSTR();
        ComBSTR beforeName = before ? ComBSTR(before) : ComBSTR();
        ASSERT_EQ(editor->dropFile(after ? afterName.get() : nullptr, before ? beforeName.get() : nullptr,
                                   ComBSTR(Platform::toUtf16(path)), VARIANT_FALSE, nullptr, VARIANT_FALSE),
                  S_OK);
    }
    void undo() { ASSERT_EQ(transmit(kUndoCommand2ProgId), S_OK); }
    void redo() { ASSERT_EQ(transmit(kRedoCommand2ProgId), S_OK); }
    // Null when the next command to undo is not a drop. The pointer is borrowed and must not be
    // released.
    CDropFileCmd* lastDrop() { return dynamic_cast<CDropFileCmd*>(receiver()->nextUndo()); }

    std::vector<Placed> placed() const
    {
        // Taken afresh on each call, in the document's order of sheets. A null name or title
        // becomes an empty text, since a u16string cannot be built from null.
        std::vector<Placed> out;
        for (KVXApplicationFramework::KVXAppSection* section : document->KVXAppDocument::sections()) {
            KVXToolkit::KVXSection* toolkit = section->toolkitSection();
            const KVXCore::KVXWChar* name = toolkit->name();
            const KVXCore::KVXWChar* title = toolkit->title();
            out.push_back({name ? name : u"", title ? title : u"", toolkit->plotOrder()});
        }
        return out;
    }
    KVXToolkit::KVXGlobalSection* global(const char16_t* type) const
    {
        for (KVXApplicationFramework::KVXAppGlobalSection* section : document->KVXAppDocument::globalSections())
            if (section->sectionType() == type)
                return section->toolkitSection();
        return nullptr;
    }
    KVXToolkit::KVXResource* definitions() const
    {
        // The iterator is owned here and freed on return. The global section is used unchecked, so
        // the open document must have one of this type. The tests compare the returned address to
        // tell a replaced resource from the same one.
        KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceIterator> found(
            global(u"com.quorvex.kvx.rIrezGlobal")->resourcesOfRole(KVXCore::KVXString(u"object definition")));
        return found && found->valid() ? found->get() : nullptr;
    }
    QvViewerState& state() { return viewer->viewerState(); }

    // Must match the sheets bound in the constructor; tests compare with it after an undo or a
    // drop that adds nothing.
    const std::vector<Placed> before{{u"S1", u"Sheet 1", 1}, {u"S2", u"Sheet 4", 2}, {u"S3", u"Third", 3}};
};

// Looks only in category "c". "(none)" means that there is no such property, while an empty text
// means that it exists without a value.
std::u16string value(KVXToolkit::KVXDefinedObject* object, const char16_t* name)
{
    KVXToolkit::KVXProperty* property = object->findProperty(KVXCore::KVXString(name), KVXCore::KVXString(u"c"));
    const KVXCore::KVXWChar* units = property ? static_cast<const KVXCore::KVXWChar*>(property->value()) : nullptr;
    return property ? std::u16string(units ? units : u"") : u"(none)";
}

} // namespace

// X and Y go in at 3 and 4, so S3 moves from 3 to 5. Undo has to restore that shifted order as
// well as take the sheets out, and redo must give the same titles again.
TEST_F(DropFileTest, InsertAfterTheMiddleSheetShiftsTheRestAndNumbersUntitledSheetsInOrder)
{
    drop(sheets("[\"X\", \"\", 1], [\"Y\", \"\", 2]"), u"S2");
    // Titles count on from the highest number the open document uses.
    EXPECT_EQ(placed(), (std::vector<Placed>{{u"S1", u"Sheet 1", 1},
                                             {u"S2", u"Sheet 4", 2},
                                             {u"X", u"Sheet 5", 3},
                                             {u"Y", u"Sheet 6", 4},
                                             {u"S3", u"Third", 5}}));
    undo();
    EXPECT_EQ(placed(), before);
    redo();
    EXPECT_EQ(placed()[3], (Placed{u"Y", u"Sheet 6", 4}));
    EXPECT_EQ(placed()[4], (Placed{u"S3", u"Third", 5}));
}

TEST_F(DropFileTest, InsertBeforeTheFirstOrAtTheEnd)
{
    // The orders 7 and 8 from the dropped package are not kept: the sheets become 1 and 2 and the
    // open document's move up by two.
    drop(sheets("[\"X\", \"Ex\", 7], [\"Y\", \"Why\", 8]"), nullptr, u"S1");
    EXPECT_EQ(placed(), (std::vector<Placed>{{u"X", u"Ex", 1},
                                             {u"Y", u"Why", 2},
                                             {u"S1", u"Sheet 1", 3},
                                             {u"S2", u"Sheet 4", 4},
                                             {u"S3", u"Third", 5}}));
    undo();
    EXPECT_EQ(placed(), before);

    // With neither neighbour named, the sheet goes last: order 4 after three sheets, not its own
    // 7.
    drop(sheets("[\"X\", \"Ex\", 7]", "end.kvx"));
    EXPECT_EQ(placed().back(), (Placed{u"X", u"Ex", 4}));
    EXPECT_EQ(placed().size(), 4u);
}

TEST_F(DropFileTest, OnlyTitlesLongerThanTheBaseCountForTheNumber)
{
    // Of these titles just "Sheet 3" raises the count. "Sheet" and "Sheet " carry no number,
    // "Sheet -7" is below zero and "Sheets" only begins like the base, so the new title is "Sheet
    // 4" at order 6.
    bind(package("numbered.kvx", "{\"sheets\": [[\"A\", \"Sheet\", 1], [\"B\", \"Sheet 3\", 2], "
                                 "[\"C\", \"Sheet \", 3], [\"D\", \"Sheet -7\", 4], [\"E\", \"Sheets\", 5]]}"));
    drop(sheets("[\"X\", \"\", 1]"));
    EXPECT_EQ(placed().back(), (Placed{u"X", u"Sheet 4", 6}));
}

TEST_F(DropFileTest, ANameClashRenamesToTheTypeAndANewIdAndKeepsTheTitle)
{
    drop(sheets("[\"S1\", \"Dropped\", 1]"));
    std::vector<Placed> now = placed();
    ASSERT_EQ(now.size(), 4u);
    const std::u16string prefix = u"com.quorvex.kvx.rIrez_";
    EXPECT_EQ(now[3].name.substr(0, prefix.size()), prefix);
    // The new id differs from run to run, so its 22 characters are checked by length alone.
    EXPECT_EQ(now[3].name.size(), prefix.size() + 22);
    EXPECT_EQ(now[3].title, u"Dropped");
    EXPECT_FALSE(document->KVXAppDocument::sections()[3]->toolkitSection()->getPublishOptions().renameOnPublish);
}

TEST_F(DropFileTest, AnInsertAfterSheetBehindTheInsertBeforeSheetChangesNothingEvenOnRedo)
{
    // S3 as the sheet to insert after and S1 as the one to insert before contradict each other, as
    // S3 comes last.
    drop(sheets("[\"X\", \"\", 1]"), u"S3", u"S1");
    ASSERT_NE(lastDrop(), nullptr);
    // The editor's call still answers S_OK; the refusal is kept in the command. That command stays
    // on the undo stack without steps, so undo and redo both succeed and change nothing.
    EXPECT_EQ(lastDrop()->buildResult(), E_INVALIDARG);
    // The move of S1 made before the stop is gone with the rest.
    EXPECT_EQ(lastDrop()->miniCommandCount(), 0u);
    EXPECT_EQ(placed(), before);
    undo();
    redo();
    EXPECT_EQ(placed(), before);
}

TEST_F(DropFileTest, APackageThatCannotBeOpenedAddsNothingAndLeavesNoRegistration)
{
    for (const std::string& path : {scratch().file("missing.kvx"), packagePath + ".none"}) {
        drop(path);
        EXPECT_EQ(placed(), before);
    }
    std::string junk = scratch().file("junk.kvx");
    kvxWriteFile(junk, "not a package at all");
    drop(junk);
    EXPECT_EQ(placed(), before);
    // Two missing files and one junk file make three drops. Each registers for the
    // encrypted-package message and must unregister even though the package fails to open.
    EXPECT_EQ(viewer->record().count("RegisterKVXAppPackageEncrypted"), 3u);
    EXPECT_EQ(viewer->record().count("UnregisterKVXAppPackageEncrypted"), 3u);
}

TEST_F(DropFileTest, ADropThatAddsNothingTellsWhyInTheErrorRecord)
{
    const std::string whole = sheets("[\"X\", \"Ex\", 1]", "whole.kvx");
    const std::string cut = scratch().file("cut.kvx");
    // The first 40 bytes still begin like a zip file, but the directory at its end is cut off, so
    // this fails later than plain text does and gives its own reason.
    kvxWriteFile(cut, kvxReadFile(whole).substr(0, 40));
    const std::string text = scratch().file("notes.txt"), empty = scratch().file("empty.kvx");
    kvxWriteFile(text, "not a package at all\n");
    kvxWriteFile(empty, "");
    struct Case {
        std::string path;
        std::string told;
    } const cases[] = {
        {scratch().file("missing.kvx"), ": No such file or directory"},
        {scratch().path().string(), ": Not a regular file"},
        {text, ": not a package or image"},
        {empty, ": not a package or image"},
        {cut, ": Bad zip file"},
    };
    for (const Case& c : cases) {
        // The old text makes a drop that writes nothing visible: a failing drop must replace it,
        // and the successful one below must clear it.
        Platform::setErrorDescription(u"stale");
        drop(c.path);
        EXPECT_EQ(placed(), before);
        EXPECT_EQ(Platform::toUtf8(Platform::takeErrorDescription()), c.path + c.told);
    }
    // A drop that adds its sheets leaves nothing there.
    Platform::setErrorDescription(u"stale");
    drop(whole);
    EXPECT_EQ(placed().size(), before.size() + 1);
    EXPECT_EQ(Platform::takeErrorDescription(), u"");
}

TEST_F(DropFileTest, ObjectDefinitionsAreMergedIntoACopyOfTheOpenDocumentsOnesAndUndone)
{
    KVXToolkit::KVXResource* original = definitions();
    ASSERT_NE(original, nullptr);
    // Before the drop the definitions are an ordinary resource. The merge builds a parsed one to
    // take its place, which the cast further down relies on, and leaves this one untouched for
    // undo.
    ASSERT_EQ(dynamic_cast<KVXToolkit::KVXObjectDefinitionResource*>(original), nullptr);
    drop(package("defs.kvx", std::string("{\"sheets\": [[\"X\", \"Ex\", 1]], \"globals\": "
                                         "[[\"com.quorvex.kvx.rIrezGlobal\", \"G\", [[\"object definition\", "
                                         "\"G\\\\od.xml\", \"") +
                                 kDroppedDefinitions +
                                 "\"]]], [\"com.quorvex.kvx.zAreziGlobal\", \"ZG\", []]]}"));
    auto* merged = dynamic_cast<KVXToolkit::KVXObjectDefinitionResource*>(definitions());
    ASSERT_NE(merged, nullptr);
    KVXToolkit::KVXDefinedObject* o1 = merged->findObject(KVXCore::KVXString(u"o1"));
    ASSERT_NE(o1, nullptr);
    // The merge goes property by property: the dropped a=10 wins over 1, b=2 is kept because the
    // drop does not mention it, and z=5 is added.
    EXPECT_EQ(value(o1, u"a"), u"10");
    EXPECT_EQ(value(o1, u"b"), u"2");
    EXPECT_EQ(value(o1, u"z"), u"5");
    // Both name the set ps: it is referenced once; ps2 is added behind it.
    ASSERT_EQ(o1->referencedContainers().size(), 2u);
    EXPECT_EQ(o1->referencedContainers()[0]->id(), KVXCore::KVXString(u"ps"));
    EXPECT_EQ(o1->referencedContainers()[1]->id(), KVXCore::KVXString(u"ps2"));
    EXPECT_NE(merged->findObject(KVXCore::KVXString(u"o2")), nullptr);
    // The dropped package has no instances, so the one left is i1 from the open document.
    EXPECT_EQ(merged->definedObjectInstances().size(), 1u);
    // The open document had no section of this type, so the dropped one is added instead of
    // merged.
    EXPECT_NE(global(u"com.quorvex.kvx.zAreziGlobal"), nullptr);

    undo();
    // Undo puts the original resource back and also reverses the changes inside the merged one.
    // The checks below still read merged and o1, so both must stay alive while the drop can be
    // redone.
    EXPECT_EQ(definitions(), original);
    EXPECT_EQ(merged->findObject(KVXCore::KVXString(u"o2")), nullptr);
    EXPECT_EQ(value(o1, u"a"), u"1");
    EXPECT_EQ(value(o1, u"z"), u"(none)");
    ASSERT_EQ(o1->referencedContainers().size(), 1u);
    EXPECT_EQ(o1->referencedContainers()[0]->id(), KVXCore::KVXString(u"ps"));
    EXPECT_EQ(global(u"com.quorvex.kvx.zAreziGlobal"), nullptr);

    redo();
    // Redo brings back the same merged resource, not a newly built one, and fills it again.
    EXPECT_EQ(definitions(), merged);
    EXPECT_EQ(value(o1, u"a"), u"10");
    EXPECT_NE(merged->findObject(KVXCore::KVXString(u"o2")), nullptr);
}

TEST_F(DropFileTest, DefinitionsThatCannotBeReadDropNothing)
{
    KVXToolkit::KVXResource* original = definitions();
    // The definitions break off inside a closing tag. The sheet X could be read by itself, but a
    // drop is all or nothing, so it must not be added either.
    drop(package("broken.kvx", "{\"sheets\": [[\"X\", \"Ex\", 1]], \"globals\": [[\"com.quorvex.kvx.rIrezGlobal\", "
                               "\"G\", [[\"object definition\", \"G\\\\od.xml\", \"<GlobalObjectDefinition><Objects>"
                               "<Object id=\\\"o9\\\"/></Obj\"]]]]}"));
    ASSERT_NE(lastDrop(), nullptr);
    EXPECT_EQ(lastDrop()->miniCommandCount(), 0u);
    EXPECT_EQ(placed(), before);
    EXPECT_EQ(definitions(), original);
}

TEST_F(DropFileTest, TheSavedResultHoldsEverythingDroppedAndEverythingItHad)
{
    // X has no title and becomes "Sheet 5", since "Sheet 4" is in use. The second sheet clashes
    // with S2 by name, so it gets a new name but stays "Clash". Both go behind S1, at 2 and 3.
    drop(package("defs.kvx", std::string("{\"sheets\": [[\"X\", \"\", 1], [\"S2\", \"Clash\", 2]], \"globals\": "
                                         "[[\"com.quorvex.kvx.rIrezGlobal\", \"G\", [[\"object definition\", "
                                         "\"G\\\\od.xml\", \"") +
                                 kDroppedDefinitions + "\"]]]]}"),
         u"S1");
    std::string saved = scratch().file("saved.kvx");
    ASSERT_EQ(editor->saveDocumentAs(ComBSTR(Platform::toUtf16(saved))), S_OK);
    // A Python script reads the saved package, so the result is not judged by the code that wrote
    // it. It prints titles rather than sheet names, which suits the clashing sheet, whose new name
    // cannot be predicted.
    kvxziptest::CommandResult listed = kvxziptest::runCommand(
        "python3 " + std::string(KVX_SOURCE_DIR) + "/tests/editor/dropped_package.py '" + saved + "'");
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(listed.output, "SECTION com.quorvex.kvx.rIrezGlobal G -\n"
                             "SECTION com.quorvex.kvx.rIrez Sheet 1 1\n"
                             "SECTION com.quorvex.kvx.rIrez Sheet 5 2\n"
                             "SECTION com.quorvex.kvx.rIrez Clash 3\n"
                             "SECTION com.quorvex.kvx.rIrez Sheet 4 4\n"
                             "SECTION com.quorvex.kvx.rIrez Third 5\n"
                             "DEFINITIONS G\n"
                             "SET ps  : shared=yes\n"
                             "SET ps2  : t=1\n"
                             "OBJECT o1 ps ps2 : a=10 b=2 z=5\n"
                             "OBJECT o2  : k=v\n"
                             "INSTANCE i1 o1  : \n");
    EXPECT_EQ(reopened(saved), (std::vector<std::u16string>{u"Sheet 1", u"Sheet 5", u"Clash", u"Sheet 4", u"Third"}));
}

TEST_F(DropFileTest, AWrongPasswordIsOfferedTwiceThenTheUserIsWarnedAndAskedAgain)
{
    // The package is locked with the UTF-8 bytes of the password, where the accented letter takes
    // two bytes. The user types it as a single UTF-16 unit.
    std::string path = sheets("[\"X\", \"Ex\", 1]", "locked.kvx", "r\xc3\xa9ght");
    KVXHost::typePassword(scripted, u"wrong");
    // The answers are used in the order of the prompts: a wrong password, OK to the warning, then
    // the right one. A count of 0 unused answers below shows that none was skipped.
    scripted.answerMessageBox(IDOK);
    KVXHost::typePassword(scripted, u"r\u00e9ght");
    drop(path);
    EXPECT_EQ(placed().size(), 4u);
    EXPECT_EQ(placed().back().title, u"Ex");
    EXPECT_EQ(scripted.unusedAnswers(), 0u);
    ASSERT_EQ(scripted.dialogs().size(), 2u);
    EXPECT_EQ(scripted.dialogs()[0].templateId, 209u);
    ASSERT_EQ(scripted.messageBoxes().size(), 1u);
    EXPECT_EQ(scripted.messageBoxes()[0].caption, u"Incorrect Password");
    EXPECT_FALSE(state().passwordPromptActive);
    EXPECT_FALSE(state().passwordEntryCancelled);
    // Undo and redo run without the password, which is gone.
    ASSERT_NE(lastDrop(), nullptr);
    EXPECT_FALSE(lastDrop()->holdsPassword());
    undo();
    EXPECT_EQ(placed(), before);
    redo();
    EXPECT_EQ(placed().size(), 4u);
    // Still two dialogs after undo and redo, so redo did not need to open the locked package
    // again.
    EXPECT_EQ(scripted.dialogs().size(), 2u);
}

TEST_F(DropFileTest, CancellingThePasswordDropsNothingAndSetsTheCancelledFlag)
{
    std::string path = sheets("[\"X\", \"Ex\", 1]", "locked.kvx", "secret");
    KVXHost::cancelPassword(scripted);
    drop(path);
    EXPECT_EQ(placed(), before);
    // The flag tells a cancelled prompt from other drops that add nothing; after a password that
    // worked it is false, as the test above checks.
    EXPECT_TRUE(state().passwordEntryCancelled);
    EXPECT_FALSE(state().passwordPromptActive);
    EXPECT_TRUE(scripted.messageBoxes().empty());
}

TEST_F(DropFileTest, CancelAnswersStatusOneWithAnEmptyPasswordAndTheNextRequestAsksAgain)
{
    Platform::ScriptedUserInterface& user = scripted;
    KVXHost::cancelPassword(user);
    KVXHost::typePassword(user, u"typed");
    // The command is asked directly, without a package, so each request and its answer can be seen
    // one at a time. The reference below stays valid only while made holds the command.
    Platform::ComPtr<IDataChangeCommand> made = create<IDataChangeCommand>(kDropFileCmdProgId);
    CDropFileCmd& command = *dynamic_cast<CDropFileCmd*>(made.get());
    KVXApplicationFramework::KVXAppPackageEncryptedMessage message;
    std::unique_ptr<KVXApplicationFramework::KVXAppMessage::Response> answer(command.handle(&message));
    auto* given = dynamic_cast<KVXApplicationFramework::KVXAppPackageEncryptedMessage::Response*>(answer.get());
    ASSERT_NE(given, nullptr);
    // Status 1 means cancelled, and the password is empty. Status 2, seen below, comes with a
    // password to try.
    EXPECT_EQ(given->status(), 1);
    EXPECT_TRUE(given->password().isEmpty());
    // Asked again, without the warning, since nothing was typed before.
    answer.reset(command.handle(&message));
    // reset has freed the earlier answer, so given must be fetched again before it is read.
    given = dynamic_cast<KVXApplicationFramework::KVXAppPackageEncryptedMessage::Response*>(answer.get());
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->status(), 2);
    EXPECT_EQ(given->password(), KVXCore::KVXString(u"typed"));
    // Then the same text in the multibyte form, as bytes.
    answer.reset(command.handle(&message));
    given = dynamic_cast<KVXApplicationFramework::KVXAppPackageEncryptedMessage::Response*>(answer.get());
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->status(), 2);
    EXPECT_TRUE(given->password().isFixedASCII());
    EXPECT_STREQ(given->password().fixedASCIIBytes(), "typed");
    EXPECT_TRUE(user.messageBoxes().empty());
}

TEST(StringLocalizerTest, GivesTheCodePagesBytesOrRaisesWhatFailed)
{
    // The caller owns the string. The accented letter becomes the two bytes C3 A4, so four
    // characters give five bytes.
    std::unique_ptr<KVXCore::KVXString> converted(StringLocalizer::Create(u"p\u00e4ss", CP_UTF8));
    ASSERT_TRUE(converted->isFixedASCII());
    EXPECT_STREQ(converted->fixedASCIIBytes(), "p\xc3\xa4ss");
    // Empty input gives an empty string and does not raise.
    converted.reset(StringLocalizer::Create(u"", CP_UTF8));
    EXPECT_TRUE(converted->isEmpty());
    try {
        // No such code page is known, so this must raise; reaching the next line fails the test.
        StringLocalizer::Create(u"text", 12345);
        FAIL() << "an unknown code page converts";
    } catch (const KVXCore::KVXUnexpectedException& e) {
        EXPECT_EQ(KVXCore::KVXString(e.message()),
                  KVXCore::KVXString(u"Not able to convert the incoming string buffer to MBCS - invalid param."));
    }
}
