// SPDX-License-Identifier: GPL-3.0-or-later
// The words a spelling check looks at, and Hunspell's verdicts and first suggestions for
// Portuguese words with Debian's pt_BR dictionary.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "storage/codec.h"
#include "textarea/spelling/checker.h"
#include "textarea/spelling/words.h"
#include "textarea/text_model.h"

using namespace quillmark;
using namespace quillmark::spelling;

namespace {

std::vector<std::u16string> wordsOf(std::u16string_view text, bool startIsLineStart = true, bool endIsLineEnd = true) {
    std::vector<std::u16string> out;
    for (const Word& w : wordsToCheck(text, startIsLineStart, endIsLineEnd))
        out.emplace_back(text.substr(w.start, w.length));
    return out;
}

struct SplitCase {
    const char* what;
    std::u16string text;
    std::vector<std::u16string> words;
};

}  // namespace

TEST(SpellingWords, AreThePortugueseWordsToLookUp) {
    const SplitCase cases[] = {
        {"plain words and punctuation", u"Olá, mundo! (tudo bem?)", {u"Olá", u"mundo", u"tudo", u"bem"}},
        {"hyphenated words and clitics whole", u"o guarda-chuva; dá-lo e amá-la-ei",
         {u"o", u"guarda-chuva", u"dá-lo", u"e", u"amá-la-ei"}},
        {"apostrophes whole, both kinds", u"copo d'água, pau-d’arco", {u"copo", u"d'água", u"pau-d’arco"}},
        {"a hyphen or quote not between letters", u"-casa- 'bola' fim-", {u"casa", u"bola", u"fim"}},
        {"numbers and words with digits", u"R$ 10,50 em 3ª vez, abc123 e x2 ou 1º", {u"R", u"em", u"vez", u"e", u"ou"}},
        {"an underscore makes a name, not a word", u"nome_de_arquivo aqui", {u"aqui"}},
        {"web and e-mail addresses", u"veja https://exemplo.com.br/pagina, www.site.com.br ou joao.silva@email.com agora",
         {u"veja", u"ou", u"agora"}},
        {"an at sign alone is no address", u"nos vemos @ casa", {u"nos", u"vemos", u"casa"}},
        {"words in capitals", u"A ONU e a AÇÃO-CIDADÃ; É verdade", {u"A", u"e", u"a", u"É", u"verdade"}},
        {"an emoji stands between words", u"obrigado😀 casa😀ok", {u"obrigado", u"casa", u"ok"}},
        {"a letter beyond the BMP keeps its word out", u"𝐚bc fim", {u"fim"}},
        {"a lone CR parts a word, as for the word movement", u"pa\rlavra", {u"pa", u"lavra"}},
        {"a word too long to be one", std::u16string(65, u'a') + u" sim", {u"sim"}},
        {"accents and cedilla as letters", u"ação, coração, pão", {u"ação", u"coração", u"pão"}},
        {"marks that follow a letter", u"nao\u0303 mas", {u"nao\u0303", u"mas"}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(wordsOf(c.text), c.words) << c.what;
}

TEST(SpellingWords, KeepTheirPlacesAfterSurrogatePairs) {
    const std::u16string text = u"😀😀 ação 😀x";
    const std::vector<Word> words = wordsToCheck(text);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], (Word{5, 4}));
    EXPECT_EQ(words[1], (Word{12, 1}));
}

TEST(SpellingWords, TouchingACutEdgeAreLeftToTheWiderPiece) {
    EXPECT_EQ(wordsOf(u"avra bonita pal", false, false), (std::vector<std::u16string>{u"bonita"}));
    EXPECT_EQ(wordsOf(u"avra bonita pal", true, false), (std::vector<std::u16string>{u"avra", u"bonita"}));
    EXPECT_EQ(wordsOf(u"avra bonita pal", false, true), (std::vector<std::u16string>{u"bonita", u"pal"}));
}

// A long line is asked for in chunks, as the view lays it out: every word meeting a chunk comes
// whole, wherever the chunk's edge cuts it, and an address cut by the edge is still one.
TEST(SpellingWords, AcrossTheChunksOfALongLineComeWhole) {
    std::u16string line;
    std::vector<std::pair<std::size_t, std::size_t>> expected;
    for (int i = 0; line.size() < 100000; ++i) {
        if (i % 50 == 7) {
            line += u"https://exemplo.com.br/um/caminho/longo/para/cruzar/a/borda ";
            continue;
        }
        const std::u16string_view word = i % 3 == 0 ? u"guarda-chuva" : i % 3 == 1 ? u"d'água" : u"palavra";
        expected.emplace_back(line.size(), line.size() + word.size());
        line += word;
        line += u' ';
    }
    text::TextModel model;
    model.setText(u"primeira linha\r\n" + line + u"\r\núltima");
    const std::size_t start = 16;
    for (const std::size_t chunk : {std::size_t{37}, std::size_t{300}, std::size_t{1024}}) {
        std::vector<std::pair<std::size_t, std::size_t>> found;
        for (std::size_t from = 0; from < line.size(); from += chunk)
            for (const Found& f : wordsMeeting(model, start + from, start + std::min(line.size(), from + chunk))) {
                EXPECT_EQ(f.word, model.substr(f.start, f.end - f.start)) << "chunk " << chunk;
                if (found.empty() || found.back() != std::make_pair(f.start - start, f.end - start))
                    found.emplace_back(f.start - start, f.end - start);
            }
        EXPECT_EQ(found, expected) << "chunk " << chunk;
    }
    // The line's ends are its own: nothing of the lines beside it.
    const std::vector<Found> first = wordsMeeting(model, 0, 14);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].word, u"linha");
}

#ifdef QUILLMARK_TEST_DICTIONARY

namespace {

const DictionaryFiles kFiles = DictionaryFiles::in(QUILLMARK_TEST_DICTIONARY);

struct CheckCase {
    std::u16string word;
    bool right;
    std::u16string first;  // the first suggestion, for a wrong word
};

}  // namespace

TEST(SpellingDictionary, KnowsPortugueseWordsAndSuggestsTheRightOnes) {
    const std::unique_ptr<Dictionary> dictionary = Dictionary::open(kFiles);
    ASSERT_TRUE(dictionary) << "no pt_BR dictionary in " << QUILLMARK_TEST_DICTIONARY;
    const CheckCase cases[] = {
        {u"exceção", true, {}},
        {u"coração", true, {}},
        {u"ideia", true, {}},
        {u"Ação", true, {}},
        {u"guarda-chuva", true, {}},
        {u"dá-lo", true, {}},
        {u"amá-la-ei", true, {}},
        {u"d'água", true, {}},
        {u"d’água", true, {}},  // the typographic apostrophe, looked up as "'"
        {u"excessão", false, u"exceção"},
        {u"concerteza", false, u"com certeza"},
        {u"caza", false, u"casa"},
        {u"coracao", false, u"coração"},
        {u"idéia", false, u"ideia"},  // spelled so before 2009
        {u"guarda-xuva", false, u"guarda-chuva"},
        {u"ama-lo", false, u"amá-lo"},
    };
    for (const CheckCase& c : cases) {
        EXPECT_EQ(dictionary->correct(c.word), c.right) << storage::encodeUtf8(c.word);
        if (c.right) continue;
        const std::vector<std::u16string> found = dictionary->suggest(c.word);
        ASSERT_FALSE(found.empty()) << storage::encodeUtf8(c.word);
        EXPECT_LE(found.size(), 5u);
        EXPECT_EQ(found.front(), c.first) << storage::encodeUtf8(c.word);
    }
}

TEST(SpellingDictionary, MissingFilesGiveNone) {
    EXPECT_FALSE(Dictionary::open(DictionaryFiles::in("nenhum-dicionario")));
    EXPECT_FALSE(Dictionary::open({kFiles.aff, "nenhum.dic"}));
}

// The checker answers on its thread; the test waits on its answers, never on time.
TEST(SpellingChecker, AnswersChecksAndSuggestionsOnItsThread) {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<bool> loaded;
    std::vector<std::pair<std::u16string, bool>> verdicts;
    std::vector<std::u16string> suggestions;
    Checker::Callbacks callbacks;
    callbacks.loaded = [&](bool ok) {
        std::lock_guard lock(mutex);
        loaded = ok;
        answered.notify_all();
    };
    callbacks.checked = [&](std::vector<std::pair<std::u16string, bool>> found) {
        std::lock_guard lock(mutex);
        verdicts.insert(verdicts.end(), found.begin(), found.end());
        answered.notify_all();
    };
    callbacks.suggested = [&](std::u16string word, std::vector<std::u16string> found) {
        std::lock_guard lock(mutex);
        EXPECT_EQ(word, u"caza");
        suggestions = std::move(found);
        answered.notify_all();
    };
    Checker checker(kFiles, callbacks);
    checker.check({u"casa", u"caza"});
    checker.suggest(u"caza");
    std::unique_lock lock(mutex);
    ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(60), [&] { return verdicts.size() == 2 && !suggestions.empty(); }));
    EXPECT_EQ(loaded, true);
    EXPECT_EQ(verdicts, (std::vector<std::pair<std::u16string, bool>>{{u"casa", true}, {u"caza", false}}));
    EXPECT_EQ(suggestions.front(), u"casa");
}

TEST(SpellingChecker, SaysWhenTheDictionaryIsMissing) {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<bool> loaded;
    Checker::Callbacks callbacks;
    callbacks.loaded = [&](bool ok) {
        std::lock_guard lock(mutex);
        loaded = ok;
        answered.notify_all();
    };
    Checker checker(DictionaryFiles::in("nenhum-dicionario"), callbacks);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(60), [&] { return loaded.has_value(); }));
    EXPECT_FALSE(*loaded);
}

#endif
