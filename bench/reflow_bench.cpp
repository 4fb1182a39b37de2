// reflow_bench.cpp - the reflow's two halves on a book: reading the file and breaking it,
// and the list's memory beyond the text. The book is named by VELMORA_BOOK.
#include "breaking.h"
#include "places.h"
#include "records.h"
#include "textlist.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

const char *bookpath()
{
    return std::getenv("VELMORA_BOOK");
}

/// The book, or nullptr with the benchmark skipped when none is named.
const char *bookof(benchmark::State &state)
{
    const char *book = bookpath();
    if (book == nullptr)
        state.SkipWithError("VELMORA_BOOK not set");
    return book;
}

/// What the reflow does with the file: read it in one piece and break it at width 60.
void BM_ReflowBook(benchmark::State &state)
{
    const char *book = bookof(state);
    if (book == nullptr)
        return;
    const int width = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    std::size_t lines = 0;
    std::size_t overhead = 0;
    std::size_t textbytes = 0;
    for (auto _ : state) {
        std::string file = velmora::readwholefile(book);
        bytes = file.size();
        const velmora::TextList list = velmora::breaktext(std::move(file), width, 33);
        lines = list.count();
        overhead = list.overheadbytes();
        textbytes = list.bytes().size();
        benchmark::DoNotOptimize(list.ends().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["text_bytes"] = static_cast<double>(textbytes);
    state.counters["overhead_per_line"] =
        lines == 0 ? 0.0 : static_cast<double>(overhead) / static_cast<double>(lines);
}
BENCHMARK(BM_ReflowBook)->Arg(60)->Unit(benchmark::kMillisecond);

/// What a reflow adds to keep the places: the bottom line and three bookmarks moved from
/// the lines at width 60 to the lines at the width of the argument.
void BM_KeepPlaces(benchmark::State &state)
{
    const char *book = bookof(state);
    if (book == nullptr)
        return;
    const std::string file = velmora::readwholefile(book);
    const velmora::TextList from = velmora::breaktext(std::string(file), 60, 33);
    const velmora::TextList to =
        velmora::breaktext(std::string(file), static_cast<int>(state.range(0)), 33);
    const auto n = static_cast<std::int64_t>(from.count());
    for (auto _ : state)
        for (const std::int64_t line : {n / 7, n / 3, n / 2, n - 40})
            benchmark::DoNotOptimize(velmora::moveline(from, 0, to, 0, line));
}
BENCHMARK(BM_KeepPlaces)->Arg(30)->Unit(benchmark::kMicrosecond);

/// What opening a book adds: its identity, from its size and its two ends.
void BM_IdentifyBook(benchmark::State &state)
{
    const char *book = bookof(state);
    if (book == nullptr)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(velmora::identifybook(book));
}
BENCHMARK(BM_IdentifyBook)->Unit(benchmark::kMicrosecond);

/// The breaking alone, from a copy of the file already in memory, in the units given.
void breakbook(benchmark::State &state, const char *book, velmora::Units units)
{
    if (book == nullptr) {
        state.SkipWithError("VELMORA_BOOK or VELMORA_UTF8_BOOK not set");
        return;
    }
    const std::string file = velmora::readwholefile(book);
    const int width = static_cast<int>(state.range(0));
    std::size_t lines = 0;
    std::size_t overhead = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string copy = file;
        state.ResumeTiming();
        const velmora::TextList list = velmora::breaktext(std::move(copy), width, 0, units);
        lines = list.count();
        overhead = list.overheadbytes();
        benchmark::DoNotOptimize(list.ends().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(file.size()) * state.iterations());
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["overhead_per_line"] =
        lines == 0 ? 0.0 : static_cast<double>(overhead) / static_cast<double>(lines);
}

void BM_BreakBook(benchmark::State &state)
{
    breakbook(state, bookpath(), velmora::Units::bytes);
}
BENCHMARK(BM_BreakBook)->Arg(10)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);

/// A UTF-8 book (VELMORA_UTF8_BOOK) broken by character, and the same bytes broken by
/// byte as the single-byte sets do.
void BM_BreakUtf8Book(benchmark::State &state)
{
    breakbook(state, std::getenv("VELMORA_UTF8_BOOK"), velmora::Units::utf8);
}
void BM_BreakUtf8BookAsBytes(benchmark::State &state)
{
    breakbook(state, std::getenv("VELMORA_UTF8_BOOK"), velmora::Units::bytes);
}
BENCHMARK(BM_BreakUtf8Book)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BreakUtf8BookAsBytes)->Arg(60)->Unit(benchmark::kMillisecond);

} // namespace
