// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, read as a recovery journal, never crash the replay nor give a text past the limit;
// and a journal made of edits the input describes, cut at any byte and with any one bit flipped,
// replays to the text of exactly the records before the first one touched.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "storage/journal.h"

namespace {

namespace journal = quillmark::storage::journal;

// Reads the input a byte at a time, with zeros past its end.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t next() { return at < size ? data[at++] : 0; }
    bool done() const { return at >= size; }
};

const char16_t kAlphabet[] = {u'a', u'\r', u'\n', 0xD83D, 0xDE00, u'\u00e7', 0xFFF0, u'Z'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::u16string stored = u"ab\r\ncd";

    // Raw bytes as a journal.
    if (data[0] & 1) {
        const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
        const journal::Replay replayed = journal::replay(bytes, &stored);
        FUZZ_CHECK(!replayed.text || replayed.text->size() <= journal::kMaxChars);
        FUZZ_CHECK(replayed.header == journal::Replay::Header::Valid || !replayed.text);
        return 0;
    }

    // A journal of described edits, then one cut and one flipped bit.
    Input in{data + 1, size - 1};
    std::string bytes = journal::header(journal::identify(stored));
    std::vector<std::size_t> ends;
    std::vector<std::u16string> texts;
    std::u16string text = stored;
    for (std::uint64_t number = 1; !in.done() && number <= 16; ++number) {
        journal::Change change;
        const std::uint8_t op = in.next();
        const std::size_t length = in.next() % 6;
        for (std::size_t i = 0; i < length; ++i) change.inserted.push_back(kAlphabet[in.next() % std::size(kAlphabet)]);
        if (op % 7 == 0) {
            change.whole = true;
            text = change.inserted;
        } else {
            change.position = in.next() % (text.size() + 1);
            change.removed = in.next() % (text.size() - change.position + 1);
            text.replace(change.position, change.removed, change.inserted);
        }
        bytes += journal::record(number, change);
        ends.push_back(bytes.size());
        texts.push_back(text);
    }
    const std::size_t cut = journal::kHeaderSize + (std::size_t(in.next()) << 8 | in.next()) % (bytes.size() - journal::kHeaderSize + 1);
    bytes.resize(cut);
    const std::size_t flipped = (std::size_t(in.next()) << 8 | in.next()) % (bytes.size() * 8 + 1);  // past the end: none
    if (flipped < bytes.size() * 8 && flipped / 8 >= journal::kHeaderSize)
        bytes[flipped / 8] = char(bytes[flipped / 8] ^ (1 << (flipped % 8)));
    const std::size_t touched = flipped / 8 >= journal::kHeaderSize ? std::min(flipped / 8, cut) : cut;

    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= touched) ++whole;
    const journal::Replay replayed = journal::replay(bytes, &stored);
    FUZZ_CHECK(replayed.header == journal::Replay::Header::Valid);
    FUZZ_CHECK(replayed.text);
    FUZZ_CHECK(replayed.records == whole);
    FUZZ_CHECK(*replayed.text == (whole == 0 ? stored : texts[whole - 1]));
    return 0;
}
