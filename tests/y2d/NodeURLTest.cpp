/*
 * Checks the compact forms of nodes and URLs, which depend on what the stream has already carried.
 * A short node form holds a distance from the node before it, so a node that is read must be
 * processed before the next one is read. A bare URL index names an item defined earlier, and such
 * items enter the stream's url_list during the read itself. Further tests cover lookups in the
 * node and URL lists, the refusal to write or skip the stream's own lists, and the attribute URL
 * that sync writes ahead of its attribute.
 */
#include "RoundTrip.h"

#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

// Literal bytes, zeros included.
template <size_t Size>
std::string bytes(const char (&text)[Size])
{
    // Size counts the literal's closing zero, which is dropped: bytes("n\x00\x00") has a Size of 4
    // and gives three bytes. A std::string made from the pointer alone would stop at the first
    // zero and give one.
    return std::string(text, Size - 1);
}

// Without a name argument the node gets a null string, which stands for a node that has no name.
WT_Node node(int32_t number, const char* name = nullptr)
{
    WT_Node made;
    made.set_node_num(number);
    made.set_node_name(WT_Stream_String(name));
    return made;
}

// Reads nodes one after the other, each stored by its default action as a
// reading stream does.
std::vector<WT_Node> read_nodes(const std::string& written, size_t count)
{
    // The checks are EXPECTs because a gtest ASSERT cannot be used in a function that returns a
    // value. The vector therefore has count entries even after a failed read, and callers may
    // index it up to count - 1.
    Y2DReader in(601, written + "(EndOfKVX)", 1);
    std::vector<WT_Node> nodes;
    for (size_t i = 0; i < count; ++i) {
        WT_Node read;
        EXPECT_EQ(in.read(read), OK) << i;
        // Stores the node in the stream, from which the next short form counts. Without this step
        // a distance would be added to the wrong number.
        EXPECT_EQ(read.process(in.stream), OK);
        nodes.push_back(read);
    }
    return nodes;
}

WT_URL_Item item(int32_t index, const char* address, const char* name)
{
    return WT_URL_Item(index, WT_Stream_String(address), WT_Stream_String(name));
}

TEST(Nodes, ShortFormsCountFromTheNodeLastWritten)
{
    Y2DWriter out(601, true);
    WT_Node one;
    for (int32_t number : {5, 6, 4, 40000}) {
        one.set_node_num(number);
        ASSERT_EQ(one.serialize(out.stream), OK);
    }
    // The first node takes the full form, N and four bytes, low byte first. 6 is one more than 5
    // and takes the single byte 0E. 4 is two less than 6: n and -2 in two bytes, FE FF. From 4 to
    // 40000 is 39996, more than the 32767 that two signed bytes hold, so the full form returns
    // with 40000 as 40 9C 00 00.
    EXPECT_EQ(out.written(), bytes("N\x05\x00\x00\x00\x0En\xFE\xFFN\x40\x9C\x00\x00"));
    std::vector<WT_Node> back = read_nodes(out.written(), 4);
    EXPECT_EQ(back[0].node_num(), 5);
    EXPECT_EQ(back[1].node_num(), 6);
    EXPECT_EQ(back[2].node_num(), 4);
    EXPECT_EQ(back[3].node_num(), 40000);
}

// Two node objects take turns: each short form counts from the node the
// reader holds, whichever object wrote it.
TEST(Nodes, TwoNodeObjectsReadBackAsWritten)
{
    Y2DWriter out(601, true);
    WT_Node a = node(5);
    WT_Node b = node(10);
    ASSERT_EQ(a.serialize(out.stream), OK);
    ASSERT_EQ(b.serialize(out.stream), OK);
    // This object last wrote 5, but the stream has since moved on to 10. Counted from 5, the new
    // number would be one step up and the reader would arrive at 11; counted from 10 it is four
    // steps down and reads back as 6.
    a.set_node_num(6);
    ASSERT_EQ(a.serialize(out.stream), OK);
    std::vector<WT_Node> back = read_nodes(out.written(), 3);
    EXPECT_EQ(back[0].node_num(), 5);
    EXPECT_EQ(back[1].node_num(), 10);
    EXPECT_EQ(back[2].node_num(), 6);
}

TEST(Nodes, SyncedNodesGoThroughTheRendition)
{
    Y2DWriter out(601, true);
    WT_Attribute_State& desired = out.stream.desired_rendition();
    for (int32_t number : {7, 8, 8, 2}) {
        desired.node() = WT_Node(out.stream, number, "");
        ASSERT_EQ(desired.sync(out.stream, WT_Attribute_State::Node_Bit), OK);
    }
    // Each constructed node is a new instance, so the second 8 is written too.
    EXPECT_EQ(out.written(), bytes("N\x07\x00\x00\x00\x0En\x00\x00n\xFA\xFF"));
}

// A name can be given in the text form alone, so the first write uses it even in binary mode. The
// second write needs just the number and becomes a distance of 0. Another name for the same number
// is written out again.
TEST(Nodes, ANodeIsNamedOnceAlsoInBinaryOutput)
{
    Y2DWriter out(601, true);
    WT_Node door = node(5, "Front Door");
    ASSERT_EQ(door.serialize(out.stream), OK);
    ASSERT_EQ(door.serialize(out.stream), OK);
    WT_Node other_name = node(5, "Back");
    ASSERT_EQ(other_name.serialize(out.stream), OK);
    std::string expected = "(Node 5 'Front Door')" + bytes("n\x00\x00") + "(Node 5 Back)";
    EXPECT_EQ(out.written(), expected);
    std::vector<WT_Node> back = read_nodes(expected, 3);
    EXPECT_TRUE(back[0].node_name() == "Front Door");
    // A switch by number alone takes the name the node was given.
    EXPECT_TRUE(back[1].node_name() == "Front Door");
    EXPECT_TRUE(back[2].node_name() == "Back");

    // The same object, already named in the other stream, is written with its name again here.
    // What has been named is thus remembered per stream and not in the node.
    Y2DWriter ascii(601, false);
    ASSERT_EQ(door.serialize(ascii.stream), OK);
    ASSERT_EQ(door.serialize(ascii.stream), OK);
    EXPECT_EQ(ascii.written(), "\r\n(Node 5 'Front Door')\r\n(Node 5)");
}

TEST(Nodes, NothingBelowVersion600)
{
    // For 599 serialize still returns success and simply writes nothing, so the result does not
    // tell a caller that the node was left out.
    for (int32_t version : {599, 600}) {
        Y2DWriter out(version, true);
        ASSERT_EQ(node(3).serialize(out.stream), OK);
        EXPECT_EQ(out.written().empty(), version == 599);
    }
}

TEST(Nodes, ReadingForms)
{
    // The short forms count on from 9: n with 3 gives 12, and 0E gives 13. Neither they nor node 4
    // take over the name of node 9.
    Y2DReader in(601, bytes("(Node 9 'x y')n\x03\x00\x0E(Node 4)(EndOfKVX)"), 1);
    std::vector<int32_t> numbers;
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        WT_Node read;
        ASSERT_EQ(in.read(read), OK);
        ASSERT_EQ(read.process(in.stream), OK);
        numbers.push_back(read.node_num());
        // ascii() may be null for a node without a name, and a std::string must not be built from
        // null.
        names.push_back(read.node_name().ascii() ? read.node_name().ascii() : "");
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{9, 12, 13, 4}));
    EXPECT_EQ(names, (std::vector<std::string>{"x y", "", "", ""}));

    Y2DReader wrong(601, "x");
    WT_Node read;
    EXPECT_EQ(wrong.read(read), WT_Result::Wrong_Opcode_Form);
}

TEST(Nodes, SkipPassesEachFormExactly)
{
    // One opcode of each form: n has two operand bytes, N has four, 0E has none, and the text form
    // holds parentheses inside quotes that must not end it. If a skip were off by a byte, the next
    // get_opcode would start in the wrong place and the last node would not read as 1.
    Y2DReader in(601, bytes("n\x01\x02N\x01\x02\x03\x04\x0E(Node 3 '))')(Node 1)"));
    for (int i = 0; i < 4; ++i) {
        WT_Opcode opcode;
        ASSERT_EQ(opcode.get_opcode(in.stream), OK);
        WT_Node skipped;
        ASSERT_EQ(skipped.skip_operand(opcode, in.stream), OK) << i;
    }
    WT_Node last;
    ASSERT_EQ(in.read(last), OK);
    EXPECT_EQ(last.node_num(), 1);
}

TEST(NodeList, LookupsAnswerTheNodeAddedLast)
{
    WT_Node_List list;
    list.add_node(node(1, "a"));
    list.add_node(node(2, "a"));
    list.add_node(node(1, "b"));
    list.add_node(node(1, "b"));
    list.add_node(node(3));
    EXPECT_EQ(list.find_node_from_name(WT_Stream_String("a"))->node_num(), 2);
    EXPECT_TRUE(list.find_node_from_index(1)->node_name() == "b");
    EXPECT_EQ(list.find_node_from_index(4), nullptr);
    // Node 3 is in the list without a name, yet an empty name does not find it.
    EXPECT_EQ(list.find_node_from_name(WT_Stream_String("")), nullptr);
    // Number 1 was last called b. Adding it as a again must turn both lookups round, the one by
    // number and the one by name, which had answered node 2.
    list.add_node(node(1, "a"));
    EXPECT_TRUE(list.find_node_from_index(1)->node_name() == "a");
    EXPECT_EQ(list.find_node_from_name(WT_Stream_String("a"))->node_num(), 1);
    int entries = 0;
    for (WT_Item* held = list.head(); held; held = held->next())
        ++entries;
    // Six adds leave five entries, though they hold just four different pairs of number and name,
    // so not every repeat is folded into an entry already there.
    EXPECT_EQ(entries, 5);
    list.remove_all();
    EXPECT_EQ(list.find_node_from_index(1), nullptr);
}

TEST(NodeList, TheListsAreNeverWrittenButWhatPrecedesAWriterIs)
{
    Y2DWriter out(601, true);
    EXPECT_EQ(out.stream.object_node_list().serialize(out.stream), WT_Result::Internal_Error);
    EXPECT_EQ(out.stream.layer_list().serialize(out.stream), WT_Result::Internal_Error);
    EXPECT_EQ(out.written(), "");
    WT_Opcode opcode;
    EXPECT_EQ(out.stream.layer_list().skip_operand(opcode, out.stream), WT_Result::Internal_Error);
}

TEST(URLs, FormsOfTheList)
{
    WT_URL empty;
    // The lambda has a writer of its own, so the one declared below starts out empty.
    EXPECT_EQ([&] {
        Y2DWriter out(601, false);
        EXPECT_EQ(empty.serialize(out.stream), OK);
        return out.written();
    }(),
              "\r\n(URL)");

    Y2DWriter out(601, true);
    WT_URL url;
    url.url().add(item(3, "http://a.example/x", "the A"));
    url.url().add(item(4, "b", ""));
    // Makes index 3 known to the stream. The first write still spells the item out, and the second
    // can then give the bare 3.
    out.stream.desired_rendition().url_list().add(item(3, "http://a.example/x", "the A"));
    ASSERT_EQ(url.serialize(out.stream), OK);
    ASSERT_EQ(url.serialize(out.stream), OK);
    // Index 4 is not among the stream's URLs, so it is defined each time.
    EXPECT_EQ(out.written(), "(URL (3 http://a.example/x 'the A') (4 b ''))(URL 3 (4 b ''))");

    Y2DReader in(601, out.written() + "(URL 4 9)(EndOfKVX)", 1);
    WT_URL first, second, third;
    ASSERT_EQ(in.read(first), OK);
    ASSERT_EQ(in.read(second), OK);
    ASSERT_EQ(in.read(third), OK);
    EXPECT_TRUE(first.url() == url.url());
    EXPECT_TRUE(second.url() == url.url());
    // The second opcode held a bare 3, so this address was looked up from the first one. With -1,
    // find answers the first item here although its index is 3.
    EXPECT_EQ(second.url().find(-1)->address().ascii(), std::string("http://a.example/x"));
    // A bare index copies the item it names; one nothing defined is passed over.
    ASSERT_EQ(third.url().count(), 1);
    EXPECT_EQ(third.url().find(-1)->address().ascii(), std::string("b"));
    // Counts the definitions read: 3 and 4 from the first opcode and 4 again from the second. Bare
    // indexes add nothing, and a repeated index is not folded.
    EXPECT_EQ(in.stream.rendition().url_list().count(), 3);
}

TEST(URLs, OldStreamsCarryTheFirstAddressAlone)
{
    WT_URL url;
    url.url().add(item(7, "http://x", "ignored"));
    url.url().add(item(8, "http://y", ""));
    std::string written;
    // Version 30 has room for one address and nothing else. The second item, the index 7 and the
    // friendly name are lost, and the reader fills in index 0 and an empty name.
    WT_URL back = y2dRoundTrip(url, 30, false, &written);
    EXPECT_EQ(written, "\r\n(URL http://x)");
    ASSERT_EQ(back.url().count(), 1);
    const WT_URL_Item& only = *static_cast<const WT_URL_Item*>(back.url().head());
    EXPECT_EQ(only.index(), 0);
    EXPECT_EQ(only.address().ascii(), std::string("http://x"));
    EXPECT_EQ(only.friendly_name().length(), 0);
}

TEST(URLs, DefaultActionAndSync)
{
    Y2DReader in(601, "(URL (1 a b))(EndOfKVX)");
    WT_URL read;
    ASSERT_EQ(in.read(read), OK);
    ASSERT_EQ(read.process(in.stream), OK);
    EXPECT_TRUE(in.stream.rendition().url().url() == read.url());
    EXPECT_EQ(in.stream.rendition().url().instance_number(), read.instance_number());

    Y2DWriter out(601, false);
    WT_URL& desired = out.stream.desired_rendition().url();
    desired.url().add(item(1, "a", "b"));
    ASSERT_EQ(out.stream.desired_rendition().sync(out.stream, WT_Attribute_State::URL_Bit), OK);
    // Asking for a reference that could be used to change the URL, without changing it, must not
    // make the next sync write it again.
    out.stream.desired_rendition().url();
    ASSERT_EQ(out.stream.desired_rendition().sync(out.stream, WT_Attribute_State::URL_Bit), OK);
    EXPECT_EQ(out.written(), "\r\n(URL (1 a b))");
}

TEST(URLs, CorruptItems)
{
    // An item with one string too many, an index that is no number, and a stream that ends inside
    // an item. The loop asks for a failure of any kind; the first case is pinned to its exact
    // result below.
    for (const char* text : {"(URL (1 a b c))", "(URL (x a b))", "(URL (1 a"}) {
        Y2DReader in(601, text);
        WT_URL read;
        EXPECT_NE(in.read(read), OK) << text;
    }
    Y2DReader in(601, "(URL (1 a b c))");
    WT_URL read;
    EXPECT_EQ(in.read(read), WT_Result::Corrupt_Data);
    Y2DReader binary(601, bytes("{\x02\x00\x00\x00\x01\x00}"));
    EXPECT_EQ(binary.read(read), WT_Result::Wrong_Opcode_Form);
}

TEST(URLs, ALongListFindsTheFirstItemOfAnIndex)
{
    WT_URL_List list;
    // The indexes run from 0 to 39 and start over, so 5 belongs to the items 5, 45 and 85. The
    // address tells them apart, and find must answer the earliest.
    for (int32_t i = 0; i < 100; ++i)
        list.add(item(i % 40, std::to_string(i).c_str(), ""));
    EXPECT_EQ(list.count(), 100);
    EXPECT_EQ(std::string(list.find(5)->address().ascii()), "5");
    EXPECT_EQ(list.find(40), nullptr);
    list.mark_emitted(39);
    EXPECT_TRUE(list.find(39)->emitted());
    WT_URL_List copy = list;
    // The lists compare equal although one has an item marked as emitted and the other does not:
    // the mark is neither copied nor compared.
    EXPECT_TRUE(copy == list);
    EXPECT_FALSE(copy.find(39)->emitted());
    list.clear();
    EXPECT_EQ(list.find(5), nullptr);
    EXPECT_EQ(list.count(), 0);
}

TEST(AttributeURLs, WrittenJustBeforeTheirAttribute)
{
    Y2DWriter out(601, false);
    WT_Attribute_State& desired = out.stream.desired_rendition();
    desired.attribute_url().url().add(item(2, "http://c", ""));
    // Ties the URL to the color, so it has to go out ahead of that attribute. The line weight is
    // changed as well, to give sync more than one attribute to write.
    desired.attribute_url().set_attribute_id(WT_Color::Object_Id);
    desired.color() = WT_Color(255, 0, 0);
    desired.line_weight() = WT_Line_Weight(5);
    ASSERT_EQ(desired.sync(out.stream, WT_Attribute_State::All_Bits), OK);
    std::string written = out.written();
    size_t url = written.find("(AttributeURL (2 http://c ''))");
    size_t color = written.find("(Color");
    ASSERT_NE(url, std::string::npos) << written;
    ASSERT_NE(color, std::string::npos) << written;
    // The text searched for is 30 bytes long, so these two bytes are the line break that starts
    // the next opcode.
    EXPECT_EQ(written.substr(url + 30, 2), "\r\n");
    EXPECT_LT(url, color);
    // Once written, the desired URL is emptied and its attribute id reset, while the current
    // rendition checked below keeps both.
    EXPECT_EQ(desired.attribute_url().url().count(), 0);
    EXPECT_EQ(desired.attribute_url().attribute_id(), WT_Attribute_URL::No_Attribute);

    // The current rendition keeps what was written, attribute id included.
    const WT_Attribute_URL& current = out.stream.rendition().attribute_url();
    EXPECT_EQ(current.attribute_id(), WT_Color::Object_Id);
    WT_Attribute_URL back = y2dRoundTrip(current, 601, true);
    EXPECT_TRUE(back.url() == current.url());
}

} // namespace
