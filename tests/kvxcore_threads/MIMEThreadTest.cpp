#include "kvxcore/files/MIME.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace KVXCore;

// The table's first use comes from many threads at once; each must see the
// whole table. This must be the process's first lookup.
TEST(MIMEThreadTest, FirstUseFromManyThreads)
{
    const int threads = 16;
    std::atomic<int> waiting{threads};
    std::atomic<int> wrong{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            const KVXWChar* probe = t % 2 ? u"image/tiff-s" : u"text/xml";
            const char16_t* expected = t % 2 ? u"tif_s" : u"xml";
            for (int i = 0; i < 200; ++i) {
                const KVXWChar* extension = KVXMIME::GetExtension(probe);
                if (!extension || std::u16string(extension) != expected)
                    wrong.fetch_add(1);
                if (KVXMIME::GetExtension(u"image/unknown") != nullptr)
                    wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : pool)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
