// TForm1: the page handlers and the state of the maximized editor.
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QTabWidget>
#include <QToolButton>

#include "textarea/TextArea.h"
#include "ui/fprin.h"

namespace quillmark {

bool TForm1::editorOpen() const { return !painel_max->isHidden(); }

bool TForm1::editorInFront() const { return editorOpen() && PageControl1->currentIndex() == 1; }

void TForm1::writeBack() { nota_maximizada->setText(anotacao_max->text()); }

void TForm1::closeEditor() {
    writeBack();
    painel_max->hide();
    botoes_anotacoes->hide();
    salvar_historico->show();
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

}  // namespace quillmark
