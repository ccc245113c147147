// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the settings panel and its files.
#include <QCheckBox>
#include <QFrame>
#include <QTabWidget>
#include <QToolButton>

#include "storage/data_folder.h"
#include "textarea/TextArea.h"
#include "ui/dialogs.h"
#include "ui/fprin.h"
#include "ui/window_layout.h"

namespace quillmark {
namespace {

QFont memoFont(const QString& family, int points) {
    QFont font(family);
    font.setPointSize(points);
    font.setStyleStrategy(QFont::ForceOutline);  // as the window's own font: no bitmap faces
    return font;
}

}  // namespace

void TForm1::connectSettings() {
    onClick(configuracoes, &TForm1::configuracoesClick);
    onClick(abrir_caminho, &TForm1::abrir_caminhoClick);
    onClick(ok_conf, &TForm1::ok_confClick);
}

void TForm1::configuracoesClick() {
    PageControl1->setCurrentIndex(0);
    panel_configuracoes->show();
    Panel1->setEnabled(false);
    Memo1->setReadOnly(true);
    // The pages stop responding but their tabs can still be chosen and looked at.
    TabSheet2->setEnabled(false);
    TabSheet3->setEnabled(false);
}

void TForm1::abrir_caminhoClick() {
    const QString chosen = collaborators_.dialogs->chooseFile(this, lastChosenPath_);
    if (chosen.isEmpty()) return;
    lastChosenPath_ = chosen;
    caminho_salvar->setText(chosen.toStdU16String());
}

void TForm1::ok_confClick() {
    std::vector<AreaFile> files;
    if (!caminho_salvar->text().empty()) files.push_back({caminho_salvar, std::string(storage::kSavePathFile)});
    if (!texto_divisor->text().empty()) files.push_back({texto_divisor, std::string(storage::kDividerFile)});
    if (!restaurar_aux->locked()) restaurar_aux->setText(restaurar->isChecked() ? u"s" : u"n");
    files.push_back({restaurar_aux, std::string(storage::kRestoreFile)});
    // A settings file that cannot be written is reported once the panel is closed: the panel
    // has no other way out, and the toolbar holds Sair.
    const ErrorReport report = saveAreas(files);
    if (contador->isChecked()) {
        layout::setFont(Memo1, memoFont(QStringLiteral("Courier New"), 10));
        painel_coordenadas->show();
    } else {
        layout::setFont(Memo1, memoFont(QStringLiteral("MS Sans Serif"), 11));
        painel_coordenadas->hide();
    }
    panel_configuracoes->hide();
    Panel1->setEnabled(true);
    Memo1->setReadOnly(false);
    TabSheet2->setEnabled(true);
    TabSheet3->setEnabled(true);
    reportErrors(report);
}

}  // namespace quillmark
