// SPDX-License-Identifier: GPL-3.0-or-later
// Hunspell with a dictionary, and a thread of its own that does every look-up, so that the
// window's thread never waits for one: it loads the dictionary, checks words in batches and
// finds suggestions, and reports each result through a callback on that thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class Hunspell;

namespace quillmark::spelling {

// The dictionary's two files.
struct DictionaryFiles {
    std::filesystem::path aff;
    std::filesystem::path dic;
    // "pt_BR.aff" and "pt_BR.dic" in `folder`.
    static DictionaryFiles in(const std::filesystem::path& folder);
};

class Dictionary {
public:
    // Empty when a file is missing or does not load as a UTF-8 dictionary (Hunspell itself
    // would give an empty one that finds every word wrong).
    static std::unique_ptr<Dictionary> open(const DictionaryFiles& files);
    ~Dictionary();

    bool correct(std::u16string_view word) const;
    // At most `most`, the likeliest first.
    std::vector<std::u16string> suggest(std::u16string_view word, std::size_t most = 5) const;
    // One dictionary per files for the whole process, loaded on first use (the caller's thread)
    // and kept: a program has one window, and each of its looks-ups holds the dictionary's lock.
    static std::shared_ptr<Dictionary> shared(const DictionaryFiles& files);

private:
    explicit Dictionary(std::unique_ptr<Hunspell> hunspell);
    std::unique_ptr<Hunspell> hunspell_;
    mutable std::mutex mutex_;  // Hunspell is not safe to call from two threads at once
};

class Checker {
public:
    struct Callbacks {
        std::function<void(bool loaded)> loaded;
        // Each word of a batch with whether it is right.
        std::function<void(std::vector<std::pair<std::u16string, bool>> verdicts)> checked;
        std::function<void(std::u16string word, std::vector<std::u16string> suggestions)> suggested;
    };
    // Starts the thread, which loads the dictionary first. The callbacks run on that thread.
    Checker(DictionaryFiles files, Callbacks callbacks);
    // Stops the thread; a look-up under way is finished first, the rest dropped.
    ~Checker();
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    // Requests, done in this order of kind: suggestions (someone is waiting), then checks.
    void check(std::vector<std::u16string> words);
    void suggest(std::u16string word);

private:
    void run(DictionaryFiles files);

    Callbacks callbacks_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::deque<std::u16string> suggests_;
    std::deque<std::vector<std::u16string>> checks_;
    std::thread thread_;
};

}  // namespace quillmark::spelling
