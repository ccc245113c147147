// SPDX-License-Identifier: GPL-3.0-or-later
// The window's one layout factor: every place, size, font and picture of the window is a design
// value for the 1087 x 749 client area, kept beside its control and laid out at the factor.
#pragma once

#include <QFont>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QTabWidget>

#include <vector>

class QAbstractButton;
class QLabel;
class QWidget;

namespace quillmark::layout {

inline constexpr QSize kDesignSize{1087, 749};
// Below it the letters of the 11-pixel captions would no longer read.
inline constexpr double kFloor = 0.6;
// Room kept between the window's frame and the edges of the screen's free area.
inline constexpr int kScreenMargin = 8;

// The client size of the design at a factor.
QSize clientSizeAt(double factor);

// The factor and where the design's top left lies in the window's client area.
struct Scale {
    double factor = 1;
    QPoint origin;
    bool operator==(const Scale&) const = default;
};

// The largest factor at which the design fits a client area of that size (never under the
// floor), and the design centred in it; what is left over is the window's own colour.
Scale scaleFor(QSize client);
// The factor and origin the window lays out at now.
Scale scaleOf(const QWidget* widget);
// Lays every control of the window out at this scale.
void lay(QWidget* window, Scale scale);

// Where a window opens in the free area of its screen (without panels and taskbars), given the
// frame its system puts round the client area: at factor 1 if it fits with a margin, else at the
// largest factor that fits; centred, the title bar never above the area. At the floor what does
// not fit is the right and the bottom.
struct Placement {
    double factor;
    QRect client;  // in the screen's coordinates
};
Placement placeIn(QRect area, QMargins frame);
// The frame of a client rectangle.
inline QRect framed(QRect client, QMargins frame) { return client.marginsAdded(frame); }

// A value of the design at the factor in force for that widget's window.
int scaled(const QWidget* widget, int design);

// The design values of one control. Each setter keeps the value and lays it out at once.
void place(QWidget* widget, QRect design);  // in the parent's design coordinates
QRect designPlace(const QWidget* widget);   // empty when laid out by its parent
void setFont(QWidget* widget, const QFont& design);
void setIconSize(QAbstractButton* button, int design);
void setPicture(QLabel* label, const QString& path, QSize design);
// Lays a widget over the whole of its parent, `inset` design pixels in from the parent's edges,
// the parent's frame included; an inset never shrinks below a pixel.
void fill(QWidget* child, int inset = 0);

// A page control whose tabs keep the design's height at the factor: a style sizes a tab by its
// caption plus fixed padding, which would not follow it. A tab is as wide as the design's times
// the factor, or as its caption needs where that is wider.
class PageControl : public QTabWidget {
public:
    explicit PageControl(QWidget* parent);
};

}  // namespace quillmark::layout
