// Objects of a legacy drawing that refer back to earlier ones (a view by
// the name of a named view, a layer, node or URL by its number) convert
// with everything after them, and every converted stream reads to its end.
#include "LegacyConverterSupport.h"

#include "y2d/blocks/BlockRef.h"
#include "y2d/info/NamedView.h"
#include "y2d/drawables/Polygon.h"
#include "y2d/drawables/Polyline.h"
#include "y2d/settings/View.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

void write(WT_Stream& stream, const WT_Object& object)
{
    ASSERT_EQ(object.serialize(stream), WT_Result::Success) << object.object_id();
}

void line(WT_Stream& stream, int32_t x)
{
    WT_Point points[2] = {{x, 0}, {x + 100, 50}};
    write(stream, WT_Polyline(2, points, true));
}

void named_view(WT_Stream& stream, const char* name, int32_t size)
{
    write(stream, WT_Named_View(WT_Box(WT_Point(0, 0), WT_Point(size, size)), WT_Stream_String(name)));
}

// The next objects go into a block of the format.
void block(WT_Stream& stream, int32_t format)
{
    WT_Block_Ref ref(format);
    ref.set_real_1(1);
    stream.desired_rendition().block_ref() = ref;
}

const char kHandViews[] =
    "(KVX V05.50)\r\n"
    "(NamedView 0,0 50,50 gate)L 0,0 10,10\r\n"
    "(View 'gate')L 20,20 30,30\r\n"
    "P 3 0,0 50,50 100,0\r\n"
    "(EndOfKVX)\r\n";

// Each switched back to by its number alone.
const char kHandNumbered[] =
    "(Y2D V06.00)\r\n"
    "(Layer 7 roads)(Node 4 door)(URL (5 'http://b.example/road' road))L 0,0 10,10\r\n"
    "(Layer 8 rivers)(Node 5 hall)(URL (6 'http://b.example/river' river))L 20,20 30,30\r\n"
    "(Layer 7)(Node 4)(URL 5)L 40,40 50,50\r\n"
    "(EndOfKVX)\r\n";

struct Reference_Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* mode;
    // Objects the converted streams hold that the drawing does not.
    std::vector<std::string> extras;
};

std::function<void(const std::string&)> hand(const char* bytes)
{
    return [bytes](const std::string& path) { std::ofstream(path, std::ios::binary) << bytes; };
}

// A block drawing of version 0.55.
std::function<void(const std::string&)> blocks(void (*draw)(WT_Stream&))
{
    return [draw](const std::string& path) { kvxWriteDrawing(path, 550, draw, WT_Stream::Block_Write); };
}

// The objects whose loss the cases would show.
bool followed(const std::string& kind)
{
    static const std::set<std::string> kinds = {"WT_Polyline", "WT_Polygon", "WT_Named_View", "WT_View",
                                                "WT_Layer",    "WT_Node",    "WT_URL"};
    return kinds.count(kind) != 0;
}

TEST_F(LegacyConverter, ObjectsThatReferToEarlierOnesKeepTheRestOfTheDrawing)
{
    const Reference_Case cases[] = {
        {"a view by name, by hand", hand(kHandViews), "/a", {}},
        {"a view by name, written",
         [](const std::string& path) {
             kvxWriteDrawing(path, 600, [](WT_Stream& s) {
                 named_view(s, "corner", 500);
                 line(s, 0);
                 write(s, WT_View(WT_Stream_String("corner")));
                 line(s, 1000);
                 WT_Point triangle[3] = {{0, 0}, {300, 0}, {0, 300}};
                 write(s, WT_Polygon(3, triangle, true));
             });
         },
         "/c", {}},
        // The markup stream gets its own copy of the named view.
        {"a view in a markup by the name of a named view before it",
         blocks([](WT_Stream& s) {
             named_view(s, "gate", 50);
             line(s, 0);
             block(s, 337);
             write(s, WT_View(WT_Stream_String("gate")));
             line(s, 200);
         }),
         "/b", {"WT_Named_View \r\n(NamedView 0,0 50,50 gate)"}},
        // And the main stream its own copy of a markup's one.
        {"a view by the name of a markup's named view",
         blocks([](WT_Stream& s) {
             block(s, 337);
             named_view(s, "note", 70);
             line(s, 0);
             block(s, 342);
             write(s, WT_View(WT_Stream_String("note")));
             line(s, 200);
         }),
         "/b", {"WT_Named_View \r\n(NamedView 0,0 70,70 note)"}},
        {"layers, nodes and URLs by number", hand(kHandNumbered), "/b", {}},
    };
    KVXTestTempDir dir;
    for (const Reference_Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVXHost::HostDocument document;
        std::vector<KVXSeenObject> before, after;
        // Every converted stream, the markups' too, must read to its end.
        kvxConvertAndRead(c.make, dir, c.mode, document, before, after);
        if (HasFatalFailure())
            return;
        KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceList::Iterator> resources(
            document.sections()[0]->toolkitSection()->getResourcesByHREF());
        for (; resources && resources->valid(); resources->next())
            if (resources->value()->role() == KVXCore::KVXString(u"2d vector markup")) {
                std::vector<KVXSeenObject> markup = kvxCensus(kvxResourceBytes(document, resources->value()));
                after.insert(after.end(), markup.begin(), markup.end());
            }
        std::string trace = kvxTrace(before, after);

        std::multiset<std::string> expected(c.extras.begin(), c.extras.end());
        for (const KVXSeenObject& s : before)
            if (followed(s.kind))
                expected.insert(s.kind + " " + s.form);
        std::multiset<std::string> written;
        for (const KVXSeenObject& s : after)
            if (followed(s.kind))
                written.insert(s.kind + " " + s.form);
        EXPECT_EQ(written, expected) << trace;
    }
}

} // namespace
