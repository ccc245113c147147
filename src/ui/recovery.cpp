// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the recovery journals. Every change of the pad, the notes (the editor's going to the
// note it edits) and the history is queued for its journal; a successful write of the area's
// stored file starts the journal again. At start, before the journals are started, what a
// journal left by a run that did not end normally holds goes back into its area as unsaved
// text, or, where the stored file changed since or cannot be read, into a copy beside it.
#include <QLabel>
#include <QStringList>

#include <filesystem>
#include <future>
#include <map>

#include "platform/append_file.h"
#include "platform/platform.h"
#include "storage/data_folder.h"
#include "storage/errors.h"
#include "storage/text_file.h"
#include "textarea/TextArea.h"
#include "text/characters.h"
#include "textarea/text_rules.h"
#include "ui/fprin.h"
#include "ui/stored_areas.h"

namespace quillmark {
namespace {

namespace journal = storage::journal;

// The largest journal of a full area: its text whole, then records until they outgrow it twice
// over, and the one record that did, each character two bytes. Anything larger is not one of
// ours, and is not read at all.
constexpr std::size_t kMaxJournalBytes = 3 * (2 * TextArea::kCapacity) + (std::size_t{1} << 20);

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// What the user calls an area.
QString label(std::string_view area) {
    if (area == "Memo1") return QStringLiteral("Conversão de texto");
    if (area == "historico") return QStringLiteral("Histórico");
    return QStringLiteral("Anotação %1").arg(fromUtf8(area.substr(std::string_view("anotacao").size())));
}

// What the next start reads back from a stored file written from `text`: reading makes every
// break but CR LF a CR LF (a divider's lone CR, a history separator's, a lone LF), and the file
// holds an unpaired surrogate as U+FFFD. (An area never holds U+0000.)
journal::AsLoaded identifyAsLoaded(std::u16string_view text) {
    const std::size_t n = text.size();
    // Calls `changed(at, instead)` for each character that reading gives back as `instead`.
    const auto scan = [&](auto changed) {
        for (std::size_t i = 0; i < n; ++i) {
            const char16_t c = text[i];
            if (c == text::CR && i + 1 < n && text[i + 1] == text::LF) {
                ++i;
            } else if (c == text::CR || c == text::LF) {
                changed(i, text::CRLF);
            } else if (text::isHighSurrogate(c) && i + 1 < n && text::isLowSurrogate(text[i + 1])) {
                ++i;
            } else if (text::isHighSurrogate(c) || text::isLowSurrogate(c)) {
                changed(i, std::u16string_view(&text::kReplacement, 1));
            }
        }
    };
    std::size_t length = n;
    bool same = true;
    scan([&](std::size_t, std::u16string_view instead) {
        length += instead.size() - 1;
        same = false;
    });
    if (same) return {journal::identify(text), true};
    journal::Identifier identifier(length);
    std::size_t from = 0;
    scan([&](std::size_t at, std::u16string_view instead) {
        identifier.add(text.substr(from, at - from));
        identifier.add(instead);
        from = at + 1;
    });
    identifier.add(text.substr(from));
    return {identifier.finish(), false};
}

}  // namespace

// What the recovery at start found, for one message and one error box.
struct TForm1::Recovery {
    QStringList recovered;  // the labels of the areas that took back their unsaved text
    QStringList notes;      // copies made and journals kept aside, one line each
    ErrorReport failed;
};

void TForm1::startJournals() {
    for (TextArea* changing : {Memo1, anotacao[1], anotacao[2], anotacao[3], anotacao[4], anotacao[5], anotacao[6],
                               anotacao[7], anotacao[8], historico, anotacao_max}) {
        changing->setChangeListener([this, changing](const TextChange& change, const TextArea& after) {
            sessionEnded_ = false;  // typed after the session-end save: a later close is an ordinary one
            const int id = journalOf(changing);
            if (id < 0) return;
            if (change.whole)
                journals_->replaced(id, change.inserted);
            else
                journals_->change(id, change.position, change.removed, change.inserted, after.size(),
                                  [&after] { return after.text(); });
        });
    }
    // Only the program that holds the folder's lock may read or write its journals.
    if (!collaborators_.ownsFolder) return;
    journals_ = std::make_unique<journal::JournalSet>(std::filesystem::path(storage::kRecoveryFolder),
                                                      collaborators_.journalTiming, [this] { return stamp(); });
    journals_->setListener([this] {
        QMetaObject::invokeMethod(this, [this] { guarded([this] { journalsChanged(); }); }, Qt::QueuedConnection);
    });
    // The texts' identities: those made while the files were read, and the others, the large
    // ones on threads of their own.
    std::map<const TextArea*, std::future<journal::Identity>> identities;
    for (const StoredArea& file : kJournaled) {
        const TextArea* target = area(file.area);
        if (target->locked()) continue;
        if (const auto made = loadedIdentities_.find(target);
            made != loadedIdentities_.end() && made->second.length == target->size()) {
            std::promise<journal::Identity> ready;
            ready.set_value(made->second);
            identities.emplace(target, ready.get_future());
            continue;
        }
        const std::u16string_view text = target->text();
        constexpr std::size_t kLarge = std::size_t{1} << 20;
        identities.emplace(target, std::async(text.size() >= kLarge ? std::launch::async : std::launch::deferred,
                                              [text] { return journal::identify(text); }));
    }
    Recovery recovery;
    for (const StoredArea& file : kJournaled) {
        TextArea* target = area(file.area);
        const int id = journals_->add(std::filesystem::path(storage::journalFile(file.path)).filename().string());
        if (target->locked()) {
            recoverArea(target, file.path, id, {}, recovery);
            continue;  // never changed, never written: its journal is never started
        }
        const journal::Identity stored = identities.at(target).get();
        const qsizetype recoveredBefore = recovery.recovered.size();
        if (!recoverArea(target, file.path, id, stored, recovery)) continue;
        journaled_.emplace_back(target, id);
        if (recovery.recovered.size() == recoveredBefore)
            journals_->restart(id, stored);
        else
            journals_->restart(id, stored, target->text());  // the recovered text, now journaled
    }
    QStringList lines;
    const QStringList strangers = unknownJournalFiles();
    if (!recovery.recovered.isEmpty()) {
        // Salvar on the notes page writes the notes and a recovered history; the pad's backup is
        // written by the close alone.
        const QString pad = label("Memo1");
        QString text = QStringLiteral("O Quillmark não foi fechado normalmente. O texto não salvo destas áreas foi "
                                      "recuperado: %1.")
                           .arg(recovery.recovered.join(QStringLiteral(", ")));
        if (recovery.recovered != QStringList{pad})
            text += QStringLiteral(" Ele será gravado quando você salvar na página Anotações ou sair.");
        if (recovery.recovered.contains(pad))
            text += recovery.recovered.size() == 1
                        ? QStringLiteral(" Ele será gravado quando você sair.")
                        : QStringLiteral(" O da Conversão de texto, quando você sair.");
        lines << text;
    }
    lines << recovery.notes;
    if (!strangers.isEmpty())
        lines << QStringLiteral("A pasta \"%1\" tem arquivos que o Quillmark não fez, e que ele deixou como estão: %2.")
                     .arg(fromUtf8(storage::kRecoveryFolder), strangers.join(QStringLiteral(", ")));
    if (!lines.isEmpty()) message(lines.join(QStringLiteral("\n\n")));
    reportErrors(recovery.failed);
}

QStringList TForm1::unknownJournalFiles() const {
    // The journals, what was kept aside of them, and the temporary files of their writes.
    const auto ours = [](const std::string& name) {
        for (const StoredArea& file : kJournaled) {
            const std::string journalName = std::filesystem::path(storage::journalFile(file.path)).filename().string();
            if (name == journalName || name.starts_with(journalName + ".danificado-") ||
                (name.starts_with("." + journalName + ".") && name.ends_with(".tmp")))
                return true;
        }
        return false;
    };
    QStringList found;
    const std::filesystem::path folder(storage::kRecoveryFolder);
    if (platform::standingAt(folder) != platform::Standing::Folder) return found;
    // Windows refuses a listing now and then while another program (a virus scanner, an
    // indexer) has the folder open: it is asked again a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::error_code ec;
        found.clear();
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!ours(name)) found << QString::fromStdString(name);
        }
        if (!ec) break;
    }
    found.sort();
    return found;
}

bool TForm1::recoverArea(TextArea* target, std::string_view path, int id, const journal::Identity& stored,
                         Recovery& recovery) {
    const std::filesystem::path journalPath = journals_->path(id);
    const QString journalName = fromUtf8(storage::journalFile(path));
    // Journals are read only from a folder of their own, never through a link.
    if (platform::standingAt(journalPath.parent_path()) != platform::Standing::Folder) return true;
    const platform::Standing standing = platform::standingAt(journalPath);
    if (standing == platform::Standing::Nothing) return true;
    bool inPlace = false;  // the old journal could not be moved: nothing may write over it

    // The journal's bytes stay, under another name, wherever they cannot simply be used up:
    // this area's journal starts again at the first change.
    const auto keepAside = [&]() -> std::optional<QString> {
        const std::string aside = storage::damagedCopyName(storage::journalFile(path), stamp());
        std::error_code renameError;
        std::filesystem::rename(journalPath, aside, renameError);
        if (!renameError) return fromUtf8(aside);
        recovery.failed.failed << QStringLiteral("Não foi possível guardar o arquivo de recuperação \"%1\": %2.")
                                      .arg(journalName, QString::fromStdString(renameError.message()));
        inPlace = true;
        return std::nullopt;
    };

    if (standing != platform::Standing::File) {
        if (const auto aside = keepAside())
            recovery.notes << QStringLiteral("O arquivo de recuperação \"%1\" não é um arquivo comum e não foi usado. "
                                             "Ele foi guardado como \"%2\".")
                                  .arg(journalName, *aside);
        return !inPlace;
    }
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(journalPath, sizeError);
    if (!sizeError && size > kMaxJournalBytes) {
        if (const auto aside = keepAside())
            recovery.notes << QStringLiteral("O arquivo de recuperação \"%1\" é maior do que um arquivo de recuperação "
                                             "pode ser e não foi lido. Ele foi guardado como \"%2\".")
                                  .arg(journalName, *aside);
        return !inPlace;
    }
    // Made, and stopped before its first byte: nothing typed in it.
    if (!sizeError && size == 0) return true;
    const std::u16string_view current = target->text();
    journal::Replay replayed;
    try {
        replayed = journal::replayFile(journalPath, kMaxJournalBytes, target->locked() ? nullptr : &current);
    } catch (const std::exception& error) {
        if (const auto aside = keepAside())
            recovery.notes << QStringLiteral("O arquivo de recuperação \"%1\" não pôde ser lido (%2). Ele foi "
                                             "guardado como \"%3\".")
                                  .arg(journalName, QString::fromStdString(storage::trimReason(error.what())), *aside);
        return !inPlace;
    }
    if (replayed.header != journal::Replay::Header::Valid) {
        if (const auto aside = keepAside())
            recovery.notes << QStringLiteral("O arquivo de recuperação \"%1\" está danificado e não pôde ser usado. "
                                             "Ele foi guardado como \"%2\".")
                                  .arg(journalName, *aside);
        return !inPlace;
    }
    // A save that ended just before the program stopped leaves a journal of what it wrote: its
    // mark says so, or its text is the file's.
    if (!target->locked() && !replayed.baseMatched &&
        (replayed.savedAs == stored || (replayed.text && *replayed.text == target->text())))
        return true;
    if (!replayed.text) {
        if (const auto aside = keepAside())
            recovery.notes << QStringLiteral("O arquivo de recuperação \"%1\" não pôde ser usado: \"%2\" foi alterado "
                                             "por outro programa depois que o Quillmark parou. Ele foi guardado como "
                                             "\"%3\".")
                                  .arg(journalName, fromUtf8(path), *aside);
        return !inPlace;
    }

    if (target->locked() || !replayed.baseMatched) {
        // Never over a file another program wrote, nor into an area that could not be read.
        const std::string copy = storage::recoveredCopyName(path, stamp());
        try {
            storage::writeTextFile(std::filesystem::path(copy), *replayed.text);
        } catch (const std::exception& error) {
            recovery.failed.add(error, copy);
            keepAside();
            return !inPlace;
        }
        const auto aside = keepAside();
        recovery.notes << (target->locked()
                               ? QStringLiteral("\"%1\" não pôde ser lido, e o texto não salvo da área dele foi "
                                                "gravado em \"%2\".")
                               : QStringLiteral("\"%1\" foi alterado por outro programa depois que o Quillmark parou. "
                                                "O texto não salvo dele foi gravado em \"%2\", e \"%1\" ficou como "
                                                "estava."))
                              .arg(fromUtf8(path), fromUtf8(copy));
        if (aside) recovery.notes.back() += QStringLiteral(" O arquivo de recuperação foi guardado como \"%1\".").arg(*aside);
        return !inPlace;
    }

    if (replayed.damaged) {
        if (const auto aside = keepAside())
            recovery.notes << QStringLiteral("Uma parte do arquivo de recuperação \"%1\" está danificada: o texto foi "
                                             "recuperado até ela, e o arquivo foi guardado como \"%2\".")
                                  .arg(journalName, *aside);
    }
    if (*replayed.text == target->text()) return !inPlace;
    try {
        target->restoreText(*replayed.text);
    } catch (const storage::CapacityError&) {
        // More than the area holds: the text goes to a copy beside its file, as where the file
        // changed, and the area stays as it was read.
        const std::string copy = storage::recoveredCopyName(path, stamp());
        try {
            storage::writeTextFile(std::filesystem::path(copy), *replayed.text);
        } catch (const std::exception& error) {
            recovery.failed.add(error, copy);
            if (!replayed.damaged) keepAside();
            return !inPlace;
        }
        if (!replayed.damaged) keepAside();
        recovery.notes << QStringLiteral("O texto não salvo de \"%1\" é maior do que a área comporta. Ele foi "
                                         "gravado em \"%2\", e \"%1\" ficou como estava.")
                              .arg(fromUtf8(path), fromUtf8(copy));
        return !inPlace;
    } catch (const std::exception& error) {
        recovery.failed.add(error, path);
        if (!replayed.damaged) keepAside();  // a damaged one was kept aside above
        return !inPlace;
    }
    recovery.recovered << label(target->objectName().toStdString());
    if (target == historico) historyRecovered_ = true;
    return !inPlace;
}

int TForm1::journalOf(const TextArea* changed) const {
    if (!journals_) return -1;
    // The editor works on a copy of its note, whose text it becomes on write back: the note's
    // journal follows the editor while it is open (and nothing while it takes a note's text).
    const bool editing = editorOpen() && nota_maximizada != nullptr;
    if (changed == anotacao_max) {
        if (!editing) return -1;
        changed = nota_maximizada;
    } else if (editing && changed == nota_maximizada) {
        return -1;
    }
    return journalOfStored(changed);
}

int TForm1::journalOfStored(const TextArea* stored) const {
    if (!journals_) return -1;  // none, or ended with the run
    for (const auto& [journaledArea, id] : journaled_)
        if (journaledArea == stored) return id;
    return -1;
}

void TForm1::editorBound() {
    // Set text rewrote the note's lone breaks in the editor: from here on the note's journal
    // follows the editor's text, which it must start from.
    const int id = journalOf(anotacao_max);
    if (id >= 0 && anotacao_max->text() != nota_maximizada->text()) journals_->replaced(id, anotacao_max->text());
}

std::optional<journal::AsLoaded> TForm1::journalSaving(const TextArea* saving) {
    const int id = journalOfStored(saving);
    if (id < 0) return std::nullopt;
    // The journal says, on the disk, what is about to be written: a stop between the write and
    // the journal's removal leaves a journal the next start knows to be used up, not one it
    // would take for a file changed by another program. It names the text as the next start
    // will read it back, which is what that start compares it with.
    const journal::AsLoaded stored = identifyAsLoaded(saving->text());
    journals_->saving(id, stored.identity);
    journals_->flush();
    return stored;
}

void TForm1::journalSaved(const TextArea* saved, const journal::AsLoaded& stored) {
    const int id = journalOfStored(saved);
    // The editor may hold more than its note: that is still unsaved. What differs only in the
    // breaks set text rewrites is what the note took from it: saved.
    const TextArea* live = editorOpen() && nota_maximizada == saved && !closing_ ? anotacao_max : saved;
    if (live == saved || live->text() == saved->text()) {
        if (stored.same)
            journals_->restart(id, stored.identity);
        else
            journals_->restartRewritten(id, stored.identity);
    } else if (identifyAsLoaded(live->text()).identity == stored.identity) {
        journals_->restartRewritten(id, stored.identity);
    } else {
        journals_->restart(id, stored.identity, live->text());
    }
}

const TextArea* TForm1::journaledText(int journal) const {
    for (const auto& [journaledArea, id] : journaled_) {
        if (id != journal) continue;
        return editorOpen() && nota_maximizada == journaledArea ? anotacao_max : journaledArea;
    }
    return nullptr;
}

void TForm1::journalsChanged() {
    if (!journals_) return;
    for (const int id : journals_->wantingText())
        if (const TextArea* live = journaledText(id)) journals_->replaced(id, live->text());
    // One line for every journal that cannot be written, with the first one's reason.
    QStringList areas;
    QString reason;
    for (const journal::JournalSet::Trouble& trouble : journals_->troubles()) {
        const TextArea* live = journaledText(trouble.journal);
        if (!live) continue;
        const TextArea* stored = live == anotacao_max ? nota_maximizada : live;
        const QString name = label(stored->objectName().toStdString());
        areas << (name == label("historico") ? QStringLiteral("do ") : QStringLiteral("da ")) + name;
        if (reason.isEmpty())
            reason = QString::fromStdString(trouble.code != 0 ? platform::briefErrorText(trouble.code) : trouble.reason);
    }
    if (areas.isEmpty()) {
        aviso_recuperacao->hide();
        aviso_recuperacao->clear();
        return;
    }
    const QString last = areas.takeLast();
    const QString named = areas.isEmpty() ? last : areas.join(QStringLiteral(", ")) + QStringLiteral(" e ") + last;
    aviso_recuperacao->setText(QStringLiteral("A recuperação %1 não pode ser gravada (%2). Salve para não perder o texto.")
                                   .arg(named, reason));
    aviso_recuperacao->show();
    aviso_recuperacao->raise();
}

void TForm1::writeJournalsNow() {
    if (journals_) journals_->writeNow();
}

void TForm1::endJournals(bool keepHistory) {
    if (!journals_) return;
    // The close routine never writes the history: edits it left unlocked end with the run.
    if (const int id = journalOfStored(historico); !keepHistory && id >= 0)
        journals_->restart(id, journal::identify(historico->text()));
    journals_->setListener({});
    journals_.reset();  // what is queued is written and synced first
}

}  // namespace quillmark
