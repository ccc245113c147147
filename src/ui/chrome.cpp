// TForm1: minimizing to the notification area, and the minimize and settings buttons that grow
// under the mouse.
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QThread>
#include <QToolButton>

#include "ui/fprin.h"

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
}

void TForm1::createShortcuts() {
    // Keys for the commands used most; each acts only where its button is shown and enabled.
    const std::pair<QKeySequence, QToolButton*> keys[] = {
        {QKeySequence::Save, salvar},
        {QKeySequence(Qt::CTRL | Qt::Key_D), divide},
        {QKeySequence(Qt::CTRL | Qt::Key_T), topico},
        {QKeySequence(Qt::CTRL | Qt::Key_H), salvar_historico},
    };
    for (const auto& [key, button] : keys) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isVisible() && button->isEnabled()) button->click();
        });
    }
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

void TForm1::TrayIcon1DblClick() {
    show();
    showNormal();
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
    button->setGeometry(state.left, state.top, state.width, state.height);
    button->setIcon(picture(QString::fromLatin1(state.picture)));
    button->setIconSize(QSize(state.pictureSize, state.pictureSize));
    sair->move(state.exitLeft, sair->y());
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
