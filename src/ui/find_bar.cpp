// SPDX-License-Identifier: GPL-3.0-or-later
// The find bar.
#include "ui/find_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <string>

#include "textarea/TextArea.h"
#include "textarea/text_rules.h"
#include "ui/window_layout.h"

namespace quillmark {
namespace {

// A slice of the count: a few milliseconds of scanning, so that the window answers between them.
// The matcher reads each unit of a slice a bounded number of times, and past it only what a match
// starting inside could take (the box holds at most 32767 characters).
constexpr std::size_t kSlice = std::size_t{1} << 20;
// A match's number is counted from the nearest checkpoint: one every so many matches.
constexpr std::size_t kEvery = 4096;
// A selection longer than this, or of more than one line, does not fill the box.
constexpr std::size_t kLongestTaken = 256;

const QColor kNothingFound(255, 205, 205);
const QColor kMatch(255, 222, 120);  // as the text areas mark a match

// Around a match, how much of its line a result shows.
constexpr std::size_t kBefore = 40;
constexpr std::size_t kShown = 160;

constexpr int kMarkStart = Qt::UserRole;
constexpr int kMarkLength = Qt::UserRole + 1;

// A result with its match marked, as the areas mark theirs.
class ResultDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        const QString text = plain.text;
        plain.text.clear();
        // The result in hand looks chosen though the box keeps the focus: Windows draws an
        // unfocused list's choice almost as its background.
        const bool selected = option.state & QStyle::State_Selected;
        plain.state &= ~QStyle::State_Selected;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
        if (selected) painter->fillRect(option.rect, option.palette.brush(QPalette::Active, QPalette::Highlight));
        const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &plain, widget).adjusted(2, 0, -2, 0);
        QTextLayout layout(text, option.font);
        QTextCharFormat mark;
        mark.setBackground(kMatch);
        mark.setForeground(option.palette.brush(QPalette::Text));
        const int start = index.data(kMarkStart).toInt(), length = index.data(kMarkLength).toInt();
        if (length > 0) layout.setFormats({{start, length, mark}});
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);
        layout.endLayout();
        painter->save();
        painter->setClipRect(room);
        painter->setPen(option.palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text));
        layout.draw(painter, QPointF(room.left(), room.top() + (room.height() - line.height()) / 2));
        painter->restore();
    }
};

std::u16string_view utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

QToolButton* textButton(QWidget* parent, const char* name, const QString& text, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);  // the box keeps the focus, and with it Enter
    return button;
}

}  // namespace

FindBar::FindBar(std::function<TextArea*()> target, std::function<QRect()> place, QWidget* parent)
    : QFrame(parent), target_(std::move(target)), place_(std::move(place)) {
    setObjectName(QStringLiteral("localizar"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);

    caption_ = new QLabel(QStringLiteral("Localizar:"), this);
    caption_->setObjectName(QStringLiteral("rotulo_localizar"));
    box_ = new QLineEdit(this);
    box_->setObjectName(QStringLiteral("texto_localizar"));
    box_->setAccessibleName(QStringLiteral("Texto a localizar"));
    box_->installEventFilter(this);
    caption_->setBuddy(box_);
    previous_ = textButton(this, "localizar_anterior", QStringLiteral("Anterior"),
                           QStringLiteral("Resultado anterior (Shift+Enter ou Shift+F3)"));
    next_ = textButton(this, "localizar_proximo", QStringLiteral("Próximo"),
                       QStringLiteral("Próximo resultado (Enter ou F3)"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("contagem_localizar"));
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("aviso_localizar"));
    exact_ = new QCheckBox(QStringLiteral("Diferenciar maiúsculas e acentos"), this);
    exact_->setObjectName(QStringLiteral("localizar_exato"));
    exact_->setFocusPolicy(Qt::NoFocus);
    whole_ = new QCheckBox(QStringLiteral("Palavra inteira"), this);
    whole_->setObjectName(QStringLiteral("localizar_palavra"));
    whole_->setFocusPolicy(Qt::NoFocus);
    close_ = textButton(this, "fechar_localizar", QString(), QStringLiteral("Fechar a busca (Esc)"));
    close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close_->setAutoRaise(true);
    toggle_ = textButton(this, "mostrar_substituir", QString(), QStringLiteral("Substituir (Ctrl+R)"));
    toggle_->setArrowType(Qt::RightArrow);
    toggle_->setAutoRaise(true);
    toggle_->setCheckable(true);

    replaceRow_ = new QWidget(this);
    replaceRow_->setObjectName(QStringLiteral("linha_substituir"));
    replaceCaption_ = new QLabel(QStringLiteral("Substituir por:"), replaceRow_);
    replaceCaption_->setObjectName(QStringLiteral("rotulo_substituir"));
    replaceBox_ = new QLineEdit(replaceRow_);
    replaceBox_->setObjectName(QStringLiteral("texto_substituir"));
    replaceBox_->setAccessibleName(QStringLiteral("Texto que substitui"));
    replaceBox_->installEventFilter(this);
    replaceCaption_->setBuddy(replaceBox_);
    replaceOne_ = textButton(replaceRow_, "substituir", QStringLiteral("Substituir"),
                             QStringLiteral("Substitui o resultado selecionado e vai ao próximo (Enter)"));
    replaceAll_ = textButton(replaceRow_, "substituir_tudo", QStringLiteral("Substituir tudo"),
                             QStringLiteral("Substitui todos os resultados desta área, um só Desfazer (Ctrl+Alt+Enter)"));
    replaceNote_ = new QLabel(replaceRow_);
    replaceNote_->setObjectName(QStringLiteral("aviso_substituir"));
    setTabOrder(box_, replaceBox_);

    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    row->addWidget(toggle_);
    for (QWidget* widget : std::initializer_list<QWidget*>{caption_, box_, previous_, next_, count_})
        row->addWidget(widget);
    row->addWidget(note_, 1);  // what is left of the row
    row->addWidget(whole_);
    row->addWidget(exact_);
    row->addWidget(close_);
    auto* second = new QHBoxLayout(replaceRow_);
    second->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : std::initializer_list<QWidget*>{replaceCaption_, replaceBox_, replaceOne_, replaceAll_})
        second->addWidget(widget);
    second->addWidget(replaceNote_, 1);
    column->addWidget(replaceRow_);
    replaceRow_->hide();

    list_ = new QListWidget(parent);
    list_->setObjectName(QStringLiteral("resultados_localizar"));
    list_->setAccessibleName(QStringLiteral("Resultados da busca"));
    list_->setFocusPolicy(Qt::NoFocus);  // Down and Up in the box move through it
    list_->setUniformItemSizes(true);
    list_->setItemDelegate(new ResultDelegate(list_));
    list_->hide();
    connect(list_, &QListWidget::itemClicked, this, [this] { takeResult(); });
    lister_.setSingleShot(true);
    lister_.setInterval(0);
    connect(&lister_, &QTimer::timeout, this, &FindBar::listSlice);

    seeker_.setSingleShot(true);
    seeker_.setInterval(0);
    connect(&seeker_, &QTimer::timeout, this, &FindBar::seekSlice);
    slicer_.setSingleShot(true);
    slicer_.setInterval(0);
    connect(&slicer_, &QTimer::timeout, this, &FindBar::countSlice);
    noteTimer_.setSingleShot(true);
    noteTimer_.setInterval(4000);
    connect(&noteTimer_, &QTimer::timeout, this, [this] { setNote({}); });
    connect(box_, &QLineEdit::textChanged, this, &FindBar::searchAsTyped);
    connect(exact_, &QCheckBox::toggled, this, &FindBar::searchAsTyped);
    connect(whole_, &QCheckBox::toggled, this, &FindBar::searchAsTyped);
    connect(toggle_, &QToolButton::clicked, this, [this](bool on) {
        if (on && everywhere_) return openReplace();  // replacing is for one area
        showReplaceRow(on);
        (on ? replaceBox_ : box_)->setFocus(Qt::OtherFocusReason);
    });
    connect(replaceOne_, &QToolButton::clicked, this, &FindBar::replaceOne);
    connect(replaceAll_, &QToolButton::clicked, this, &FindBar::replaceAll);
    connect(previous_, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next_, &QToolButton::clicked, this, &FindBar::findNext);
    connect(close_, &QToolButton::clicked, this, &FindBar::close);
    // The search follows the area the commands act on, as the user moves between them.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        auto* area = qobject_cast<TextArea*>(now);
        if (isOpen() && !everywhere_ && area && area != area_ && area == target_()) follow(area);
    });
    relayout();
    hide();
}

void FindBar::relayout() {
    // Widths and spaces of the design, at the window's factor.
    const auto at = [this](int design) { return layout::scaled(this, design); };
    box_->setFixedWidth(at(240));
    replaceBox_->setFixedWidth(at(240));
    // The two boxes one above the other.
    replaceCaption_->setFixedWidth(std::max(caption_->sizeHint().width(), replaceCaption_->sizeHint().width()));
    caption_->setFixedWidth(replaceCaption_->width());
    count_->setMinimumWidth(at(90));
    layout()->setContentsMargins(at(2), at(2), at(4), at(2));
    layout()->setSpacing(at(4));
    for (QBoxLayout* row : findChildren<QBoxLayout*>()) row->setSpacing(at(5));
    setGeometry(placed());
    layout()->activate();  // laid out while hidden, as every other control is
    if (list_->isVisible()) placeList();
}

void FindBar::placeList() {
    const QRect bar = geometry();
    const int height = layout::scaled(this, kListHeight);
    list_->setGeometry(bar.left(), bar.top() - height, bar.width(), height);
}

QRect FindBar::placed() const {
    QRect place = place_();
    if (replaceRow_->isVisibleTo(this)) place.setTop(place.top() - place.height());
    return place;
}

void FindBar::showReplaceRow(bool shown) {
    toggle_->setChecked(shown);
    toggle_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    if (replaceRow_->isVisibleTo(this) == shown) return;
    replaceRow_->setVisible(shown);
    replaceNote_->clear();
    setGeometry(placed());
    layout()->activate();
    if (list_->isVisible()) placeList();
    cover();
    if (shown) editable();
}

bool FindBar::replaces() const { return replaceRow_->isVisibleTo(this); }

QString FindBar::replaceNoteText() const { return replaceNote_->text(); }

FindBar::~FindBar() { release(); }

TextArea* FindBar::release() {
    TextArea* area = area_;
    if (area) {
        area->setMarker({});
        area->setCoveredBelow(0);
        disconnect(changed_);
    }
    area_ = nullptr;
    return area;
}

TextArea* FindBar::dismiss() {
    leaveEverywhere();
    hide();
    showReplaceRow(false);
    slicer_.stop();
    seeker_.stop();
    setNote({});
    return release();
}

void FindBar::open() {
    TextArea* area = target_();
    if (!area) return;
    setGeometry(placed());
    show();
    raise();
    if (area->hasSelection() && area->selectionEnd() - area->selectionStart() <= kLongestTaken) {
        const std::u16string selected = area->selectedText();
        if (selected.find_first_of(u"\r\n") == std::u16string::npos) {
            const QSignalBlocker quiet(box_);  // searched below, from the selection's start
            box_->setText(QString::fromStdU16String(selected));
        }
    }
    follow(area);
    box_->setFocus(Qt::ShortcutFocusReason);
    box_->selectAll();
    searchAsTyped();
    if (replaces()) editable();
}

void FindBar::openReplace() {
    // Replacing works on one area: the list of every area goes.
    if (everywhere_) dismiss();
    showReplaceRow(true);
    open();
}

bool FindBar::editable() {
    if (!area_) return false;
    QString why;
    if (area_->locked()) {
        why = QStringLiteral("Esta área está bloqueada nesta sessão: nada nela pode ser substituído.");
    } else if (area_->isReadOnly()) {
        if (whyReadOnly_) why = whyReadOnly_(area_);
        if (why.isEmpty()) why = QStringLiteral("Esta área é somente leitura: nada nela pode ser substituído.");
    }
    for (QWidget* control : std::initializer_list<QWidget*>{replaceBox_, replaceOne_, replaceAll_})
        control->setEnabled(why.isEmpty());
    if (!why.isEmpty())
        replaceNote_->setText(why);
    else if (saysWhy_)
        replaceNote_->clear();
    replaceNote_->setToolTip(area_->locked() ? area_->lockReason() : QString());
    saysWhy_ = !why.isEmpty();
    return why.isEmpty();
}

std::u16string FindBar::replacement() const {
    // Line breaks as a paste makes them; everything else as typed.
    return text::forSetText(utf16(replaceBox_->text()));
}

void FindBar::replaceOne() {
    if (!area_ || !search_ || search_->findsNothing() || !editable()) return;
    setNote({});
    const std::size_t start = area_->selectionStart(), end = area_->selectionEnd();
    const std::optional<text::Match> inHand =
        area_->hasSelection() ? search_->next(area_->model(), start, start + 1) : std::nullopt;
    if (!inHand || inHand->end != end) return findNext();
    const std::u16string with = replacement();
    if (!area_->replaceRange(start, end, with)) {
        replaceNote_->setText(QStringLiteral("O texto passaria do tamanho que esta área aceita."));
        return;
    }
    replaceNote_->clear();
    seek(true, start + with.size(), false);
}

void FindBar::replaceAll() {
    if (!area_ || !search_ || search_->findsNothing() || !editable()) return;
    setNote({});
    // One pass over the text, then one rebuilt text in one model operation: a single undo step.
    std::vector<TextArea::Range> ranges;
    const text::TextModel& model = area_->model();
    search_->scan(model, 0, model.size(), [&](const text::Match& match) { ranges.emplace_back(match.start, match.end); });
    if (ranges.empty()) {
        replaceNote_->setText(QStringLiteral("Nenhuma substituição"));
        return;
    }
    if (!area_->replaceRanges(ranges, replacement())) {
        replaceNote_->setText(QStringLiteral("O texto passaria do tamanho que esta área aceita."));
        return;
    }
    replaceNote_->setText(ranges.size() == 1 ? QStringLiteral("1 substituição")
                                             : QStringLiteral("%1 substituições").arg(ranges.size()));
}

void FindBar::close() {
    if (!isOpen()) return;
    if (TextArea* area = dismiss()) area->setFocus(Qt::OtherFocusReason);
}

void FindBar::follow(TextArea* area) {
    if (area_ != area) {
        release();
        area_ = area;
        area->setMarker([this](std::size_t from, std::size_t to, std::vector<TextArea::Range>& out) {
            mark(from, to, out);
        });
        // An edit of the text while the bar is open: the count starts again.
        changed_ = connect(area, &TextArea::textChanged, this, [this] {
            current_.reset();
            nothingFound_ = false;
            seeker_.stop();
            recount();
        });
    }
    origin_ = area->selectionStart();
    current_.reset();
    nothingFound_ = false;
    seeker_.stop();
    if (replaces()) editable();
    cover();
    recount();
}

void FindBar::cover() {
    if (!area_) return;
    // The part of the area's view that the bar lies over; what is found is kept above it.
    const QWidget* view = area_->viewport();
    const int bottom = view->mapTo(parentWidget(), QPoint(0, view->height())).y();
    area_->setCoveredBelow(std::clamp(bottom - geometry().top(), 0, view->height()));
}

void FindBar::searchAsTyped() {
    if (!area_) return;
    setNote({});
    if (box_->text().isEmpty())
        search_.reset();
    else
        search_.emplace(utf16(box_->text()), exact_->isChecked() ? text::Matching::Exact : text::Matching::Loose,
                        whole_->isChecked() ? text::Words::Whole : text::Words::Any);
    area_->viewport()->update();
    current_.reset();
    nothingFound_ = false;
    if (everywhere_) return listEverywhere();
    recount();
    if (!search_ || search_->findsNothing()) return;
    // From where the search began, so that each letter typed narrows the same search.
    seek(true, origin_, true);
}

void FindBar::findNext() { step(true); }

void FindBar::findPrevious() { step(false); }

void FindBar::step(bool forward) {
    if (!isOpen()) {
        // F3 with the bar closed opens it: the search then selects the first match after the
        // caret, which is the next one, or goes on from a selection.
        const TextArea* area = target_();
        const bool fromCaret = area && !area->hasSelection();
        open();
        if (forward && fromCaret) return;
    }
    if (!area_ || !search_ || search_->findsNothing()) return;
    setNote({});
    seek(forward, forward ? area_->selectionEnd() : area_->selectionStart(), false);
}

void FindBar::seek(bool forward, std::size_t from, bool typed) {
    seeker_.stop();
    seek_ = Seek{forward, typed, false, std::min(from, area_->model().size()), 0};
    seek_.at = seek_.from;
    seekSlice();
}

void FindBar::seekSlice() {
    if (!area_ || !search_) return;
    const text::TextModel& model = area_->model();
    const std::size_t size = model.size();
    // A slice's worth of text at most, round the end within it if the text is short.
    for (std::size_t budget = kSlice; budget > 0;) {
        std::optional<text::Match> match;
        bool exhausted = false;  // this way round, nothing is left
        if (seek_.forward) {
            // To the end, then from the start up to where it began.
            const std::size_t end = seek_.wrapped ? seek_.from : size;
            const std::size_t to = std::min(end, seek_.at + budget);
            match = search_->next(model, seek_.at, to);
            budget -= to - seek_.at;
            seek_.at = to;
            exhausted = to >= end;
        } else {
            // Back to the start, then from the end down to where it began.
            const std::size_t floor = seek_.wrapped ? seek_.from : 0;
            const std::size_t after = seek_.at > floor + budget ? seek_.at - budget : floor;
            match = search_->previous(model, seek_.at, after);
            budget -= seek_.at - after;
            seek_.at = after;
            exhausted = after <= floor;
        }
        if (match) {
            if (seek_.wrapped)
                setNote(seek_.forward ? QStringLiteral("Recomeçou do início") : QStringLiteral("Recomeçou do fim"));
            if (!seek_.typed) origin_ = match->start;
            return select(*match);
        }
        if (exhausted) {
            const bool roundLeft = seek_.forward ? seek_.from > 0 : seek_.from < size;
            if (seek_.wrapped || !roundLeft) return noMatch();
            seek_.wrapped = true;
            seek_.at = seek_.forward ? 0 : size;
        }
    }
    seeker_.start();
    showCount();
}

void FindBar::select(const text::Match& match) {
    current_ = match;
    nothingFound_ = false;
    area_->setSelection(match.start, match.end - match.start);
    showCount();
}

void FindBar::noMatch() {
    current_.reset();
    nothingFound_ = true;
    showCount();
}

void FindBar::paintBox() {
    bool nothing = false;
    if (search_ && !box_->text().isEmpty()) {
        if (search_->findsNothing())
            nothing = true;
        else if (everywhere_)
            nothing = !lister_.isActive() && found_.empty();
        else
            nothing = nothingFound_ || (area_ && counted() && total_ == 0);
    }
    if (nothing == (box_->palette().color(QPalette::Base) == kNothingFound)) return;
    QPalette palette = box_->palette();
    palette.setColor(QPalette::Base, nothing ? kNothingFound : QPalette().color(QPalette::Base));
    box_->setPalette(nothing ? palette : QPalette());
}

void FindBar::setNote(const QString& note) {
    note_->setText(note);
    if (note.isEmpty())
        noteTimer_.stop();
    else
        noteTimer_.start();
}

void FindBar::recount() {
    slicer_.stop();
    checkpoints_.clear();
    total_ = 0;
    countedTo_ = 0;
    if (area_ && search_ && !search_->findsNothing()) {
        checkpoints_.push_back({0, 0});
        slicer_.start();
    }
    showCount();
}

void FindBar::countSlice() {
    if (!area_ || !search_) return;
    const text::TextModel& model = area_->model();
    const std::size_t to = std::min(model.size(), countedTo_ + kSlice);
    countedTo_ = search_->scan(model, countedTo_, to, [this](const text::Match& match) {
        if (total_ % kEvery == 0 && total_ > 0) checkpoints_.push_back({match.start, total_});
        ++total_;
    });
    // Where this slice ended is a checkpoint too: sparse matches are counted from near.
    checkpoints_.push_back({countedTo_, total_});
    if (countedTo_ < model.size()) slicer_.start();
    showCount();
}

std::size_t FindBar::indexOf(std::size_t start) const {
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), start,
                                        [](std::size_t at, const Checkpoint& c) { return at < c.position; });
    const Checkpoint& from = *std::prev(after);
    std::size_t before = from.matches;
    search_->scan(area_->model(), from.position, start, [&](const text::Match&) { ++before; });
    return before;
}

void FindBar::showCount() {
    paintBox();
    const bool typed = search_.has_value();
    if (typed && search_->findsNothing()) return count_->setText(QStringLiteral("Nenhum resultado"));
    if (everywhere_) {
        if (!typed) return count_->clear();
        if (lister_.isActive()) return count_->setText(QStringLiteral("Procurando…"));
        if (found_.size() >= std::size_t(kMostResults))
            return count_->setText(QStringLiteral("Mais de %1 resultados").arg(kMostResults));
        if (found_.empty()) return count_->setText(QStringLiteral("Nenhum resultado"));
        return count_->setText(found_.size() == 1 ? QStringLiteral("1 resultado")
                                                  : QStringLiteral("%1 resultados").arg(found_.size()));
    }
    if (!area_ || !typed) return count_->clear();
    if (seeker_.isActive()) return count_->setText(QStringLiteral("Procurando…"));
    if (!counted()) return count_->setText(QStringLiteral("Contando…"));
    if (total_ == 0) return count_->setText(QStringLiteral("Nenhum resultado"));
    if (current_)
        return count_->setText(QStringLiteral("%1 de %2").arg(indexOf(current_->start) + 1).arg(total_));
    count_->setText(total_ == 1 ? QStringLiteral("1 resultado") : QStringLiteral("%1 resultados").arg(total_));
}

void FindBar::mark(std::size_t from, std::size_t to, std::vector<TextArea::Range>& out) const {
    if (!search_ || search_->findsNothing() || !area_) return;
    // A match that began a little before the part in sight shows too.
    const std::size_t reach = std::min(from, 4 * std::size_t(box_->text().size()) + 16);
    search_->scan(area_->model(), from - reach, to, [&](const text::Match& match) {
        if (match.end > from) out.emplace_back(match.start, match.end);
    });
}

void FindBar::openEverywhere(std::function<std::vector<Place>()> places, GoTo goTo) {
    places_ = places();
    goTo_ = std::move(goTo);
    showReplaceRow(false);  // replacing is for one area
    everywhere_ = true;
    open();
    placeList();
    list_->show();
    list_->raise();
    listEverywhere();
}

void FindBar::leaveEverywhere() {
    if (!everywhere_) return;
    everywhere_ = false;
    lister_.stop();
    list_->hide();
    list_->clear();
    found_.clear();
    places_.clear();
}

void FindBar::listEverywhere() {
    lister_.stop();
    list_->clear();
    found_.clear();
    listingPlace_ = 0;
    listedTo_ = 0;
    if (search_ && !search_->findsNothing()) lister_.start();
    showCount();
}

void FindBar::listSlice() {
    std::size_t budget = kSlice;
    while (listingPlace_ < places_.size() && budget > 0 && found_.size() < std::size_t(kMostResults)) {
        const Place& place = places_[listingPlace_];
        const text::TextModel& model = place.area->model();
        const std::size_t from = listedTo_, to = std::min(model.size(), from + budget);
        listedTo_ = search_->scan(model, from, to, [&](const text::Match& match) {
            if (found_.size() < std::size_t(kMostResults)) addResult(place, match);
        });
        budget -= std::min(budget, to - from);
        if (listedTo_ >= model.size()) {
            ++listingPlace_;
            listedTo_ = 0;
        }
    }
    if (found_.size() < std::size_t(kMostResults) && listingPlace_ < places_.size()) lister_.start();
    showCount();
}

void FindBar::addResult(const Place& place, const text::Match& match) {
    const text::TextModel& model = place.area->model();
    const std::size_t line = model.lineOf(match.start);
    const std::size_t lineStart = model.lineStart(line), lineEnd = model.lineEnd(line);
    const std::size_t from = std::max(lineStart, match.start > kBefore ? match.start - kBefore : 0);
    const std::size_t to = std::min(lineEnd, std::max(match.end, from + kShown));
    QString shown = QStringLiteral("%1, linha %2: ").arg(place.name).arg(line + 1);
    if (from > lineStart) shown += QChar(0x2026);
    const int markStart = int(shown.size() + (match.start - from));
    const int markLength = int(std::min(match.end, to) - match.start);
    QString part = QString::fromStdU16String(model.substr(from, to - from));
    for (QChar& c : part)
        if (c.unicode() < 0x20) c = QLatin1Char(' ');  // a tab or a lone CR, one character wide
    shown += part;
    if (to < lineEnd) shown += QChar(0x2026);
    auto* item = new QListWidgetItem(shown, list_);
    item->setData(kMarkStart, markStart);
    item->setData(kMarkLength, markLength);
    found_.emplace_back(listingPlace_, match);
    if (found_.size() == 1) list_->setCurrentRow(0);
}

QStringList FindBar::results() const {
    QStringList shown;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem* item = list_->item(row);
        QString text = item->text();
        const int start = item->data(kMarkStart).toInt(), length = item->data(kMarkLength).toInt();
        text.insert(start + length, QLatin1Char(']')).insert(start, QLatin1Char('['));
        shown << text;
    }
    return shown;
}

void FindBar::takeResult() {
    const int row = list_->currentRow();
    if (!everywhere_ || row < 0 || row >= int(found_.size())) return;
    const auto [place, match] = found_[std::size_t(row)];
    TextArea* area = places_[place].area;
    const GoTo goTo = goTo_;
    // The bar goes, as after Esc, and the user is taken where a click would take them.
    dismiss();
    goTo(area, match);
}

QString FindBar::countText() const { return count_->text(); }

QString FindBar::noteText() const { return note_->text(); }

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == replaceBox_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Ctrl+Alt+Enter, as in other editors: every match.
            const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier;
            (key->modifiers() & all) == all ? replaceAll() : replaceOne();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    if (watched == box_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (everywhere_ && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            const int row = list_->currentRow() + (key->key() == Qt::Key_Down ? 1 : -1);
            if (row >= 0 && row < int(found_.size())) list_->setCurrentRow(row);
            return true;
        }
        if (everywhere_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            takeResult();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            key->modifiers() & Qt::ShiftModifier ? findPrevious() : findNext();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace quillmark
