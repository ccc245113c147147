// SPDX-License-Identifier: GPL-3.0-or-later
// Whether every side of every frame in view shows: each line of a frame, drawn as its style draws
// it at 100 %, must show in one whole device row or column at the window's scale factor.
#pragma once

#include <QFrame>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quillmark::testing::frames {

// QFrame::drawFrame is protected; a pointer to it taken through a class that makes it public is
// still a pointer to QFrame's member.
struct FrameDrawing : QFrame {
    using QFrame::drawFrame;
};

// One logical row or column of a frame: an edge, or the line itself.
struct Line {
    QString name;
    QPoint from;  // in the window's logical pixels
    QPoint step;  // (1, 0) along a row, (0, 1) down a column
    int length;

    bool isRow() const { return step.y() == 0; }
    QPoint at(int i) const { return from + step * i; }
};

// A box's four edges, less three pixels at each end where the styles round or join them; a
// line's middle row or column, where the styles draw it.
inline QList<Line> linesOf(const QFrame* frame, QRect r) {
    const QString name = frame->objectName();
    switch (frame->frameShape()) {
        case QFrame::HLine: return {{name, {r.left(), r.top() + r.height() / 2}, {1, 0}, r.width()}};
        case QFrame::VLine: return {{name, {r.left() + r.width() / 2, r.top()}, {0, 1}, r.height()}};
        default: {
            const int corner = 3;
            const int across = r.width() - 2 * corner;
            const int down = r.height() - 2 * corner;
            return {{name + " (top)", {r.left() + corner, r.top()}, {1, 0}, across},
                    {name + " (bottom)", {r.left() + corner, r.bottom()}, {1, 0}, across},
                    {name + " (left)", {r.left(), r.top() + corner}, {0, 1}, down},
                    {name + " (right)", {r.right(), r.top() + corner}, {0, 1}, down}};
        }
    }
}

// A point of a line and the colour the frame has there at 100 %.
struct Point {
    QPoint at;
    QRgb colour;
};

// The frame alone as its style draws it at 100 %, on a transparent ground.
inline QImage drawnAtOneToOne(QFrame* frame) {
    QImage image(frame->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    (frame->*&FrameDrawing::drawFrame)(&painter);
    return image;
}

// The points of a line that the frame draws opaque and no other control covers.
inline QList<Point> visiblePoints(const QWidget* window, const Line& line, const QFrame* frame, const QImage& alone) {
    const QPoint origin = frame->mapTo(window, QPoint(0, 0));
    QList<Point> points;
    for (int i = 0; i < line.length; ++i) {
        const QPoint p = line.at(i);
        const QRgb colour = alone.pixel(p - origin);
        if (window->childAt(p) == frame && qAlpha(colour) == 255) points.append({p, colour});
    }
    return points;
}

// Whether one device row (or column) among those the line's logical pixels cover holds, at
// every point, the colour the frame has there at 100 %. Along the line, each point is looked
// at in the device pixel that holds its centre.
inline bool shows(const Line& line, const QList<Point>& points, const QImage& shown, double factor) {
    const int at = line.isRow() ? line.from.y() : line.from.x();
    for (int across = int(std::floor(at * factor)); across < int(std::ceil((at + 1) * factor)); ++across) {
        const bool whole = std::all_of(points.begin(), points.end(), [&](const Point& point) {
            const int along = int(std::floor(((line.isRow() ? point.at.x() : point.at.y()) + 0.5) * factor));
            const QPoint device = line.isRow() ? QPoint(along, across) : QPoint(across, along);
            return shown.rect().contains(device) && shown.pixel(device) == point.colour;
        });
        if (whole) return true;
    }
    return false;
}

// The frames in view, sorted, and the lines among theirs that do not show.
struct Seen {
    QStringList inView;
    QStringList missing;
};
inline Seen framesSeen(QWidget* window) {
    const double factor = window->devicePixelRatio();
    // Drawn as the screen draws the window, at the screen's factor. (The offscreen screen's own
    // grab cuts a scaled window to its size at 100 %.)
    const QImage shown = window->grab().toImage();
    QStringList inView;
    QStringList missing;
    if (shown.size() != (QSizeF(window->size()) * factor).toSize()) missing << QStringLiteral("the window's picture");
    for (QFrame* frame : window->findChildren<QFrame*>()) {
        if (!frame->isVisible() || frame->frameShape() == QFrame::NoFrame || frame->frameWidth() == 0) continue;
        const QImage alone = drawnAtOneToOne(frame);
        const QRect place(frame->mapTo(window, QPoint(0, 0)), frame->size());
        bool seen = false;
        for (const Line& line : linesOf(frame, place)) {
            const QList<Point> points = visiblePoints(window, line, frame, alone);
            if (points.size() < 8) continue;  // covered, or drawn in nothing but corners
            seen = true;
            if (!shows(line, points, shown, factor)) missing << line.name;
        }
        if (seen) inView << frame->objectName();
    }
    inView.sort();
    return {inView, missing};
}

}  // namespace quillmark::testing::frames
