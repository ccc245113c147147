// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: what a failure says and where it goes. Writing several stored files tries every one
// and gathers what failed in an ErrorReport, each line naming its file; the report reaches the
// user one way, reportErrors. At the end of the desktop's session, when no box can be answered,
// keepForNextStart puts it on stderr and in a notice the next start shows.
#include <cstdio>
#include <filesystem>

#include "storage/data_folder.h"
#include "storage/errors.h"
#include "storage/text_file.h"
#include "textarea/TextArea.h"
#include "ui/dialogs.h"
#include "ui/fprin.h"
#include "ui/stored_areas.h"

namespace quillmark {
namespace {

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// A session-end notice is a few lines; anything much larger is not one of ours.
constexpr std::size_t kMaxNoticeBytes = 64 * 1024;

}  // namespace

std::string TForm1::namingFile(std::string_view message, std::string_view path) {
    std::string quoted(1, '"');
    quoted.append(path).push_back('"');
    if (path.empty() || message.starts_with(quoted) ||
        message.find(storage::fullPath(std::filesystem::path(path))) != std::string_view::npos)
        return std::string(message);
    return quoted.append(": ").append(message);
}

void TForm1::ErrorReport::add(const std::exception& error, std::string_view path) {
    failed << QString::fromStdString(storage::errorBoxText(namingFile(error.what(), path)));
}

QString TForm1::ErrorReport::text() const {
    const QString lines = (failed + leftAlone).join(u'\n');
    return note.isEmpty() ? lines : lines + QStringLiteral("\n\n") + note;
}

void TForm1::saveArea(TextArea* target, std::string_view path) {
    const std::optional<storage::journal::AsLoaded> saving = journalSaving(target);
    try {
        target->saveToFile(std::filesystem::path(path));
    } catch (const storage::FileError& error) {
        throw storage::FileError(namingFile(error.what(), path));  // a write error names no file
    }
    if (saving) journalSaved(target, *saving);
    if (target == historico) historyRecovered_ = false;
}

TForm1::ErrorReport TForm1::saveAreas(const std::vector<AreaFile>& files) {
    ErrorReport report;
    for (const AreaFile& file : files) {
        if (file.area->locked()) {
            const bool said = std::find(leftAloneSaid_.begin(), leftAloneSaid_.end(), file.path) != leftAloneSaid_.end();
            if (said) continue;
            leftAloneSaid_.emplace_back(file.path);
            report.leftAlone << QStringLiteral("\"%1\" não foi gravado: ele não pôde ser lido ao iniciar o "
                                               "programa, e gravá-lo apagaria o que ele contém.")
                                    .arg(fromUtf8(file.path));
            continue;
        }
        try {
            saveArea(file.area, file.path);
        } catch (const std::exception& error) {
            report.add(error, file.path);
        }
    }
    return report;
}

std::vector<TForm1::AreaFile> TForm1::areaFiles(std::span<const StoredArea> stored) const {
    std::vector<AreaFile> files;
    for (const StoredArea& file : stored) files.push_back({area(file.area), std::string(file.path)});
    return files;
}

std::vector<TForm1::AreaFile> TForm1::withRecoveredHistory(std::span<const StoredArea> stored) const {
    std::vector<AreaFile> files = areaFiles(stored);
    if (historyRecovered_) files.push_back({historico, std::string(storage::kHistoryFile)});
    return files;
}

void TForm1::reportErrors(const ErrorReport& report) {
    if (!report.empty()) collaborators_.dialogs->error(this, report.text());
}

void TForm1::keepForNextStart(const ErrorReport& report) {
    if (report.empty()) return;
    const QString notice =
        QStringLiteral("Quando a sessão do sistema foi encerrada, o Quillmark não conseguiu gravar:\n") +
        report.text();
    std::fprintf(stderr, "%s\n", qPrintable(notice));
    try {
        QString stored = notice;
        storage::writeTextFile(std::filesystem::path(storage::kSessionEndNoticeFile),
                               stored.replace(u'\n', QStringLiteral("\r\n")).toStdU16String());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", storage::errorBoxText(error.what()).c_str());
    }
    std::fflush(stderr);
}

void TForm1::showSessionEndNotice() {
    const std::filesystem::path path(storage::kSessionEndNoticeFile);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;  // nor where data cannot be looked into
    ErrorReport report;
    try {
        const std::u16string text = storage::readTextFile(path, kMaxNoticeBytes);
        report.failed << QString::fromStdU16String(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Removed before the box: said once, however this run ends.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    } catch (const std::exception& error) {
        report.add(error);  // left where it is, for the user to look at
    }
    reportErrors(report);
}

}  // namespace quillmark
