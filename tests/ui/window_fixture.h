// SPDX-License-Identifier: GPL-3.0-or-later
// What every window test needs: a scratch working directory, scripted dialogs, a fixed clock
// and fixed regional settings, and a real TForm1 started in that directory.
#pragma once

#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <filesystem>
#include <vector>
#include <fstream>
#include <iterator>
#include <memory>

#include "portuguese.h"
#include "system_texts.h"
#include "textarea/TextArea.h"
#include "ui/clock.h"
#include "ui/dialogs.h"
#include "ui/fprin.h"
#include "ui/fprin_p.h"

// Qt can set only the read-only attribute on Windows: a file cannot be made unreadable, nor a
// folder unwritable, that way.
#ifdef _WIN32
#define QUILLMARK_NEEDS_PERMISSION_BITS() QSKIP("Windows has no permission bits to take away")
#else
#define QUILLMARK_NEEDS_PERMISSION_BITS() static_cast<void>(0)
#endif

namespace quillmark::testing {

// Every box a test makes the window show must be in Portuguese.
inline void expectPortuguese(const QString& text) {
    const QStringList english = englishWordsIn(text);
    QVERIFY2(english.isEmpty(), qPrintable("English words (" + english.join(", ") + ") in: " + text));
}

// Records every box shown and answers from a script; nothing modal ever opens.
class ScriptedDialogs : public Dialogs {
public:
    QStringList messages;
    QStringList errors;
    QStringList questions;
    std::deque<bool> answers;          // for question(); "Não" when empty
    std::deque<QString> chosenFiles;   // for chooseFile(); cancelled when empty
    std::deque<QString> openedFiles;   // for openFile(); cancelled when empty
    QStringList chooseFileInitials;
    QStringList abouts;      // the texts of "Sobre o Quillmark"
    QStringList licences;    // and the licence behind each

    void message(QWidget*, const QString& text) override {
        expectPortuguese(text);
        messages << text;
    }
    void error(QWidget*, const QString& text) override {
        expectPortuguese(text);
        errors << text;
    }
    bool question(QWidget*, const QString& text) override {
        expectPortuguese(text);
        questions << text;
        return take(answers, false);
    }
    QString chooseFile(QWidget*, const QString& initial) override {
        chooseFileInitials << initial;
        return take(chosenFiles, QString());
    }
    QString openFile(QWidget*) override { return take(openedFiles, QString()); }
    void about(QWidget*, const QString& text, const QString& licence) override {
        expectPortuguese(text);
        abouts << text;
        licences << licence;
    }

private:
    template <typename T>
    static T take(std::deque<T>& queue, T otherwise) {
        if (queue.empty()) return otherwise;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

class FixedClock : public Clock {
public:
    QDateTime time{QDate(2026, 3, 9), QTime(9, 5, 3)};
    QDateTime now() const override { return time; }
};

// A scratch folder made the working directory for the life of the fixture.
class ScratchFolder {
public:
    ScratchFolder() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~ScratchFolder() {
        QDir::setCurrent(previous_);
        // Leave nothing unremovable behind: each pass opens the folders the next one goes into.
        for (int pass = 0; pass < 3; ++pass)
            walk(dir_.path().toStdString(), [](const std::filesystem::path& path) {
                std::error_code ec;
                std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
            });
        std::filesystem::permissions(dir_.path().toStdString(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    }
    QString path() const { return dir_.path(); }
    QString pathOf(const QString& name) const { return dir_.filePath(name); }

    static void put(const QString& name, const QByteArray& bytes) {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
        file.write(bytes);
    }
    static QByteArray bytesOf(const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    // Every file and folder below the working directory, with "/" separators.
    static QStringList entries() {
        QStringList names;
        walk(".", [&](const std::filesystem::path& path) {
            names << QString::fromStdString(path.lexically_relative(".").generic_string());
        });
        names.sort();
        return names;
    }
    // Visits every entry below `root`. The journal's writer thread may take a folder away
    // while it is walked: the walk then starts again, so it lists what is there once it settles.
    template <typename Visit>
    static void walk(const std::filesystem::path& root, Visit visit) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::vector<std::filesystem::path> found;
            std::error_code ec;
            std::filesystem::recursive_directory_iterator it(
                root, std::filesystem::directory_options::skip_permission_denied, ec);
            for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                found.push_back(it->path());
            if (ec) continue;
            for (const auto& path : found) visit(path);
            return;
        }
        qFatal("the folder %s kept changing while it was walked", root.string().c_str());
    }

private:
    QTemporaryDir dir_;
    QString previous_;
};

struct WindowUnderTest {
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();
    platform::RegionalSettings regional;
    // The free area of the screen, where the window opens at the design's size unless a test says
    // otherwise (the offscreen screen is smaller).
    QRect workArea = kRoomyScreen;
    // The spelling dictionary's folder; empty: the program's own place.
    std::filesystem::path dictionaryFolder;
    std::unique_ptr<TForm1> form;

    static constexpr QRect kRoomyScreen{0, 0, 1920, 1040};

    // What the window is made with: these scripted dialogs, clock, regional settings and screen.
    Collaborators collaborators() {
        Collaborators made{dialogs, clock, [this] { return regional; }};
        made.workArea = [this](const QScreen*) { return workArea; };
        made.dictionaryFolder = dictionaryFolder;
        return made;
    }
    // Creates the window without showing it: the start-up routine has not run yet.
    void create() { form = std::make_unique<TForm1>(collaborators()); }
    // Creates (unless created) and shows the window; returns once the start-up routine has run.
    bool start() {
        if (!form) create();
        form->show();
        return QTest::qWaitFor([this] { return TForm1Probe::started(*form); }, 5000);
    }
    // The window's control of that name; a name the window lacks ends the test with a message
    // that names it, never with a null pointer.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return childOf<T>(form.get(), name);
    }
    TextArea* area(const QString& name) const { return find<TextArea>(name); }
    TextArea* note(int n) const { return area(QStringLiteral("anotacao%1").arg(n)); }
    QTabWidget* pages() const { return find<QTabWidget>(QStringLiteral("PageControl1")); }

    template <typename T>
    static T* childOf(const QObject* parent, const QString& name) {
        T* found = parent->findChild<T*>(name);
        if (found == nullptr)
            qFatal("%s has no %s named \"%s\"", qPrintable(parent->objectName()), T::staticMetaObject.className(),
                   qPrintable(name));
        return found;
    }
};

}  // namespace quillmark::testing

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QApplication>

#include "ui/application.h"

namespace quillmark::testing {

// Permissions mean nothing to root, so window tests that depend on them run as "nobody".
// Windows has no such user: there the tests run as whoever starts them.
inline void giveUpRoot() {
#ifndef _WIN32
    if (::geteuid() != 0) return;
    constexpr uid_t nobody = 65534;
    static char runtime[] = "/tmp/quillmark-runtime-XXXXXX";
    if (::mkdtemp(runtime) == nullptr || ::chown(runtime, nobody, nobody) != 0) qFatal("no runtime folder");
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("HOME", runtime);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
    });
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) qFatal("cannot give up root");
#endif
}

}  // namespace quillmark::testing

#define QUILLMARK_WINDOW_TEST_MAIN(TestClass)                \
    int main(int argc, char** argv) {                        \
        quillmark::testing::giveUpRoot();                    \
        QApplication app(argc, argv);                        \
        quillmark::setUpApplication(app);                    \
        TestClass test;                                      \
        return QTest::qExec(&test, argc, argv);              \
    }

#include <QAbstractButton>
#include <QTabBar>

namespace quillmark::testing {

// A started window, active, driven by real events.
struct DrivenWindow : WindowUnderTest {
    bool startActive() {
        QDir().mkpath("data/conf");
        if (!start()) return false;
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }
    void clickTab(int index) const {
        QTabBar* bar = pages()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    void click(const QString& button) const { QTest::mouseClick(find<QAbstractButton>(button), Qt::LeftButton); }
    void clickArea(TextArea* area, QPoint at = QPoint(20, 10)) const {
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, at);
    }
    void doubleClickArea(TextArea* area, QPoint at = QPoint(20, 10)) const {
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(area->viewport(), Qt::LeftButton, {}, at);
    }
    static QString text(const TextArea* area) { return QString::fromStdU16String(std::u16string(area->text())); }
    // Whether a button shows the picture stored under that name in the picture store.
    bool shows(const QString& button, const QString& stored) const {
        const QImage shown = find<QAbstractButton>(button)->icon().pixmap(15, 15).toImage();
        const QWidget* store = find(QStringLiteral("P_aux"));
        const QImage expected =
            QIcon(childOf<QWidget>(store, stored)->property("picture").toString()).pixmap(15, 15).toImage();
        return shown == expected;
    }
};

// A test of the started window: a fresh scratch folder and a fresh active window for every
// test function.
class DrivenWindowTest : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<ScratchFolder> folder;
    std::unique_ptr<DrivenWindow> w;

    TextArea* note(int n) const { return w->note(n); }
    bool shown(const char* name) const { return !w->find(name)->isHidden(); }
    static QString text(const TextArea* area) { return DrivenWindow::text(area); }
    // Closes nothing: a second window starts on the same folder, as the next run would.
    bool restart() {
        w.reset();
        w = std::make_unique<DrivenWindow>();
        return w->startActive();
    }

protected slots:
    void init() {
        folder = std::make_unique<ScratchFolder>();
        w = std::make_unique<DrivenWindow>();
        QVERIFY(w->startActive());
    }
    void cleanup() {
        w.reset();
        folder.reset();
    }
};

}  // namespace quillmark::testing
