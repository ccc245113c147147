// SPDX-License-Identifier: GPL-3.0-or-later
// What spelling as you type costs, on the text area and the spelling code the window uses:
// keystrokes in the middle of a note of 1, 10 and 50 MB and of one line of 10 M characters with
// checking on and off in turns; the time from showing a page of text with misspelled words until
// their marks are drawn (nothing cached yet); the dictionary's load time and memory; the menu's
// opening on a misspelled word and its suggestions' coming, and Hunspell's suggestion time for
// short and long words. Start-up with and without the dictionary: spelling_startup.py.
//
//     spelling_bench [--keys K] [--sizes 1,10,50] [--line 10]
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_text.h"
#include "probe.h"
#include "textarea/TextArea.h"
#include "textarea/spelling/checker.h"
#include "textarea/spelling/words.h"
#include "ui/spelling.h"

namespace {

using namespace quillmark;
using namespace quillmark::bench;

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Runs the event loop until every word in sight has its verdict and the area is painted after.
bool settleMarks(TextArea& area, Spelling& spelling, double limitMs = 30000) {
    const Stopwatch since;
    while (since.elapsed().wall < limitMs) {
        area.viewport()->repaint();
        if (spelling.state() == Spelling::State::Ready && spelling.settled()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
}

// Misspelled words among right ones, different for every `run` so that nothing is cached.
std::u16string pageWithMistakes(int run, int lines) {
    std::u16string page = makeText(std::size_t(lines) * 70, 7 + std::uint32_t(run));
    static constexpr std::u16string_view kWrong[] = {u"excessão", u"concerteza", u"caza", u"coracao", u"idéia"};
    std::u16string out;
    int word = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        out += page[i];
        if (page[i] == u' ' && ++word % 7 == 0) {
            out += kWrong[word % 5];
            out += char16_t(u'a' + (run + word) % 26);  // a word of its own for every run
            out += u' ';
        }
    }
    return out;
}

// Counts the paints of a widget.
struct PaintCount : QObject {
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
    int count = 0;
};

void keystrokes(const char* name, std::u16string text, int keys, const std::filesystem::path& folder) {
    TextArea area;
    area.resize(1077, 667);
    area.show();
    area.setText(std::move(text));
    Spelling spelling;
    spelling.attach(&area, [] { return true; });
    spelling.setFolder(folder);
    if (!settleMarks(area, spelling)) remark("the marks did not settle");
    area.setFocus();
    area.setCaret(area.size() / 2);
    // The first edit after a text is set makes the gap buffer's gap: not what checking costs.
    keyAndPaint(&area, area.viewport(), Qt::Key_A);
    keyAndPaint(&area, area.viewport(), Qt::Key_Backspace);
    settle();
    std::vector<double> on, off;
    // In turns, a few keys each, so that the machine's load falls on both alike.
    for (int round = 0; round < keys / 10; ++round)
        for (const bool checking : {true, false}) {
            spelling.setOn(checking);
            settleMarks(area, spelling);
            for (int k = 0; k < 10; ++k) {
                const Timing t = keyAndPaint(&area, area.viewport(), k % 2 ? Qt::Key_Backspace : Qt::Key_A);
                (checking ? on : off).push_back(t.wall * 1000);
            }
        }
    const auto maxOf = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("%-22s keystroke median %7.0f us on, %7.0f us off; longest %7.0f us on, %7.0f us off\n", name,
                medianOf(on), medianOf(off), maxOf(on), maxOf(off));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int keys = 100;
    std::vector<int> sizes = {1, 10, 50};
    int line = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--keys") == 0) keys = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--line") == 0) line = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--sizes") == 0) {
            sizes.clear();
            for (const QString& s : QString::fromLocal8Bit(argv[i + 1]).split(u',')) sizes.push_back(s.toInt());
        }
    }
    const std::filesystem::path folder = Spelling::defaultFolder();
    const spelling::DictionaryFiles files = spelling::DictionaryFiles::in(folder);

    const double before = residentMb();
    const Stopwatch loading;
    const auto dictionary = spelling::Dictionary::shared(files);
    const double loadMs = loading.elapsed().wall;
    if (!dictionary) {
        std::fprintf(stderr, "no dictionary in %s\n", folder.string().c_str());
        return 1;
    }
    std::printf("dictionary load %.0f ms, %.1f MB held\n", loadMs, residentMb() - before);

    for (const int mb : sizes) keystrokes((std::to_string(mb) + " MB note").c_str(), makeText(std::size_t(mb) * kMB, 1), keys, folder);
    if (line > 0) {
        std::u16string text = makeText(std::size_t(line) * 1000 * 1000, 2);
        std::erase_if(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
        keystrokes((std::to_string(line) + " M-character line").c_str(), std::move(text), keys, folder);
    }

    // A page shown with nothing cached: until its marks are drawn.
    {
        std::vector<double> times;
        int marked = 0;
        for (int run = 0; run < 11; ++run) {
            TextArea area;
            area.resize(1077, 667);
            Spelling spelling;
            spelling.attach(&area, [] { return true; });
            spelling.setFolder(folder);
            // As the window does it: no paint forced, only those the area and the verdicts ask for.
            PaintCount paints(area.viewport());
            const Stopwatch shown;
            area.setText(pageWithMistakes(run, 40));
            area.show();
            // The verdicts of the last words ask for a paint: the one after it shows every mark.
            int paintedAt = -1;
            QObject::connect(&spelling, &Spelling::changed, [&] {
                if (spelling.state() == Spelling::State::Ready && spelling.settled() && paints.count > 0)
                    paintedAt = paints.count;
            });
            double markedMs = -1;
            while (shown.elapsed().wall < 30000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                if (paintedAt >= 0 && paints.count > paintedAt) {
                    markedMs = shown.elapsed().wall;
                    break;
                }
            }
            times.push_back(markedMs);
            std::vector<TextArea::Range> marks;  // those drawn: every line in sight has its own
            for (std::size_t l = 0; l < area.lineCount(); ++l)
                spelling.marksIn(&area, area.startOfLine(l), area.startOfLine(l + 1), marks);
            marked = int(marks.size());
        }
        std::printf("page shown until marked %.1f ms (median of 11; %d words marked)\n", medianOf(times), marked);
    }

    // The menu on a misspelled word: open at once, the suggestions in it when they come.
    {
        TextArea area;
        area.resize(600, 200);
        area.show();
        area.setText(u"Uma concerteza aqui");
        Spelling spelling;
        spelling.attach(&area, [] { return true; });
        spelling.setFolder(folder);
        settleMarks(area, spelling);
        area.setCaret(6);
        const QPoint at = area.caretRect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, area.viewport()->mapToGlobal(at));
        const Stopwatch opening;
        QApplication::sendEvent(area.viewport(), &click);
        const double openMs = opening.elapsed().wall;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        const auto filled = [&] {
            if (!menu) return false;
            for (QAction* a : menu->actions())
                if (a->text() == QStringLiteral("com certeza")) return true;
            return false;
        };
        while (!filled() && opening.elapsed().wall < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("menu on \"concerteza\": open in %.1f ms, suggestions in it after %.1f ms\n", openMs,
                    opening.elapsed().wall);
        if (menu) menu->close();
    }

    for (const std::u16string_view word : {std::u16string_view(u"caza"), std::u16string_view(u"excessão"),
                                            std::u16string_view(u"concerteza"), std::u16string_view(u"coracao"),
                                            std::u16string_view(u"otorrinolaringologixta"),
                                            std::u16string_view(u"inconstitucionalissimamentte")}) {
        std::vector<double> times;
        for (int i = 0; i < 3; ++i) {
            const Stopwatch t;
            dictionary->suggest(word);
            times.push_back(t.elapsed().wall);
        }
        std::printf("suggestions for %-28s %6.1f ms\n", spelling::toUtf8(word).c_str(), medianOf(times));
    }
    return 0;
}
