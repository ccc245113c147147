// SPDX-License-Identifier: GPL-3.0-or-later
// The window on the screens its users have: it opens inside the free area of the screen (above
// a 40-pixel taskbar), every control at the design's place times one factor, every toolbar
// button reachable and acting, every frame whole; dragged to another size or moved to a screen
// that changed, it lays the design out again. ctest runs it once per scale factor
// (QT_SCALE_FACTOR); each run takes the screens of its factor.
#include <QScreen>
#include <QStyle>
#include <QTabBar>

#include <map>

#include "frames.h"
#include "window_fixture.h"
#include "ui/window_layout.h"

using namespace quillmark;
using namespace quillmark::testing;

namespace {

constexpr int kTaskbar = 40;  // logical pixels, as Windows scales it

// A control's place in the window, in its logical pixels.
using Places = std::map<QString, QRect>;

// The controls whose place the design gives: every one the window names and shows, and the
// page tabs' left edge and height (a tab may be wider, for its caption); not the parts of the
// text areas (their scroll bars are the system's size), nor the find bar, which keeps clear of
// them, and its parts (laid out in a row by their captions).
Places placesIn(const QWidget* form) {
    Places places;
    const QWidget* findBar = form->findChild<QWidget*>(QStringLiteral("localizar"));
    for (const QWidget* widget : form->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (!widget->isVisible() || name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        if (widget == findBar || widget->parentWidget() == findBar) continue;
        places[name] = QRect(widget->mapTo(form, QPoint()), widget->size());
    }

    const auto* tabs = form->findChild<QTabBar*>();
    places[QStringLiteral("the page tabs")] = QRect(tabs->mapTo(form, QPoint()), QSize(1, tabs->height()));
    return places;
}

// The captions that do not fit their tab with the room the style keeps round them, and so are
// cut short.
QStringList cutCaptions(const QWidget* form) {
    QStringList cut;
    const auto* tabs = form->findChild<QTabBar*>();
    const int padding = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) + padding > tabs->tabRect(i).width())
            cut << tabs->tabText(i);
    return cut;
}

// What a control shows of itself: its place cut by each of its parents'.
QRect shownPart(const QWidget* widget, const QWidget* form) {
    QRect shown(widget->mapTo(form, QPoint()), widget->size());
    for (const QWidget* parent = widget->parentWidget(); parent && parent != form; parent = parent->parentWidget())
        shown &= QRect(parent->mapTo(form, QPoint()), parent->size());
    return shown;
}

// The states the window is looked at in, one after the other.
struct Step {
    const char* name;
    std::function<void(DrivenWindow&)> take;
};
const std::vector<Step>& steps() {
    static const std::vector<Step> all = {
        {"at start", [](DrivenWindow&) {}},
        {"notes 2 and 6 focused",
         [](DrivenWindow& w) {
             w.clickArea(w.note(2));
             w.clickArea(w.note(6));
         }},
        {"the editor open on note 3", [](DrivenWindow& w) { w.doubleClickArea(w.note(3)); }},
        {"the find bar on the editor",
         [](DrivenWindow& w) {
             QTest::keyClick(w.area(QStringLiteral("anotacao_max")), Qt::Key_F, Qt::ControlModifier);
             QTest::keyClicks(QApplication::focusWidget(), "x");
         }},
        {"the history page", [](DrivenWindow& w) { w.clickTab(2); }},
        {"the minimize button under the pointer",
         [](DrivenWindow& w) {
             QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
             QCoreApplication::sendEvent(w.find(QStringLiteral("minimizar")), &enter);
         }},
        {"the pointer gone from it",
         [](DrivenWindow& w) {
             QEvent leave(QEvent::Leave);
             QCoreApplication::sendEvent(w.find(QStringLiteral("minimizar")), &leave);
         }},
        {"the settings panel", [](DrivenWindow& w) { w.click(QStringLiteral("configuracoes")); }},
    };
    return all;
}

}  // namespace

class WindowScreensTest : public QObject {
    Q_OBJECT

    // Every step's places at the design's size, on a screen with room for it.
    std::vector<Places> design_;

    static double screenFactor() { return qApp->primaryScreen()->devicePixelRatio(); }

    // Starts a window in a fresh folder on a screen with this free area.
    static std::unique_ptr<DrivenWindow> started(QRect area) {
        auto window = std::make_unique<DrivenWindow>();
        window->workArea = area;
        if (!window->startActive()) qFatal("the window did not start");
        return window;
    }

    // Every place of `now` is the design's times the factor, from `origin`, within a pixel.
    static QStringList offDesign(const Places& design, const Places& now, double factor, QPointF origin) {
        QStringList off;
        for (const auto& [name, at] : design) {
            const auto found = now.find(name);
            if (found == now.end()) {
                off << name + " (not shown)";
                continue;
            }
            const QRect is = found->second;
            const auto within = [](double expected, int actual) { return std::abs(expected - actual) <= 1.0; };
            if (!within(origin.x() + at.left() * factor, is.left()) || !within(origin.y() + at.top() * factor, is.top()) ||
                !within(origin.x() + (at.left() + at.width()) * factor, is.left() + is.width()) ||
                !within(origin.y() + (at.top() + at.height()) * factor, is.top() + is.height()))
                off << QStringLiteral("%1 at %2,%3 %4x%5").arg(name).arg(is.x()).arg(is.y()).arg(is.width()).arg(is.height());
        }
        return off;
    }

    // The design's factor and origin in a client area of that size: the largest that fits,
    // centred.
    static std::pair<double, QPointF> fitIn(QSize client) {
        const double f = std::min(client.width() / 1087.0, client.height() / 749.0);
        return {f, QPointF((client.width() - 1087 * f) / 2, (client.height() - 749 * f) / 2)};
    }

    // Walks the steps on the window as it is, checking each against the design at its factor.
    void everyStepAtItsFactor(DrivenWindow& w) {
        for (std::size_t i = 0; i < steps().size(); ++i) {
            steps()[i].take(w);
            QCoreApplication::processEvents();  // the page control lays out what a step showed
            const auto [factor, origin] = fitIn(w.form->size());
            const QStringList off = offDesign(design_[i], placesIn(w.form.get()), factor, origin);
            QVERIFY2(off.isEmpty(), qPrintable(QStringLiteral("%1, factor %2: %3")
                                                   .arg(steps()[i].name)
                                                   .arg(factor)
                                                   .arg(off.join(", "))));
            for (const QWidget* widget : w.form->findChildren<QWidget*>()) {
                if (!widget->isVisible() || widget->objectName().startsWith(QLatin1String("qt_"))) continue;
                const QRect shown = shownPart(widget, w.form.get());
                QVERIFY2(shown.isEmpty() || w.form->rect().contains(shown),
                         qPrintable(widget->objectName() + " runs past the window, " + steps()[i].name));
            }
            QCOMPARE(cutCaptions(w.form.get()), QStringList());
            if (const auto* bar = w.find(QStringLiteral("localizar")); bar->isVisible()) {
                QVERIFY(std::abs(bar->height() - 30 * factor) <= 1);
                QVERIFY(std::abs(bar->x() - origin.x()) <= 1);
            }
            const frames::Seen seen = frames::framesSeen(w.form.get());
            QVERIFY2(seen.missing.isEmpty(), qPrintable(steps()[i].name + QStringLiteral(": ") + seen.missing.join(", ")));
        }
    }

private slots:
    void initTestCase() {
        for (std::size_t i = 0; i < steps().size(); ++i) {
            ScratchFolder folder;
            auto w = started(WindowUnderTest::kRoomyScreen);
            QCOMPARE(w->form->size(), QSize(1087, 749));
            for (std::size_t j = 0; j <= i; ++j) steps()[j].take(*w);
            QCoreApplication::processEvents();
            design_.push_back(placesIn(w->form.get()));
        }
    }

    void theWindowFitsTheScreen_data() {
        QTest::addColumn<QSize>("screen");  // in the screen's own pixels
        QTest::addColumn<double>("scale");
        const auto row = [](const char* name, QSize screen, double scale) {
            if (qFuzzyCompare(scale, screenFactor())) QTest::newRow(name) << screen << scale;
        };
        row("1366 x 768 laptop", {1366, 768}, 1);
        row("1280 x 720", {1280, 720}, 1);
        row("1024 x 768", {1024, 768}, 1);
        row("800 x 600", {800, 600}, 1);
        row("2560 x 1440", {2560, 1440}, 1);
        row("1920 x 1080 at 125 %", {1920, 1080}, 1.25);
        row("1920 x 1080 at 150 %", {1920, 1080}, 1.5);
        row("3840 x 2160 at 200 %", {3840, 2160}, 2);
        row("1920 x 1080 at 200 %", {1920, 1080}, 2);
    }
    // The window and every control inside the free area, at the design's places times the factor;
    // every toolbar button's centre reaches its button, and Salvar and Sair act.
    void theWindowFitsTheScreen() {
        QFETCH(QSize, screen);
        QFETCH(double, scale);
        const QSize logical = (QSizeF(screen) / scale).toSize();
        const QRect area(0, 0, logical.width(), logical.height() - kTaskbar);
        ScratchFolder folder;
        auto w = started(area);
        QWidget* form = w->form.get();

        const QRect framed = form->frameGeometry();
        QVERIFY2(area.contains(framed), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(framed.x()).arg(framed.y())
                                                       .arg(framed.width()).arg(framed.height())));
        const QSize frame = framed.size() - form->size();
        const bool roomy = area.width() >= 1087 + frame.width() && area.height() >= 749 + frame.height();
        if (roomy) {
            QCOMPARE(form->size(), QSize(1087, 749));
        } else {
            // The largest that fits: no more than the margin and a pixel left in one direction.
            QVERIFY(form->width() < 1087);
            QVERIFY(framed.width() >= area.width() - 2 * layout::kScreenMargin - 2 ||
                    framed.height() >= area.height() - 2 * layout::kScreenMargin - 2);
        }
        // Centred.
        QVERIFY(std::abs((framed.left() - area.left()) - (area.right() - framed.right())) <= 1);
        QVERIFY(std::abs((framed.top() - area.top()) - (area.bottom() - framed.bottom())) <= 1);

        everyStepAtItsFactor(*w);
        w->click(QStringLiteral("ok_conf"));  // the settings panel closed, the toolbar acts again
        w->clickTab(1);

        const QWidget* toolbar = w->find(QStringLiteral("Panel1"));
        for (QAbstractButton* button : toolbar->findChildren<QAbstractButton*>()) {
            if (!button->isVisible()) continue;
            const QPoint centre = button->mapTo(form, button->rect().center());
            QVERIFY2(form->childAt(centre) == button, qPrintable(button->objectName() + " is covered"));
            QVERIFY2(area.contains(form->mapToGlobal(centre)), qPrintable(button->objectName() + " is off the screen"));
        }
        const auto clickAt = [&](const QString& name) {
            const auto* button = w->find<QAbstractButton>(name);
            const QPoint centre = button->mapTo(form, button->rect().center());
            QWidget* under = form->childAt(centre);
            QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(form, centre));
        };
        w->note(1)->setText(u"escrita");
        clickAt(QStringLiteral("salvar"));
        QCOMPARE(ScratchFolder::bytesOf("data/1.nfl"), QByteArray("escrita"));
        clickAt(QStringLiteral("sair"));
        QVERIFY(!form->isVisible());
    }

    // Dragged smaller and larger, and maximized: the design at the largest factor that fits,
    // centred, the rest of the client area the window's own colour.
    void theDesignFollowsTheFrame_data() {
        QTest::addColumn<QSize>("client");
        QTest::newRow("narrower") << QSize(900, 749);
        QTest::newRow("lower") << QSize(1087, 600);
        QTest::newRow("smaller") << QSize(800, 560);
        QTest::newRow("the smallest") << QSize(652, 449);
        QTest::newRow("larger") << QSize(1500, 900);
        QTest::newRow("a whole 1920 x 1040 area") << QSize(1920, 1040);
    }
    void theDesignFollowsTheFrame() {
        QFETCH(QSize, client);
        ScratchFolder folder;
        auto w = started(WindowUnderTest::kRoomyScreen);
        w->form->resize(client);
        QCOMPARE(w->form->size(), client);
        everyStepAtItsFactor(*w);
        // The margins the design leaves are the window's colour.
        const QImage shown = w->form->grab().toImage();
        const QColor face = w->form->palette().color(QPalette::Window);
        const auto [factor, origin] = fitIn(client);
        const double ratio = shown.devicePixelRatio();
        if (origin.x() > 1)
            QCOMPARE(shown.pixelColor(QPoint(0, int(shown.height() / 2))), face);
        if (origin.y() > 1)
            QCOMPARE(shown.pixelColor(QPoint(int(shown.width() / 2), int((client.height() - 1) * ratio))), face);
        QVERIFY(factor > 0);
    }

    void theWindowCannotBeMadeSmallerThanTheFloor() {
        ScratchFolder folder;
        auto w = started(WindowUnderTest::kRoomyScreen);
        w->form->resize(300, 200);
        QCOMPARE(w->form->size(), layout::clientSizeAt(layout::kFloor));
    }

    // A laptop put on a smaller screen, a taskbar made larger: a window that no longer fits is
    // fitted again; one that still fits keeps its size.
    void aScreenThatChangesFitsTheWindowAgain() {
        ScratchFolder folder;
        auto w = started(WindowUnderTest::kRoomyScreen);
        QScreen* screen = w->form->screen();
        w->workArea = QRect(0, 0, 1366, 728);
        emit screen->availableGeometryChanged(w->workArea);
        QVERIFY(w->form->width() < 1087);
        QVERIFY(w->workArea.contains(w->form->frameGeometry()));
        const QSize fitted = w->form->size();
        w->workArea = WindowUnderTest::kRoomyScreen;
        emit screen->availableGeometryChanged(w->workArea);
        QCOMPARE(w->form->size(), fitted);
        everyStepAtItsFactor(*w);
    }

    // Below the floor the window keeps its title bar and its left edge in the area; only the right
    // and the bottom are cut off.
    void belowTheFloorOnlyTheRightAndBottomAreCut() {
        const QRect area(0, 0, 640, 440);
        const QMargins titleBar(8, 31, 8, 8);
        const layout::Placement placement = layout::placeIn(area, titleBar);
        QCOMPARE(placement.factor, layout::kFloor);
        QCOMPARE(placement.client.topLeft(), QPoint(titleBar.left(), titleBar.top()));
        const layout::Placement shifted = layout::placeIn(area.translated(100, 50), titleBar);
        QCOMPARE(shifted.client.topLeft(), QPoint(100 + titleBar.left(), 50 + titleBar.top()));
    }
};

QUILLMARK_WINDOW_TEST_MAIN(WindowScreensTest)
#include "window_screens_test.moc"
