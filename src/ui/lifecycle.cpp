// TForm1: the start-up routine, which creates the folders and loads every stored file, and the
// close routine, which writes the pad and the eight notes back.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QSystemTrayIcon>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <filesystem>

#include "storage/data_folder.h"
#include "storage/errors.h"
#include "textarea/TextArea.h"
#include "ui/clock.h"
#include "ui/dialogs.h"
#include "ui/fprin.h"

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

}  // namespace

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_ || area_ativa != nullptr) return;
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    guarded([this] { TabSheet2Show(); });  // the notes page is in front at start
    PageControl1->tabBar()->setFocus();
    // Activation normally starts the program; without a window manager it may never come.
    QTimer::singleShot(0, this, [this] {
        if (!started_) FormActivate();
    });
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !started_ && isVisible()) {
        FormActivate();
    } else if (event->type() == QEvent::LocaleChange) {
        regional_ = collaborators_.regionalSettings();
    }
}

void TForm1::FormActivate() {
    started_ = true;
    const QDate today = collaborators_.clock->now().date();
    const std::u16string date =
        platform::formatShortDate({today.year(), today.month(), today.day()}, regional_);
    setWindowTitle(QStringLiteral("Quillmark   -   ") + QString::fromStdU16String(date));

    storage::ensureFolder(storage::kDataFolder);
    if (!storage::folderExists(storage::kSettingsFolder) && storage::ensureFolder(storage::kSettingsFolder))
        collaborators_.dialogs->message(this, QStringLiteral("Pastas de instalação criadas com sucesso!"));

    if (collaborators_.ownsFolder) storage::removeStaleTemporaryFiles();
    loadStoredFiles();
    restaurar->setChecked(restaurar_aux->text() == u"s");
    botoes_anotacoes->hide();
}

void TForm1::loadStoredFiles() {
    for (const storage::StoredFile& file : storage::kReadAtStart) {
        if (!storedFileExists(file.path)) continue;
        TextArea* target = area(file.area);
        try {
            if (loadStoredFile(target, file.path)) continue;
            // Writing back what could be shown would put U+FFFD over the bytes that are not text.
            showError(storage::FileError(
                QStringLiteral("O arquivo \"%1\" está danificado: o que nele não é texto aparece como \uFFFD. "
                               "Esta área não será gravada enquanto o programa estiver aberto, para não "
                               "apagar o arquivo")
                    .arg(fromUtf8(file.path))
                    .toStdString()));
        } catch (const std::exception& error) {
            showError(error);
        }
        // The file stays as it is: this area is never written in this run.
        unreadable_.insert(target);
        target->setReadOnly(true);
        target->setPlaceholderText(
            QStringLiteral("Não foi possível ler \"%1\". Esta área não será gravada enquanto o "
                           "programa estiver aberto, para não apagar o arquivo.")
                .arg(fromUtf8(file.path)));
    }
    readAhead_.clear();
}

bool TForm1::loadStoredFile(TextArea* target, std::string_view path) {
    for (const auto& ahead : readAhead_)
        if (ahead->reads(std::filesystem::path(path)))
            if (std::optional<storage::DecodedText> text = ahead->take()) return target->setLoaded(std::move(*text));
    return target->loadFromFile(std::filesystem::path(path));
}

void TForm1::saveArea(TextArea* target, std::string_view path) {
    checkWritable(target, path);
    target->saveToFile(std::filesystem::path(path));
}

void TForm1::checkWritable(const TextArea* target, std::string_view path) const {
    // Writing an area whose file could not be read would put its text over what the file holds.
    if (unreadable_.contains(target))
        throw storage::FileError(QStringLiteral("O arquivo \"%1\" não pôde ser lido ao iniciar o programa e, "
                                                "para não perder o que ele contém, não será gravado")
                                     .arg(fromUtf8(path))
                                     .toStdString());
}

void TForm1::FormClose() {
    for (const storage::StoredFile& file : storage::kWrittenOnClose)
        if (!unreadable_.contains(area(file.area))) saveArea(area(file.area), file.path);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Before the start-up routine nothing was read, so nothing may be written over.
    if (started_) {
        try {
            FormClose();
        } catch (const std::exception& error) {
            showError(error);
            if (!collaborators_.dialogs->question(
                    this, QStringLiteral("Não foi possível salvar as anotações. Deseja sair mesmo "
                                         "assim? O que não foi salvo será perdido."))) {
                event->ignore();
                return;
            }
        }
    }
    event->accept();
    TrayIcon1->hide();
    QCoreApplication::quit();
}

void TForm1::saveOnSessionEnd() {
    // The session is ending: no box can be answered now, so every file is tried.
    if (!started_) return;
    for (const storage::StoredFile& file : storage::kWrittenOnClose) {
        try {
            if (!unreadable_.contains(area(file.area))) saveArea(area(file.area), file.path);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace quillmark
