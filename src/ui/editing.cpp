// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the toolbar's editing commands, and save and exit.
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include "storage/data_folder.h"
#include "storage/errors.h"
#include "textarea/TextArea.h"
#include "ui/dialogs.h"
#include "ui/find_bar.h"
#include "ui/fprin.h"
#include "ui/stored_areas.h"

namespace quillmark {
namespace {

const std::u16string kDefaultDivider(100, u'-');
constexpr std::u16string_view kDividerEnd = u"\r";  // the one-CR line that closes a divider
constexpr std::u16string_view kTopicMarker = u"---> ";

}  // namespace

void TForm1::connectEditing() {
    onClick(limpar, &TForm1::limparClick);
    onClick(colar, &TForm1::colarClick);
    onClick(recortar, &TForm1::recortarClick);
    onClick(copiar, &TForm1::copiarClick);
    onClick(divide, &TForm1::divideClick);
    onClick(topico, &TForm1::topicoClick);
    onClick(salvar, &TForm1::salvarClick);
    onClick(sair, &TForm1::sairClick);
    connect(timer_salvo, &QTimer::timeout, this, [this] { guarded([this] { timer_salvoTimer(); }); });
}

TextArea* TForm1::target() const {
    if (!editorInFront()) return area_ativa;
    nota_maximizada->refuseIfLocked();  // the editor shows a locked note: nothing may change it
    return anotacao_max;
}

TextArea* TForm1::findTarget() const {
    // The history's page has no editing command; its one area is what a search there looks in.
    if (PageControl1->currentIndex() == 2) return historico;
    return editorInFront() ? anotacao_max : area_ativa;
}

void TForm1::findEverywhere() {
    localizar->openEverywhere(
        [this] {
            // A note open in the editor is searched as the editor shows it.
            std::vector<FindBar::Place> places;
            for (int n = 1; n <= 8; ++n)
                places.push_back({editorOpen() && nota_maximizada == anotacao[n] ? anotacao_max : anotacao[n],
                                  QStringLiteral("Anotação %1").arg(n)});
            places.push_back({Memo1, QStringLiteral("Conversão de texto")});
            places.push_back({historico, QStringLiteral("Histórico")});
            return places;
        },
        [this](TextArea* area, const text::Match& match) {
            guarded([&] { goToFound(area, match.start, match.end); });
        });
}

void TForm1::goToFound(TextArea* area, std::size_t start, std::size_t end) {
    int note = 0;
    for (int n = 1; n <= 8; ++n)
        if (area == anotacao[n] || (area == anotacao_max && nota_maximizada == anotacao[n])) note = n;
    PageControl1->setCurrentIndex(area == Memo1 ? 0 : area == historico ? 2 : 1);
    TextArea* shown = area;
    if (note != 0 && editorInFront()) {
        if (nota_maximizada != anotacao[note]) a[note]->click();
        shown = anotacao_max;
    } else if (note != 0) {
        shown = anotacao[note];
    }
    shown->setFocus(Qt::MouseFocusReason);
    // Leaving or entering the editor moves the note's text between the two as it is: the match
    // stays where it was found.
    shown->setSelection(start, end - start);
}

void TForm1::limparClick() { target()->setText(u""); }

void TForm1::colarClick() { target()->pasteFromClipboard(); }

void TForm1::recortarClick() {
    TextArea* area = target();
    if (area->text().empty()) return message(QStringLiteral("Não há texto para recortar!"));
    area->selectAll();
    area->cutToClipboard();
}

void TForm1::copiarClick() {
    // The whole text goes to the clipboard and stays as it is, lone CRs included: no cut and
    // paste back, which would turn them into line breaks or lose the text to a busy clipboard.
    TextArea* area = target();
    if (area->text().empty()) return message(QStringLiteral("Não há texto para copiar!"));
    area->selectAll();
    area->copy();
    area->moveCaretToEnd();
}

void TForm1::divideClick() {
    TextArea* area = target();
    const std::u16string_view divider = texto_divisor->text();
    area->appendLine(divider.empty() ? kDefaultDivider : divider);
    area->appendLine(kDividerEnd);
}

void TForm1::topicoClick() { target()->appendLine(kTopicMarker); }

void TForm1::salvarClick() {
    if (editorInFront()) writeBack();
    if (PageControl1->currentIndex() != 0) {
        // Every note is tried: one that fails stops no other.
        const ErrorReport report = saveAreas(withRecoveredHistory(kNotes));
        if (report.failed.isEmpty()) {
            if (!timer_salvo->isActive()) timer_salvo->start();  // a running timer keeps its tick
            panel_salvo->show();
        }
        reportErrors(report);
        return;
    }
    const std::u16string path(caminho_salvar->text());
    // A write that fails says which file, as every other failed save does.
    const auto saveTo = [this](const std::filesystem::path& file, const std::string& name) {
        try {
            Memo1->saveToFile(file);
        } catch (const storage::FileError& error) {
            throw storage::FileError(namingFile(error.what(), name));
        }
    };
    if (!path.empty()) {
        saveTo(std::filesystem::path(path), QString::fromStdU16String(path).toStdString());
        message(QStringLiteral("Arquivo salvo em ") + QString::fromStdU16String(path));
    } else {
        saveTo(std::filesystem::path(storage::kDefaultPadFile), std::string(storage::kDefaultPadFile));
        message(QStringLiteral("Arquivo salvo na mesma pasta do aplicativo!"));
    }
}

void TForm1::timer_salvoTimer() {
    panel_salvo->hide();
    panel_hist->hide();
    timer_salvo->stop();
}

void TForm1::sairClick() {
    if (editorInFront()) writeBack();
    close();
}

}  // namespace quillmark
