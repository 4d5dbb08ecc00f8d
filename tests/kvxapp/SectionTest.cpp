/*
 * Drives an application section by handing it messages directly and watching what it sends to its
 * listeners or its parent. A manifest-ready message gives it the manifest, an available message
 * makes it look up the href, read the descriptor the first time and announce the resource, and
 * found and ready messages lead up to the section-ready message. The fixture keeps the package in
 * memory, and a test calls build before the message helpers, since they use the section and
 * toolkit section it sets up. The closing tests cover a section without a toolkit section, its
 * ownership of one, and the href each message carries.
 */
#include "kvxapp/Section.h"

#include "kvxapp/PackageMessages.h"
#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/UUID.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/resources/ObjectDefinition.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/reader/PackageReader.h"
#include "kvx/package/writer/XMLSerializer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace KVXApplicationFramework;
using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// A stream over bytes of its own.
struct BytesHolder {
    std::string bytes;
};
// The base order matters: BytesHolder comes first, so the string exists before the stream base
// takes a pointer into it, and it is destroyed after the stream. With the bases swapped, the
// stream would be built from a string not yet constructed.
class OwnedStream : private BytesHolder, public KVXCore::KVXBufferInputStream {
public:
    explicit OwnedStream(std::string data)
        : BytesHolder{std::move(data)}, KVXCore::KVXBufferInputStream(bytes.data(), bytes.size())
    {
    }
};

// Entries by href, each extract a fresh stream.
class MemoryReader : public KVXPackageReader {
public:
    // The reader keeps no pointer to the stream it returns, and each stream holds its own copy of
    // the bytes, so an entry can be extracted again and read from the start. An unknown href gives
    // null.
    KVXCore::KVXInputStream* extract(const KVXString& href, bool) override
    {
        auto it = entries.find(href.toUTF8<std::string>());
        return it == entries.end() ? nullptr : new OwnedStream(it->second);
    }
    // Keys are matched exactly as spelled in UTF-8, backslashes included, so an entry must use the
    // same text as the listed resource.
    std::map<std::string, std::string> entries;
};

// Records what reaches it and answers with a chosen status.
struct Listener : KVXAppMessage::Handler {
    Listener(uint64_t type, int status = 0) : _type(type), status(status) {}
    uint64_t type() const override { return _type; }
    // The call is counted before the answer is chosen, so stopFrom counts from 1: with stopFrom 2
    // the first call gives the plain status and the second gives stop. A stopFrom of 0 switches
    // this off, and a final answer of 0 means no response at all. The response class is the same
    // whatever type is listened for, so callers should judge it by its status.
    KVXAppMessage::Response* handle(KVXAppMessage*) override
    {
        ++heard;
        int answer = stopFrom && heard >= stopFrom ? int(KVXAppMessage::Response::kStop) : status;
        if (answer == 0)
            return nullptr;
        auto* r = new KVXAppResourceReadyMessage::Response();
        r->setStatus(answer);
        return r;
    }
    uint64_t _type;
    int status;
    int heard = 0;
    int stopFrom = 0; // from this call on, answer stop
};

// Lets the toolkit write the XML from a throwaway section holding the hrefs, so the tests read
// descriptors in the form its own serializer produces.
std::string descriptorOf(const std::vector<std::string>& hrefs)
{
    KVXEPlotSection model(u"Plan", KVXString(), 1, KVXSource(), 0xFFFFFF, nullptr);
    for (const std::string& href : hrefs)
        model.addResource(new KVXResource(KVXString(href.c_str()), u"2d streaming graphics", u"application/x-y2d",
                                          KVXString(href.c_str())),
                          true, true, true, nullptr);
    KVXCore::KVXUUID ids;
    KVXXMLSerializer serializer(&ids);
    // The 1024 bytes are just a starting size; with a maximum of -1 the buffer grows to hold the
    // whole descriptor.
    KVXCore::KVXBufferOutputStream out(size_t(1024), -1);
    serializer.attach(&out);
    model.serializeXML(serializer, kKVXXMLDescriptor | kKVXXMLSheet);
    serializer.releaseStream();
    out.flush();
    // The length is passed along because the buffer is counted bytes, not a terminated string.
    return std::string(reinterpret_cast<const char*>(out.buffer()), out.bytes());
}

// The reader is declared before the manifest, which takes its address while being built and is
// destroyed before it. The section comes later still, so it goes before both. The toolkit pointer
// is not deleted here, because setToolkitSection makes the section its owner.
struct SectionFixture : ::testing::Test {
    MemoryReader reader;
    KVXManifest manifest{KVXString(), &reader};
    KVXEPlotSection* toolkit = nullptr;
    std::unique_ptr<KVXAppSection> section;
    const std::string descriptorHref = "S1\\descriptor.xml";

    // A read section "S1" listing its descriptor and two more resources.
    void build(const std::string& descriptorBytes)
    {
        // Stored under the same href that is listed below, so looking the resource up and
        // extracting its bytes lead to the same entry.
        reader.entries[descriptorHref] = descriptorBytes;
        toolkit = new KVXEPlotSection(u"S1", u"Plan", &reader);
        addListed(descriptorHref, KVXResourceRole::kDescriptor);
        addListed("S1\\a.y2d", KVXResourceRole::k2DStreamingGraphics);
        addListed("S1\\b.y2d", KVXResourceRole::k2DStreamingGraphics);
        manifest.provideSection(toolkit);
        // A plain section unless the test made one of its own.
        if (!section)
            section = std::make_unique<KVXAppSection>(KVXString(KVXEPlotSection::kType));
        section->setToolkitSection(toolkit);
    }
    // The resource is given the reader as well as being listed, so that its content can be
    // extracted. Only the descriptor has bytes there; for a.y2d and b.y2d the reader would return
    // null.
    void addListed(const std::string& href, const KVXCore::KVXWChar* role)
    {
        auto* resource = new KVXResource(KVXString(href.c_str()), role, u"text/xml", KVXString(href.c_str()));
        resource->setPackageReader(&reader);
        toolkit->addResource(resource, true, true, true, nullptr);
    }
    // The section has a handler base for each message type, and the cast picks which handle is
    // called. The message lives on the stack for the length of the call, while the response
    // belongs to the caller and may be null.
    std::unique_ptr<KVXAppMessage::Response> available(const std::string& href)
    {
        KVXAppResourceAvailableMessage message(toolkit, KVXString(href.c_str()));
        return std::unique_ptr<KVXAppMessage::Response>(
            static_cast<KVXAppResourceAvailableMessage::Handler&>(*section).handle(&message));
    }
    // The answer is of no interest here and is deleted at once, which is harmless when it is null.
    void manifestReady()
    {
        KVXAppManifestReadyMessage message(&manifest);
        delete static_cast<KVXAppManifestReadyMessage::Handler&>(*section).handle(&message);
    }
    // Each call stands for one more resource found; the message names the toolkit section but no
    // particular resource.
    void found()
    {
        KVXAppResourceFoundMessage message(toolkit);
        delete static_cast<KVXAppResourceFoundMessage::Handler&>(*section).handle(&message);
    }
    std::unique_ptr<KVXAppMessage::Response> ready(KVXResource* resource)
    {
        KVXAppResourceReadyMessage message(toolkit, resource);
        return std::unique_ptr<KVXAppMessage::Response>(
            static_cast<KVXAppResourceReadyMessage::Handler&>(*section).handle(&message));
    }
    // The dynamic cast gives null for a missing response and for one of another class, so both
    // count as not available. Tests that care about the difference check the pointer or its status
    // themselves.
    static bool isAvailable(const std::unique_ptr<KVXAppMessage::Response>& r)
    {
        auto* typed = dynamic_cast<KVXAppResourceAvailableMessage::Response*>(r.get());
        return typed && typed->available();
    }
};

} // namespace

TEST_F(SectionFixture, MessagesAboutAnotherSectionAreIgnored)
{
    build(descriptorOf({"S1\\a.y2d"}));
    manifestReady();
    KVXEPlotSection other(u"S2", u"Other", &reader);
    // The href is one this section does list, so the null answer comes from the message naming
    // another section and not from a failed lookup.
    KVXAppResourceAvailableMessage message(&other, KVXString(descriptorHref.c_str()));
    EXPECT_EQ(static_cast<KVXAppResourceAvailableMessage::Handler&>(*section).handle(&message), nullptr);
    KVXAppResourceFoundMessage foundElsewhere(&other);
    EXPECT_EQ(static_cast<KVXAppResourceFoundMessage::Handler&>(*section).handle(&foundElsewhere), nullptr);
    EXPECT_EQ(section->foundCount(), 0);
    EXPECT_FALSE(section->descriptorRead());
}

TEST_F(SectionFixture, AListenerAnsweringStopStopsTheStep)
{
    build(descriptorOf({"S1\\a.y2d"}));
    manifestReady();
    Listener stopper(KVXAppResourceAvailableMessage::classType(), KVXAppMessage::Response::kStop);
    Listener readyListener(KVXAppResourceReadyMessage::classType());
    section->registerMessageHandler(&stopper);
    section->registerMessageHandler(&readyListener);
    auto answer = available(descriptorHref);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status(), KVXAppMessage::Response::kStop);
    // The stop comes at the first step, before the descriptor is touched and before the ready
    // message goes out, and its status is handed back to the sender.
    EXPECT_FALSE(section->descriptorRead());
    EXPECT_EQ(readyListener.heard, 0);
    // The listeners are locals and the section is a fixture member that outlives them, so they
    // have to be unregistered before the test body ends.
    section->unregisterMessageHandler(&stopper);
    section->unregisterMessageHandler(&readyListener);
}

TEST_F(SectionFixture, UnlistedHrefIsNotAvailable)
{
    build(descriptorOf({"S1\\a.y2d"}));
    manifestReady();
    Listener readyListener(KVXAppResourceReadyMessage::classType());
    section->registerMessageHandler(&readyListener);
    // A failed lookup still gets a response, with status continue: the resource is not available
    // here, but the sender is not told to stop.
    auto answer = available("S1\\nothing.bin");
    EXPECT_FALSE(isAvailable(answer));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status(), KVXAppMessage::Response::kContinue);
    EXPECT_EQ(readyListener.heard, 0);
    section->unregisterMessageHandler(&readyListener);
}

TEST_F(SectionFixture, WithoutAManifestNothingIsAvailable)
{
    build(descriptorOf({"S1\\a.y2d"}));
    // The toolkit section lists this href and the reader has its bytes. What is lacking is the
    // manifest-ready message, and without it the lookup fails.
    EXPECT_FALSE(isAvailable(available(descriptorHref)));
    EXPECT_FALSE(section->descriptorRead());
}

TEST_F(SectionFixture, TheDescriptorIsAnnouncedAndReadOnce)
{
    build(descriptorOf({"S1\\a.y2d", "S1\\c.y2d"}));
    manifestReady();
    std::vector<std::string> order;
    // Both recorders append to one vector, which shows the order between two message types where
    // separate counters could not. They return null, so neither holds up the step.
    struct Recorder : KVXAppMessage::Handler {
        Recorder(uint64_t type, std::string name, std::vector<std::string>& order)
            : _type(type), _name(std::move(name)), _order(order)
        {
        }
        uint64_t type() const override { return _type; }
        KVXAppMessage::Response* handle(KVXAppMessage*) override
        {
            _order.push_back(_name);
            return nullptr;
        }
        uint64_t _type;
        std::string _name;
        std::vector<std::string>& _order;
    } descriptor(KVXAppSectionDescriptorAvailableMessage::classType(), "descriptor", order),
        readyRecorder(KVXAppResourceReadyMessage::classType(), "ready", order);
    section->registerMessageHandler(&descriptor);
    section->registerMessageHandler(&readyRecorder);

    // The first message sends two announcements: the descriptor message, which a listener can
    // still stop, and after it the ready message.
    EXPECT_TRUE(isAvailable(available(descriptorHref)));
    EXPECT_EQ(order, (std::vector<std::string>{"descriptor", "ready"}));
    EXPECT_TRUE(section->descriptorRead());
    // The descriptor brought a resource the manifest did not list.
    EXPECT_NE(toolkit->findResourceByHREF(u"S1\\c.y2d"), nullptr);

    // On the second round the descriptor is already read, so its message is left out and the ready
    // message alone is repeated.
    order.clear();
    EXPECT_TRUE(isAvailable(available(descriptorHref)));
    EXPECT_EQ(order, (std::vector<std::string>{"ready"}));
    section->unregisterMessageHandler(&descriptor);
    section->unregisterMessageHandler(&readyRecorder);
}

TEST_F(SectionFixture, ADescriptorListenerCanKeepItUnread)
{
    build(descriptorOf({"S1\\a.y2d", "S1\\c.y2d"}));
    manifestReady();
    Listener stopper(KVXAppSectionDescriptorAvailableMessage::classType(), KVXAppMessage::Response::kStop);
    section->registerMessageHandler(&stopper);
    auto answer = available(descriptorHref);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status(), KVXAppMessage::Response::kStop);
    // The descriptor is the one place that names c.y2d, so its absence shows that the content was
    // not read into the toolkit section.
    EXPECT_EQ(toolkit->findResourceByHREF(u"S1\\c.y2d"), nullptr);
    section->unregisterMessageHandler(&stopper);
}

TEST_F(SectionFixture, ADuplicatedAttributeIsReadOnTheSecondAttempt)
{
    std::string bytes = descriptorOf({"S1\\a.y2d", "S1\\c.y2d"});
    // The extra attribute goes in front of the first version attribute. The assert guards the
    // insert, which would throw out_of_range if the position were npos.
    size_t at = bytes.find(" version=");
    ASSERT_NE(at, std::string::npos);
    bytes.insert(at, " plotOrder=\"7\"");
    build(bytes);
    manifestReady();
    // Each extract starts a fresh stream at the first byte, so a repeated read does not carry on
    // from where a failed one ended.
    EXPECT_TRUE(isAvailable(available(descriptorHref)));
    EXPECT_NE(toolkit->findResourceByHREF(u"S1\\c.y2d"), nullptr);
}

TEST_F(SectionFixture, AMalformedDescriptorRaisesTheParserError)
{
    build("<rIrez:Page xmlns:rIrez=\"KVX-rIrez:1.2\"><unclosed>");
    manifestReady();
    // Neither element is closed, so the XML is not well formed. The exception travels out through
    // handle to the sender instead of becoming a response with a status.
    EXPECT_THROW(available(descriptorHref), KVXCore::KVXIOException);
}

TEST_F(SectionFixture, AMessageCarryingItsHrefHashGetsTheAnswerOfOneWithout)
{
    // Enough resources that the section finds them by hash.
    std::vector<std::string> hrefs;
    // These are r0 to r11, none of which is among the three resources the fixture lists, so they
    // enter the toolkit section through the descriptor.
    for (int i = 0; i < 12; ++i)
        hrefs.push_back("S1\\r" + std::to_string(i) + ".y2d");
    build(descriptorOf(hrefs));
    manifestReady();
    ASSERT_TRUE(isAvailable(available(descriptorHref)));
    ASSERT_TRUE(section->descriptorRead());
    KVXResource* a = toolkit->findResourceByHREF(u"S1\\r3.y2d");
    KVXResource* b = toolkit->findResourceByHREF(u"S1\\r7.y2d");
    ASSERT_TRUE(a && b);
    // Both hashes must be non-zero, because 0 in a message means that no hash was given. With a 0
    // here the first two calls below would no longer differ from the third.
    ASSERT_NE(a->hrefHash(), 0u);
    ASSERT_NE(b->hrefHash(), 0u);
    // Builds the message with an explicit hash, which the fixture's own helper leaves out.
    auto hear = [&](const KVXString& href, uint32_t hash) {
        KVXAppResourceAvailableMessage message(toolkit, href, hash);
        return isAvailable(std::unique_ptr<KVXAppMessage::Response>(
            static_cast<KVXAppResourceAvailableMessage::Handler&>(*section).handle(&message)));
    };
    EXPECT_TRUE(hear(a->href(), a->hrefHash()));
    EXPECT_TRUE(hear(b->href(), b->hrefHash()));
    EXPECT_TRUE(hear(a->href(), 0));
    EXPECT_FALSE(hear(u"S1\\nothing.bin", 0));
}

TEST_F(SectionFixture, ReadyOnceEveryListedResourceWasFound)
{
    build(descriptorOf({"S1\\a.y2d"}));
    manifestReady();
    Listener readyListener(KVXAppSectionReadyMessage::classType());
    section->registerMessageHandler(&readyListener);
    KVXResource* a = toolkit->findResourceByHREF(u"S1\\a.y2d");
    // The fixture lists three resources: the descriptor, a and b. Two found messages leave the
    // section one short, so the ready message that follows does not yet announce it.
    found();
    found();
    ready(a);
    EXPECT_EQ(readyListener.heard, 0);
    found();
    ready(a);
    EXPECT_EQ(readyListener.heard, 1);
    // The announcement is not limited to one: with the count reached, another ready message sends
    // section-ready again.
    ready(a);
    EXPECT_EQ(readyListener.heard, 2);
    section->unregisterMessageHandler(&readyListener);
}

TEST_F(SectionFixture, WithoutAManifestReadinessReannouncesEveryResource)
{
    build(descriptorOf({"S1\\a.y2d"}));
    manifestReady();
    available(descriptorHref);
    // The manifest is gone once the descriptor has been read.
    KVXAppManifestReadyMessage cleared(nullptr);
    // A null manifest takes the earlier one away, which switches the readiness check to the
    // resources of the toolkit section.
    delete static_cast<KVXAppManifestReadyMessage::Handler&>(*section).handle(&cleared);
    Listener sectionReady(KVXAppSectionReadyMessage::classType());
    Listener resourceReady(KVXAppResourceReadyMessage::classType());
    section->registerMessageHandler(&sectionReady);
    section->registerMessageHandler(&resourceReady);
    KVXResource* a = toolkit->findResourceByHREF(u"S1\\a.y2d");
    // The descriptor names a.y2d, which was listed already, so reading it adds no entry: the
    // descriptor, a and b make three.
    ASSERT_EQ(toolkit->resourceCount(), 3u);
    for (int i = 0; i < 4; ++i)
        found();
    ready(a);
    // The message itself, then each of the three resources again.
    EXPECT_EQ(resourceReady.heard, 4);
    EXPECT_EQ(sectionReady.heard, 1);
    // A listener that stops on a re-announcement makes the test false.
    resourceReady.heard = 0;
    // Call 1 is the message itself and gets no answer; call 2 is the first re-announcement and
    // gets stop. The other two resources are then not announced, so the count ends at 2 and
    // section-ready stays at 1.
    resourceReady.stopFrom = 2;
    // The stop ends the readiness check but is not passed back, so the sender sees no response.
    EXPECT_EQ(ready(a), nullptr);
    EXPECT_EQ(resourceReady.heard, 2);
    EXPECT_EQ(sectionReady.heard, 1);
    section->unregisterMessageHandler(&sectionReady);
    section->unregisterMessageHandler(&resourceReady);
}

namespace {

// A section that sends what it produces about its resources to a parent.
struct ParentedSection : KVXAppSection {
    ParentedSection() : KVXAppSection(KVXString(KVXEPlotSection::kType)) {}
    // Passing null takes the parent away, after which the messages go to the section's own
    // listeners again.
    void setParent(KVXAppMessageDispatcher* parent) { setParentDispatcher(parent); }
};

} // namespace

TEST_F(SectionFixture, WithAParentTheDescriptorAndReadyMessagesGoThere)
{
    KVXAppMessageDispatcher parent;
    // The fixture's pointer owns the object; held keeps the derived type so that setParent can be
    // called. It is put in place before build, which would otherwise create a plain section.
    auto* held = new ParentedSection;
    section.reset(held);
    build(descriptorOf({"S1\\a.y2d"}));
    // Another section of a parent of its own, gone before this one is asked.
    std::make_unique<ParentedSection>()->setParent(&parent);
    // A parent set on one section must not show on another, even when the new one is looked at
    // right after the old one was destroyed.
    EXPECT_EQ(section->parentDispatcher(), nullptr);
    held->setParent(&parent);
    EXPECT_EQ(section->parentDispatcher(), &parent);
    manifestReady();
    Listener descriptorAbove(KVXAppSectionDescriptorAvailableMessage::classType());
    Listener readyAbove(KVXAppResourceReadyMessage::classType());
    Listener readyHere(KVXAppResourceReadyMessage::classType());
    parent.registerMessageHandler(&descriptorAbove);
    parent.registerMessageHandler(&readyAbove);
    section->registerMessageHandler(&readyHere);
    EXPECT_TRUE(isAvailable(available(descriptorHref)));
    EXPECT_EQ(descriptorAbove.heard, 1);
    EXPECT_EQ(readyAbove.heard, 1);
    // The ready message goes to the parent instead of the section's own listeners, not to both.
    EXPECT_EQ(readyHere.heard, 0);
    // The parent is a local and the section outlives it, so the link is cut before the parent is
    // destroyed.
    held->setParent(nullptr);
    EXPECT_EQ(section->parentDispatcher(), nullptr);
    // The descriptor was read in the first round, so this one sends just the ready message, now to
    // the listener on the section.
    EXPECT_TRUE(isAvailable(available(descriptorHref)));
    EXPECT_EQ(readyAbove.heard, 1);
    EXPECT_EQ(readyHere.heard, 1);
    section->unregisterMessageHandler(&readyHere);
    parent.unregisterMessageHandler(&descriptorAbove);
    parent.unregisterMessageHandler(&readyAbove);
}

TEST(AppSectionTest, DefinitionsNeedAToolkitSection)
{
    KVXAppSection section(u"com.quorvex.kvx.rIrez");
    try {
        // The call throws before there is anything to delete. A try block is used because the
        // message text is compared too, and ADD_FAILURE reports the case where nothing is thrown.
        delete section.getObjectDefinition();
        ADD_FAILURE() << "expected an exception";
    } catch (const KVXCore::KVXNullPointerException& e) {
        EXPECT_EQ(std::u16string(e.message()), u"No attached toolkit section");
    }
    KVXAppSection::ContentList contents;
    try {
        section.getContentDefinition(contents);
        ADD_FAILURE() << "expected an exception";
    } catch (const KVXCore::KVXNullPointerException& e) {
        // Both calls throw the same exception type, so the text is what tells them apart.
        EXPECT_EQ(std::u16string(e.message()), u"The toolkit section pointer is NULL, content cannot be loaded");
    }
}

TEST(AppSectionTest, ReplacingTheToolkitSectionDeletesTheOwnedOne)
{
    KVXAppSection section(u"com.quorvex.kvx.rIrez");
    auto* toolkit = new KVXEPlotSection(u"S1", u"Plan", nullptr);
    section.setToolkitSection(toolkit);
    // The cast converts the address to the section's owner base, the same type that owner() is
    // compared as.
    EXPECT_EQ(toolkit->owner(), static_cast<KVXCore::KVXOwner*>(&section));
    // Replacing it deletes the one the section owned.
    auto* second = new KVXEPlotSection(u"S2", u"Plan 2", nullptr);
    // From here on the first pointer dangles, so the check below looks at the second section
    // alone.
    section.setToolkitSection(second);
    EXPECT_EQ(section.toolkitSection(), second);
}

TEST(AppResourceAvailableMessageTest, EachMessageKeepsItsOwnHrefWhateverWasMadeBefore)
{
    // Messages made one after another, and one inside another's life, from
    // hrefs inline, on the heap (short and long) and temporary.
    auto text = [](size_t count, char16_t unit) { return std::u16string(count, unit); };
    // Each href repeats a letter of its own, so a mix-up shows in the content as well as the
    // length. The lengths include close neighbours: 15 and 16, and 62, 63 and 64.
    const std::vector<std::u16string> hrefs = {text(40, u'a'), text(30, u'b'), text(3, u'c'),  text(63, u'd'),
                                               text(64, u'e'), text(16, u'f'), text(15, u'g'), text(62, u'h')};
    // All 64 pairs are tried, including a length paired with itself, since one message's storage
    // might be handed on to the next.
    for (size_t outer = 0; outer < hrefs.size(); ++outer) {
        for (size_t inner = 0; inner < hrefs.size(); ++inner) {
            SCOPED_TRACE(std::to_string(outer) + " " + std::to_string(inner));
            // Held by pointer so that it can be destroyed in the middle of the second message's
            // life.
            auto first = std::make_unique<KVXAppResourceAvailableMessage>(nullptr, KVXString(hrefs[outer].c_str()));
            {
                KVXAppResourceAvailableMessage second(nullptr, KVXString(hrefs[inner].c_str()), 7);
                EXPECT_EQ(std::u16string(static_cast<const char16_t*>(first->href())), hrefs[outer]);
                EXPECT_EQ(std::u16string(static_cast<const char16_t*>(second.href())), hrefs[inner]);
                EXPECT_EQ(second.hrefHash(), 7u);
                first.reset();
                EXPECT_EQ(std::u16string(static_cast<const char16_t*>(second.href())), hrefs[inner]);
                // Made right after the first message is gone, when its storage may be reused. The
                // second message must keep its text while the third takes the outer href.
                KVXAppResourceAvailableMessage third(nullptr, KVXString(hrefs[outer].c_str()));
                EXPECT_EQ(std::u16string(static_cast<const char16_t*>(second.href())), hrefs[inner]);
                EXPECT_EQ(std::u16string(static_cast<const char16_t*>(third.href())), hrefs[outer]);
            }
            // This href is a named string that lives on beside the message, where the earlier ones
            // were temporaries that ended with the statement.
            const KVXString held(hrefs[inner].c_str());
            KVXAppResourceAvailableMessage last(nullptr, held);
            EXPECT_EQ(last.href(), held);
        }
    }
}
