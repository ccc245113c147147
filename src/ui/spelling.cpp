// SPDX-License-Identifier: GPL-3.0-or-later
// Spelling as you type (Spelling), and TForm1's part: the areas it checks, its two files.
#include "ui/spelling.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <system_error>

#include "storage/data_folder.h"
#include "storage/errors.h"
#include "storage/text_file.h"
#include "textarea/TextArea.h"
#include "storage/codec.h"
#include "textarea/spelling/checker.h"
#include "textarea/spelling/words.h"
#include "ui/fprin.h"

namespace quillmark {
namespace {

// Beyond it the cache starts again: a long session of many texts never grows it without end.
constexpr std::size_t kMostCached = 300000;
constexpr std::size_t kMostSuggested = 200;

QString fromU16(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }

// "Quillmark" added, "quillmark" at a sentence's start: the word with its first letter small.
std::u16string withSmallFirst(const std::u16string& word) {
    if (word.empty()) return word;
    std::u16string out = word;
    out[0] = QChar(word[0]).toLower().unicode();
    return out;
}

}  // namespace

Spelling::Spelling(QObject* parent) : QObject(parent) {}

Spelling::~Spelling() { checker_.reset(); }  // before the object its answers are posted to

std::filesystem::path Spelling::defaultFolder() {
    const std::filesystem::path beside =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()) / "dicionarios";
#ifdef _WIN32
    return beside;
#else
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside / "pt_BR.aff", ec)) return beside;
    return "/usr/share/hunspell";  // Debian's hunspell-pt-br
#endif
}

QString Spelling::missingText() {
    return QStringLiteral("Verificação ortográfica desligada: o dicionário de português do Brasil "
                          "(pt_BR.aff e pt_BR.dic) não foi encontrado.");
}

void Spelling::setFolder(const std::filesystem::path& folder) {
    folder_ = folder;
    if (on_) start(folder_);
}

void Spelling::start(const std::filesystem::path& folder) {
    if (state_ != State::NotStarted) return;
    state_ = State::Loading;
    spelling::Checker::Callbacks callbacks;
    // Every answer comes on the checker's thread and is taken on the window's.
    callbacks.loaded = [this](bool loaded) {
        QMetaObject::invokeMethod(
            this,
            [this, loaded] {
                state_ = loaded ? State::Ready : State::Missing;
                if (!loaded) checker_.reset();
                repaint();
            },
            Qt::QueuedConnection);
    };
    callbacks.checked = [this](std::vector<std::pair<std::u16string, bool>> found) {
        QMetaObject::invokeMethod(
            this, [this, found = std::move(found)]() mutable { verdicts(std::move(found)); }, Qt::QueuedConnection);
    };
    callbacks.suggested = [this](std::u16string word, std::vector<std::u16string> found) {
        QMetaObject::invokeMethod(
            this,
            [this, word = std::move(word), found = std::move(found)]() mutable {
                if (suggestions_.size() >= kMostSuggested) suggestions_.clear();
                suggestions_[word] = std::move(found);
                fillSuggestions(word);
            },
            Qt::QueuedConnection);
    };
    checker_ = std::make_unique<spelling::Checker>(spelling::DictionaryFiles::in(folder), std::move(callbacks));
}

void Spelling::attach(TextArea* area, std::function<bool()> checked) {
    areas_.push_back({area, std::move(checked)});
    area->setSpellingMarker([this, area](std::size_t from, std::size_t to, std::vector<TextArea::Range>& out) {
        marksIn(area, from, to, out);
    });
    area->setContextMenuHook([this, area](QMenu* menu, std::size_t position) {
        if (Area* a = find(area)) addMenuItems(*a, menu, position);
    });
    // The word the caret ends while the user types it is not marked yet.
    connect(area, &TextArea::textChanged, this, [this, area] {
        if (Area* a = find(area)) a->edited = true;
    });
    connect(area, &TextArea::caretMoved, this, [this, area] {
        Area* a = find(area);
        if (!a) return;
        a->typing = a->edited && !area->hasSelection() ? area->caret() : SIZE_MAX;
        a->edited = false;
    });
}

Spelling::Area* Spelling::find(const TextArea* area) {
    for (Area& a : areas_)
        if (a.area == area) return &a;
    return nullptr;
}

void Spelling::setOn(bool on) {
    on_ = on;
    if (on_ && state_ == State::NotStarted && !folder_.empty()) start(folder_);
    repaint();
}

void Spelling::setOwnWords(std::vector<std::u16string> words) {
    ownWords_ = std::move(words);
    own_ = {ownWords_.begin(), ownWords_.end()};
    repaint();
}

bool Spelling::known(const std::u16string& word) const {
    if (ignored_.count(word) || own_.count(word)) return true;
    const std::u16string small = withSmallFirst(word);
    return small != word && (ignored_.count(small) || own_.count(small));
}

void Spelling::marksIn(const TextArea* area, std::size_t from, std::size_t to,
                       std::vector<std::pair<std::size_t, std::size_t>>& out) {
    if (!on_ || state_ != State::Ready) return;
    Area* a = find(area);
    if (!a || !a->checked()) return;
    const bool typingHere = a->typing != SIZE_MAX && area->caret() == a->typing && area->hasFocus();
    for (spelling::Found& found : spelling::wordsMeeting(area->model(), from, to)) {
        // The word the user is typing, at its end or inside it, waits until the caret leaves it.
        if (typingHere && found.start <= a->typing && a->typing <= found.end) continue;
        if (known(found.word)) continue;
        const auto [it, inserted] = cache_.try_emplace(found.word, Verdict::Asked);
        if (inserted) {
            a->asked = true;
            toSend_.push_back(std::move(found.word));
            if (toSend_.size() == 1) QTimer::singleShot(0, this, &Spelling::send);
        } else if (it->second == Verdict::Wrong) {
            out.emplace_back(found.start, found.end);
        }
    }
}

void Spelling::send() {
    if (toSend_.empty()) return;
    if (!checker_) {  // the dictionary went missing: nothing will answer
        for (const auto& word : toSend_) cache_.erase(word);
        toSend_.clear();
        return;
    }
    asked_ += toSend_.size();
    checker_->check(std::move(toSend_));
    toSend_.clear();
}

void Spelling::verdicts(std::vector<std::pair<std::u16string, bool>> found) {
    asked_ -= std::min(asked_, found.size());
    bool wrong = false;
    for (auto& [word, right] : found) {
        cache_[word] = right ? Verdict::Right : Verdict::Wrong;
        wrong = wrong || !right;
    }
    if (cache_.size() > kMostCached && asked_ == 0 && toSend_.empty()) {
        cache_.clear();
        return repaint();  // asked again as they are painted
    }
    // Only the areas that asked show the words answered: the others keep their pixels.
    for (Area& a : areas_) {
        if (wrong && a.asked) a.area->viewport()->update();
        if (asked_ == 0) a.asked = false;
    }
    emit changed();
}

void Spelling::repaint() {
    for (const Area& a : areas_) a.area->viewport()->update();
    emit changed();
}

std::pair<std::size_t, std::size_t> Spelling::wordAt(const TextArea* area, std::size_t position) const {
    std::pair<std::size_t, std::size_t> found{0, 0};
    const text::TextModel& model = area->model();
    const std::size_t lineStart = model.lineStart(model.lineOf(position));
    for (const spelling::Found& w : spelling::wordsMeeting(model, position > lineStart ? position - 1 : position, position + 1)) {
        if (w.start <= position && position < w.end) return {w.start, w.end};
        if (w.end == position) found = {w.start, w.end};  // a click just after a word takes it
    }
    return found;
}

void Spelling::addMenuItems(Area& a, QMenu* menu, std::size_t position) {
    QAction* top = menu->actions().value(0);
    if (state_ == State::Missing) {
        // Said once a run; the menu is otherwise as ever.
        if (missingSaid_) return;
        missingSaid_ = true;
        auto* note = new QAction(missingText(), menu);
        note->setEnabled(false);
        menu->insertAction(top, note);
        menu->insertSeparator(top);
        return;
    }
    TextArea* area = a.area;
    if (on_ && state_ == State::Ready && a.checked() && !area->isReadOnly()) {
        const auto [start, end] = wordAt(area, position);
        const std::u16string word =
            start < end ? spelling::lookupForm(area->model().substr(start, end - start)) : std::u16string();
        const auto verdict = cache_.find(word);
        if (!word.empty() && verdict != cache_.end() && verdict->second == Verdict::Wrong && !known(word)) {
            const auto suggested = suggestions_.find(word);
            if (suggested != suggestions_.end()) {
                addSuggestionActions(menu, top, area, start, end, suggested->second);
            } else {
                // Hunspell may take a tenth of a second or more: the menu opens now, and the
                // suggestions take this line's place when they come.
                auto* placeholder = new QAction(QStringLiteral("Procurando sugestões…"), menu);
                placeholder->setEnabled(false);
                menu->insertAction(top, placeholder);
                waiting_ = {menu, placeholder, area, word, start, end};
                checker_->suggest(word);
            }
            menu->insertSeparator(top);
            QAction* ignore = new QAction(QStringLiteral("Ignorar"), menu);
            connect(ignore, &QAction::triggered, this, [this, word] {
                ignored_.insert(word);
                repaint();
            });
            menu->insertAction(top, ignore);
            QAction* add = new QAction(QStringLiteral("Adicionar ao dicionário"), menu);
            connect(add, &QAction::triggered, this, [this, word] {
                if (own_.insert(word).second) ownWords_.push_back(word);
                if (wordAdded) wordAdded();
                repaint();
            });
            menu->insertAction(top, add);
            menu->insertSeparator(top);
        }
    }
    QAction* toggle = new QAction(QStringLiteral("Verificar ortografia"), menu);
    toggle->setCheckable(true);
    toggle->setChecked(on_);
    connect(toggle, &QAction::triggered, this, [this](bool checked) {
        setOn(checked);
        if (toggled) toggled(checked);
    });
    menu->insertAction(top, toggle);
    menu->insertSeparator(top);
}

void Spelling::addSuggestionActions(QMenu* menu, QAction* before, TextArea* area, std::size_t start, std::size_t end,
                                    const std::vector<std::u16string>& found) {
    if (found.empty()) {
        auto* none = new QAction(QStringLiteral("Nenhuma sugestão"), menu);
        none->setEnabled(false);
        menu->insertAction(before, none);
        return;
    }
    const std::u16string shown = area->model().substr(start, end - start);
    for (const std::u16string& suggestion : found) {
        QAction* choose = new QAction(fromU16(suggestion), menu);
        QFont font = choose->font();
        font.setBold(true);
        choose->setFont(font);
        connect(choose, &QAction::triggered, this, [area = QPointer<TextArea>(area), start, end, shown, suggestion] {
            // Only over the word the menu was opened on, were it still there.
            if (!area || area->isReadOnly() || area->model().substr(start, end - start) != shown) return;
            area->replaceRange(start, end, suggestion);
        });
        menu->insertAction(before, choose);
    }
}

void Spelling::fillSuggestions(const std::u16string& word) {
    if (!waiting_.menu || !waiting_.placeholder || !waiting_.area || waiting_.word != word) return;
    addSuggestionActions(waiting_.menu, waiting_.placeholder, waiting_.area, waiting_.start, waiting_.end,
                         suggestions_[word]);
    waiting_.menu->removeAction(waiting_.placeholder);
    waiting_.placeholder->deleteLater();
    waiting_ = {};
}

// --- The window's part ----------------------------------------------------------------------

void TForm1::createSpelling() {
    // Its option is kept as restore.dat keeps its own: through a box that is never shown.
    ortografia_aux = new TextArea(P_aux);
    ortografia_aux->setObjectName(QStringLiteral("ortografia_aux"));
    ortografia_aux->setGeometry(0, 60, 40, 21);
    spelling_ = new Spelling(this);
    spelling_->setObjectName(QStringLiteral("ortografia"));
    for (int n = 1; n <= 8; ++n) spelling_->attach(anotacao[n], [] { return true; });
    spelling_->attach(anotacao_max, [] { return true; });
    spelling_->attach(Memo1, [] { return true; });
    spelling_->attach(historico, [this] { return !historico->isReadOnly(); });  // unlocked only
    spelling_->toggled = [this](bool on) {
        if (ortografia_aux->locked()) return;  // named when the file could not be read
        ortografia_aux->setText(on ? u"s" : u"n");
        reportErrors(saveAreas({{ortografia_aux, std::string(storage::kSpellingFile)}}));
    };
    spelling_->wordAdded = [this] { storeOwnWords(); };
}

void TForm1::startSpelling() {
    spelling_->setOn(ortografia_aux->text() != u"n");
    // On the checker's thread, now that the window is up; not at all while checking is off.
    spelling_->setFolder(collaborators_.dictionaryFolder.empty() ? Spelling::defaultFolder()
                                                                 : collaborators_.dictionaryFolder);
}

void TForm1::readOwnWords(QStringList& copied, ErrorReport& report) {
    const std::string_view path = storage::kOwnWordsFile;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(path), ec) && !ec) return;
    try {
        std::string bytes = storage::readFile(std::filesystem::path(path), 16 * 1024 * 1024);
        std::string_view utf8 = bytes;
        if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
        bool exact = true;
        const std::u16string text = storage::decodeUtf8(utf8, &exact);
        // A damaged file's bytes are kept aside before its words are written back without them.
        storage::DecodedText decoded{text, exact, true, exact ? std::string() : bytes};
        if (exact || keepDamagedCopy(path, decoded, copied, report)) {
            std::vector<std::u16string> words;
            std::size_t from = 0;
            while (from <= text.size()) {
                std::size_t to = text.find_first_of(u"\r\n", from);
                if (to == std::u16string::npos) to = text.size();
                std::u16string word = text.substr(from, to - from);
                while (!word.empty() && (word.back() == u' ' || word.back() == u'\t')) word.pop_back();
                if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end())
                    words.push_back(std::move(word));
                from = to + 1;
            }
            spelling_->setOwnWords(std::move(words));
            return;
        }
    } catch (const std::exception& error) {
        report.add(error, path);
    }
    ownWordsUnreadable_ = true;  // the words added in this run are kept for it alone
}

void TForm1::storeOwnWords() {
    const std::string_view path = storage::kOwnWordsFile;
    ErrorReport report;
    if (ownWordsUnreadable_) {
        if (ownWordsUnreadableSaid_) return;
        ownWordsUnreadableSaid_ = true;
        report.leftAlone << QStringLiteral("\"%1\" não foi gravado: ele não pôde ser lido ao iniciar o programa, "
                                           "e gravá-lo apagaria o que ele contém.")
                                .arg(QString::fromUtf8(path.data(), qsizetype(path.size())));
        reportErrors(report);
        return;
    }
#ifdef _WIN32
    constexpr std::u16string_view kBreak = u"\r\n";
#else
    constexpr std::u16string_view kBreak = u"\n";
#endif
    std::u16string text;
    for (const std::u16string& word : spelling_->ownWords()) (text += word) += kBreak;
    try {
        storage::ensureFolder(storage::kSettingsFolder);
        storage::writeFile(std::filesystem::path(path), storage::encodeUtf8(text));
    } catch (const std::exception& error) {
        report.add(error, path);
    }
    reportErrors(report);
}

}  // namespace quillmark
