// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the start-up routine, which creates the folders and loads every stored file, and the
// close routine, which writes the pad and the eight notes back. A stored file that decodes only
// with replacements is first copied aside and then loaded as any other; one that cannot be read
// at all locks its area for the run (TextArea::lockForRun), and every write skips it. What fails
// reaches the user one way (failures.cpp).
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QSystemTrayIcon>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "storage/errors.h"
#include "storage/text_file.h"
#include "textarea/TextArea.h"
#include "ui/clock.h"
#include "ui/dialogs.h"
#include "ui/fprin.h"
#include "ui/stored_areas.h"

namespace quillmark {
namespace {

// Whether a stored file is there to be read. A file that cannot even be looked at counts as
// there, so that reading it reports why.
bool storedFileExists(std::string_view path) {
    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::path(path), ec);
    if (ec) return ec != std::errc::no_such_file_or_directory;
    return std::filesystem::exists(status);
}

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The error box's full-stop rule on a text of our own.
QString errorBoxLine(const QString& text) { return QString::fromStdString(storage::errorBoxText(text.toStdString())); }

// Whether something that is not a folder stands where a folder of stored files belongs.
bool notAFolder(std::string_view folder) {
    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::path(folder), ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// Whether a stored file's folder is in fact something else: the file is then as missing as it
// can be.
bool folderInTheWay(std::string_view path) {
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
        if (notAFolder(path.substr(0, slash))) return true;
    return false;
}

}  // namespace

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (activated_ || area_ativa != nullptr) return;
    fitToScreen();
    followScreen(screen());
    connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* now) {
        followScreen(now);
        guarded([this] { fitIfOutside(); });
    });
    guarded([this] { TabSheet2Show(); });  // the notes page is in front at start
    PageControl1->tabBar()->setFocus();
    // Once the window is up, from the event loop; not on its activation, which without a window
    // manager may never come.
    QTimer::singleShot(0, this, [this] { guarded([this] { FormActivate(); }); });
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) regional_ = collaborators_.regionalSettings();
    // The user turns to another program: what was typed goes to the disk now, not in a moment.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) writeJournalsNow();
}

std::string TForm1::stamp() const {
    return collaborators_.clock->now().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
}

void TForm1::FormActivate() {
    activated_ = true;
    const QDate today = collaborators_.clock->now().date();
    const std::u16string date =
        platform::formatShortDate({today.year(), today.month(), today.day()}, regional_);
    setWindowTitle(QStringLiteral("Quillmark   -   ") + QString::fromStdU16String(date));

    storage::ensureFolder(storage::kDataFolder);
    if (!storage::folderExists(storage::kSettingsFolder) && storage::ensureFolder(storage::kSettingsFolder))
        collaborators_.dialogs->message(this, QStringLiteral("Pastas de instalação criadas com sucesso!"));
    reportFolderInTheWay();

    if (collaborators_.ownsFolder) storage::removeStaleTemporaryFiles();
    startWhenReadAhead();
}

void TForm1::startWhenReadAhead() {
    const auto allRead = [this] {
        return std::all_of(readAhead_.begin(), readAhead_.end(), [](const auto& ahead) { return ahead->done(); });
    };
    if (allRead()) return finishStart();
    // An area filled later would lose what was typed into it, and a command run now would act
    // on areas still empty: the areas take no input, the commands wait.
    waitingForReads_ = true;
    for (TextArea* waiting : findChildren<TextArea*>()) waiting->setEnabled(false);
    for (const auto& ahead : readAhead_)
        ahead->whenDone([this, allRead] {
            QMetaObject::invokeMethod(
                this,
                [this, allRead] {
                    if (waitingForReads_ && allRead()) guarded([this] { finishStart(); });
                },
                Qt::QueuedConnection);
        });
}

void TForm1::finishStart() {
    started_ = true;
    if (waitingForReads_) {
        waitingForReads_ = false;
        for (TextArea* waited : findChildren<TextArea*>()) waited->setEnabled(true);
    }
    loadStoredFiles();
    startJournals();
    loadedIdentities_.clear();
    restaurar->setChecked(restaurar_aux->text() == u"s");
    startSpelling();
    botoes_anotacoes->hide();
    showSessionEndNotice();
    // What the user asked for meanwhile, on the areas now filled.
    const std::vector<std::function<void()>> given = std::move(afterStart_);
    afterStart_.clear();
    for (const auto& command : given) guarded(command);
}

void TForm1::reportFolderInTheWay() {
    // "data" first: when it is a file, "data/conf" cannot be a folder either.
    for (const std::string_view folder : {storage::kDataFolder, storage::kSettingsFolder}) {
        if (!notAFolder(folder)) continue;
        message(QStringLiteral("O Quillmark guarda o que você escreve na pasta \"%1\", mas já existe ali algo "
                               "que não é uma pasta. Nada foi lido de lá, e o que for salvo lá não poderá ser "
                               "gravado. Renomeie ou mova \"%1\" e abra o Quillmark de novo.")
                    .arg(QString::fromStdString(storage::fullPath(folder))));
        return;
    }
}

void TForm1::loadStoredFiles() {
    QStringList copied;  // the damaged files and where their bytes are kept
    ErrorReport unreadable;
    unreadable.note = QStringLiteral("As áreas desses arquivos ficam vazias e não serão gravadas enquanto o "
                                     "programa estiver aberto, para não apagar o que eles contêm.");
    for (const StoredArea& file : kReadAtStart) {
        if (folderInTheWay(file.path) || !storedFileExists(file.path)) continue;  // said once, above
        TextArea* target = area(file.area);
        try {
            auto [decoded, identity] = readStoredFile(file.path);
            // A damaged file is loaded only once its bytes are safe: what the area shows would be
            // written back with U+FFFD in place of what was not text.
            if (decoded.exact || keepDamagedCopy(file.path, decoded, copied, unreadable)) {
                decoded.original = {};
                target->setLoaded(std::move(decoded));  // more than the area holds throws
                if (identity) loadedIdentities_[target] = *identity;
                continue;
            }
        } catch (const std::exception& error) {
            unreadable.add(error, file.path);
        }
        // The file stays as it is: nothing in this run writes it.
        target->lockForRun(QStringLiteral("Não foi possível ler \"%1\". Esta área fica vazia e não será gravada "
                                          "enquanto o programa estiver aberto, para não apagar o arquivo.")
                               .arg(fromUtf8(file.path)));
    }
    readOwnWords(copied, unreadable);
    readAhead_.clear();
    if (!copied.isEmpty()) message(copied.join(u'\n'));
    reportErrors(unreadable);
}

storage::ReadAhead::Read TForm1::readStoredFile(std::string_view path) {
    for (const auto& ahead : readAhead_)
        if (ahead->reads(std::filesystem::path(path)))
            if (std::optional<storage::ReadAhead::Read> read = ahead->take()) return std::move(*read);
    return {storage::readTextFileWithin(std::filesystem::path(path), TextArea::kCapacity), std::nullopt};
}

bool TForm1::keepDamagedCopy(std::string_view path, const storage::DecodedText& decoded, QStringList& copied,
                             ErrorReport& report) {
    // Beside it, named for what it is and when, and made of the bytes that were decoded. Only a
    // code page that cannot give back the bytes of its text leaves them to be read again.
    const std::string copy = storage::damagedCopyName(path, stamp());
    try {
        const std::string reread = decoded.original.empty()
                                       ? storage::readFile(std::filesystem::path(path), TextArea::kMaxFileBytes)
                                       : std::string();
        storage::writeFile(std::filesystem::path(copy), decoded.original.empty() ? reread : decoded.original);
    } catch (const std::exception& error) {
        report.failed << errorBoxLine(QStringLiteral("O arquivo \"%1\" está danificado, e não foi possível guardar "
                                                     "uma cópia dele: %2")
                                          .arg(fromUtf8(path),
                                               QString::fromStdString(storage::trimReason(error.what()))));
        return false;
    }
    copied << QStringLiteral("O arquivo \"%1\" está danificado: o que nele não é texto aparece como \uFFFD. "
                             "O conteúdo original foi guardado em \"%2\".")
                  .arg(fromUtf8(path), fromUtf8(copy));
    return true;
}

TForm1::ErrorReport TForm1::FormClose() {
    ErrorReport report = saveAreas(withRecoveredHistory(kWrittenOnClose));
    if (report.failed.isEmpty()) {
        // What an earlier session-end save of these files could not write is written now: its
        // notice would no longer be true.
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(storage::kSessionEndNoticeFile), ignored);
    }
    return report;
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Before the start-up routine nothing was read, so nothing may be written over. After the
    // session-end save (the session manager then closes the window) no box could be answered:
    // the close writes as that save does.
    if (started_ && sessionEnded_) {
        saveOnSessionEnd();
    } else if (started_) {
        // Every file is tried, so that leaving anyway loses only what could not be written.
        // The close takes nothing from the editor: what is only there ends with the run.
        closing_ = true;
        const ErrorReport report = FormClose();
        closing_ = false;
        reportErrors(report);
        if (!report.failed.isEmpty() &&
            !collaborators_.dialogs->question(
                this, QStringLiteral("Não foi possível salvar as anotações. Deseja sair mesmo "
                                     "assim? O que não foi salvo será perdido."))) {
            event->ignore();
            editorBound();  // its note's journal follows the editor's text again
            return;
        }
    }
    if (!started_) {
        // Closed before its files were read: the start-up routine never ends, and nothing given
        // meanwhile runs.
        waitingForReads_ = false;
        afterStart_.clear();
    }
    event->accept();
    TrayIcon1->hide();
    // Recovered history text that could not be written stays in its journal for the next start.
    endJournals(sessionEnded_ || historyRecovered_);
    QCoreApplication::quit();
}

void TForm1::saveOnSessionEnd() {
    if (!started_) return;
    // No box can be answered now: every file is tried, and what failed is kept for the next start.
    ErrorReport report = FormClose();
    report.leftAlone.clear();  // said at start, and no loss
    keepForNextStart(report);
    // What could not be written is in its journal, on the disk, before the system goes on.
    if (journals_) journals_->flush();
    sessionEnded_ = true;
}

void TForm1::endOnInstallerRequest() {
    if (started_ && editorInFront()) writeBack();
    endOnRequest();
}

void TForm1::endOnRequest() {
    sessionEnded_ = true;  // the close writes as at the session's end, without a box
    close();
}

}  // namespace quillmark
