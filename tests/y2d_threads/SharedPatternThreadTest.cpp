// Copies of a user pattern in several threads share one bitmap and one set
// of lines; the counts they keep stay exact, and the last copy frees them.
#include "y2d/patterns/UserFillPattern.h"
#include "y2d/patterns/UserHatchPattern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> destroyed{0};

struct Counted_Bitmap : WT_Fill_Pattern_Data {
    Counted_Bitmap() : WT_Fill_Pattern_Data(1, 1, 1, reinterpret_cast<const uint8_t*>("x")) {}
    ~Counted_Bitmap() override { ++destroyed; }
};

TEST(SharedPatternData, CopiesInThreadsKeepTheCountExact)
{
    destroyed = 0;
    {
        WT_User_Fill_Pattern fill(1);
        fill.set_data(WT_User_Fill_Pattern::Data(new Counted_Bitmap));
        WT_User_Hatch_Pattern hatch(2, 1, 1);
        hatch.add_line(1, 2, 3, 4, 5, 0, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&fill, &hatch] {
                for (int i = 0; i < 20000; ++i) {
                    WT_User_Fill_Pattern fill_copy(fill);
                    WT_User_Hatch_Pattern hatch_copy;
                    hatch_copy = hatch;
                    ASSERT_EQ(fill_copy.data(), fill.data());
                    ASSERT_EQ(hatch_copy.shared_line(0).get(), hatch.shared_line(0).get());
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(fill.data()->references(), 1);
        EXPECT_EQ(hatch.shared_line(0)->references(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

} // namespace
