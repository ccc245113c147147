// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: minimizing to the notification area, "Sobre o Quillmark" (F1), and the minimize and
// settings buttons that grow under the mouse.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QMouseEvent>
#include <QWindow>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QThread>
#include <QToolButton>

#include "ui/find_bar.h"
#include "ui/dialogs.h"
#include "ui/fprin.h"
#include "ui/notice.h"
#include "ui/window_layout.h"

namespace quillmark {

// One row of the hover table: the button's place and picture, where "sair" stands, and whether
// the other small button shows.
struct HoverState {
    int height, width, left, top;
    const char* picture;
    int pictureSize;
    int exitLeft;
    bool otherShown;
};

namespace {

constexpr HoverState kMinimizeEntered{40, 50, 1037, 11, "minimizar_grande", 25, 987, false};
constexpr HoverState kMinimizeLeft{25, 30, 1057, 26, "minimizar_pequeno", 16, 1007, true};
constexpr HoverState kSettingsEntered{40, 50, 1037, 1, "config_grande", 25, 987, false};
constexpr HoverState kSettingsLeft{25, 30, 1057, 1, "config_pequeno", 16, 1007, true};

// Sends the mouse entering and leaving a button to a handler.
class HoverWatcher : public QObject {
public:
    HoverWatcher(QWidget* button, std::function<void(bool entered)> handler)
        : QObject(button), handler_(std::move(handler)) {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Enter) handler_(true);
        if (event->type() == QEvent::Leave) handler_(false);
        return false;
    }

private:
    std::function<void(bool)> handler_;
};

// Sends every move of the pointer over a window, and its leaving the window, to a handler.
class PointerWatcher : public QObject {
public:
    PointerWatcher(QWidget* window, std::function<void(std::optional<QPoint>)> handler)
        : QObject(window), window_(window), handler_(std::move(handler)) {
        QApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window's own window gets every move, whichever widget is under the pointer.
        if (event->type() != QEvent::MouseMove && event->type() != QEvent::Leave) return false;
        if (watched != static_cast<QObject*>(window_->windowHandle())) return false;
        if (event->type() == QEvent::Leave)
            handler_(std::nullopt);
        else
            handler_(window_->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()));
        return false;
    }

private:
    QWidget* window_;
    std::function<void(std::optional<QPoint>)> handler_;
};

}  // namespace

void TForm1::connectChrome() {
    onClick(minimizar, &TForm1::minimizarClick);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) guarded([this] { TrayIcon1DblClick(); });
    });
    new HoverWatcher(minimizar, [this](bool entered) {
        guarded([&] { entered ? minimizarMouseEnter() : minimizarMouseLeave(); });
    });
    new HoverWatcher(configuracoes, [this](bool entered) {
        guarded([&] { entered ? configuracoesMouseEnter() : configuracoesMouseLeave(); });
    });
    new PointerWatcher(this, [this](std::optional<QPoint> at) { guarded([&] { followPointer(at); }); });
}

void TForm1::followPointer(std::optional<QPoint> at) {
    const auto under = [&](const QToolButton* button) {
        return at && button->isVisible() && button->rect().contains(button->mapFrom(this, *at));
    };
    const auto grown = [](const QToolButton* button) {
        return layout::designPlace(button).size() == QSize(kMinimizeEntered.width, kMinimizeEntered.height);
    };
    if (grown(minimizar) && !under(minimizar)) minimizarMouseLeave();
    if (grown(configuracoes) && !under(configuracoes)) configuracoesMouseLeave();
    if (grown(minimizar) || grown(configuracoes)) return;
    if (under(minimizar))
        minimizarMouseEnter();
    else if (under(configuracoes))
        configuracoesMouseEnter();
}

void TForm1::createShortcuts() {
    // Keys for the commands used most; each acts only where its button is shown and enabled.
    const std::pair<QKeySequence, QToolButton*> keys[] = {
        {QKeySequence::Save, salvar},
        {QKeySequence(Qt::CTRL | Qt::Key_D), divide},
        {QKeySequence(Qt::CTRL | Qt::Key_T), topico},
        {QKeySequence(Qt::CTRL | Qt::Key_H), salvar_historico},
    };
    // No structured bindings in the captures below: a lambda nested in one that captured a
    // binding's copy by name can reach the loop's binding instead, long gone when a key is
    // pressed (and clang 14 takes no binding in a capture at all).
    for (const auto& entry : keys) {
        QToolButton* const button = entry.second;
        auto* shortcut = new QShortcut(entry.first, this);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isVisible() && button->isEnabled()) button->click();
        });
    }
    // Finding: the bar opens on the area the commands act on; F3 goes on from its selection.
    const std::pair<QKeySequence, void (FindBar::*)()> finding[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_F), &FindBar::open},
        {QKeySequence(Qt::CTRL | Qt::Key_R), &FindBar::openReplace},
        {QKeySequence(Qt::Key_F3), &FindBar::findNext},
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), &FindBar::findPrevious},
    };
    for (const auto& entry : finding) {
        void (FindBar::*const command)() = entry.second;
        auto* shortcut = new QShortcut(entry.first, this);
        connect(shortcut, &QShortcut::activated, localizar, [this, command] {
            commandOnceStarted([this, command] { (localizar->*command)(); });
        });
    }
    // The legal notice: the notification-area icon has no menu and is hidden while the window is
    // shown, so the help key opens it.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { guarded([this] { showAbout(); }); });
    auto* everywhere = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this);
    connect(everywhere, &QShortcut::activated, this, [this] { commandOnceStarted([this] { findEverywhere(); }); });
}

void TForm1::minimizarClick() {
    writeJournalsNow();  // a program out of sight may be forgotten until the machine goes down
    // Without a notification area a hidden window could never be found again: it goes to the
    // taskbar instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return showMinimized();
    showMinimized();
    hide();
    TrayIcon1->show();
}

void TForm1::showAbout() {
    QFile licence(QStringLiteral(":/LICENSE"));
    const QString licenceText = licence.open(QIODevice::ReadOnly) ? QString::fromUtf8(licence.readAll()) : QString();
    const QString text =
        QStringLiteral("Quillmark %1\n%2\n\n"
                       "O Quillmark é software livre: você pode redistribuí-lo e modificá-lo sob os termos da "
                       "Licença Pública Geral GNU, versão 3 ou (a seu critério) qualquer versão posterior, "
                       "publicada pela Free Software Foundation.\n\n"
                       "Ele é distribuído SEM QUALQUER GARANTIA, nem mesmo a de COMERCIALIZAÇÃO ou de "
                       "ADEQUAÇÃO A UM FIM ESPECÍFICO.\n\n"
                       "O texto da licença está em \"Mostrar detalhes...\".")
            .arg(QString::fromUtf8(notice::kVersion), QString::fromUtf8(notice::kCopyright));
    collaborators_.dialogs->about(this, text, licenceText);
}

void TForm1::TrayIcon1DblClick() {
    show();
    showNormal();
    // The restore has always paused here, the window up before its icon leaves the notification
    // area; kept, since nothing is gained by changing what users are used to.
    QThread::msleep(150);
    TrayIcon1->hide();
    raise();
    activateWindow();
}

void TForm1::bringToFront() {
    if (isHidden() && TrayIcon1->isVisible()) return TrayIcon1DblClick();
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void TForm1::applyHover(QToolButton* button, const HoverState& state, QToolButton* other) {
    layout::place(button, {state.left, state.top, state.width, state.height});
    button->setIcon(picture(QString::fromLatin1(state.picture)));
    layout::setIconSize(button, state.pictureSize);
    const QRect exit = layout::designPlace(sair);
    layout::place(sair, {state.exitLeft, exit.top(), exit.width(), exit.height()});
    other->setVisible(state.otherShown);
}

// While the settings panel has the toolbar disabled, neither button grows.
void TForm1::minimizarMouseEnter() {
    if (Panel1->isEnabled()) applyHover(minimizar, kMinimizeEntered, configuracoes);
}

void TForm1::minimizarMouseLeave() { applyHover(minimizar, kMinimizeLeft, configuracoes); }

void TForm1::configuracoesMouseEnter() {
    if (Panel1->isEnabled()) applyHover(configuracoes, kSettingsEntered, minimizar);
}

void TForm1::configuracoesMouseLeave() { applyHover(configuracoes, kSettingsLeft, minimizar); }

}  // namespace quillmark
