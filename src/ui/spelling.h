// SPDX-License-Identifier: GPL-3.0-or-later
// Spelling as you type in the text areas given to it. The window's thread never looks a word
// up: painting asks for the marks of what is in sight, which come from a cache of verdicts per
// word; a word not in it yet is sent, with the others of that paint, to the checker's thread,
// and its verdict repaints the areas when it comes. Suggestions are looked for when a context
// menu opens on a misspelled word, on the same thread, and fill the menu while it is open.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QAction;
class QMenu;

namespace quillmark {

class TextArea;
namespace spelling {
class Checker;
}

class Spelling : public QObject {
    Q_OBJECT

public:
    enum class State { NotStarted, Loading, Ready, Missing };

    explicit Spelling(QObject* parent = nullptr);
    ~Spelling() override;

    // The dictionary's folder when none is given: beside the program, then (Linux) Debian's.
    static std::filesystem::path defaultFolder();
    // Where the dictionary is: loaded from there on the checker's thread now, or once checking
    // is turned on.
    void setFolder(const std::filesystem::path& folder);
    State state() const { return state_; }

    // The area's words are checked while `checked` says so (the history only while unlocked).
    void attach(TextArea* area, std::function<bool()> checked);

    // "Verificar ortografia".
    void setOn(bool on);
    bool on() const { return on_; }
    // The words the user added to the dictionary, in the order added.
    void setOwnWords(std::vector<std::u16string> words);
    const std::vector<std::u16string>& ownWords() const { return ownWords_; }

    // Told when the user turns checking on or off, and when a word was added (ownWords()).
    std::function<void(bool on)> toggled;
    std::function<void()> wordAdded;

    // The misspelled words known among those of [from, to) of one line (what is in sight).
    void marksIn(const TextArea* area, std::size_t from, std::size_t to,
                 std::vector<std::pair<std::size_t, std::size_t>>& out);
    // Whether every word asked for has its verdict (tests and benchmarks wait for it).
    bool settled() const { return state_ != State::Loading && asked_ == 0 && toSend_.empty(); }

    static QString missingText();

signals:
    // A verdict or a state came: the areas were asked to repaint.
    void changed();

private:
    enum class Verdict : unsigned char { Asked, Right, Wrong };
    struct Area {
        TextArea* area = nullptr;
        std::function<bool()> checked;
        bool edited = false;              // the text changed and the caret has not moved since
        std::size_t typing = SIZE_MAX;    // where the user is typing a word: the caret
        bool asked = false;               // words of it wait for their verdicts
    };
    Area* find(const TextArea* area);
    void start(const std::filesystem::path& folder);
    void addMenuItems(Area& area, QMenu* menu, std::size_t position);
    void fillSuggestions(const std::u16string& word);
    void verdicts(std::vector<std::pair<std::u16string, bool>> found);
    void send();
    void repaint();
    bool known(const std::u16string& word) const;
    // The word to check that holds `position` (or ends there), as [start, end) in the text.
    std::pair<std::size_t, std::size_t> wordAt(const TextArea* area, std::size_t position) const;

    State state_ = State::NotStarted;
    bool on_ = true;
    bool missingSaid_ = false;
    std::filesystem::path folder_;
    std::unique_ptr<spelling::Checker> checker_;
    std::vector<Area> areas_;
    std::unordered_map<std::u16string, Verdict> cache_;
    std::vector<std::u16string> toSend_;
    std::size_t asked_ = 0;  // words sent and not answered yet
    std::unordered_set<std::u16string> ignored_;
    std::unordered_set<std::u16string> own_;
    std::vector<std::u16string> ownWords_;
    std::unordered_map<std::u16string, std::vector<std::u16string>> suggestions_;
    // The menu open on a misspelled word, waiting for its suggestions.
    struct Waiting {
        QPointer<QMenu> menu;
        QPointer<QAction> placeholder;
        QPointer<TextArea> area;
        std::u16string word;
        std::size_t start = 0, end = 0;
    } waiting_;
    void addSuggestionActions(QMenu* menu, QAction* before, TextArea* area, std::size_t start, std::size_t end,
                              const std::vector<std::u16string>& found);
};

}  // namespace quillmark
