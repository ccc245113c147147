// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the history log: stamped entries, the refusal to repeat a note, lock and unlock.
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "storage/data_folder.h"
#include "textarea/TextArea.h"
#include "ui/clock.h"
#include "ui/fprin.h"

namespace quillmark {
namespace {

// 71 low lines and a lone CR, which the area does not show.
const std::u16string kSeparator = std::u16string(71, u'_') + u'\r';

}  // namespace

void TForm1::connectHistory() {
    onClick(salvar_historico, &TForm1::salvar_historicoClick);
    onClick(destravado, &TForm1::destravadoClick);
    onClick(travado, &TForm1::travadoClick);
}

void TForm1::salvar_historicoClick() {
    if (area_ativa->text().empty()) return message(QStringLiteral("Nenhuma anotação para salvar!"));
    if (area_ativa == ultima_no_historico)
        return message(QStringLiteral(
            "Esta anotação foi a última a ser salva, portanto não será salva novamente."));
    historico->refuseIfLocked();  // before anything is appended
    // One reading of the clock: the date and the time of the stamp belong to the same moment.
    const QDateTime now = collaborators_.clock->now();
    const std::u16string stamp = platform::formatStamp({now.date().year(), now.date().month(), now.date().day()},
                                                       {now.time().hour(), now.time().minute(), now.time().second()},
                                                       regional_);
    // An entry that cannot be stored whole is taken back, so that the area keeps matching its
    // file: a retry then adds it once, and no lone separator is left for a later save.
    const std::size_t before = historico->size();
    try {
        historico->appendLine(kSeparator);
        historico->appendLine(stamp);
        historico->appendLinesOf(*area_ativa);
        saveArea(historico, storage::kHistoryFile);
    } catch (...) {
        historico->takeBackAppended(before);
        throw;
    }
    ultima_no_historico = area_ativa;
    if (!timer_salvo->isActive()) timer_salvo->start();  // a running timer keeps its tick
    panel_hist->show();
}

void TForm1::destravadoClick() {
    historico->refuseIfLocked();  // a history that could not be read is never edited nor written
    historico->setReadOnly(false);
    travado->show();
    destravado->hide();
    alerta_hist->show();
}

void TForm1::travadoClick() {
    saveArea(historico, storage::kHistoryFile);
    historico->setReadOnly(true);
    destravado->show();
    travado->hide();
    alerta_hist->hide();
}

}  // namespace quillmark
