// SPDX-License-Identifier: GPL-3.0-or-later
// Finding in 50 MB of Portuguese (bench_text.h) held by a text model with its gap in the middle:
// counts of common words, loose and exact, whole and in slices; next and previous of a rare word
// at the far end; beside std::u16string_view::find counting the same word in a plain string. Then
// the case a match-by-match search is quadratic on: 2,000,000 'a' and a needle of 9,999 'a' and a
// 'b', whole and in the find bar's slices of 2^20 characters (the longest one is the window's wait).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "bench_text.h"
#include "textarea/text_model.h"
#include "textarea/text_search.h"

namespace {

namespace text = quillmark::text;
using quillmark::bench::kMB;

// A word that is in no line of makeText, starting with a common letter: every 'p' is checked.
constexpr std::u16string_view kRare = u"Paralelepípedo";

struct Corpus {
    std::u16string plain;  // the text in one string, for the baseline
    text::TextModel model;
    std::size_t rareNearEnd = 0;
};

// The rare word near each end, and the gap in the middle as after an edit there.
const Corpus& corpus() {
    static Corpus* c = [] {
        auto* made = new Corpus;
        std::u16string t = quillmark::bench::makeText(50 * kMB, 4321u);
        t.insert(100, std::u16string(kRare) + u" ");
        made->rareNearEnd = t.size() - 100;
        t.insert(made->rareNearEnd, std::u16string(kRare) + u" ");
        made->plain = t;
        const std::size_t middle = t.size() / 2;
        const char16_t moved = t[middle];
        t.erase(middle, 1);
        made->model.setText(std::move(t));
        made->model.replace(middle, 0, std::u16string_view(&moved, 1), text::EditKind::Other);
        return made;
    }();
    return *c;
}

void setBytes(benchmark::State& state, std::size_t units) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(units * sizeof(char16_t)));
}

void count(benchmark::State& state, std::u16string_view word, text::Matching matching, std::size_t slice) {
    const Corpus& c = corpus();
    const text::TextSearch search(word, matching);
    std::size_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (std::size_t from = 0; from < c.model.size();)
            from = search.scan(c.model, from, from + slice, [&](const text::Match&) { ++matches; });
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(matches);
    setBytes(state, c.model.size());
}

// The floor: an exact count of the same word with the standard library, in a plain string.
void countBaseline(benchmark::State& state, std::u16string_view word) {
    const Corpus& c = corpus();
    const std::u16string_view all = c.plain;
    std::size_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (std::size_t at = all.find(word); at != std::u16string_view::npos; at = all.find(word, at + word.size()))
            ++matches;
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(matches);
    setBytes(state, all.size());
}

void nextRare(benchmark::State& state, text::Matching matching) {
    const Corpus& c = corpus();
    const text::TextSearch search(kRare, matching);
    for (auto _ : state) {
        const auto found = search.next(c.model, 1000);
        if (!found || found->start != c.rareNearEnd) state.SkipWithError("the rare word was not found");
        benchmark::DoNotOptimize(found);
    }
    setBytes(state, c.rareNearEnd);
}

void previousRare(benchmark::State& state) {
    const Corpus& c = corpus();
    const text::TextSearch search(kRare, text::Matching::Loose);
    for (auto _ : state) {
        const auto found = search.previous(c.model, c.rareNearEnd);
        if (!found || found->start != 100) state.SkipWithError("the rare word was not found");
        benchmark::DoNotOptimize(found);
    }
    setBytes(state, c.rareNearEnd);
}

// What a keystroke in the find box costs before any text is read.
void makeSearch(benchmark::State& state) {
    for (auto _ : state) {
        text::TextSearch search(u"ação", text::Matching::Loose);
        benchmark::DoNotOptimize(search);
    }
}

// 2,000,000 'a', then the needle's 'b' at the very end: one match, after the whole text.
void worstCase(benchmark::State& state, std::size_t slice) {
    text::TextModel model;
    model.setText(std::u16string(2000000, u'a') + u"b");
    const text::TextSearch search(std::u16string(9999, u'a') + u"b", text::Matching::Loose);
    double longestSlice = 0;
    std::size_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (std::size_t from = 0; from < model.size();) {
            const auto start = std::chrono::steady_clock::now();
            from = search.scan(model, from, from + slice, [&](const text::Match&) { ++matches; });
            longestSlice = std::max(longestSlice, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        benchmark::DoNotOptimize(matches);
    }
    if (matches != 1) state.SkipWithError("the one match was not found");
    state.counters["longest_slice_ms"] = longestSlice;
    setBytes(state, model.size());
}

constexpr std::size_t kWhole = std::size_t(-1) / 2;
constexpr std::size_t kSlice = 4 * kMB;

BENCHMARK_CAPTURE(count, loose_que, u"que", text::Matching::Loose, kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(count, loose_de, u"de", text::Matching::Loose, kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(count, loose_acao, u"acao", text::Matching::Loose, kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(count, loose_de_in_4M_slices, u"de", text::Matching::Loose, kSlice)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(count, exact_que, u"que", text::Matching::Exact, kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(count, exact_de, u"de", text::Matching::Exact, kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(countBaseline, string_view_find_que, u"que")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(countBaseline, string_view_find_de, u"de")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nextRare, loose, text::Matching::Loose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nextRare, exact, text::Matching::Exact)->Unit(benchmark::kMillisecond);
BENCHMARK(previousRare)->Unit(benchmark::kMillisecond);
BENCHMARK(makeSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(worstCase, whole, kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(worstCase, in_bar_slices, std::size_t{1} << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
