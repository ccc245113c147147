// SPDX-License-Identifier: GPL-3.0-or-later
// Frames and one-pixel lines at the screen's scale factor, which ctest sets (QT_SCALE_FACTOR) to
// 1, 1.25, 1.5, 1.75 and 2 in turn: every line of every frame shown shows at that factor in the
// colours it has at 100 %. At 1.5 the text areas' frames were gone.
#include <QFrame>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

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
QList<Line> linesOf(const QFrame* frame, QRect r) {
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

}  // namespace

class WindowScaleTest : public DrivenWindowTest {
    Q_OBJECT

    // The frame alone as its style draws it at 100 %, on a transparent ground.
    static QImage drawnAtOneToOne(QFrame* frame) {
        QImage image(frame->size(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(1);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        (frame->*&FrameDrawing::drawFrame)(&painter);
        return image;
    }

    // The points of a line that the frame draws opaque and no other control covers.
    QList<Point> visiblePoints(const Line& line, const QFrame* frame, const QImage& alone) const {
        const QPoint origin = frame->mapTo(w->form.get(), QPoint(0, 0));
        QList<Point> points;
        for (int i = 0; i < line.length; ++i) {
            const QPoint p = line.at(i);
            const QRgb colour = alone.pixel(p - origin);
            if (w->form->childAt(p) == frame && qAlpha(colour) == 255) points.append({p, colour});
        }
        return points;
    }

    // Whether one device row (or column) among those the line's logical pixels cover holds, at
    // every point, the colour the frame has there at 100 %. Along the line, each point is looked
    // at in the device pixel that holds its centre.
    static bool shows(const Line& line, const QList<Point>& points, const QImage& shown, double factor) {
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

    // Every frame in view is one of `expected`, and each of its lines shows.
    void framesShow(QStringList expected) {
        const double factor = w->form->devicePixelRatio();
        // Drawn as the screen draws the window, at the screen's factor. (The offscreen screen's own
        // grab cuts a scaled window to its size at 100 %.)
        const QImage shown = w->form->grab().toImage();
        QCOMPARE(shown.size(), (QSizeF(w->form->size()) * factor).toSize());
        QStringList inView;
        QStringList missing;
        for (QFrame* frame : w->form->findChildren<QFrame*>()) {
            if (!frame->isVisible() || frame->frameShape() == QFrame::NoFrame || frame->frameWidth() == 0) continue;
            const QImage alone = drawnAtOneToOne(frame);
            const QRect place(frame->mapTo(w->form.get(), QPoint(0, 0)), frame->size());
            bool seen = false;
            for (const Line& line : linesOf(frame, place)) {
                const QList<Point> points = visiblePoints(line, frame, alone);
                if (points.size() < 8) continue;  // covered, or drawn in nothing but corners
                seen = true;
                if (!shows(line, points, shown, factor)) missing << line.name;
            }
            if (seen) inView << frame->objectName();
        }
        inView.sort();
        expected.sort();
        QCOMPARE(inView, expected);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("gone at %1: %2").arg(factor).arg(missing.join(", "))));
    }

private slots:
    void notesFramesShow() {
        framesShow({"anotacao1", "anotacao2", "anotacao3", "anotacao4", "anotacao5", "anotacao6", "anotacao7",
                    "anotacao8"});
    }
    void editorFramesShow() {
        w->doubleClickArea(note(3));
        QVERIFY(shown("painel_max"));
        framesShow({"painel_max", "anotacao_max"});
    }
    void padAndSettingsFramesAndLineShow() {
        w->click("configuracoes");
        QVERIFY(shown("panel_configuracoes"));
        framesShow({"Memo1", "panel_configuracoes", "caminho_salvar", "texto_divisor", "divisoria"});
    }
    void historyFrameShows() {
        w->clickTab(2);
        framesShow({"historico"});
    }
    void savedNoticeFrameShows() {
        w->click("salvar");
        QVERIFY(shown("panel_salvo"));
        framesShow({"anotacao1", "anotacao2", "anotacao3", "anotacao4", "anotacao5", "anotacao6", "anotacao7",
                    "anotacao8", "panel_salvo"});
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowScaleTest)
#include "window_scale_test.moc"
