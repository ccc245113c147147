// SPDX-License-Identifier: GPL-3.0-or-later
// FrameStyle: frames drawn at 100 % and laid on whole device pixels at fractional scale factors.
#include "ui/frame_style.h"

#include <QImage>
#include <QPainter>
#include <QStyleOption>

#include <cmath>

#include "ui/window_layout.h"

namespace quillmark {

FrameStyle::FrameStyle(const QString& platformStyle) : QProxyStyle(platformStyle) {}

// The styles draw a frame's lines with one-pixel pens centred on the widget's edges. At a
// fractional factor a widget's edge falls inside a device pixel and Qt clips the widget at the
// rounded edge: the half of the stroke left inside can round away, and with it a whole side of
// the frame (the text areas' frames at 150 %). Drawn at 100 % and scaled without smoothing, each
// logical pixel of the frame becomes the device pixels whose centres lie in it: one or two,
// never none, and all of them inside the widget.
void FrameStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    const qreal factor = painter->device()->devicePixelRatio();
    if (element != CE_ShapedFrame || factor == std::floor(factor) || option->rect.isEmpty()) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    QImage frame(option->rect.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter atOneToOne(&frame);
    atOneToOne.translate(-option->rect.topLeft());
    QProxyStyle::drawControl(element, option, &atOneToOne, widget);
    atOneToOne.end();

    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(option->rect, frame);
    painter->restore();
}

int FrameStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    const int natural = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
            return widget ? std::max(1, int(std::lround(natural * layout::scaleOf(widget).factor))) : natural;
        default: return natural;
    }
}

}  // namespace quillmark
