// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_layout.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QResizeEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillmark::layout {
namespace {

// The design values, kept on each control as properties; the window keeps its scale.
constexpr char kPlace[] = "quillmark.place";
constexpr char kFont[] = "quillmark.font";
constexpr char kIconSize[] = "quillmark.iconSize";
constexpr char kPicture[] = "quillmark.picture";
constexpr char kPictureSize[] = "quillmark.pictureSize";
constexpr char kMargin[] = "quillmark.margin";
constexpr char kFactor[] = "quillmark.factor";
constexpr char kOrigin[] = "quillmark.origin";

int at(double factor, int design) { return int(std::lround(design * factor)); }
int atLeastOne(double factor, int design) { return design > 0 ? std::max(1, at(factor, design)) : design; }

// A control's place in its parent. Its edges are rounded where they lie in the nearest ancestor
// laid out by other means (the window, a page), so that controls that meet in the design meet
// at every factor, and none is more than half a pixel from the design's place times the factor.
QRect placeAt(const QWidget* widget, QRect design, const Scale& scale) {
    QPoint base;  // the parent's design place in that ancestor
    const QWidget* ancestor = widget->parentWidget();
    for (; ancestor && !ancestor->isWindow() && ancestor->property(kPlace).isValid(); ancestor = ancestor->parentWidget())
        base += ancestor->property(kPlace).toRect().topLeft();
    const double f = scale.factor;
    const int left = at(f, base.x() + design.left()) - at(f, base.x());
    const int top = at(f, base.y() + design.top()) - at(f, base.y());
    const int right = at(f, base.x() + design.left() + design.width()) - at(f, base.x());
    const int bottom = at(f, base.y() + design.top() + design.height()) - at(f, base.y());
    QRect placed(left, top, std::max(right - left, 1), std::max(bottom - top, 1));
    if (widget->parentWidget() && widget->parentWidget()->isWindow()) placed.translate(scale.origin);
    return placed;
}

// Letters are rounded down to whole pixels, so that a caption never outgrows its control.
QFont fontAt(QFont design, double factor) {
    if (design.pixelSize() > 0)
        design.setPixelSize(std::max(1, int(std::floor(design.pixelSize() * factor + 1e-9))));
    else
        design.setPointSizeF(design.pointSizeF() * factor);
    return design;
}

void layOut(QWidget* widget, const Scale& scale) {
    const double f = scale.factor;
    if (const QVariant design = widget->property(kPlace); design.isValid())
        widget->setGeometry(placeAt(widget, design.toRect(), scale));
    if (const QVariant design = widget->property(kFont); design.isValid())
        widget->setFont(fontAt(design.value<QFont>(), f));
    if (const QVariant design = widget->property(kIconSize); design.isValid()) {
        const int side = atLeastOne(f, design.toInt());
        static_cast<QAbstractButton*>(widget)->setIconSize(QSize(side, side));
    }
    if (const QVariant path = widget->property(kPicture); path.isValid()) {
        const QSize size = widget->property(kPictureSize).toSize();
        static_cast<QLabel*>(widget)->setPixmap(
            QIcon(path.toString()).pixmap(atLeastOne(f, size.width()), atLeastOne(f, size.height())));
    }
    if (const QVariant inset = widget->property(kMargin); inset.isValid()) {
        // The parent's frame keeps its width at every factor; the margin inside it makes up the rest.
        QWidget* parent = widget->parentWidget();
        const auto* frame = qobject_cast<const QFrame*>(parent);
        const int m = std::max(0, atLeastOne(f, inset.toInt()) - (frame ? frame->frameWidth() : 0));
        if (QLayout* parentLayout = parent->layout()) parentLayout->setContentsMargins(m, m, m, m);
    }
}

// Remembers each tab's size at the design's factor and gives it at the factor in force.
class ScaledTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

    void keepDesign() {
        ensurePolished();
        design_.clear();
        for (int i = 0; i < count(); ++i) design_.push_back(QTabBar::tabSizeHint(i));
    }
    // Tabs are measured again at the next layout.
    void remeasure() { setIconSize(iconSize()); }

protected:
    QSize tabSizeHint(int index) const override { return scaledHint(index, QTabBar::tabSizeHint(index)); }
    QSize minimumTabSizeHint(int index) const override {
        return scaledHint(index, QTabBar::minimumTabSizeHint(index));
    }

private:
    QSize scaledHint(int index, QSize natural) const {
        const double f = scaleOf(this).factor;
        if (f == 1 || index >= int(design_.size())) return natural;
        // A caption's letters need not shrink as much as its tab: the tab is never too narrow for
        // them, whatever the style pads them with.
        const QSize design = design_[std::size_t(index)];
        return {std::max(at(f, design.width()), natural.width()), at(f, design.height())};
    }

    std::vector<QSize> design_;
};

}  // namespace

QSize clientSizeAt(double factor) { return {at(factor, kDesignSize.width()), at(factor, kDesignSize.height())}; }

Scale scaleFor(QSize client) {
    const QSize d = kDesignSize;
    const double f = std::max(kFloor, std::min(double(client.width()) / d.width(), double(client.height()) / d.height()));
    const QPoint origin(std::max(0, (client.width() - at(f, d.width())) / 2),
                        std::max(0, (client.height() - at(f, d.height())) / 2));
    return {f, origin};
}

Scale scaleOf(const QWidget* widget) {
    const QWidget* window = widget->window();
    const QVariant factor = window->property(kFactor);
    if (!factor.isValid()) return {};
    return {factor.toDouble(), window->property(kOrigin).toPoint()};
}

void lay(QWidget* window, Scale scale) {
    const QList<PageControl*> pageControls = window->findChildren<PageControl*>();
    if (scaleOf(window).factor == 1)
        for (PageControl* pages : pageControls) static_cast<ScaledTabBar*>(pages->tabBar())->keepDesign();
    window->setProperty(kFactor, scale.factor);
    window->setProperty(kOrigin, scale.origin);
    layOut(window, scale);
    for (QWidget* widget : window->findChildren<QWidget*>()) layOut(widget, scale);
    for (PageControl* pages : pageControls) {
        static_cast<ScaledTabBar*>(pages->tabBar())->remeasure();
        // The page control lays its tabs and pages out again on a resize, or when it is next shown.
        QResizeEvent resized(pages->size(), pages->size());
        QCoreApplication::sendEvent(pages, &resized);
    }
}

Placement placeIn(QRect area, QMargins frame) {
    const QSize d = kDesignSize;
    const int aroundX = frame.left() + frame.right();
    const int aroundY = frame.top() + frame.bottom();
    double f = 1;
    if (d.width() + aroundX > area.width() || d.height() + aroundY > area.height())
        f = std::min(double(area.width() - aroundX - 2 * kScreenMargin) / d.width(),
                     double(area.height() - aroundY - 2 * kScreenMargin) / d.height());
    f = std::clamp(f, kFloor, 1.0);
    const QSize client = clientSizeAt(f);
    // Centred; at the floor it keeps the area's top left, so that only the right and the bottom
    // can be cut off, never the title bar.
    const int left = area.left() + std::max(0, (area.width() - client.width() - aroundX) / 2);
    const int top = area.top() + std::max(0, (area.height() - client.height() - aroundY) / 2);
    return {f, QRect(QPoint(left + frame.left(), top + frame.top()), client)};
}

int scaled(const QWidget* widget, int design) { return at(scaleOf(widget).factor, design); }

void place(QWidget* widget, QRect design) {
    widget->setProperty(kPlace, design);
    widget->setGeometry(placeAt(widget, design, scaleOf(widget)));
}

QRect designPlace(const QWidget* widget) { return widget->property(kPlace).toRect(); }

void setFont(QWidget* widget, const QFont& design) {
    widget->setProperty(kFont, design);
    widget->setFont(fontAt(design, scaleOf(widget).factor));
}

void setIconSize(QAbstractButton* button, int design) {
    button->setProperty(kIconSize, design);
    const int side = atLeastOne(scaleOf(button).factor, design);
    button->setIconSize(QSize(side, side));
}

void setPicture(QLabel* label, const QString& path, QSize design) {
    label->setProperty(kPicture, path);
    label->setProperty(kPictureSize, design);
    layOut(label, scaleOf(label));
}

void fill(QWidget* child, int inset) {
    child->setProperty(kPlace, QVariant());  // its parent's layout places it
    child->setProperty(kMargin, inset);
    auto* fillLayout = new QVBoxLayout(child->parentWidget());
    fillLayout->setSpacing(0);
    fillLayout->addWidget(child);
    layOut(child, scaleOf(child));
}

PageControl::PageControl(QWidget* parent) : QTabWidget(parent) { setTabBar(new ScaledTabBar(this)); }

}  // namespace quillmark::layout
