// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the main window. Its controls carry the names below as their objectName; its
// handlers are spread over one file per subject (fprin.cpp builds the window, lifecycle.cpp
// holds the start-up and close routines).
#pragma once

#include <QStringList>
#include <QWidget>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/regional.h"
#include "storage/journal.h"
#include "storage/read_ahead.h"

class QAbstractButton;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScreen;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolButton;

namespace quillmark {

struct StoredArea;

class Clock;
class Dialogs;
class FindBar;
struct HoverState;
class Spelling;
class TextArea;

// What the window uses from outside, with the real ones as defaults.
struct Collaborators {
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<Clock> clock;
    std::function<platform::RegionalSettings()> regionalSettings;
    // Whether no other program can be at work in the working folder (see SingleInstance): only
    // then are the temporary files that interrupted writes left there removed at start.
    bool ownsFolder = true;
    // How soon the recovery journals write and sync what was typed.
    storage::journal::JournalSet::Timing journalTiming{};
    // The part of a screen a window may cover: without its taskbar, docks and panels.
    std::function<QRect(const QScreen*)> workArea = &Collaborators::systemWorkArea;
    // How coarse the file system's times may be: a file changed more recently than that is not
    // read ahead (see storage::ReadAhead).
    std::chrono::nanoseconds fileTimeStep = platform::kFileTimeStep;
    // Runs on each thread that reads a file ahead, before it reads: tests hold the reads there.
    std::function<void()> beforeReadAhead = {};

    static QRect systemWorkArea(const QScreen* screen);
    // The spelling dictionary's folder; empty: where the program keeps it (Spelling::defaultFolder).
    std::filesystem::path dictionaryFolder{};

    static Collaborators system();
};

class TForm1 : public QWidget {
    Q_OBJECT
    friend struct TForm1Probe;  // tests and benchmarks (fprin_p.h)

public:
    static constexpr int kClientWidth = 1087;
    static constexpr int kClientHeight = 749;

    explicit TForm1(Collaborators collaborators = Collaborators::system(), QWidget* parent = nullptr);
    ~TForm1() override;

    // Shows the window in front of the others, from the notification area too: another start
    // in the same folder asked for it.
    void bringToFront();

    // The desktop's session is ending: writes what the close routine writes, without a box, and
    // keeps what failed for the next start to show.
    void saveOnSessionEnd();
    // The system asks the program to end (a shutdown, a closed terminal): the session-end save,
    // then the program ends without any box.
    void endOnRequest();
    // An installer asks the program to end before it replaces or removes it: as Sair, the
    // editor's text goes back to its note first; then it ends as on a system request, since
    // nobody may be there to answer a box.
    void endOnInstallerRequest();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Builders, one per area of the window.
    void createPages();
    void createConversionPage();
    void createSettingsPanel();
    void createPictureStore();
    void createNotesPage();
    void createHistoryPage();
    void createToolbar();
    void createNoteSwitcher();
    void createPositionPanel();
    void createChrome();

    // Start-up and close, and the writing of several stored files at once.
    struct AreaFile {
        TextArea* area;
        std::string path;
    };
    // What a command could not do, one line each: what failed, and what it left alone on purpose
    // (the files of locked areas); the note closes the text after an empty line.
    // A failure's words with the file's name in front, unless they name it already.
    static std::string namingFile(std::string_view message, std::string_view path);
    struct ErrorReport {
        QStringList failed;
        QStringList leftAlone;
        QString note;
        // One failure, in the error box's words; a failure of the file at `path` whose words do
        // not name it (a write error, a text too large) gets the name in front.
        void add(const std::exception& error, std::string_view path = {});
        bool empty() const { return failed.isEmpty() && leftAlone.isEmpty(); }
        QString text() const;
    };
    void FormActivate();
    // The rest of the start-up routine, once the files read ahead are read: until then the
    // window answers its tabs, keeps its toolbar's commands for afterwards (commandOnceStarted),
    // and its text areas, still empty, take no input.
    void startWhenReadAhead();
    void finishStart();
    void commandOnceStarted(const std::function<void()>& handler);
    ErrorReport FormClose();
    std::vector<AreaFile> areaFiles(std::span<const StoredArea> stored) const;
    void reportFolderInTheWay();
    void loadStoredFiles();
    storage::ReadAhead::Read readStoredFile(std::string_view path);
    // Copies a damaged file's bytes beside it and says so in a line of copied; when it cannot,
    // says so in the report and returns false.
    bool keepDamagedCopy(std::string_view path, const storage::DecodedText& decoded, QStringList& copied,
                         ErrorReport& report);
    void saveArea(TextArea* area, std::string_view path);
    // Tries every file, skipping the locked areas, which are named once a run.
    ErrorReport saveAreas(const std::vector<AreaFile>& files);
    std::vector<std::string> leftAloneSaid_;  // the locked files already named
    // The one way a failure reaches the user: the error box, if there is anything to say.
    void reportErrors(const ErrorReport& report);
    // While the session ends no box can be answered: stderr, and a notice the next start shows.
    void keepForNextStart(const ErrorReport& report);
    void showSessionEndNotice();
    // "yyyyMMdd-HHmmss" of now, for the names of copies.
    std::string stamp() const;

    // Recovery journals: each area's unsaved text, kept on disk as it is typed.
    struct Recovery;
    void startJournals();
    // False when the area must keep no journal in this run (its old one could not be moved).
    bool recoverArea(TextArea* target, std::string_view path, int journal,
                     const storage::journal::Identity& stored, Recovery& recovery);
    // The files of the journals' folder that the program did not make, by name.
    QStringList unknownJournalFiles() const;
    // The journal a change of this area goes to, or -1: the editor's changes go to its note's.
    int journalOf(const TextArea* changed) const;
    // The journal of the area's own stored file, or -1 (no journals, or the area keeps none).
    int journalOfStored(const TextArea* stored) const;
    // The editor has just taken its note's text.
    void editorBound();
    // This area is about to be written to its stored file: its journal says so on the disk
    // first. What the next start will read back from it, when it has a journal.
    std::optional<storage::journal::AsLoaded> journalSaving(const TextArea* saving);
    // It was written: its journal starts again from there.
    void journalSaved(const TextArea* saved, const storage::journal::AsLoaded& stored);
    // What the user may have typed reaches the disk now.
    void writeJournalsNow();
    // The journals' state changed on their thread: those that lost their file take their area's
    // text whole, and the notice says which cannot be written.
    void journalsChanged();
    // The area whose text a journal keeps now (the editor, while it is open on the journal's note).
    const TextArea* journaledText(int journal) const;
    // The program ends: the journals are written and the thread stopped; on an ordinary close the
    // history's goes, since that close never writes the history.
    void endJournals(bool keepHistory);

    // The window's size (window_size.cpp): fitted to the free area of its screen at start and
    // whenever it no longer fits there; the design laid out at the factor its client area allows.
    void fitToScreen();
    void fitIfOutside();
    void followScreen(QScreen* screen);
    QRect workArea() const;
    // The frame the system puts round the client area; a likely one until it is known.
    QMargins frame() const;
    bool framePending_ = true;  // the start's fit was made before the real frame was known
    QSize fittedSize_;          // the size the last fit gave
    std::vector<QMetaObject::Connection> screenWatch_;

    // Pages and the maximized editor.
    void connectPages();
    void pageChanged(int index);
    void TabSheet1Show();
    void TabSheet2Show();
    void TabSheet3Show();
    void Memo1Enter();
    void anotacaoEnter(int n);
    TextArea* firstArea(int page) const;
    bool editorOpen() const;
    bool editorInFront() const;
    void writeBack();
    void closeEditor();

    // The notes board, the maximized editor and the note switcher.
    void connectNotes();
    void anotacaoDblClick(int n);
    void maximiza();
    void clareia_botoes();
    void aClick(int n);
    void anotacao_maxDblClick();
    void showInEditor(TextArea* note);  // the editor takes the note's text and lock
    void setNotesReachable(bool reachable);

    // The history log.
    void connectHistory();
    void salvar_historicoClick();
    void destravadoClick();
    void travadoClick();

    // The conversion pad.
    void connectConversion();
    void maiusculoClick();
    void baixolaClick();
    void Memo1DblClick();
    void Memo1KeyDown();
    void mostra_linhaClick();
    void showPosition();

    // The settings panel.
    void connectSettings();
    void configuracoesClick();
    void abrir_caminhoClick();
    void ok_confClick();

    // Window chrome: the notification area and the growing buttons.
    void connectChrome();
    void createShortcuts();
    void minimizarClick();
    void TrayIcon1DblClick();
    // "Sobre o Quillmark": the version, the copyright line, the licence's notice and its text.
    void showAbout();
    void minimizarMouseEnter();
    void minimizarMouseLeave();
    void configuracoesMouseEnter();
    void configuracoesMouseLeave();
    void applyHover(QToolButton* button, const HoverState& state, QToolButton* other);
    // Enter and leave alone can miss a change (a button shown under a still pointer gets an enter
    // and, at times, never its leave): every move over the window and its leaving it set the
    // buttons by where the pointer really is. `at` in the window's coordinates; none: outside.
    void followPointer(std::optional<QPoint> at);

    // Editing commands, save and exit.
    void connectEditing();
    TextArea* target() const;  // the editor when it is in front, else area_ativa; refuses a locked note
    // The area a search looks in: the one the commands act on (the history on its page), a
    // locked one too.
    TextArea* findTarget() const;
    void createFindBar();
    // Ctrl+Shift+F: the find bar over every note, the pad and the history.
    void findEverywhere();
    // Takes the user to a match found everywhere as they would go there themselves: the page's
    // tab, then a click in the area (with the editor in front, its switcher's button).
    void goToFound(TextArea* area, std::size_t start, std::size_t end);
    void limparClick();
    void colarClick();
    void recortarClick();
    void copiarClick();
    void divideClick();
    void topicoClick();
    void salvarClick();
    void timer_salvoTimer();
    void sairClick();

    // Spelling as you type (spelling.cpp): the areas it checks, its option and the user's words.
    void createSpelling();
    void startSpelling();
    // The words file, read with the stored files and reported with them.
    void readOwnWords(QStringList& copied, ErrorReport& unreadable);
    void storeOwnWords();
    Spelling* spelling_ = nullptr;
    TextArea* ortografia_aux = nullptr;
    bool ownWordsUnreadable_ = false;  // the words file could not be read: it is not written over
    bool ownWordsUnreadableSaid_ = false;

    // Runs a handler; an error it raises ends the handler and is reported.
    void guarded(const std::function<void()>& handler);
    void message(const QString& text);
    void onClick(QAbstractButton* button, void (TForm1::*handler)());
    TextArea* area(std::string_view name) const;
    QIcon picture(const QString& name) const;

    Collaborators collaborators_;
    platform::RegionalSettings regional_;
    bool started_ = false;
    bool activated_ = false;          // the start-up routine has begun
    bool waitingForReads_ = false;    // ... and waits for the files read ahead
    std::vector<std::function<void()>> afterStart_;  // commands given meanwhile, in order
    QString lastChosenPath_;  // the save-path dialog opens on it
    // The files that may be large, read while the window is built; taken by the start-up routine.
    std::vector<std::unique_ptr<storage::ReadAhead>> readAhead_;
    // The journal's identities of the texts the start loaded, made while they were read: taken
    // by startJournals, which makes those of the others.
    std::map<const TextArea*, storage::journal::Identity> loadedIdentities_;
    std::unique_ptr<storage::journal::JournalSet> journals_;  // none where the folder is not ours
    std::vector<std::pair<TextArea*, int>> journaled_;        // each journaled area and its journal
    bool closing_ = false;       // the close routine of an ordinary close is writing
    // The start gave the history back text a run had not written: Salvar and the close write it
    // as they write the notes, until it is written.
    bool historyRecovered_ = false;
    // The files Salvar on the notes page or the close writes: `stored`, and the history while it
    // holds recovered text.
    std::vector<AreaFile> withRecoveredHistory(std::span<const StoredArea> stored) const;
    bool sessionEnded_ = false;  // the session-end save has run: a close after it asks nothing

    // The state the handlers share.
    TextArea* area_ativa = nullptr;
    TextArea* nota_maximizada = nullptr;
    TextArea* ultima_no_historico = nullptr;

    // Controls, each with its member's name as its objectName, by which tests find it.
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QFrame* Panel2 = nullptr;
    TextArea* Memo1 = nullptr;
    TextArea* anotacao[9] = {};  // 1..8
    QFrame* painel_max = nullptr;
    TextArea* anotacao_max = nullptr;
    QFrame* panel_salvo = nullptr;
    QLabel* imagem_salvo = nullptr;
    QFrame* panel_hist = nullptr;
    QLabel* Image2 = nullptr;
    TextArea* historico = nullptr;
    QLabel* alerta_hist = nullptr;
    QLabel* aviso_recuperacao = nullptr;  // a recovery journal that cannot be written

    QFrame* panel_configuracoes = nullptr;
    TextArea* caminho_salvar = nullptr;
    QToolButton* abrir_caminho = nullptr;
    TextArea* texto_divisor = nullptr;
    QCheckBox* contador = nullptr;
    QRadioButton* cont_zero = nullptr;
    QRadioButton* cont_um = nullptr;
    QCheckBox* restaurar = nullptr;
    QToolButton* ok_conf = nullptr;

    QFrame* P_aux = nullptr;
    TextArea* restaurar_aux = nullptr;

    QFrame* Panel1 = nullptr;
    QToolButton* limpar = nullptr;
    QToolButton* travado = nullptr;
    QToolButton* destravado = nullptr;
    QToolButton* colar = nullptr;
    QToolButton* recortar = nullptr;
    QToolButton* copiar = nullptr;
    QToolButton* salvar = nullptr;
    QToolButton* divide = nullptr;
    QToolButton* topico = nullptr;
    QToolButton* salvar_historico = nullptr;
    QToolButton* maiusculo = nullptr;
    QToolButton* baixola = nullptr;
    QToolButton* sair = nullptr;
    QToolButton* configuracoes = nullptr;
    QToolButton* minimizar = nullptr;
    QGroupBox* botoes_anotacoes = nullptr;
    QToolButton* a[9] = {};  // 1..8
    QFrame* painel_coordenadas = nullptr;
    QLineEdit* linha = nullptr;
    QLineEdit* coluna = nullptr;
    QToolButton* mostra_linha = nullptr;

    FindBar* localizar = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QTimer* timer_salvo = nullptr;
};

}  // namespace quillmark
