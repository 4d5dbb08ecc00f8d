/*
 * Tests a map from command names to handler records, looked up by a VARIANT that holds a name or a
 * position, and the table of fixed names that serve as its keys. Inserts add a record under a name
 * or are refused; lookups give back the record or null. Small helpers build the records and keys
 * and turn a result into its id. The map copies names, but a record it accepts passes into its
 * hands, while a refused one stays with the caller.
 */
#include "host/interfaces/CommandHandlerMap.h"
#include "QuillsetEditor/CommandNames.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

CommandHandlerRecord* record(int32_t id)
{
    auto* made = new CommandHandlerRecord;
    made->id = id;
    return made;
}

// The key borrows the BSTR and is never passed to VariantClear, which would free a string that
// belongs to the caller. The name must outlive the key.
VARIANT nameKey(BSTR name)
{
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BSTR;
    key.bstrVal = name;
    return key;
}

VARIANT positionKey(VARTYPE type, LONG position)
{
    VARIANT key;
    VariantInit(&key);
    key.vt = type;
    // A VARIANT's numbers share memory, so the member written has to fit vt: iVal for VT_I2, lVal
    // for VT_I4.
    if (type == VT_I2)
        key.iVal = static_cast<SHORT>(position);
    else
        key.lVal = position;
    return key;
}

int32_t idOf(CommandHandlerRecord* found)
{
    // -1 stands for no record, so a failed lookup shows as a wrong id and not as a null access.
    return found ? found->id : -1;
}

} // namespace

TEST(CommandHandlerMapTest, TheCommandNamesStandInTheirOrder)
{
    // The order is that of the CommandName enum, since the loop casts the index to it.
    const char16_t* expected[] = {u"NEW",         u"SAVE",          u"SAVEAS",        u"DRUMLINOPEN",
                                  u"DRUMLINSAVE", u"PRINT",         u"SAVEMYVIEWS",   u"UPDATEMYVIEWS",
                                  u"RENAMEVIEW",  u"DELETEMYVIEWS", u"DELETEALLMYVIEWS", u"SNAPSHOTTOOL",
                                  u"MARKUPS",     u"MARKUPTOOLS",   u"UNDO",          u"REDO"};
    ASSERT_EQ(kCommandNameCount, 16);
    for (int i = 0; i < kCommandNameCount; ++i) {
        BSTR name = commandName(static_cast<CommandName>(i));
        EXPECT_EQ(std::u16string(name, SysStringLen(name)), expected[i]);
        // The same text on every call: made once for the library's life.
        EXPECT_EQ(name, commandName(static_cast<CommandName>(i)));
    }
    EXPECT_EQ(commandName(kCommandNameCount), nullptr);
}

TEST(CommandHandlerMapTest, InsertNeverReplacesAndFindIsCaseSensitive)
{
    CommandHandlerMap map;
    ASSERT_EQ(insertCommandHandler(&map, commandName(kCommandSave), record(978)), S_OK);
    ASSERT_EQ(insertCommandHandler(&map, commandName(kCommandNew), record(968)), S_OK);
    std::unique_ptr<CommandHandlerRecord> second(record(1));
    EXPECT_EQ(insertCommandHandler(&map, commandName(kCommandNew), second.get()), S_FALSE);
    EXPECT_EQ(map.entries.size(), 2u);

    // 968 and not 1: the first record under NEW stayed when the second was refused.
    EXPECT_EQ(idOf(findCommandHandler(&map, nameKey(commandName(kCommandNew)))), 968);
    EXPECT_EQ(idOf(findCommandHandler(&map, nameKey(commandName(kCommandSave)))), 978);
    // SAVEAS and SAV share their first letters with SAVE, so a lookup that compared only prefixes
    // would wrongly find it.
    Platform::ComBSTR lower(u"save"), longer(u"SAVEAS"), shorter(u"SAV"), empty(u"");
    EXPECT_EQ(findCommandHandler(&map, nameKey(lower)), nullptr);
    EXPECT_EQ(findCommandHandler(&map, nameKey(longer)), nullptr);
    EXPECT_EQ(findCommandHandler(&map, nameKey(shorter)), nullptr);
    EXPECT_EQ(findCommandHandler(&map, nameKey(empty)), nullptr);
    EXPECT_EQ(findCommandHandler(&map, nameKey(nullptr)), nullptr);

    // The map keeps its own copy of the name.
    Platform::ComBSTR print(u"PRINT");
    insertCommandHandler(&map, print, record(772));
    print = u"XXXXX";
    EXPECT_EQ(idOf(findCommandHandler(&map, nameKey(commandName(kCommandPrint)))), 772);

    std::unique_ptr<CommandHandlerRecord> refused(record(0));
    EXPECT_EQ(insertCommandHandler(nullptr, print, refused.get()), E_POINTER);
    EXPECT_EQ(insertCommandHandler(&map, print, nullptr), E_POINTER);
    EXPECT_EQ(findCommandHandler(nullptr, nameKey(print)), nullptr);
}

TEST(CommandHandlerMapTest, ANullNameIsTheEmptyName)
{
    CommandHandlerMap map;
    // A null BSTR counts as a string of length zero, so name and key match whichever of the two
    // forms each has.
    ASSERT_EQ(insertCommandHandler(&map, nullptr, record(5)), S_OK);
    Platform::ComBSTR empty(u"");
    EXPECT_EQ(idOf(findCommandHandler(&map, nameKey(empty))), 5);
    EXPECT_EQ(idOf(findCommandHandler(&map, nameKey(nullptr))), 5);
    std::unique_ptr<CommandHandlerRecord> again(record(6));
    EXPECT_EQ(insertCommandHandler(&map, empty, again.get()), S_FALSE);
}

TEST(CommandHandlerMapTest, AByReferenceVariantKeyIsReadThrough)
{
    CommandHandlerMap map;
    insertCommandHandler(&map, commandName(kCommandUndo), record(786));
    VARIANT inner = nameKey(commandName(kCommandUndo));
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BYREF | VT_VARIANT;
    key.pvarVal = &inner;
    EXPECT_EQ(idOf(findCommandHandler(&map, key)), 786);

    // Given directly, position 0 would find the only entry. Behind a reference the number finds
    // nothing.
    VARIANT number = positionKey(VT_I4, 0);
    key.pvarVal = &number;
    EXPECT_EQ(findCommandHandler(&map, key), nullptr);
    key.pvarVal = nullptr;
    EXPECT_EQ(findCommandHandler(&map, key), nullptr);
    // Only a variant by reference is read through, not a text by reference.
    BSTR name = commandName(kCommandUndo);
    key.vt = VT_BYREF | VT_BSTR;
    key.pbstrVal = &name;
    EXPECT_EQ(findCommandHandler(&map, key), nullptr);
    VARIANT real;
    VariantInit(&real);
    real.vt = VT_R8;
    EXPECT_EQ(findCommandHandler(&map, real), nullptr);
}

TEST(CommandHandlerMapTest, PositionsFollowTheNameOrder)
{
    CommandHandlerMap map;
    // Sorted by name, the four are DELETEALLMYVIEWS, MARKUPS, REDO and UNDO, so UNDO, inserted
    // first, stands at position 3.
    insertCommandHandler(&map, commandName(kCommandUndo), record(786));
    insertCommandHandler(&map, commandName(kCommandMarkups), record(161));
    insertCommandHandler(&map, commandName(kCommandDeleteAllMyViews), record(1555));
    insertCommandHandler(&map, commandName(kCommandRedo), record(787));
    for (VARTYPE type : {VT_I2, VT_I4}) {
        EXPECT_EQ(idOf(findCommandHandler(&map, positionKey(type, 0))), 1555);
        EXPECT_EQ(idOf(findCommandHandler(&map, positionKey(type, 1))), 161);
        EXPECT_EQ(idOf(findCommandHandler(&map, positionKey(type, 2))), 787);
        EXPECT_EQ(idOf(findCommandHandler(&map, positionKey(type, 3))), 786);
        // Four entries have the positions 0 to 3; 4 and -1 lie just outside.
        EXPECT_EQ(findCommandHandler(&map, positionKey(type, 4)), nullptr);
        EXPECT_EQ(findCommandHandler(&map, positionKey(type, -1)), nullptr);
    }
    // Tried as VT_I4 only, because a SHORT can't hold this number.
    EXPECT_EQ(findCommandHandler(&map, positionKey(VT_I4, 2147483647)), nullptr);
}
