// SPDX-License-Identifier: GPL-3.0-or-later
// The text search on texts and needles read from the input, over an alphabet of the characters
// its folding treats specially (cases, ß and ẞ, the dotted and dotless i, a combining mark, an
// overlay, a ligature, a surrogate pair and its halves alone, CR and LF, marks of three classes
// in either order, a soft hyphen, a zero-width joiner, an apostrophe and a hyphen), loose or exact,
// with whole words or not, with the text model's
// gap anywhere. A whole scan gives ordered, disjoint, non-empty matches inside the text; a scan cut
// in two gives the same; next, previous and their bounds agree with it at every position.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "textarea/text_model.h"
#include "textarea/text_search.h"

namespace text = quillmark::text;

namespace {

const char16_t kAlphabet[] = {u'a', u'A', u's', u'S', u'i', u'I', u'e', u'o', u' ',
                              u'\u00DF', u'\u1E9E', u'\u0130', u'\u0131', u'\u00E7', u'\u00C7', u'\u0301',
                              u'\u0338', u'=', u'\uFB01', u'f', u'\r', u'\n', u'\xD801', u'\xDC00',
                              u'\u0323', u'\u0327', u'\u00AD', u'\u200D', u'\'', u'-', u'\u1EC7'};

std::u16string pick(FuzzedDataProvider& data, std::size_t most) {
    std::u16string picked;
    const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, most);
    for (std::size_t i = 0; i < length && data.remaining_bytes() > 0; ++i)
        picked += kAlphabet[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kAlphabet) - 1)];
    return picked;
}

std::vector<text::Match> scanned(const text::TextSearch& search, const text::TextModel& model, std::size_t from,
                                 std::size_t to, std::size_t* resume = nullptr) {
    std::vector<text::Match> found;
    const std::size_t next = search.scan(model, from, to, [&](const text::Match& m) { found.push_back(m); });
    if (resume) *resume = next;
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const auto matching = data.ConsumeBool() ? text::Matching::Exact : text::Matching::Loose;
    const auto words = data.ConsumeBool() ? text::Words::Whole : text::Words::Any;
    const std::u16string needle = pick(data, 6);
    const std::u16string content = pick(data, 200);
    text::TextModel model;
    const std::size_t gap = data.ConsumeIntegralInRange<std::size_t>(0, content.size());
    model.setText(content.substr(0, gap) + content.substr(gap + (gap < content.size() ? 1 : 0)));
    if (gap < content.size()) model.replace(gap, 0, content.substr(gap, 1), text::EditKind::Other);
    FUZZ_CHECK(model.substr(0, model.size()) == content);

    const text::TextSearch search(needle, matching, words);
    const std::size_t n = content.size();
    const std::vector<text::Match> all = scanned(search, model, 0, n);
    for (std::size_t k = 0; k < all.size(); ++k) {
        FUZZ_CHECK(all[k].start < all[k].end && all[k].end <= n);
        if (k > 0) FUZZ_CHECK(all[k - 1].end <= all[k].start);
    }
    if (search.findsNothing()) FUZZ_CHECK(all.empty());

    // A scan cut in two finds what one finds.
    const std::size_t cut = data.ConsumeIntegralInRange<std::size_t>(0, n);
    std::size_t resume = 0;
    std::vector<text::Match> sliced = scanned(search, model, 0, cut, &resume);
    const std::vector<text::Match> rest = scanned(search, model, resume, n);
    sliced.insert(sliced.end(), rest.begin(), rest.end());
    FUZZ_CHECK(sliced == all);

    for (std::size_t at = 0; at <= n; ++at) {
        // next is the first match of a scan from there; bounded, only if it starts inside.
        const std::vector<text::Match> from = scanned(search, model, at, n);
        const std::optional<text::Match> next = search.next(model, at);
        FUZZ_CHECK(from.empty() ? !next.has_value() : next == from.front());
        const std::size_t bound = at + (n - at) / 2;
        const std::optional<text::Match> bounded = search.next(model, at, bound);
        FUZZ_CHECK(bounded == (next && next->start < bound ? next : std::nullopt));
        // previous is a match that starts before `at`, with none starting after it before `at`.
        const std::optional<text::Match> previous = search.previous(model, at);
        if (previous) {
            FUZZ_CHECK(previous->start < at);
            FUZZ_CHECK(search.next(model, previous->start) == previous);
            FUZZ_CHECK(!search.next(model, previous->start + 1, at).has_value());
            FUZZ_CHECK(search.previous(model, at, previous->start) == previous);
            FUZZ_CHECK(!search.previous(model, at, previous->start + 1).has_value());
        } else {
            FUZZ_CHECK(!search.next(model, 0, at).has_value());
        }
    }
    return 0;
}
