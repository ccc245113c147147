// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the notes board (focus layout), the maximized note editor and the note switcher.
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QToolButton>

#include "textarea/TextArea.h"
#include "textarea/text_memory.h"
#include "ui/board.h"
#include "ui/fprin.h"
#include "ui/window_layout.h"

namespace quillmark {
namespace {

using namespace board;

void place(TextArea* note, int left, int width, bool scrollBar) {
    const QRect design = layout::designPlace(note);
    layout::place(note, QRect(left, design.top(), width, design.height()));
    note->setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

}  // namespace

void TForm1::connectNotes() {
    for (int n = 1; n <= 8; ++n) {
        connect(anotacao[n], &TextArea::entered, this, [this, n] { guarded([this, n] { anotacaoEnter(n); }); });
        connect(anotacao[n], &TextArea::doubleClicked, this, [this, n] { guarded([this, n] { anotacaoDblClick(n); }); });
        connect(a[n], &QToolButton::clicked, this, [this, n] { commandOnceStarted([this, n] { aClick(n); }); });
    }
    connect(anotacao_max, &TextArea::doubleClicked, this, [this] { guarded([this] { anotacao_maxDblClick(); }); });
}

void TForm1::anotacaoEnter(int n) {
    area_ativa = anotacao[n];
    for (int other = 1; other <= 8; ++other)
        setBackground(anotacao[other], other == n ? QPalette::Base : QPalette::Window);
    // The focused note becomes the wide one of its row; the other rows stay as they are.
    if (n <= 4) {
        place(anotacao[n], 1, kWideWidth, true);
        place(anotacao[n + 4], kRightNarrowLeft, kNarrowWidth, false);
    } else {
        place(anotacao[n], kRightWideLeft, kWideWidth, true);
        place(anotacao[n - 4], 1, kNarrowWidth, false);
    }
}

void TForm1::anotacaoDblClick(int n) {
    maximiza();
    a[n]->setIcon(picture(QStringLiteral("%1_e").arg(kDigitNames[n])));
}

void TForm1::maximiza() {
    clareia_botoes();
    painel_max->show();
    showInEditor(area_ativa);
    botoes_anotacoes->show();
    salvar_historico->hide();
    // Typing goes into what the user sees, and Tab does not reach the notes underneath.
    setNotesReachable(false);
    anotacao_max->setFocus(Qt::OtherFocusReason);
}

void TForm1::clareia_botoes() {
    for (int n = 1; n <= 8; ++n) a[n]->setIcon(picture(QStringLiteral("%1_c").arg(kDigitNames[n])));
}

void TForm1::aClick(int n) {
    clareia_botoes();
    a[n]->setIcon(picture(QStringLiteral("%1_e").arg(kDigitNames[n])));
    writeBack();
    showInEditor(anotacao[n]);
    area_ativa = anotacao[n];
}

void TForm1::showInEditor(TextArea* note) {
    nota_maximizada = nullptr;  // the editor takes the note's text: nothing its journal must hear
    anotacao_max->setText(text::copyToSet(note->text()));
    // A locked note is read-only in the editor too, which shows why.
    anotacao_max->setReadOnly(note->locked());
    anotacao_max->setPlaceholderText(note->lockReason());
    nota_maximizada = note;
    editorBound();
}

void TForm1::anotacao_maxDblClick() { closeEditor(); }

void TForm1::setNotesReachable(bool reachable) {
    for (int n = 1; n <= 8; ++n) anotacao[n]->setFocusPolicy(reachable ? Qt::StrongFocus : Qt::NoFocus);
}

}  // namespace quillmark
