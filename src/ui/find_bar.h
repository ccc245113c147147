// SPDX-License-Identifier: GPL-3.0-or-later
// The find bar ("Localizar"): over the lower edge of the page, it finds text in the area the
// window's commands act on, as the user types, marks every match in sight and counts them all.
// Opened to find everywhere, it lists the matches of every area above itself, and takes the
// user to the one chosen. Finding only ever moves the focus, the page and a selection. Its second
// row ("Substituir por:") replaces matches in an editable area as the user's edits, one undo step
// each; nothing of the bar is stored.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "textarea/TextArea.h"
#include "textarea/text_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace quillmark {

class FindBar : public QFrame {
    Q_OBJECT

public:
    static constexpr int kHeight = 30;
    static constexpr int kListHeight = 260;
    // The most results the list holds: past them the user narrows the search.
    static constexpr int kMostResults = 1000;

    // An area searched everywhere, under the name the list gives it.
    struct Place {
        TextArea* area;
        QString name;
    };
    // Takes the user to a match of an area: the page, the focus, the selection.
    using GoTo = std::function<void(TextArea* area, const text::Match& match)>;

    // `target` names the area the window's commands act on now; `place` where the bar goes in
    // its parent.
    FindBar(std::function<TextArea*()> target, std::function<QRect()> place, QWidget* parent);
    ~FindBar() override;

    // Ctrl+F: shows the bar on the area, the box holding the area's selection when it is a part
    // of one line, and puts the focus in the box.
    void open();
    // Ctrl+R: the same with the replace row shown.
    void openReplace();
    // "Substituir": the match in hand (the selection, when it is one) replaced, then the next
    // one selected; without one in hand, the next one is only selected.
    void replaceOne();
    // "Substituir tudo": every match in the area replaced, as one undo step.
    void replaceAll();
    bool replaces() const;  // the replace row is shown
    // What the replace row says: how many were replaced, or why the area cannot change.
    QString replaceNoteText() const;
    // What a read-only area's row says of it (its own words, or empty for the plain one).
    void setWhyReadOnly(std::function<QString(const TextArea*)> why) { whyReadOnly_ = std::move(why); }
    // The window was laid out at another factor: the bar and its list follow.
    void relayout();
    // Enter and F3, Shift+Enter and Shift+F3: the match after the selection, or before it;
    // past the end the search goes round, and says so.
    void findNext();
    void findPrevious();
    // Esc: hides the bar; the focus goes back to the area, the match still selected.
    void close();

    // Ctrl+Shift+F: the bar, with the list of the matches in every place.
    void openEverywhere(std::function<std::vector<Place>()> places, GoTo goTo);
    bool listsEverywhere() const { return everywhere_; }
    // The results as listed: "Anotação 3, linha 2: …", the match between the marks.
    QStringList results() const;
    // Enter in the list's mode: goes to the result chosen (the first unless Down or Up moved).
    void takeResult();

    bool isOpen() const { return isVisible(); }
    TextArea* area() const { return area_; }
    // What the count says ("3 de 17", "Nenhum resultado"), and the note of a search that went
    // round ("Recomeçou do início").
    QString countText() const;
    QString noteText() const;
    // Whether the search is over and every match counted.
    bool counted() const { return !slicer_.isActive() && !seeker_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeList();  // above the bar, as wide as it
    QRect placed() const;  // where the bar goes: its place, one row higher with the replace row
    void showReplaceRow(bool shown);
    // Whether the area may be changed; if not, the replace row says why.
    bool editable();
    std::u16string replacement() const;
    void paintBox();  // light red exactly when the search is known to find nothing
    struct Checkpoint {
        std::size_t position;  // where the scan stood
        std::size_t matches;   // the matches before it
    };

    void follow(TextArea* area);  // the area the search works on from now on
    // Lets go of the area: its marks, the room the bar took in it, the watch on its text.
    TextArea* release();
    // Hides the bar and its list, stops what is under way, and lets go of the area, returned.
    TextArea* dismiss();
    void searchAsTyped();
    void step(bool forward);
    // The search for one match, forward or back from `from` and round the end, in slices: the
    // first at once, the rest between the window's other work.
    void seek(bool forward, std::size_t from, bool typed);
    void seekSlice();
    void select(const text::Match& match);
    void noMatch();
    // Counting, in slices that keep the window answering.
    void recount();
    void countSlice();
    void showCount();
    std::size_t indexOf(std::size_t start) const;  // the matches before `start`
    void mark(std::size_t from, std::size_t to, std::vector<std::pair<std::size_t, std::size_t>>& out) const;
    void cover();
    void setNote(const QString& note);
    // Finding everywhere: the list is filled in slices, as the count is.
    void listEverywhere();
    void listSlice();
    void addResult(const Place& place, const text::Match& match);
    void leaveEverywhere();

    std::function<TextArea*()> target_;
    std::function<QRect()> place_;
    QLabel* caption_ = nullptr;
    QLineEdit* box_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* note_ = nullptr;
    QCheckBox* exact_ = nullptr;
    QCheckBox* whole_ = nullptr;
    QToolButton* close_ = nullptr;
    QToolButton* toggle_ = nullptr;  // shows and hides the replace row
    QWidget* replaceRow_ = nullptr;
    QLabel* replaceCaption_ = nullptr;
    QLineEdit* replaceBox_ = nullptr;
    QToolButton* replaceOne_ = nullptr;
    QToolButton* replaceAll_ = nullptr;
    QLabel* replaceNote_ = nullptr;
    std::function<QString(const TextArea*)> whyReadOnly_;
    bool nothingFound_ = false;  // a search went all round without a match
    bool saysWhy_ = false;       // the replace row says why the area cannot change

    QPointer<TextArea> area_;
    QMetaObject::Connection changed_;
    std::optional<text::TextSearch> search_;
    std::size_t origin_ = 0;               // where typing searches from: the caret when the bar opened
    std::optional<text::Match> current_;   // the match selected
    // The count: how far it has gone, what it found, and checkpoints for a match's number.
    std::size_t countedTo_ = 0;
    std::size_t total_ = 0;
    std::vector<Checkpoint> checkpoints_;
    QTimer slicer_;
    QTimer noteTimer_;
    struct Seek {
        bool forward = true;
        bool typed = false;    // as typed: the search keeps its origin
        bool wrapped = false;  // gone round the end
        std::size_t from = 0;  // where it began
        std::size_t at = 0;    // how far it has gone
    };
    Seek seek_;
    QTimer seeker_;

    QListWidget* list_ = nullptr;
    bool everywhere_ = false;
    std::vector<Place> places_;
    GoTo goTo_;
    std::vector<std::pair<std::size_t, text::Match>> found_;  // each result's place and match
    std::size_t listingPlace_ = 0;
    std::size_t listedTo_ = 0;
    QTimer lister_;
};

}  // namespace quillmark
