// SPDX-License-Identifier: GPL-3.0-or-later
// The words a spelling check looks at, found in a piece of one line, without Qt.
//
// A word is a run of the characters the word movement takes for one word (letters, marks,
// digits, "_"), and a hyphen or an apostrophe between two letters joins two runs into one
// ("guarda-chuva", "amá-la-ei", "d'água"). Words with a digit, a "_" or a character beyond the
// BMP, words of two or more letters all in capitals, and every word of a web or e-mail address
// are left out: they are not Portuguese words to look up.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::text {
class TextModel;
}

namespace quillmark::spelling {

// Longer words are never looked up (no Portuguese word comes near it).
inline constexpr std::size_t kLongestWord = 64;
// How far a piece is widened at most on each side of what is asked, to the spaces around it, so
// that a word or an address crossing its edge is seen whole.
inline constexpr std::size_t kReach = 256;

struct Word {
    std::size_t start = 0;   // in the piece
    std::size_t length = 0;
    friend bool operator==(const Word&, const Word&) = default;
};

// The words to check in `piece`. `startIsLineStart` and `endIsLineEnd` say whether the piece
// begins and ends where no word can go on (its line's ends, or a space); when not, a word or
// address touching that edge may go on beyond it and is left out.
std::vector<Word> wordsToCheck(std::u16string_view piece, bool startIsLineStart = true, bool endIsLineEnd = true);

// The words to check that meet [from, to) of one line of a text (a piece of it in sight), each
// whole however far it goes beyond, with its place in the text and its look-up form.
struct Found {
    std::size_t start = 0;
    std::size_t end = 0;
    std::u16string word;
};
std::vector<Found> wordsMeeting(const text::TextModel& model, std::size_t from, std::size_t to);

// The form a word is looked up in: the typographic apostrophe (U+2019) made "'" as in the
// dictionary.
std::u16string lookupForm(std::u16string_view word);

}  // namespace quillmark::spelling
