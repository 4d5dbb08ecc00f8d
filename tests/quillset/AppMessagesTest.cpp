/*
 * Checks that message types have the fixed 64-bit ids hashed from their class names, that messages
 * hold what they were built with, and that a dispatcher hands a message to the handler of its
 * type. An id is read in two ways, from the class and through a base class pointer, and both must
 * match. Error messages refer to a detail record owned by the caller, while section and view
 * messages copy their list or text. A small receiver, registered with the dispatcher, records what
 * arrives.
 */
#include "QuillsetEditor/AppMessages.h"

#include "kvxapp/MessageDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string narrow(const KVXCore::KVXString& text)
{
    return text.toUTF8<std::string>();
}

// Receives the section messages and keeps what they carried.
class SectionsReceiver : public SectionsAddedMessage::Handler {
public:
    KVXApplicationFramework::KVXAppMessage::Response* handle(SectionsAddedMessage* message) override
    {
        // seen holds the names of the last message alone, while calls adds up over all of them.
        // Together they tell an empty list from a message that never came.
        seen.clear();
        for (const KVXCore::KVXString& href : message->sections())
            seen.push_back(narrow(href));
        ++calls;
        return nullptr;
    }
    std::vector<std::string> seen;
    int calls = 0;
};

} // namespace

TEST(AppMessagesTest, TypeIdsAreTheHashesOfTheClassNames)
{
    // FNV-1a 64 of each name, computed apart with Python:
    //   h = 0xCBF29CE484222325; for b in name.encode(): h = ((h ^ b) * 0x100000001B3) % 2**64
    struct Case {
        uint64_t id;
        uint64_t expected;
        const char* name;
    } cases[] = {
        {DocumentErrorMessage::classType(), 0x66A315BE729A0789ull, "DocumentErrorMessage"},
        {ViewerErrorMessage::classType(), 0x6C8D933C2B0D8DDEull, "ViewerErrorMessage"},
        {MarkupEditorDestructionMessage::classType(), 0x39DEA0D9C42166EBull, "MarkupEditorDestructionMessage"},
        {SectionsReorderedMessage::classType(), 0x87A939F381D9A248ull, "SectionsReorderedMessage"},
        {SectionsAddedMessage::classType(), 0x8660D4755EC67AFCull, "SectionsAddedMessage"},
        {SectionsDeletedMessage::classType(), 0x435449D630297439ull, "SectionsDeletedMessage"},
        {CMyViewsMessage::classType(), 0xEADC6101E69C88E9ull, "CMyViewsMessage"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.id, c.expected) << c.name;

    ErrorDetailRecord detail(1, 11);
    // The order must match cases, since the loop below pairs the two by index. detail is declared
    // first and so outlives the messages pointing to it.
    std::unique_ptr<KVXApplicationFramework::KVXAppMessage> messages[] = {
        std::make_unique<DocumentErrorMessage>(2, 1, 3, &detail),
        std::make_unique<ViewerErrorMessage>(4, 1, 11, &detail),
        std::make_unique<MarkupEditorDestructionMessage>(nullptr),
        std::make_unique<SectionsReorderedMessage>(SectionHrefList()),
        std::make_unique<SectionsAddedMessage>(SectionHrefList()),
        std::make_unique<SectionsDeletedMessage>(SectionHrefList()),
        std::make_unique<CMyViewsMessage>(KVXCore::KVXString("SaveMyView")),
    };
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(messages[i]->type(), cases[i].expected) << cases[i].name;
}

TEST(AppMessagesTest, ErrorMessagesCarryTheirCodesAndLeaveTheDetailAlive)
{
    auto detail = std::make_unique<ErrorDetailRecord>(1, 16);
    EXPECT_EQ(detail->kind, 4);
    EXPECT_EQ(narrow(detail->text), "1 : 16");
    {
        DocumentErrorMessage message(2, 1, 16, detail.get());
        EXPECT_EQ(message.code1(), 2);
        EXPECT_EQ(message.code2(), 1);
        EXPECT_EQ(message.code3(), 16);
        EXPECT_EQ(message.detail(), detail.get());
    }
    // Still whole after the message went; AddressSanitizer would see a use
    // after free here otherwise.
    EXPECT_EQ(narrow(detail->text), "1 : 16");
    // A minus sign and the largest 32-bit signed number both come out in full.
    ErrorDetailRecord negative(-1, 2147483647);
    EXPECT_EQ(narrow(negative.text), "-1 : 2147483647");
}

TEST(AppMessagesTest, SectionMessagesKeepTheirOwnCopyOfTheList)
{
    SectionHrefList hrefs = {KVXCore::KVXString("sheet_1"), KVXCore::KVXString("model_2")};
    SectionsAddedMessage message(hrefs);
    // The message must still have both names after the caller's list is emptied.
    hrefs.clear();
    ASSERT_EQ(message.sections().size(), 2u);
    EXPECT_EQ(narrow(message.sections()[0]), "sheet_1");
    EXPECT_EQ(narrow(message.sections()[1]), "model_2");

    KVXCore::KVXString action("DeleteAllMyView");
    CMyViewsMessage views(action);
    action = "changed";
    EXPECT_EQ(narrow(views.action()), "DeleteAllMyView");
}

TEST(AppMessagesTest, TheDispatcherDeliversByTypeAndAnEmptyListCarriesNoNames)
{
    KVXApplicationFramework::KVXAppMessageDispatcher dispatcher;
    SectionsReceiver receiver;
    dispatcher.registerMessageHandler(&receiver);

    SectionsDeletedMessage other(SectionHrefList{KVXCore::KVXString("x")});
    dispatcher.dispatch(&other, nullptr);
    EXPECT_EQ(receiver.calls, 0);

    SectionsAddedMessage added(SectionHrefList{KVXCore::KVXString("sheet_3")});
    dispatcher.dispatch(&added, nullptr);
    EXPECT_EQ(receiver.seen, std::vector<std::string>({"sheet_3"}));

    // Braces are needed: with parentheses this line would declare a function named empty instead
    // of a message.
    SectionsAddedMessage empty{SectionHrefList()};
    dispatcher.dispatch(&empty, nullptr);
    // The two calls are sheet_3 and the empty list; the deleted message counted nothing.
    EXPECT_EQ(receiver.calls, 2);
    EXPECT_TRUE(receiver.seen.empty());
    // receiver is destroyed before dispatcher, being declared after it, so it is unregistered
    // first to leave no pointer to a dead object.
    dispatcher.unregisterMessageHandler(&receiver);
}
