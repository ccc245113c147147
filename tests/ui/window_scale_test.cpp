// SPDX-License-Identifier: GPL-3.0-or-later
// Frames and one-pixel lines at the screen's scale factor, which ctest sets (QT_SCALE_FACTOR) to
// 1, 1.25, 1.5, 1.75 and 2 in turn: every line of every frame shown shows at that factor in the
// colours it has at 100 %. At 1.5 the text areas' frames were gone.
#include "frames.h"
#include "window_fixture.h"

using namespace quillmark;
using namespace quillmark::testing;

class WindowScaleTest : public DrivenWindowTest {
    Q_OBJECT

    // Every frame in view is one of `expected`, and each of its lines shows.
    void framesShow(QStringList expected) {
        const frames::Seen seen = frames::framesSeen(w->form.get());
        expected.sort();
        QCOMPARE(seen.inView, expected);
        QVERIFY2(seen.missing.isEmpty(), qPrintable(QStringLiteral("gone at %1: %2")
                                                        .arg(w->form->devicePixelRatio())
                                                        .arg(seen.missing.join(", "))));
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
