// search_bench.cpp - the approximate search over the lines of a book, with no hit.
//
// VELMORA_BOOK names the book (bench_search.sh passes it); it is broken at width 60 as
// the viewer does. VELMORA_PATTERN overrides the ten-byte pattern of the main figure.
// The UTF-8 search runs over VELMORA_UTF8_BOOK (a Cyrillic book) and over VELMORA_BOOK
// (all ASCII, so UTF-8 too), with the ten-character pattern VELMORA_UTF8_PATTERN.
#include "breaking.h"
#include "matcher.h"
#include "records.h"
#include "textlist.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

/// The lines of the book that the environment variable names, broken at width 60 once.
const velmora::TextList *loadbook(const char *variable,
                                  velmora::Units units = velmora::Units::bytes)
{
    const char *path = std::getenv(variable);
    if (!path || !*path)
        return nullptr;
    auto *list = new velmora::TextList;
    velmora::breaktext(velmora::readwholefile(path), 60, *list, units);
    return list;
}

const velmora::TextList *booklines()
{
    static const velmora::TextList *lines = loadbook("VELMORA_BOOK");
    return lines;
}

const velmora::TextList *utf8booklines()
{
    static const velmora::TextList *lines = loadbook("VELMORA_UTF8_BOOK", velmora::Units::utf8);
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

/// The UTF-8 search with no hit: over the Cyrillic book (0) or the all-ASCII one (1).
void BM_SearchUtf8NoHit(benchmark::State &state)
{
    const bool ascii = state.range(0) == 1;
    const velmora::TextList *lines = ascii ? booklines() : utf8booklines();
    if (!lines) {
        state.SkipWithError(ascii ? "VELMORA_BOOK is not set" : "VELMORA_UTF8_BOOK is not set");
        return;
    }
    const char *given = std::getenv("VELMORA_UTF8_PATTERN");
    // Ten characters: a greeting that no sentence of either book comes near.
    const std::string pattern = given && *given ? given : "Привет мир";
    if (velmora::findtextutf8(*lines, pattern, 0) != -1) {
        state.SkipWithError("the pattern hits the book");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(velmora::findtextutf8(*lines, pattern, 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(lines->bytes().size()));
    state.counters["lines"] = static_cast<double>(lines->count());
}

BENCHMARK(BM_SearchUtf8NoHit)->ArgName("ascii")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
