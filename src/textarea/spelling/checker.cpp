// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/codec.h"
#include "textarea/spelling/checker.h"

#include <hunspell.hxx>

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "textarea/spelling/words.h"

namespace quillmark::spelling {
namespace {

// Hunspell opens its files by a narrow name: on Windows in the ANSI code page, which may lack
// the letters of the folder's name; its short name has none of them.
std::string narrowName(const std::filesystem::path& path) {
#ifdef _WIN32
    std::wstring wide = path.wstring();
    const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (size > 0) {
        std::wstring shortName(size, L'\0');
        const DWORD got = GetShortPathNameW(wide.c_str(), shortName.data(), size);
        if (got > 0 && got < size) {
            shortName.resize(got);
            wide = shortName;
        }
    }
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(bytes > 0 ? bytes : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, out.data(), bytes, nullptr, nullptr);
    out.resize(out.find('\0'));
    return out;
#else
    return path.string();
#endif
}

bool isFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

DictionaryFiles DictionaryFiles::in(const std::filesystem::path& folder) {
    return {folder / "pt_BR.aff", folder / "pt_BR.dic"};
}

Dictionary::Dictionary(std::unique_ptr<Hunspell> hunspell) : hunspell_(std::move(hunspell)) {}
Dictionary::~Dictionary() = default;

std::unique_ptr<Dictionary> Dictionary::open(const DictionaryFiles& files) {
    if (!isFile(files.aff) || !isFile(files.dic)) return nullptr;
    auto hunspell = std::make_unique<Hunspell>(narrowName(files.aff).c_str(), narrowName(files.dic).c_str());
    if (hunspell->get_dict_encoding() != "UTF-8" || !hunspell->spell(std::string("casa"))) return nullptr;
    return std::unique_ptr<Dictionary>(new Dictionary(std::move(hunspell)));
}

std::shared_ptr<Dictionary> Dictionary::shared(const DictionaryFiles& files) {
    static std::mutex mutex;
    static std::vector<std::pair<DictionaryFiles, std::shared_ptr<Dictionary>>> loaded;
    std::lock_guard lock(mutex);
    for (const auto& [known, dictionary] : loaded)
        if (known.aff == files.aff && known.dic == files.dic) return dictionary;
    std::shared_ptr<Dictionary> dictionary = open(files);
    if (dictionary) loaded.emplace_back(files, dictionary);  // a missing one is looked for again
    return dictionary;
}

bool Dictionary::correct(std::u16string_view word) const {
    const std::string utf8 = storage::encodeUtf8(lookupForm(word));
    std::lock_guard lock(mutex_);
    return hunspell_->spell(utf8);
}

std::vector<std::u16string> Dictionary::suggest(std::u16string_view word, std::size_t most) const {
    const std::string utf8 = storage::encodeUtf8(lookupForm(word));
    std::vector<std::string> found;
    {
        std::lock_guard lock(mutex_);
        found = hunspell_->suggest(utf8);
    }
    std::vector<std::u16string> out;
    for (const std::string& s : found) {
        if (out.size() == most) break;
        out.push_back(storage::decodeUtf8(s));
    }
    return out;
}

Checker::Checker(DictionaryFiles files, Callbacks callbacks) : callbacks_(std::move(callbacks)) {
    thread_ = std::thread([this, files = std::move(files)] { run(files); });
}

Checker::~Checker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Checker::check(std::vector<std::u16string> words) {
    {
        std::lock_guard lock(mutex_);
        checks_.push_back(std::move(words));
    }
    wake_.notify_one();
}

void Checker::suggest(std::u16string word) {
    {
        std::lock_guard lock(mutex_);
        suggests_.push_back(std::move(word));
    }
    wake_.notify_one();
}

void Checker::run(DictionaryFiles files) {
    const std::shared_ptr<Dictionary> dictionary = Dictionary::shared(files);
    if (callbacks_.loaded) callbacks_.loaded(dictionary != nullptr);
    if (!dictionary) return;
    for (;;) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !suggests_.empty() || !checks_.empty(); });
        if (stopping_) return;
        if (!suggests_.empty()) {
            std::u16string word = std::move(suggests_.front());
            suggests_.pop_front();
            lock.unlock();
            std::vector<std::u16string> found = dictionary->suggest(word);
            if (callbacks_.suggested) callbacks_.suggested(std::move(word), std::move(found));
        } else {
            std::vector<std::u16string> words = std::move(checks_.front());
            checks_.pop_front();
            lock.unlock();
            std::vector<std::pair<std::u16string, bool>> verdicts;
            verdicts.reserve(words.size());
            for (std::u16string& word : words) {
                const bool right = dictionary->correct(word);
                verdicts.emplace_back(std::move(word), right);
            }
            if (callbacks_.checked) callbacks_.checked(std::move(verdicts));
        }
    }
}

}  // namespace quillmark::spelling
