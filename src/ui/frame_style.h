// SPDX-License-Identifier: GPL-3.0-or-later
// FrameStyle: the platform's style, with frames that keep every line at fractional scale factors
// and indicators that follow the window's layout factor.
#pragma once

#include <QProxyStyle>

namespace quillmark {

// Frames (of text areas, panels, lines) are patterns of whole logical pixels. At a factor such
// as 1.25, 1.5 or 1.75 this style draws each one at 100 % and lays it on the device pixels, so
// that every line of it covers at least one whole device pixel inside its widget. At whole
// factors, and for everything else, the platform's style draws as it would.
class FrameStyle final : public QProxyStyle {
public:
    explicit FrameStyle(const QString& platformStyle);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    // The boxes of check boxes and radio buttons, and the room beside them, follow the window's
    // layout factor, as their captions do.
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

}  // namespace quillmark
