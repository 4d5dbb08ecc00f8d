/*
 * Checks that the built resource library holds the strings and dialog templates its users rely on,
 * in the form they need. The fixture loads the library for each test and frees it afterwards.
 * Strings are compared either whole or reduced to their printf conversions, since a conversion
 * that does not match the arguments would break formatting at run time. Dialog controls are looked
 * up by dialog and control id, then checked for kind and visibility.
 */
#include "tests/platform/PlatformTestSupport.h"

#include "platform/win/Library.h"
#include "platform/win/Window.h"

#include <regex>

namespace {

class ResourceLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // handle unchecked.
        library = LoadLibraryA(QUILLSET_RESOURCE_LIBRARY);
        ASSERT_NE(library, nullptr);
    }
    void TearDown() override { FreeLibrary(library); }

    std::u16string text(UINT id)
    {
        const WCHAR* direct = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the resource's own characters
        // instead of copying them. That text has no closing zero, so the string is built from the
        // returned count.
        int n = LoadStringW(library, id, reinterpret_cast<LPWSTR>(&direct), 0);
        return n > 0 ? std::u16string(direct, static_cast<size_t>(n)) : std::u16string();
    }

    // The printf conversions of a text, in order.
    std::string conversions(UINT id)
    {
        std::string s = narrowOf(text(id)), found;
        // Two characters are taken for each conversion, so a text with two "%d" yields "%d%d".
        // Stepping on by 2 makes "%%" count once. A width as in "%5d" would yield "%5" and fail
        // the comparison.
        for (size_t i = s.find('%'); i != std::string::npos; i = s.find('%', i + 2))
            found += s.substr(i, 2);
        return found;
    }

    HMODULE library = nullptr;
};

} // namespace

TEST_F(ResourceLibraryTest, EveryStringTheComponentAsksForIsThere)
{
    // text() returns an empty string for a missing id as well as for an empty entry, so both fail
    // here.
    const UINT editor[] = {261, 263, 264, 268, 269, 864, 865, 866, 942, 994, 1020, 1021, 1022, 1101, 1229, 1300, 1373,
                           2072, 2073};
    const UINT capture[] = {1323, 1324, 1326, 1327, 32902};
    for (UINT id : editor)
        EXPECT_FALSE(text(id).empty()) << id;
    for (UINT id : capture)
        EXPECT_FALSE(text(id).empty()) << id;
}

TEST_F(ResourceLibraryTest, TextsFitTheWayTheyAreUsed)
{
    EXPECT_EQ(text(261), u"Folivant");
    // The upgrade warning's suppression value is the one the plain save reads.
    EXPECT_EQ(text(865), u"Suppress KVX Upgrade Warning");
    EXPECT_NE(text(866), text(865));
    EXPECT_EQ(conversions(864), "%s");
    EXPECT_EQ(conversions(1324), "%d%d");
    EXPECT_EQ(conversions(32902), "%d");
    for (UINT id : {261u, 1020u, 1021u, 1022u, 1101u, 1229u, 1300u, 1373u, 2072u, 2073u, 1323u})
        EXPECT_EQ(conversions(id), "") << id;
    // The save dialog's filter: description and pattern pairs, each ended by
    // "|", which the code turns into zeros.
    EXPECT_TRUE(std::regex_match(narrowOf(text(269)), std::regex(R"(([^|]+\|[^|]+\|)+)")));
    EXPECT_EQ(text(1373).substr(0, 1), u" ") << "it follows a path";
    EXPECT_EQ(text(994).front(), u'/');
    EXPECT_EQ(text(994).back(), u'/');
}

TEST_F(ResourceLibraryTest, DialogTemplatesHaveTheControlsTheCodeUses)
{
    struct Expected {
        UINT dialog;
        uint32_t control;
        uint32_t kind;
    };
    // Control ids 1 and 2 are the standard IDOK and IDCANCEL, which Windows also sends for Enter
    // and Escape.
    const Expected expected[] = {
        {2069, 2070, Platform::kControlStatic},        {2069, 2071, Platform::kControlCheckBox},
        {2069, 1, Platform::kControlDefaultButton},    {2069, 2, Platform::kControlButton},
        {209, 196, Platform::kControlEdit},            {209, 1, Platform::kControlDefaultButton},
        {209, 2, Platform::kControlButton},
    };
    for (const Expected& e : expected) {
        const Platform::ResourceDialog* dialog = Platform::findDialogResource(library, e.dialog);
        ASSERT_NE(dialog, nullptr) << e.dialog;
        const Platform::ResourceControl* found = nullptr;
        for (uint32_t i = 0; i < dialog->controlCount; ++i)
            if (dialog->controls[i].id == e.control)
                found = &dialog->controls[i];
        // Fatal, because found is dereferenced next.
        ASSERT_NE(found, nullptr) << e.dialog << "/" << e.control;
        EXPECT_EQ(found->kind, e.kind) << e.dialog << "/" << e.control;
        EXPECT_TRUE(found->style & WS_VISIBLE) << e.dialog << "/" << e.control;
    }
    const Platform::ResourceDialog* password = Platform::findDialogResource(library, 209);
    // The index is a position in the template, not a control id; adding or reordering controls in
    // the resource shifts it.
    EXPECT_TRUE(password->controls[1].style & ES_PASSWORD);
    // OK and Cancel of the warning share one place.
    const Platform::ResourceDialog* warning = Platform::findDialogResource(library, 2069);
    // Positions 2 and 3 again depend on template order. Only the x and y values are compared, not
    // the sizes.
    EXPECT_EQ(warning->controls[2].x, warning->controls[3].x);
    EXPECT_EQ(warning->controls[2].y, warning->controls[3].y);
}
