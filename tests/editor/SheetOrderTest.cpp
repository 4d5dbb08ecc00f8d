// The order a save writes the sheets in after they were moved, dropped
// beside a given sheet, deleted and brought back: the order the user sees,
// read back by Python's zipfile and by the host, with plot orders 1 to n.
#include "LoadedEditorTestSupport.h"

#include <sstream>

using Platform::ComBSTR;

namespace {

class SheetOrderTest : public LoadedEditorTest {
protected:
    SheetOrderTest() : dropped(package("drop.kvx", "{\"sheets\": [[\"X\", \"Ex\", 1]]}")) {}

    // A fresh document of three sheets, each time under a name of its own.
    void bindThreeSheets()
    {
        bind(package("target" + std::to_string(++_bound) + ".kvx",
                     "{\"sheets\": [[\"S1\", \"One\", 1], [\"S2\", \"Two\", 2], [\"S3\", \"Three\", 3]]}"));
    }

    // As the command line moves a sheet: every sheet gets its new place.
    void move(const std::vector<std::u16string>& names)
    {
        std::vector<double> numbers;
        for (size_t i = 0; i < names.size(); ++i)
            numbers.push_back(double(i + 1));
        VARIANT nameArray = textArray(names);
        VARIANT numberArray;
        VariantInit(&numberArray);
        numberArray.vt = VT_ARRAY | VT_R8;
        numberArray.parray = SafeArrayCreateVector(VT_R8, 0, ULONG(numbers.size()));
        for (LONG i = 0; i < LONG(numbers.size()); ++i)
            SafeArrayPutElement(numberArray.parray, &i, &numbers[size_t(i)]);
        EXPECT_EQ(editor->reorderSections(nameArray, numberArray, nullptr), S_OK);
        VariantClear(&nameArray);
        VariantClear(&numberArray);
    }
    void dropAfter(const char16_t* name)
    {
        EXPECT_EQ(editor->dropFile(ComBSTR(name), nullptr, ComBSTR(Platform::toUtf16(dropped)), VARIANT_FALSE,
                                   nullptr, VARIANT_FALSE),
                  S_OK);
    }
    void remove(const char16_t* name)
    {
        VARIANT names = textArray({name});
        EXPECT_EQ(editor->deleteSections(names), S_OK);
        VariantClear(&names);
    }
    // A save in the middle of the session, which gives every sheet but the
    // dropped ones a new name.
    void saveBetween()
    {
        const std::string between = scratch().file("between" + std::to_string(++_between) + ".kvx");
        ASSERT_EQ(editor->saveDocumentAs(ComBSTR(Platform::toUtf16(between))), S_OK);
        for (const char16_t* name : {u"S1", u"S2", u"S3"})
            EXPECT_EQ(section(name), nullptr) << "renamed by the save";
    }
    // Steps separated by "; ": "move" and the sheets in their new order,
    // "drop-after" a sheet, "delete" a sheet, "rename" a sheet to a title,
    // "save", "undo", "redo".
    void run(const std::string& steps)
    {
        std::istringstream list(steps);
        for (std::string step; std::getline(list, step, ';');) {
            std::istringstream words(step);
            std::string verb;
            words >> verb;
            std::vector<std::u16string> names;
            for (std::string name; words >> name;)
                names.push_back(Platform::toUtf16(name));
            if (verb == "move")
                move(names);
            else if (verb == "drop-after")
                dropAfter(names.at(0).c_str());
            else if (verb == "delete")
                remove(names.at(0).c_str());
            else if (verb == "rename")
                EXPECT_EQ(editor->renameSection(ComBSTR(names.at(0)), ComBSTR(names.at(1))), S_OK);
            else if (verb == "save")
                saveBetween();
            else if (verb == "undo" || verb == "redo")
                EXPECT_EQ(transmit(verb == "undo" ? kUndoCommand2ProgId : kRedoCommand2ProgId), S_OK);
            else
                ADD_FAILURE() << "no step " << verb;
        }
    }

    // "title plotOrder" of each section, in the order the package lists them.
    static std::vector<std::string> listed(const std::string& path)
    {
        kvxziptest::CommandResult listing = kvxziptest::runCommand(
            "python3 " + std::string(KVX_SOURCE_DIR) + "/tests/editor/dropped_package.py '" + path + "'");
        EXPECT_EQ(listing.status, 0) << listing.output;
        std::vector<std::string> sections;
        std::istringstream lines(listing.output);
        const std::string prefix = "SECTION com.quorvex.kvx.rIrez ";
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, prefix.size(), prefix) == 0)
                sections.push_back(line.substr(prefix.size()));
        return sections;
    }
    // The same, as the host reads the package back.
    static std::vector<std::string> reread(const std::string& path)
    {
        QvDocument again;
        EXPECT_EQ(again.open(ComBSTR(Platform::toUtf16(path))), S_OK);
        again.load();
        std::vector<std::string> sections;
        for (KVXApplicationFramework::KVXAppSection* section : again.KVXAppDocument::sections()) {
            const KVXCore::KVXWChar* title = section->toolkitSection()->title();
            std::ostringstream text;
            text << Platform::toUtf8(title ? title : u"") << " " << section->toolkitSection()->plotOrder();
            sections.push_back(text.str());
        }
        return sections;
    }

    std::string dropped;

private:
    int _bound = 0;
    int _between = 0;
};

TEST_F(SheetOrderTest, ASaveWritesTheSheetsInTheOrderShown)
{
    struct Case {
        const char* steps;
        std::vector<std::string> saved;
    } const cases[] = {
        {"move S3 S1 S2", {"Three 1", "One 2", "Two 3"}},
        {"move S2 S3 S1", {"Two 1", "Three 2", "One 3"}},
        {"move S3 S1 S2; undo", {"One 1", "Two 2", "Three 3"}},
        {"move S3 S1 S2; move S1 S3 S2; undo", {"Three 1", "One 2", "Two 3"}},
        {"move S2 S3 S1; undo; redo", {"Two 1", "Three 2", "One 3"}},
        {"move S3 S1 S2; drop-after S3", {"Three 1", "Ex 2", "One 3", "Two 4"}},
        {"drop-after S1; delete X; undo", {"One 1", "Ex 2", "Two 3", "Three 4"}},
        {"delete S1; undo", {"One 1", "Two 2", "Three 3"}},
        // A save renames every sheet and numbers them anew; undo and redo
        // still reach theirs, and a deleted sheet comes back in its place.
        {"rename S1 R; save; undo", {"One 1", "Two 2", "Three 3"}},
        {"rename S1 R; undo; save; redo", {"R 1", "Two 2", "Three 3"}},
        {"move S3 S1 S2; save; undo", {"One 1", "Two 2", "Three 3"}},
        {"move S3 S1 S2; undo; save; redo", {"Three 1", "One 2", "Two 3"}},
        {"delete S2; save; undo", {"One 1", "Two 2", "Three 3"}},
        {"delete S1; save; undo", {"One 1", "Two 2", "Three 3"}},
        {"delete S3; save; undo", {"One 1", "Two 2", "Three 3"}},
        {"delete S2; undo; save; redo", {"One 1", "Three 2"}},
        {"delete S1; delete S2; save; undo; save; undo", {"One 1", "Two 2", "Three 3"}},
        {"move S3 S1 S2; delete S1; save; undo; undo", {"One 1", "Two 2", "Three 3"}},
        {"drop-after S1; save; undo; save; redo", {"One 1", "Ex 2", "Two 3", "Three 4"}},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        bindThreeSheets();
        run(c.steps);
        const std::string saved = scratch().file("saved" + std::to_string(made++) + ".kvx");
        ASSERT_EQ(editor->saveDocumentAs(ComBSTR(Platform::toUtf16(saved))), S_OK);
        EXPECT_EQ(listed(saved), c.saved);
        EXPECT_EQ(reread(saved), c.saved);
    }
}

} // namespace
