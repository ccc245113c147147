// SPDX-License-Identifier: GPL-3.0-or-later
// The window's letters and captions in the faces the system gives. On Windows they are drawn as
// its own platform draws them (its faces and font engine, not the offscreen platform's): under
// Wine a stand-in for "MS Sans Serif" once drew no 11-pixel "I".
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSet>

#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

// What notes in Portuguese are written with.
const QString kLetters = QStringLiteral(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    "ÀÁÂÃÇÉÊÍÓÔÕÚàáâãçéêíóôõú");

bool leavesInk(const QFont& font, QChar letter) {
    const QFontMetrics metrics(font);
    QImage image(2 * metrics.maxWidth() + 8, 2 * metrics.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, metrics.height(), QString(letter));
    painter.end();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
    return false;
}

QString describe(const QString& use, const QFont& font) {
    const QString size = font.pixelSize() > 0 ? QStringLiteral("%1 px").arg(font.pixelSize())
                                              : QStringLiteral("%1 pt").arg(font.pointSizeF());
    return QStringLiteral("%1: %2 %3%4 (drawn in %5)")
        .arg(use, font.family(), size, font.bold() ? QStringLiteral(" bold") : QString(), QFontInfo(font).family());
}

}  // namespace

class WindowFontsTest : public QObject {
    Q_OBJECT

private slots:
    void everyLetterLeavesInk_data() {
        QTest::addColumn<QFont>("font");
        QSet<QString> seen;
        const auto add = [&](const QString& use, const QFont& font) {
            if (seen.contains(font.key())) return;
            seen.insert(font.key());
            QTest::newRow(qPrintable(describe(use, font))) << font;
        };

        ScratchFolder folder;
        QDir().mkpath(QStringLiteral("data/conf"));
        WindowUnderTest window;
        window.create();
        add(QStringLiteral("window"), window.form->font());
        for (const QWidget* widget : window.form->findChildren<QWidget*>())
            add(QStringLiteral("window"), widget->font());
        // The pad's two fonts, set by OK on the settings panel.
        auto* counter = window.find<QAbstractButton>(QStringLiteral("contador"));
        for (const bool shown : {true, false}) {
            counter->setChecked(shown);
            window.find<QAbstractButton>(QStringLiteral("ok_conf"))->click();
            add(QStringLiteral("pad"), window.area(QStringLiteral("Memo1"))->font());
        }
        add(QStringLiteral("message box"), QApplication::font("QMessageBox"));
        add(QStringLiteral("tooltip"), QApplication::font("QTipLabel"));
    }
    void everyLetterLeavesInk() {
        QFETCH(QFont, font);
        QString blank;
        for (const QChar letter : kLetters)
            if (!leavesInk(font, letter)) blank += letter;
        QVERIFY2(blank.isEmpty(), qPrintable("drawn without ink: " + blank));
    }

    void everyCaptionFits_data() {
        QTest::addColumn<QSize>("client");  // the window dragged to that size; empty: as it opens
        QTest::newRow("at the design's size") << QSize();
        QTest::newRow("as small as it gets") << QSize(652, 449);
        QTest::newRow("an 800 x 600 screen's") << QSize(733, 505);
        QTest::newRow("larger") << QSize(1500, 1000);
    }
    // Every caption fits its control in the face the system gives, at every size of the window:
    // none is cut short.
    void everyCaptionFits() {
        QFETCH(QSize, client);
        ScratchFolder folder;
        QDir().mkpath(QStringLiteral("data/conf"));
        WindowUnderTest window;
        QVERIFY(window.start());
        if (client.isValid()) window.form->resize(client);
        // Windows draws the window in Microsoft Sans Serif, whose widths are those of MS Sans
        // Serif; a stand-in of other widths (Wine's Tahoma) says nothing of what a user sees.
        const QString face = QFontInfo(window.form->font()).family();
        if (underWine() && face != QStringLiteral("Microsoft Sans Serif"))
            QSKIP(qPrintable("the captions are measured in Microsoft Sans Serif, not in " + face));
        QStringList cut;
        int captions = 0;
        for (QWidget* widget : window.form->findChildren<QWidget*>()) {
            QString text;
            QRect room;
            if (auto* box = qobject_cast<QCheckBox*>(widget)) {
                QStyleOptionButton option;
                option.initFrom(box);
                text = box->text();
                room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
                QStyleOptionButton option;
                option.initFrom(radio);
                text = radio->text();
                room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                text = label->text();
                room = label->contentsRect();
            }
            if (text.isEmpty()) continue;
            ++captions;
            const QFontMetrics metrics(widget->font());
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                if (metrics.horizontalAdvance(line) <= room.width()) continue;
                cut << QStringLiteral("%1 \"%2\": %3 of %4 px in %5")
                           .arg(widget->objectName(), line)
                           .arg(metrics.horizontalAdvance(line))
                           .arg(room.width())
                           .arg(QFontInfo(widget->font()).family());
            }
        }
        QVERIFY(captions >= 8);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowFontsTest)
#include "window_fonts_test.moc"
