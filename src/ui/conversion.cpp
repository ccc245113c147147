// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the conversion pad: case conversion, opening a file, the caret position display.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include <filesystem>

#include "textarea/TextArea.h"
#include "textarea/text_memory.h"
#include "textarea/text_rules.h"
#include "ui/dialogs.h"
#include "ui/fprin.h"

namespace quillmark {

void TForm1::connectConversion() {
    onClick(maiusculo, &TForm1::maiusculoClick);
    onClick(baixola, &TForm1::baixolaClick);
    onClick(mostra_linha, &TForm1::mostra_linhaClick);
    connect(Memo1, &TextArea::doubleClicked, this, [this] { guarded([this] { Memo1DblClick(); }); });
    connect(Memo1, &TextArea::keyDown, this, [this] { guarded([this] { Memo1KeyDown(); }); });
}

void TForm1::maiusculoClick() { Memo1->setText(text::toUpperAscii(Memo1->text(), text::reserveToSet)); }

void TForm1::baixolaClick() { Memo1->setText(text::toLowerAscii(Memo1->text(), text::reserveToSet)); }

void TForm1::Memo1DblClick() {
    const QString chosen = collaborators_.dialogs->openFile(this);
    if (!chosen.isEmpty()) Memo1->loadFromFile(std::filesystem::path(chosen.toStdU16String()));
}

void TForm1::showPosition() {
    const std::size_t start = area_ativa->selectionStart();
    const std::size_t line = area_ativa->lineOfChar(start);
    const std::size_t column = start - area_ativa->startOfLine(line);
    const std::size_t base = cont_zero->isChecked() ? 0 : cont_um->isChecked() ? 1 : SIZE_MAX;
    if (base == SIZE_MAX) return;
    linha->setText(QString::number(line + base));
    coluna->setText(QString::number(column + base));
}

void TForm1::Memo1KeyDown() {
    if (contador->isChecked()) showPosition();
}

void TForm1::mostra_linhaClick() { showPosition(); }

}  // namespace quillmark
