// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the page handlers, the active text area and the state of the maximized editor.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "textarea/TextArea.h"
#include "textarea/text_memory.h"
#include "ui/fprin.h"

namespace quillmark {

void TForm1::connectPages() {
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm1::pageChanged);
    connect(Memo1, &TextArea::entered, this, [this] { guarded([this] { Memo1Enter(); }); });
}

void TForm1::pageChanged(int index) {
    // Qt has moved the focus into the page brought forward only when it was inside the page left
    // (a change by the keyboard, not by a click on a tab); it then goes to the page's first area.
    // This is decided before the page handler runs: closing the editor moves the focus away.
    const QWidget* focus = QApplication::focusWidget();
    const bool byKeyboard = focus != nullptr && PageControl1->widget(index)->isAncestorOf(focus);
    guarded([&] {
        if (index == 0) TabSheet1Show();
        if (index == 1) TabSheet2Show();
        if (index == 2) TabSheet3Show();
    });
    if (byKeyboard) firstArea(index)->setFocus(Qt::TabFocusReason);
}

TextArea* TForm1::firstArea(int page) const {
    if (page == 0) return Memo1;
    if (page == 2) return historico;
    return editorOpen() ? anotacao_max : anotacao[1];  // the notes under the editor take no focus
}

bool TForm1::editorOpen() const { return !painel_max->isHidden(); }

bool TForm1::editorInFront() const { return editorOpen() && PageControl1->currentIndex() == 1; }

void TForm1::writeBack() {
    // The editor is read-only on a locked note, so there is nothing to take back; and leaving
    // must never fail on it.
    if (!nota_maximizada->locked()) nota_maximizada->setText(text::copyToSet(anotacao_max->text()));
}

void TForm1::closeEditor() {
    writeBack();
    // The focus must not fall on a note by itself: that would make it the active area.
    if (anotacao_max->hasFocus()) PageControl1->tabBar()->setFocus();
    painel_max->hide();
    botoes_anotacoes->hide();
    salvar_historico->show();
    setNotesReachable(true);
}

void TForm1::TabSheet1Show() {
    maiusculo->show();
    baixola->show();
    for (QToolButton* button : {salvar_historico, travado, destravado}) button->hide();
    area_ativa = Memo1;
    for (QToolButton* button : {limpar, colar, recortar, copiar, salvar, divide, topico}) button->show();
    if (contador->isChecked()) painel_coordenadas->show();
    botoes_anotacoes->hide();
}

void TForm1::TabSheet2Show() {
    for (QToolButton* button : {maiusculo, baixola, travado, destravado}) button->hide();
    area_ativa = anotacao[1];
    for (QToolButton* button : {limpar, colar, recortar, copiar, salvar, divide, topico}) button->show();
    painel_coordenadas->hide();
    if (editorOpen()) {
        if (restaurar->isChecked())
            closeEditor();
        else
            botoes_anotacoes->show();
    }
    salvar_historico->setVisible(!editorOpen());
}

void TForm1::TabSheet3Show() {
    for (QToolButton* button : {maiusculo, baixola, salvar_historico, travado}) button->hide();
    destravado->show();
    historico->setReadOnly(true);  // the history is locked again each time its page is entered
    alerta_hist->hide();
    for (QToolButton* button : {limpar, colar, recortar, copiar, salvar, divide, topico}) button->hide();
    painel_coordenadas->hide();
    botoes_anotacoes->hide();
}

void TForm1::Memo1Enter() { area_ativa = Memo1; }



}  // namespace quillmark
