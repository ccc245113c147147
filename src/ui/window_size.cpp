// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the window's size. It opens at the design's size where that fits the free area of its
// screen, smaller where it does not; the user may drag its frame or maximize it; and whatever its
// size, the design is laid out at the one factor that fits (window_layout.h). No control is ever
// out of the user's reach.
#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include "platform/platform.h"
#include "ui/find_bar.h"
#include "ui/fprin.h"
#include "ui/window_layout.h"

namespace quillmark {
namespace {

// A frame as tall as Windows' and as wide as most window managers' draw it: what a window is
// fitted with before its system has said what frame it gets (X11 tells once the window is up).
constexpr QMargins kLikelyFrame{8, 31, 8, 8};

}  // namespace

QRect Collaborators::systemWorkArea(const QScreen* screen) { return screen->availableGeometry(); }

QRect TForm1::workArea() const {
    const QScreen* now = screen();
    return now ? collaborators_.workArea(now) : QRect(QPoint(), layout::kDesignSize);
}

QMargins TForm1::frame() const {
    const QWindow* window = windowHandle();
    const QMargins known = window ? window->frameMargins() : QMargins();
    return known.isNull() && framePending_ ? kLikelyFrame : known;
}

void TForm1::fitToScreen() {
    if (isMaximized() || isFullScreen()) return;  // the system keeps it on its screen
    const layout::Placement placement = layout::placeIn(workArea(), frame());
    fittedSize_ = placement.client.size();
    setGeometry(placement.client);
}

void TForm1::fitIfOutside() {
    if (!isVisible() || isMinimized() || isMaximized() || isFullScreen()) return;
    if (!workArea().contains(layout::framed(geometry(), frame()))) fitToScreen();
}

void TForm1::followScreen(QScreen* screen) {
    for (const QMetaObject::Connection& connection : screenWatch_) disconnect(connection);
    screenWatch_.clear();
    if (!screen) return;
    // A dock, a larger taskbar, another resolution or scale: a window that no longer fits is
    // fitted again; one that still fits keeps its size.
    const auto refit = [this] { guarded([this] { fitIfOutside(); }); };
    screenWatch_ = {connect(screen, &QScreen::availableGeometryChanged, this, refit),
                    connect(screen, &QScreen::geometryChanged, this, refit),
                    connect(screen, &QScreen::logicalDotsPerInchChanged, this, refit)};
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout::lay(this, layout::scaleFor(size()));
    if (localizar) localizar->relayout();
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The start fitted the window with a likely frame: once the system has put the real one
    // round it, a window that sticks out of the free area after all is fitted again.
    if (!framePending_ || !windowHandle() || windowHandle()->frameMargins().isNull()) return;
    framePending_ = false;
    if (size() == fittedSize_) fitIfOutside();  // unless the user has already sized it
}

bool TForm1::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // The title bar has no maximize button, so Windows would not maximize on a double-click.
    if (platform::isTitleBarDoubleClick(message)) {
        isMaximized() ? showNormal() : showMaximized();
        *result = 0;
        return true;
    }
    return QWidget::nativeEvent(eventType, message, result);
}

}  // namespace quillmark
