/*
 * Drives a registry with stub codecs whose answers are set by hand, and pins down which codec a
 * lookup picks, whom it asks and in what order. Each stub returns its preset answer and records
 * that it was asked, so the tests read the lookup's path from the stubs afterwards. The registry
 * is given bare pointers, so the codecs are declared before it and outlive it. In the answers, 0
 * is a full match, 1 an unsupported variant, 2 not recognised and 3 a damaged file.
 */
#include "CodecTestSupport.h"

#include "pixlore/codecs/CodecRegistry.h"
#include "pixlore/codecs/SideFileResolver.h"

#include <memory>

using namespace Pixlore;
using CodecTest::StubCodec;

namespace {

// Finds nothing. The lookup test needs only its address, to see that the same resolver reaches the
// codecs.
struct NoResolver : SideFileResolver {
    bool resolve(ImageFormatCodec*, const FileSpecifier&, const StringBuffer&, FileSpecifier&) override
    {
        return false;
    }
    bool resolveReference(ImageFormatCodec*, const FileSpecifier&, const FileSpecifier&, FileSpecifier&) override
    {
        return false;
    }
};

} // namespace

TEST(CodecRegistry, AcceptsOnlyInterfaceMajorFour)
{
    // The first number of the version text is the interface major, so 3 and 5 lie on either side
    // of the accepted 4.
    StubCodec three(",3,0,1,0,0068,0002,Old,TESTBUILD");
    StubCodec five(",5,0,1,0,0068,0002,New,TESTBUILD");
    StubCodec four;
    CodecRegistry registry;
    EXPECT_FALSE(registry.registerCodec(&three));
    EXPECT_FALSE(registry.registerCodec(&five));
    EXPECT_FALSE(registry.registerCodec(nullptr));
    EXPECT_EQ(registry.getCodecCount(), 0);
    EXPECT_TRUE(registry.registerCodec(&four));
    // Registering the same codec again is no error and takes a second place, which is why the
    // count is 2 and index 1 is the same pointer.
    EXPECT_TRUE(registry.registerCodec(&four));
    EXPECT_EQ(registry.getCodecCount(), 2);
    EXPECT_EQ(registry.getCodec(1), &four);
    EXPECT_EQ(registry.getCodec(-1), nullptr);
    // The count itself is one past the last index. It gives null just as a negative index does.
    EXPECT_EQ(registry.getCodec(2), nullptr);
}

TEST(CodecRegistry, GrowsTenPlacesAtATime)
{
    StubCodec codec;
    CodecRegistry registry;
    EXPECT_EQ(registry.getCapacity(), 0);
    for (int count = 1; count <= 21; ++count) {
        registry.registerCodec(&codec);
        // Rounds the count up to the next ten: 10 gives 19 / 10 * 10 = 10, while 11 gives 20 / 10
        // * 10 = 20. Repeating one codec is enough because duplicates take places too.
        EXPECT_EQ(registry.getCapacity(), (count + 9) / 10 * 10) << count;
    }
}

// Each case registers codecs in order, each with its answer and whether it is
// a fallback format, and expects the answer and the index of the winner.
TEST(CodecRegistry, LookupAsksOrdinaryCodecsFirstThenTheFallbacksTwice)
{
    struct Entry {
        int32_t answer;
        bool fallback;
    };
    // Among ordinary codecs the first answer other than 2 wins, even a 3. Among fallbacks a 0
    // beats an earlier 1, and a 3 never wins. With {2, false}, {1, true}, {0, true} the ordinary
    // codec passes, the first fallback offers only a variant and the second matches fully, so
    // index 2 wins with 0. When nobody wins, chosen is null and the result is the last fallback's
    // answer.
    struct Case {
        const char* what;
        std::vector<Entry> codecs;
        int32_t result;
        int winner; // -1 for none
    } cases[] = {
        {"no codecs", {}, 2, -1},
        {"PNG not, Targa a variant", {{2, false}, {1, true}}, 1, 1},
        {"PNG damaged wins without Targa", {{3, false}, {0, true}}, 3, 0},
        {"an unsupported variant wins among the ordinary", {{1, false}, {0, false}}, 1, 0},
        {"a fallback registered first is asked after the ordinary", {{0, true}, {0, false}}, 0, 1},
        {"a full match beats an earlier fallback variant", {{2, false}, {1, true}, {0, true}}, 0, 2},
        {"the first fallback variant", {{1, true}, {1, true}}, 1, 0},
        {"a fallback that finds the file damaged wins nothing", {{2, false}, {3, true}}, 3, -1},
        {"nobody", {{2, false}, {2, true}}, 2, -1},
        {"the last answer is the last fallback's", {{2, false}, {3, true}, {2, true}}, 2, -1},
    };
    for (const Case& c : cases) {
        // Held through pointers so that a stub keeps its address when the vector grows; the
        // registry already has the addresses of the earlier ones.
        std::vector<std::unique_ptr<StubCodec>> codecs;
        CodecRegistry registry;
        for (const Entry& entry : c.codecs) {
            codecs.emplace_back(new StubCodec);
            codecs.back()->answer = entry.answer;
            codecs.back()->fallback = entry.fallback;
            registry.registerCodec(codecs.back().get());
        }
        ImageFormatCodec* chosen = nullptr;
        EXPECT_EQ(registry.findCodec(PixloreTest::pathSpecifier("/any"), nullptr, chosen), c.result) << c.what;
        EXPECT_EQ(chosen, c.winner < 0 ? nullptr : codecs[c.winner].get()) << c.what;
    }
}

TEST(CodecRegistry, LookupAsksNoCodecAfterTheWinnerAndEachFallbackOnce)
{
    StubCodec png, targa, later;
    targa.fallback = true;
    png.answer = 3;
    CodecRegistry registry;
    registry.registerCodec(&png);
    registry.registerCodec(&targa);
    registry.registerCodec(&later);
    ImageFormatCodec* chosen = nullptr;
    EXPECT_EQ(registry.findCodec(PixloreTest::pathSpecifier("/any"), nullptr, chosen), 3);
    // The fallback was registered before the later codec, yet neither is asked: a damaged file
    // claimed by an ordinary codec ends the lookup.
    EXPECT_EQ(targa.identifyCalls, 0);
    EXPECT_EQ(later.identifyCalls, 0);

    png.answer = 2;
    later.answer = 2;
    targa.answer = 1;
    EXPECT_EQ(registry.findCodec(PixloreTest::pathSpecifier("/any"), nullptr, chosen), 1);
    EXPECT_EQ(chosen, &targa);
    // The count runs on from the first lookup, where it stayed 0. So this one call is all the
    // second lookup needed, although a variant can win only after the fallbacks have been searched
    // for a full match.
    EXPECT_EQ(targa.identifyCalls, 1);
}

TEST(CodecRegistry, LookupHandsEveryCodecTheResolver)
{
    StubCodec first, second;
    // Both stubs keep their default answer of not recognised, so the lookup passes the ordinary
    // one and reaches the fallback as well.
    second.fallback = true;
    CodecRegistry registry;
    registry.registerCodec(&first);
    registry.registerCodec(&second);
    NoResolver resolver;
    ImageFormatCodec* chosen = nullptr;
    registry.findCodec(PixloreTest::pathSpecifier("/any"), &resolver, chosen);
    EXPECT_EQ(first.lastResolver, &resolver);
    EXPECT_EQ(second.lastResolver, &resolver);
}

TEST(CodecRegistry, ACodecThatRaisesWhileIdentifyingHasNotRecognisedTheFile)
{
    StubCodec raising, next;
    // The stub throws before it can return an answer. The lookup has to catch that and go on, or
    // one failing codec would hide those registered after it.
    raising.raises = true;
    next.answer = 0;
    CodecRegistry registry;
    registry.registerCodec(&raising);
    registry.registerCodec(&next);
    ImageFormatCodec* chosen = nullptr;
    EXPECT_EQ(registry.findCodec(PixloreTest::pathSpecifier("/any"), nullptr, chosen), 0);
    EXPECT_EQ(chosen, &next);
}
