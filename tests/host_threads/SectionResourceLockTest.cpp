// A host section's resources are added and its name read from many threads
// at once: every addition stays, each under its own href.
#include "TestSupport.h"

#include "host/Document.h"
#include "host/SamplePackage.h"
#include "host/document/QvSection.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace KVXCore;

TEST(SectionResourceLock, ResourcesAddedFromManyThreadsAllStay)
{
    KVXTestTempDir dir;
    const std::string package = dir.file("sample.kvx");
    KVXHost::writeSamplePackage(KVXString(package.c_str()), KVXString());
    KVXHost::HostDocument document;
    ASSERT_TRUE(document.load(KVXString(package.c_str())));
    // The calls made from the threads, addResource and getName, go through the host's own section
    // class, while the counts and lookups use the toolkit section beneath it.
    auto* section = dynamic_cast<QvSection*>(document.sections().front());
    ASSERT_NE(section, nullptr);
    KVXToolkit::KVXSection* toolkit = section->toolkitSection();
    // The sample already has resources and marks, so the checks at the end are on growth: 4
    // threads with 150 additions each make 600.
    const uint32_t before = toolkit->resourceCount();
    const int marksBefore = section->changeState()->marks();
    const KVXString name = toolkit->name();

    const int kThreads = 4, kEach = 150;
    std::atomic<int> failures{0};
    std::atomic<bool> adding{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Thread and round together make each href unique, for example added\2-17.bin;
                // title and type are the same for all.
                const std::string href = "added\\" + std::to_string(t) + "-" + std::to_string(i) + ".bin";
                auto* resource = new KVXToolkit::KVXResource(KVXString(u"r"), KVXString(u"note"),
                                                             KVXString(u"text/plain"), KVXString(href.c_str()));
                if (section->addResource(resource) != S_OK)
                    ++failures;
            }
        });
    // Reads the name over and over while resources are added; a failed call or another name counts
    // as a failure.
    std::thread reader([&] {
        while (adding) {
            KVXString got;
            if (section->getName(&got) != S_OK || got != name)
                ++failures;
        }
    });
    // The writers are joined before the flag is cleared, so the reader runs until the last
    // addition is done. Joining the reader first would wait forever.
    for (std::thread& thread : threads)
        thread.join();
    adding = false;
    reader.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(toolkit->resourceCount(), before + kThreads * kEach);
    // Each addition must mark the section as changed exactly once, also when several threads add
    // at the same moment.
    EXPECT_EQ(section->changeState()->marks(), marksBefore + kThreads * kEach);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            const std::string href = "added\\" + std::to_string(t) + "-" + std::to_string(i) + ".bin";
            EXPECT_NE(toolkit->findResourceByHREF(KVXString(href.c_str())), nullptr) << href;
        }
}
