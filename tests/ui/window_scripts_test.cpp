// SPDX-License-Identifier: GPL-3.0-or-later
// Scripts in a note at the screen's scale factor, which ctest sets (QT_SCALE_FACTOR) to 1, 1.25,
// 1.5, 1.75 and 2 in turn: a line with Thai keeps the rows' grid.
#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

constexpr int kMargin = 4;  // the area's, left of its text

}  // namespace

class WindowScriptsTest : public DrivenWindowTest {
    Q_OBJECT

    TextArea* area() const { return note(1); }

private slots:
    // The Latin letters of a line with Thai stand where they stand in a line without it: the
    // fallback font's taller ascent moves no baseline off the grid.
    void aLineWithThaiKeepsTheRowsGrid() {
        TextArea* a = area();
        a->clearFocus();
        const auto row = [&](const QString& content) {
            // The fifth row: at every factor of the test it starts on a whole device pixel.
            a->setText((QString("\r\n\r\n\r\n\r\n") + content).toStdU16String());
            a->setCaret(a->size() - std::size_t(content.size()) + 3);
            const QRect caret = a->caretRect();
            const QImage shown = a->viewport()->grab().toImage();
            const double ratio = shown.devicePixelRatio();
            return shown.copy(QRectF(kMargin * ratio, caret.top() * ratio, (caret.left() - kMargin) * ratio,
                                     caret.height() * ratio)
                                  .toRect());
        };
        const QImage latin = row("xyz abc");
        const QImage thai = row(u8"xyz ภาษาไทย");
        QCOMPARE(thai, latin);
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowScriptsTest)
#include "window_scripts_test.moc"
