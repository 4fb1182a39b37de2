// search_bench.cpp - the approximate search over the lines of a book, with no hit.
//
// VELMORA_BOOK names the book (bench_search.sh passes it); it is broken at width 60 as
// the viewer does. VELMORA_PATTERN overrides the ten-byte pattern of the main figure.
#include "breaking.h"
#include "matcher.h"
#include "records.h"
#include "textlist.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

const velmora::TextList *booklines()
{
    static const velmora::TextList *lines = []() -> const velmora::TextList * {
        const char *path = std::getenv("VELMORA_BOOK");
        if (!path || !*path)
            return nullptr;
        auto *list = new velmora::TextList;
        velmora::breaktext(velmora::readwholefile(path), 60, *list);
        return list;
    }();
    return lines;
}

/// A pattern of m bytes that a plain English book does not come near.
std::string nohitpattern(std::size_t m)
{
    if (const char *p = std::getenv("VELMORA_PATTERN"); p && *p && m == 10)
        return p;
    static const std::string letters = "ZQXJ";
    std::string p;
    for (std::size_t i = 0; i < m; ++i)
        p.push_back(letters[i % letters.size()]);
    return p;
}

void BM_SearchNoHit(benchmark::State &state)
{
    const velmora::TextList *lines = booklines();
    if (!lines) {
        state.SkipWithError("VELMORA_BOOK is not set");
        return;
    }
    const std::string pattern = nohitpattern(static_cast<std::size_t>(state.range(0)));
    if (velmora::findtext(*lines, pattern, 0) != -1) {
        state.SkipWithError("the pattern hits the book");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(velmora::findtext(*lines, pattern, 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(lines->bytes().size()));
    state.counters["lines"] = static_cast<double>(lines->count());
}

BENCHMARK(BM_SearchNoHit)->Arg(10)->Arg(3)->Arg(20)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace
