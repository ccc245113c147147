// SPDX-License-Identifier: GPL-3.0-or-later
// Accessible names: a picture button says nothing to a screen reader unless it is named, and Qt
// reads a hint (tooltip) only as a description.
#include "ui/accessibility.h"

#include <QAbstractButton>
#include <QWidget>

namespace quillmark {
namespace {

// The controls that have neither a text nor a hint, by object name.
struct Name {
    const char* control;
    const char* name;
};

const Name kNames[] = {
    {"Memo1", "Conversão de texto"},
    {"anotacao1", "Anotação 1"},
    {"anotacao2", "Anotação 2"},
    {"anotacao3", "Anotação 3"},
    {"anotacao4", "Anotação 4"},
    {"anotacao5", "Anotação 5"},
    {"anotacao6", "Anotação 6"},
    {"anotacao7", "Anotação 7"},
    {"anotacao8", "Anotação 8"},
    {"anotacao_max", "Anotação maximizada"},
    {"historico", "Histórico"},
    {"caminho_salvar", "Caminho para salvar o arquivo do conversor"},
    {"texto_divisor", "Separador de texto"},
    {"restaurar_aux", "Restaurar anotação maximizada"},  // never shown
    {"ortografia_aux", "Verificar ortografia"},  // never shown
    {"linha", "Linha"},
    {"coluna", "Coluna"},
    {"botoes_anotacoes", "Trocar de anotação"},
};

}  // namespace

void nameForAccessibility(QWidget* window) {
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() && !button->toolTip().isEmpty()) button->setAccessibleName(button->toolTip());
    }
    for (const Name& entry : kNames) {
        if (auto* control = window->findChild<QWidget*>(QString::fromLatin1(entry.control)))
            control->setAccessibleName(QString::fromUtf8(entry.name));
    }
}

}  // namespace quillmark
