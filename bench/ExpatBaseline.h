#ifndef KVX_BENCH_EXPATBASELINE_H
#define KVX_BENCH_EXPATBASELINE_H

// A reader timed against expat parsing the same bytes (empty element
// handlers), the two in turns within one run. "ratio" leaves out both sides'
// teardown (expat's parser freed, what the reader built deleted);
// "ratio_with_teardown" takes in both. Per-item times show the growth.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace KVXBench {

inline void XMLCALL ExpatNothingStart(void*, const XML_Char*, const XML_Char**) {}
inline void XMLCALL ExpatNothingEnd(void*, const XML_Char*) {}

// read() builds what the reader builds from the bytes and returns its owner
// (a std::unique_ptr); its reset() is the teardown.
template <typename Read>
void AgainstExpat(benchmark::State& state, const std::string& bytes, size_t items, const std::string& item, Read read)
{
    typedef std::chrono::steady_clock Clock;
    auto seconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    double ours = 0, oursDown = 0, theirs = 0, theirsDown = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, ExpatNothingStart, ExpatNothingEnd);
        if (XML_Parse(parser, bytes.data(), int(bytes.size()), 1) != XML_STATUS_OK)
            std::abort();
        const Clock::time_point t1 = Clock::now();
        XML_ParserFree(parser);
        const Clock::time_point t2 = Clock::now();
        auto built = read();
        const Clock::time_point t3 = Clock::now();
        built.reset();
        const Clock::time_point t4 = Clock::now();
        theirs += seconds(t0, t1);
        theirsDown += seconds(t1, t2);
        ours += seconds(t2, t3);
        oursDown += seconds(t3, t4);
    }
    state.counters["ratio"] = ours / theirs;
    state.counters["ratio_with_teardown"] = (ours + oursDown) / (theirs + theirsDown);
    const double perItem = 1e9 / (double(state.iterations()) * double(items));
    state.counters["ns_per_" + item] = ours * perItem;
    state.counters["teardown_ns_per_" + item] = oursDown * perItem;
    state.counters["expat_ns_per_" + item] = theirs * perItem;
}

} // namespace KVXBench

#endif
